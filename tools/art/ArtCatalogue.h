#pragma once
// What the art tools read of the catalogue: the image rows of bundle-src/catalogue/images.csv and the quad layout
// files (layouts/<stem>.csv, the format bundle-src/README.md gives), read straight from their text so that a change
// elsewhere in the catalogue never redraws the art. Problems are collected as "file:line: what" lines.

#include <map>
#include <string>
#include <vector>

namespace art {

// The 640 x 960 variant (resolution 2) and the 1536 x 2048 one (resolution 5).
constexpr int kSmall = 2;
constexpr int kLarge = 5;

struct ImageRow {
    int id = 0;
    std::string stem;
    std::string ext;
    int quads = 0;
    // The untrimmed picture of the small variant in pixels; -1 when the image has none.
    double fullWidth = -1;
    double fullHeight = -1;
    int pixelFormat = 0;
    // The file it shares with the images drawn with it (catalogue/atlases.csv), or "" for a file of its own; its
    // place among them, left to right in the file, and the file's format.
    std::string page;
    int pagePlace = 0;
    std::string pageExt;

    bool hasFullSize() const { return fullWidth > 0 && fullHeight > 0; }
    // "<stem>_640_960.<ext>" or "<stem>_1536_2048.<ext>"; the page's name and format for an image of a page.
    std::string fileName(int resolution) const;
    std::string fileExt() const { return page.empty() ? ext : pageExt; }
};

// The pixels between two images of one page in the small file (twice that in the large one).
constexpr int kPageGap = 2;

// One quad of one variant: its rectangle in the atlas (w, h upright), where its top-left lies in the full picture
// and whether it is stored turned (transposed, as the texture reads it).
struct QuadPlace {
    double x = 0, y = 0, w = 0, h = 0;
    double ox = 0, oy = 0;
    bool rotated = false;
};

struct Layout {
    std::vector<QuadPlace> small;
    std::vector<QuadPlace> large;
    const std::vector<QuadPlace>& of(int resolution) const { return resolution == kLarge ? large : small; }
};

using Problems = std::vector<std::string>;

// A catalogue file: comma-separated rows under a header line; '#' lines are comments; no quoting.
struct Csv {
    std::vector<std::map<std::string, std::string>> rows;
    std::vector<int> lines;
    // The text of a row's column, "" when the column is missing.
    std::string field(size_t row, const char* column) const;
};
bool readCsv(const std::string& path, Csv& csv, Problems& problems);

// Every image row (placeholders without a stem left out), in file order, with its page from atlases.csv when
// that file is there.
bool readImages(const std::string& catalogueDir, std::vector<ImageRow>& rows, Problems& problems);
// The images of a page, left to right.
std::vector<const ImageRow*> pageImages(const std::vector<ImageRow>& rows, const std::string& page);
// The row of a stem; null when there is none.
const ImageRow* findImage(const std::vector<ImageRow>& rows, const std::string& stem);
// A layout file that gives every quad of the image at both resolutions.
bool readLayout(const std::string& path, const ImageRow& image, Layout& layout, Problems& problems);
// The layout file's text; offsets and rotation flags stay empty for an image without a full size.
std::string layoutText(const ImageRow& image, const Layout& layout, const std::string& source);
// Writes text unless the file already holds it (so that the build sees no change); false when it cannot.
bool writeIfChanged(const std::string& path, const std::string& text);
bool readText(const std::string& path, std::string& text);

} // namespace art
