// The bundle's generators give the same bytes every time: the images, their layouts, the element trees and the
// strings made a second time into a scratch folder have the digests of the files the build made. (Sounds and the
// intro movie have the same test beside their tools.)

#include "tests/tools/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Read in blocks: the bundle's pictures are tens of megabytes, too many to take a character at a time.
uint64_t digest(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    uint64_t h = 1469598103934665603ull;
    std::vector<char> block(1 << 16);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            h = (h ^ bytes[i]) * 1099511628211ull;
        }
    }
    return h;
}

// Digests of the files of a folder whose names end with one of the suffixes.
std::map<std::string, uint64_t> digests(const fs::path& folder, const std::vector<std::string>& suffixes) {
    std::map<std::string, uint64_t> out;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        for (const std::string& suffix : suffixes) {
            if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                out[name] = digest(entry.path());
            }
        }
    }
    return out;
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// The catalogue's image stems and tree names, in file order.
std::vector<std::string> column(const std::string& csv, int index) {
    std::vector<std::string> out;
    std::ifstream in(csv);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] < '0' || line[0] > '9') {
            continue;
        }
        size_t start = 0;
        for (int i = 0; i < index && start != std::string::npos; ++i) {
            start = line.find(',', start);
            start = start == std::string::npos ? start : start + 1;
        }
        if (start != std::string::npos) {
            const std::string field = line.substr(start, line.find(',', start) - start);
            if (!field.empty()) {
                out.push_back(field);
            }
        }
    }
    return out;
}

void expectSameFiles(const std::map<std::string, uint64_t>& built, const std::map<std::string, uint64_t>& again,
                     const char* what) {
    ASSERT_FALSE(again.empty()) << what;
    for (const auto& [name, value] : again) {
        const auto found = built.find(name);
        ASSERT_NE(found, built.end()) << what << ": the build has no " << name;
        EXPECT_EQ(found->second, value) << what << ": " << name << " differs from the build's";
    }
}

} // namespace

TEST(BundleReproducible, ImagesLayoutsTreesAndStringsComeOutByteForByte) {
    const std::string sources = BRIX_SOURCE_DIR "/bundle-src";
    const std::string catalogue = sources + "/catalogue";
    const fs::path scratch = brixtest::homePath("bundle");
    fs::create_directories(scratch / "layouts");
    std::string errors;

    ASSERT_EQ(brixtest::runTool(BRIX_ART_PACK,
                                quoted(catalogue) + " " + quoted(sources + "/art/layouts") + " " +
                                    quoted((scratch / "layouts").string()),
                                &errors),
              0)
        << errors;
    expectSameFiles(digests(BRIX_LAYOUTS, {".csv"}), digests(scratch / "layouts", {".csv"}), "layouts");

    std::string stems;
    for (const std::string& stem : column(catalogue + "/images.csv", 1)) {
        stems += " " + quoted(stem);
    }
    ASSERT_EQ(brixtest::runTool(BRIX_ART_PAINT,
                                "--catalogue " + quoted(catalogue) + " --layouts " + quoted(BRIX_LAYOUTS) + " --font " +
                                    quoted(BRIX_TEST_BUNDLE "/HandDrawn-Regular.otf") + " --out " +
                                    quoted(scratch.string()) + stems,
                                &errors),
              0)
        << errors;
    const std::vector<std::string> images = {".raw", ".png", ".webp", ".jpeg"};
    const auto paintedAgain = digests(scratch, images);
    // Two files an image, but one pair for all the images of a page.
    size_t files = column(catalogue + "/images.csv", 1).size();
    std::ifstream pages(catalogue + "/atlases.csv");
    for (std::string line; std::getline(pages, line);) {
        if (!line.empty() && line[0] >= 'a' && line[0] <= 'z' && line.rfind("file,", 0) != 0) {
            const std::string ids = line.substr(line.rfind(',') + 1);
            files -= static_cast<size_t>(std::count(ids.begin(), ids.end(), ' '));
        }
    }
    EXPECT_EQ(paintedAgain.size(), 2 * files);
    expectSameFiles(digests(BRIX_TEST_BUNDLE, images), paintedAgain, "images");

    // The written trees in one run, the others as placeholders.
    std::string written;
    std::string placeholders;
    for (const std::string& name : column(catalogue + "/element_trees.csv", 1)) {
        const std::string source = sources + "/elements/" + name + ".xml";
        if (fs::exists(source)) {
            written += " " + quoted(name) + " " + quoted(source) + " " + quoted((scratch / (name + ".pb")).string());
        } else {
            placeholders += " " + quoted(name);
        }
    }
    ASSERT_FALSE(written.empty());
    ASSERT_EQ(brixtest::runTool(BRIX_BUNDLE_TREE, "--convert " + quoted(catalogue) + written, &errors), 0) << errors;
    if (!placeholders.empty()) {
        ASSERT_EQ(brixtest::runTool(
                      BRIX_BUNDLE_TREE,
                      "--placeholders " + quoted(catalogue) + " " + quoted(scratch.string()) + placeholders, &errors),
                  0)
            << errors;
    }
    expectSameFiles(digests(BRIX_TEST_BUNDLE, {".pb"}), digests(scratch, {".pb"}), "element trees");

    // English first, then the other languages in name order, as the build passes them.
    std::vector<std::string> others;
    for (const fs::directory_entry& entry : fs::directory_iterator(sources + "/strings")) {
        if (entry.path().extension() == ".txt" && entry.path().stem() != "en") {
            others.push_back(entry.path().string());
        }
    }
    std::sort(others.begin(), others.end());
    std::string languages;
    for (const std::string& other : others) {
        languages += " " + quoted(other);
    }
    ASSERT_EQ(brixtest::runTool(BRIX_STRINGS_GEN,
                                quoted((scratch / "strings.xml").string()) + " " + quoted(sources + "/strings/en.txt") +
                                    languages,
                                &errors),
              0)
        << errors;
    expectSameFiles(digests(BRIX_TEST_BUNDLE, {"strings.xml"}), digests(scratch, {"strings.xml"}), "strings");
}
