#pragma once
// The readable description of an image's quads (bundle-src/art/layouts/<stem>.txt) from which art-pack designs the
// atlas layout: each quad's size in design units (pixels of the 640 x 960 variant) and, for pictures with a full
// size, where its top-left lies in that picture. The syntax is in bundle-src/README.md; in short, one line per quad
// or range of quads:
//
//     padding 2                      # pixels between quads of the small atlas (twice that in the large one)
//     0       120x80  at 260,40      # quad 0: 120 x 80, its top-left at (260, 40) of the full picture
//     1-4     64x64   at 40,860 step 80,0
//     5       321x119 at 101,77 pin 336,195 turned large 642x239 large-at 203,154 large-pin 529,1 large-turned
//
// A quad without "at" is centred in the full picture; a quad the description leaves out keeps a cell of an even
// grid over the full picture, as the catalogue lays out an image that has no layout at all.

#include "tools/art/ArtCatalogue.h"

#include <string>
#include <vector>

namespace art {

struct QuadWish {
    double w = 0, h = 0;
    double atX = 0, atY = 0;
    // A rectangle fixed in the atlas instead of one the packer chooses (the catalogue's telling rows).
    bool pinned = false;
    double pinX = 0, pinY = 0;
    bool turned = false;
    // The large variant: twice the small one unless given.
    bool largeSized = false;
    double largeW = 0, largeH = 0;
    bool largePlaced = false;
    double largeAtX = 0, largeAtY = 0;
    bool largePinned = false;
    double largePinX = 0, largePinY = 0;
    bool largeTurned = false;
};

struct Description {
    int padding = 2;
    std::vector<QuadWish> quads;
};

// The description of an image without a description file: every quad one grid cell of the full picture.
Description defaultDescription(const ImageRow& image);
// The default with the file's lines applied; problems name the file and line.
bool parseDescription(const std::string& text, const std::string& where, const ImageRow& image,
                      Description& description, Problems& problems);

} // namespace art
