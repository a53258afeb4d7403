// level-tool window: the game's window on a level, at the size asked, written as a picture with the game screen's
// HUD over the level; what it cannot do is said and nothing is written.

#include "kaframework/visual/render/ImageDecoders.h"
#include "kaframework/visual/render/PngDecoder.h"
#include "tests/support/TempHome.h"
#include "tests/tools/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tool with its temporary files in a folder of the test's.
int runTool(const std::string& arguments, const std::string& temporary, std::string* errors) {
    return brixtest::runTool(BRIX_LEVEL_TOOL, arguments, errors, "TMPDIR='" + temporary + "'");
}

std::unique_ptr<PngImage> readPicture(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!ImageDecoding::readFileBytes(path, bytes, true)) {
        return nullptr;
    }
    return PngDecoder().DecodeImage(bytes.data(), bytes.size());
}

// A window of the design's shape at three quarters of its size: the restart button's centre, at the HUD's top
// right near (495, 55) of the 640 x 960 design, falls on (371, 41).
// The run's own data folder and the keychain the game keeps beside it go with the run (the pasteboards the game
// shares between its runs stay).
TEST(LevelToolWindow, ThePictureHasTheWindowsSizeWithTheHudOverTheLevel) {
    const std::string out = brixtest::homePath("window.png");
    const std::string temporary = brixtest::homePath("tmp");
    std::filesystem::create_directories(temporary);
    std::string errors;
    ASSERT_EQ(runTool("window cut_order 480x720 '" + out + "' --steps 2", temporary, &errors), 0) << errors;
    for (const std::string& left : brixtest::filesIn(temporary)) {
        EXPECT_EQ(std::filesystem::path(left).filename().string().rfind("level-tool-", 0), std::string::npos) << left;
    }
    const std::unique_ptr<PngImage> picture = readPicture(out);
    ASSERT_NE(picture, nullptr) << out;
    EXPECT_EQ(picture->width, 480);
    EXPECT_EQ(picture->height, 720);
    ASSERT_GT(picture->width, 371);
    ASSERT_GT(picture->height, 41);
    // The decoder answers blue, green, red, alpha. The button's orange, not the blue sky of the level behind it.
    const uint8_t* p = &picture->pixels[(size_t(41) * size_t(picture->width) + 371) * 4];
    const int blue = p[0], red = p[2];
    EXPECT_GT(red, blue + 80) << "restart button's place: red " << red << ", green " << int(p[1]) << ", blue " << blue;
}

// The arguments after "window"; OUT stands for the picture's path.
struct Refusal {
    const char* arguments;
    int status;
    const char* said;
};

class LevelToolWindowRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(LevelToolWindowRefuses, WhatItCannotDrawAndWritesNothing) {
    const std::string out = brixtest::homePath("window.png");
    std::string arguments = GetParam().arguments;
    arguments.replace(arguments.find("OUT"), 3, "'" + out + "'");
    std::string errors;
    EXPECT_EQ(runTool("window " + arguments, brixtest::tempHome(), &errors), GetParam().status);
    EXPECT_NE(errors.find(GetParam().said), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(out));
}

INSTANTIATE_TEST_SUITE_P(Arguments, LevelToolWindowRefuses,
                         ::testing::Values(Refusal{"cut_order 0x720 OUT", 2, "not a window size"},
                                           // A side past the largest window the tool draws.
                                           Refusal{"cut_order 4097x720 OUT", 2, "not a window size"},
                                           Refusal{"cut_order 99999999999x720 OUT", 2, "not a window size"},
                                           Refusal{"cut_order 480 OUT", 2, "not a window size"},
                                           Refusal{"cut_order 480x-720 OUT", 2, "not a window size"},
                                           Refusal{"no_such_level 480x720 OUT", 1, "in no pack of the index"},
                                           Refusal{"cut_order 480x720 OUT --frames 3", 2,
                                                   "unknown argument --frames"}));

} // namespace
