// level-tool check and play on a level the loader refuses: the tool says it does not load and says why, in the
// loader's own line; a good level checks clean from a sources folder named relative to where the tool runs.

#include "tests/support/TempHome.h"
#include "tests/tools/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// A sources folder of the test's own: the shipped design document and one level of two heroes.
std::string sourcesWithTwoHeroes() {
    const std::string sources = brixtest::homePath("sources");
    std::filesystem::create_directories(sources + "/levels");
    std::error_code ignored;
    std::filesystem::create_symlink(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml",
                                    sources + "/!_MasterGameDesignDocument.xml", ignored);
    brixtest::writeFile(sources + "/levels/two_heroes.xml",
                        "<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"sky\"/>"
                        "<gobbo_abilities/></layer><layer name=\"Objects\"><gobbo x=\"100\" y=\"405\"/>"
                        "<gobbo x=\"220\" y=\"405\"/></layer></level>");
    brixtest::writeFile(sources + "/empty.moves", "");
    return sources;
}

TEST(LevelToolRefusedLevel, CheckAndPlaySayWhyItDoesNotLoad) {
    const std::string sources = sourcesWithTwoHeroes();
    const std::string temporary = brixtest::homePath("tmp");
    std::filesystem::create_directories(temporary);
    for (const std::string& command :
         {std::string("check two_heroes"), "play two_heroes --moves '" + sources + "/empty.moves'"}) {
        SCOPED_TRACE(command);
        const std::string out = brixtest::homePath("said.txt");
        std::string errors;
        EXPECT_EQ(brixtest::runTool(BRIX_LEVEL_TOOL, "--sources '" + sources + "' " + command + " >'" + out + "'",
                                    &errors, "TMPDIR='" + temporary + "'"),
                  1)
            << errors;
        const std::string said = brixtest::readFile(out);
        EXPECT_NE(said.find("two_heroes.xml: does not load"), std::string::npos) << said;
        EXPECT_NE(said.find("more than 1 \"gobbo\" element; it is not loaded"), std::string::npos) << said;
    }
}

// The tool links the design document into a data folder of its own: a relative sources folder named a document
// that did not resolve there, and a good level came out with warnings.
TEST(LevelToolGoodLevel, ChecksCleanFromARelativeSourcesFolder) {
    const std::string sources = brixtest::homePath("relative-sources");
    std::filesystem::create_directories(sources + "/levels");
    std::filesystem::create_directories(sources + "/replays/moves");
    std::error_code ignored;
    const std::string shipped = BRIX_BUNDLE_SOURCES;
    std::filesystem::create_symlink(shipped + "/!_MasterGameDesignDocument.xml",
                                    sources + "/!_MasterGameDesignDocument.xml", ignored);
    // The hero's element trees.
    std::filesystem::create_directory_symlink(shipped + "/elements", sources + "/elements", ignored);
    std::filesystem::create_symlink(shipped + "/levels/swing_release.xml", sources + "/levels/swing_release.xml",
                                    ignored);
    std::filesystem::create_symlink(shipped + "/replays/moves/swing_release.moves",
                                    sources + "/replays/moves/swing_release.moves", ignored);
    const std::string temporary = brixtest::homePath("tmp");
    std::filesystem::create_directories(temporary);
    const std::string out = brixtest::homePath("said.txt");
    std::string errors;
    EXPECT_EQ(brixtest::runTool(BRIX_LEVEL_TOOL, "--sources relative-sources check swing_release >'" + out + "'",
                                &errors, "-C '" + brixtest::homePath("") + "' TMPDIR='" + temporary + "'"),
              0)
        << errors;
    EXPECT_EQ(brixtest::readFile(out), "swing_release.xml: ok\n");
}

} // namespace
