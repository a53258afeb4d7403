// bundle-tree converts every tree it is given in one run: one it cannot read fails the run without stopping the
// others, and an argument list that ends inside a tree's three is refused before anything is written.

#include "tests/tools/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

TEST(BundleTree, ARunConvertsEachTreeAndFailsForTheOneItCannotRead) {
    const std::string sources = BRIX_SOURCE_DIR "/bundle-src";
    const std::string catalogue = "'" + sources + "/catalogue'";
    const fs::path scratch = brixtest::homePath("trees");
    fs::create_directories(scratch);
    const std::string missing = "'" + (scratch / "missing.pb").string() + "'";
    const std::string boss = "'" + (scratch / "boss.pb").string() + "'";
    std::string errors;

    EXPECT_EQ(1, brixtest::runTool(BRIX_BUNDLE_TREE,
                                   "--convert " + catalogue + " blob '" + sources + "/elements/no_such_tree.xml' " +
                                       missing + " boss '" + sources + "/elements/boss.xml' " + boss,
                                   &errors));
    EXPECT_NE(std::string::npos, errors.find("no_such_tree.xml: cannot be read")) << errors;
    EXPECT_FALSE(fs::exists(scratch / "missing.pb"));
    ASSERT_TRUE(fs::exists(scratch / "boss.pb"));
    EXPECT_EQ(brixtest::readFile(BRIX_TEST_BUNDLE "/boss.pb"), brixtest::readFile((scratch / "boss.pb").string()));

    fs::remove(scratch / "boss.pb");
    EXPECT_EQ(
        2, brixtest::runTool(BRIX_BUNDLE_TREE,
                             "--convert " + catalogue + " boss '" + sources + "/elements/boss.xml' " + boss + " blob",
                             &errors));
    EXPECT_FALSE(fs::exists(scratch / "boss.pb"));
}
