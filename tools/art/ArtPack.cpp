// art-pack CATALOGUE_DIR DESCRIPTION_DIR OUTPUT_DIR: designs the quad layout of every image of the catalogue from
// its description (DESCRIPTION_DIR/<stem>.txt, or an even grid when there is none) and writes the layout files
// OUTPUT_DIR/<stem>.csv that catalogue-gen and art-paint read. A file whose text would not change is left alone, so
// the build redraws only the images whose layout changed. The images of a page (catalogue/atlases.csv) are packed each
// on its own and then set side by side, so their layouts give their quads' places in the page's file.
// Exit status: 0 written, 1 a description or the catalogue is wrong (every problem is printed), 2 usage.

#include "tools/art/ArtCatalogue.h"
#include "tools/art/AtlasPacker.h"
#include "tools/art/LayoutDescription.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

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
    struct Designed {
        const art::ImageRow* image;
        art::Layout layout;
        std::string source;
    };
    std::map<std::string, Designed> designed;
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
        designed[image.stem] = Designed{&image, layout, source};
    }
    // The images of a page stand side by side in its file, each as packed on its own, a gap between them.
    std::set<std::string> pages;
    for (const art::ImageRow& image : images) {
        if (!image.page.empty()) {
            pages.insert(image.page);
        }
    }
    for (const std::string& page : pages) {
        for (int resolution : {art::kSmall, art::kLarge}) {
            const int gap = resolution == art::kLarge ? 2 * art::kPageGap : art::kPageGap;
            int left = 0, height = 0;
            for (const art::ImageRow* image : art::pageImages(images, page)) {
                auto found = designed.find(image->stem);
                if (found == designed.end()) {
                    continue;
                }
                std::vector<art::QuadPlace>& quads =
                    resolution == art::kLarge ? found->second.layout.large : found->second.layout.small;
                int w = 0, h = 0;
                art::atlasSize(quads, w, h);
                for (art::QuadPlace& q : quads) {
                    q.x += left;
                }
                left += w + gap;
                height = std::max(height, h);
            }
            if (left - gap > art::kMaxAtlasSide || height > art::kMaxAtlasSide) {
                problems.push_back("the page " + page + " is larger than " + std::to_string(art::kMaxAtlasSide) +
                                   " pixels a side");
            }
        }
    }
    for (const auto& [stem, d] : designed) {
        if (!art::writeIfChanged(out + "/" + stem + ".csv", art::layoutText(*d.image, d.layout, d.source))) {
            problems.push_back(out + "/" + stem + ".csv: cannot be written");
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
