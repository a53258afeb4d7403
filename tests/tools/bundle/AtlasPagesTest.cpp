// The pages of the catalogue (atlases.csv): art-pack sets the images of a page side by side in its file, and both it
// and catalogue-gen refuse a page they cannot make, each with a line that says why, over a copy of the catalogue
// whose atlases.csv is each case's.

#include "tests/tools/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

std::string inQuotes(const std::string& s) {
    return "'" + s + "'";
}

// A copy of the catalogue with the given atlases.csv (none when empty).
std::string catalogueWithPages(const std::string& name, const std::string& pages) {
    const fs::path folder = brixtest::homePath(name);
    fs::create_directories(folder);
    fs::copy(BRIX_SOURCE_DIR "/bundle-src/catalogue", folder,
             fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    fs::remove(folder / "atlases.csv");
    if (!pages.empty()) {
        brixtest::writeFile((folder / "atlases.csv").string(), "file,ext,images\n" + pages);
    }
    return folder.string();
}

int runArtPack(const std::string& catalogue, const std::string& layouts, std::string* errors) {
    fs::create_directories(layouts);
    return brixtest::runTool(BRIX_ART_PACK,
                             inQuotes(catalogue) + " " + inQuotes(BRIX_SOURCE_DIR "/bundle-src/art/layouts") + " " +
                                 inQuotes(layouts),
                             errors);
}

// The x of every quad of a layout file, by quad and resolution.
std::map<std::pair<int, int>, double> quadLefts(const std::string& path) {
    std::map<std::pair<int, int>, double> lefts;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] < '0' || line[0] > '9') {
            continue;
        }
        std::istringstream fields(line);
        int quad = 0, resolution = 0;
        double x = 0;
        char comma = 0;
        fields >> quad >> comma >> resolution >> comma >> x;
        lefts[{quad, resolution}] = x;
    }
    return lefts;
}

} // namespace

// The walk background's back picture (768 x 1136, one quad) and its layers: the layers stand right of the back, 2
// pixels apart in the small file and 4 in the large one, each quad where it was, moved over by as much.
TEST(AtlasPages, ThePagesImagesStandSideBySide) {
    std::string errors;
    const std::string alone = brixtest::homePath("alone");
    ASSERT_EQ(runArtPack(catalogueWithPages("plain", ""), alone, &errors), 0) << errors;
    const std::string paged = brixtest::homePath("paged");
    ASSERT_EQ(runArtPack(catalogueWithPages("walk", "walk_page,raw,101 102\n"), paged, &errors), 0) << errors;

    EXPECT_EQ(quadLefts(paged + "/bckgr_walk_back.csv"), quadLefts(alone + "/bckgr_walk_back.csv"));
    const auto before = quadLefts(alone + "/bckgr_walk_01.csv");
    const auto after = quadLefts(paged + "/bckgr_walk_01.csv");
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(before.size(), 14u);
    for (const auto& [quad, x] : before) {
        EXPECT_EQ(after.at(quad), x + (quad.second == 5 ? 1536 + 4 : 768 + 2)) << quad.first << " " << quad.second;
    }
    // An image outside any page keeps its layout.
    EXPECT_EQ(quadLefts(paged + "/candy.csv"), quadLefts(alone + "/candy.csv"));
}

// Pages neither tool can make: each refused with its reason, nothing written by catalogue-gen.
TEST(AtlasPages, PagesThatCannotBeMadeAreRefused) {
    struct Case {
        const char* name;
        const char* pages;
        const char* artPackSays;      // null: art-pack has nothing against it
        const char* catalogueGenSays; // null: catalogue-gen has nothing against it
    } cases[] = {
        {"twice", "a_page,raw,101 102\nb_page,raw,102 103\n", "is already in the page", "is in two pages"},
        {"formats", "a_page,raw,86 87\n", "another pixel format", "another pixel format"},
        {"alone", "a_page,raw,101\n", "two images or more", "two images or more"},
        {"stem", "candy,raw,101 102\n", "is an image's stem", "is an image's stem"},
        {"unknown", "a_page,raw,101 9999\n", "9999 is not an image", "'9999' is not an image"},
        {"extension", "a_page,gif,101 102\n", "one of the extensions", "unknown image extension 'gif'"},
        // The gradients and the result screen's sheet, 3426 and 3708 pixels wide in their large files.
        {"wide", "a_page,raw,115 169\n", "larger than 4096", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string catalogue = catalogueWithPages(std::string("refused_") + c.name, c.pages);
        std::string errors;
        const std::string layouts = brixtest::homePath(std::string("layouts_") + c.name);
        if (c.artPackSays) {
            EXPECT_EQ(runArtPack(catalogue, layouts, &errors), 1);
            EXPECT_NE(errors.find(c.artPackSays), std::string::npos) << errors;
        }
        if (c.catalogueGenSays) {
            const std::string out = brixtest::homePath(std::string("generated_") + c.name);
            EXPECT_EQ(brixtest::runTool(BRIX_CATALOGUE_GEN,
                                        inQuotes(catalogue) + " " + inQuotes(out) + " " + inQuotes(BRIX_LAYOUTS),
                                        &errors),
                      1);
            EXPECT_NE(errors.find(c.catalogueGenSays), std::string::npos) << errors;
            EXPECT_FALSE(fs::exists(out + "/ResourceCatalogue.cpp"));
        }
    }
}
