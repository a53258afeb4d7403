// art-pack CATALOGUE_DIR DESCRIPTION_DIR OUTPUT_DIR: designs the quad layout of every image of the catalogue from
// its description (DESCRIPTION_DIR/<stem>.txt, or an even grid when there is none) and writes the layout files
// OUTPUT_DIR/<stem>.csv that catalogue-gen and art-paint read. A file whose text would not change is left alone, so
// the build redraws only the images whose layout changed.
// Exit status: 0 written, 1 a description or the catalogue is wrong (every problem is printed), 2 usage.

#include "tools/art/ArtCatalogue.h"
#include "tools/art/AtlasPacker.h"
#include "tools/art/LayoutDescription.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: art-pack CATALOGUE_DIR DESCRIPTION_DIR OUTPUT_DIR\n");
        return 2;
    }
    const std::string catalogue = argv[1], descriptions = argv[2], out = argv[3];
    art::Problems problems;
    std::vector<art::ImageRow> images;
    art::readImages(catalogue, images, problems);
    std::error_code error;
    std::filesystem::create_directories(out, error);
    for (const art::ImageRow& image : images) {
        const std::string path = descriptions + "/" + image.stem + ".txt";
        art::Description description = art::defaultDescription(image);
        std::string text;
        std::string source = "the default grid";
        if (art::readText(path, text)) {
            source = "bundle-src/art/layouts/" + image.stem + ".txt";
            if (!art::parseDescription(text, path, image, description, problems)) {
                continue;
            }
        }
        art::Layout layout;
        if (!art::pack(image, description, layout, problems)) {
            continue;
        }
        if (!art::writeIfChanged(out + "/" + image.stem + ".csv", art::layoutText(image, layout, source))) {
            problems.push_back(out + "/" + image.stem + ".csv: cannot be written");
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(descriptions, error)) {
        const std::filesystem::path& p = entry.path();
        if (p.extension() == ".txt" && !art::findImage(images, p.stem().string())) {
            problems.push_back(p.string() + ": no image of the catalogue has the stem " + p.stem().string());
        }
    }
    for (const std::string& p : problems) {
        std::fprintf(stderr, "art-pack: %s\n", p.c_str());
    }
    return problems.empty() ? 0 : 1;
}
