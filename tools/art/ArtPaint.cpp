// art-paint: draws the bundle's image atlases.
//   art-paint --catalogue DIR --layouts DIR --font FILE --out DIR STEM...
//       both atlas files of each image (<stem>_640_960.<ext> and <stem>_1536_2048.<ext>) into the output folder,
//       each quad drawn by its image's painter (or the placeholder) into its rectangle of layouts/<stem>.csv. A file
//       that would not change is left alone. The stem of an image of a page (catalogue/atlases.csv) draws the page's
//       files, with every image in it.
//   art-paint --review --catalogue DIR --layouts DIR --font FILE --out DIR STEM...
//       the same drawn as <stem>_640_960.png and <stem>_1536_2048.png whatever the catalogue's format, to look at
//       while painting.
//   art-paint --font FILE --sample FILE.png
//       the style sheet: the hero in his forms and faces, the candy and the shared pieces, for review.
// Exit status: 0 written, 1 something could not be read, drawn or written (the reasons are printed), 2 usage.

#include "tools/art/ArtCatalogue.h"
#include "tools/art/AtlasPainter.h"
#include "tools/art/AtlasWriter.h"
#include "tools/art/Painters.h"
#include "tools/art/SampleSheet.h"
#include "tools/art/Style.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr, "usage: art-paint --catalogue DIR --layouts DIR --font FILE --out DIR STEM...\n"
                         "       art-paint --review --catalogue DIR --layouts DIR --font FILE --out DIR STEM...\n"
                         "       art-paint --font FILE --sample FILE.png\n");
    return 2;
}

// Moves path.new over path unless path already holds the same bytes: an image drawn again in a batch whose other
// images changed keeps its file untouched, so nothing downstream sees a change.
bool keepOrReplace(const std::string& path, std::string& error) {
    std::string before, after;
    std::error_code failure;
    if (art::readText(path, before) && art::readText(path + ".new", after) && before == after) {
        std::filesystem::remove(path + ".new", failure);
        return true;
    }
    std::filesystem::rename(path + ".new", path, failure);
    if (failure) {
        error = "cannot replace the file: " + failure.message();
        return false;
    }
    return true;
}

int paintImages(const std::string& catalogue, const std::string& layouts, const std::string& out,
                const std::vector<std::string>& stems, bool review) {
    art::Problems problems;
    std::vector<art::ImageRow> images;
    if (!art::readImages(catalogue, images, problems)) {
        for (const std::string& p : problems) {
            std::fprintf(stderr, "art-paint: %s\n", p.c_str());
        }
        return 1;
    }
    const std::string twice = art::stemListedTwice();
    if (!twice.empty()) {
        std::fprintf(stderr, "art-paint: two painter tables name %s\n", twice.c_str());
        return 1;
    }
    int status = 0;
    art::Picture picture;
    for (const std::string& stem : stems) {
        const art::ImageRow* image = art::findImage(images, stem);
        if (!image) {
            std::fprintf(stderr, "art-paint: the catalogue has no image %s\n", stem.c_str());
            status = 1;
            continue;
        }
        // An image of a page draws the whole page: every image in it, into the one file.
        std::vector<const art::ImageRow*> members = art::pageImages(images, image->page);
        if (members.empty()) {
            members.push_back(image);
        }
        std::vector<art::Layout> memberLayouts(members.size());
        std::vector<art::PagePart> parts;
        bool read = true;
        for (size_t m = 0; m < members.size(); ++m) {
            read =
                art::readLayout(layouts + "/" + members[m]->stem + ".csv", *members[m], memberLayouts[m], problems) &&
                read;
            art::Painter painter = art::findPainter(members[m]->stem);
            parts.push_back({members[m], &memberLayouts[m], painter ? painter : art::paintPlaceholder});
        }
        if (!read) {
            status = 1;
            continue;
        }
        for (int resolution : {art::kSmall, art::kLarge}) {
            std::string error;
            std::string path = out + "/" + image->fileName(resolution);
            if (review) {
                path = path.substr(0, path.rfind('.')) + ".png";
            }
            if (!art::paintPage(parts, resolution, picture)) {
                std::fprintf(stderr, "art-paint: %s could not be drawn\n", path.c_str());
                status = 1;
            } else if (!art::writeAtlas(path + ".new", review ? "png" : image->fileExt(),
                                        review ? 0 : image->pixelFormat, picture, error) ||
                       !keepOrReplace(path, error)) {
                std::fprintf(stderr, "art-paint: %s: %s\n", path.c_str(), error.c_str());
                status = 1;
            }
        }
    }
    for (const std::string& p : problems) {
        std::fprintf(stderr, "art-paint: %s\n", p.c_str());
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    std::string catalogue, layouts, font, out, sample;
    bool review = false;
    std::vector<std::string> stems;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--catalogue" && hasValue) {
            catalogue = argv[++i];
        } else if (arg == "--layouts" && hasValue) {
            layouts = argv[++i];
        } else if (arg == "--font" && hasValue) {
            font = argv[++i];
        } else if (arg == "--out" && hasValue) {
            out = argv[++i];
        } else if (arg == "--review") {
            review = true;
        } else if (arg == "--sample" && hasValue) {
            sample = argv[++i];
        } else if (!arg.empty() && arg[0] != '-') {
            stems.push_back(arg);
        } else {
            return usage();
        }
    }
    if (font.empty() || (sample.empty() && (catalogue.empty() || layouts.empty() || out.empty() || stems.empty()))) {
        return usage();
    }
    if (!art::style::loadFont(font)) {
        std::fprintf(stderr, "art-paint: cannot read the font %s\n", font.c_str());
        return 1;
    }
    int status = 0;
    if (!sample.empty()) {
        status = art::writeSampleSheet(sample) ? 0 : 1;
    } else {
        status = paintImages(catalogue, layouts, out, stems, review);
    }
    art::style::releaseFont();
    return status;
}
