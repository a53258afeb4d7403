#include "game/world/level/LevelHash.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/Md5.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNode.h"
#include "tests/game/world/kit/WorldTestKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Parses the document; the root stays alive until the test's pool drains.

std::string hashOf(const char* xml) {
    return countLevelHash(worldtest::parseXml(xml))->getUtf8();
}

} // namespace

TEST(LevelHash, AFixtureLevelHashesAsTheRuleSays) {
    const char* level = "<level>"
                        "<layer name=\"settings\"><gameDesign id=\"level_design\"/></layer>"
                        "<layer name=\"Objects\">"
                        "<star x=\"1\" y=\"2\"/>"
                        "<candy id=\"candy\"><note>hi</note></candy>"
                        "</layer>"
                        "</level>";
    // Worked by hand: "old_style_level", then the layer and its elements breadth first, each as its tag, its text,
    // its attribute names and then its values, newest attribute first (so last written first):
    //   layer:  "layer"  + "name"  + "Objects"
    //   star:   "star"   + "y" "x" + "2" "1"
    //   candy:  "candy"  + "id"    + "candy"
    //   note:   "note"   + "hi"
    const char* working = "old_style_level"
                          "layernameObjects"
                          "staryx21"
                          "candyidcandy"
                          "notehi";
    // md5sum of that text, taken with the system's own md5sum, not with this program:
    //   printf '%s' 'old_style_levellayernameObjectsstaryx21candyidcandynotehi' | md5sum
    EXPECT_EQ(md5::hexDigest(working, std::strlen(working)), "a1ca7cbc4fbae0c4984c298ee6f5420c");
    EXPECT_EQ(hashOf(level), "a1ca7cbc4fbae0c4984c298ee6f5420c");
}

TEST(LevelHash, OnlyTheFirstLayerNamedObjectsOrLayer1Counts) {
    const std::string empty = md5::hexDigest("old_style_level", 15);
    struct Case {
        const char* what;
        const char* xml;
        bool same;
    };
    const Case cases[] = {
        {"no such layer", "<l><layer name=\"settings\"><star x=\"1\"/></layer></l>", true},
        {"the name on another tag", "<l><group name=\"Objects\"><star x=\"1\"/></group></l>", true},
        {"a layer without attributes", "<l><layer><star x=\"1\"/></layer></l>", true},
        {"a layer named Layer 1", "<l><layer name=\"Layer 1\"><star x=\"1\"/></layer></l>", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hashOf(c.xml) == empty, c.same) << c.what;
    }
    EXPECT_EQ(hashOf("<l><layer name=\"Layer 1\"><a/></layer><layer name=\"Layer 1\"><b/></layer></l>"),
              hashOf("<l><layer name=\"Layer 1\"><a/></layer><layer name=\"Layer 1\"><c/></layer></l>"));
    EXPECT_EQ(countLevelHash(nullptr)->getUtf8(), empty);
}

TEST(LevelHash, ObjectsAndTheirOrderChangeItTheSettingsDoNot) {
    const std::string base = hashOf("<l><layer name=\"settings\"><gameDesign a=\"1\"/></layer>"
                                    "<layer name=\"Objects\"><star x=\"1\"/><candy x=\"2\"/></layer></l>");
    EXPECT_EQ(base, hashOf("<l><layer name=\"settings\"><gameDesign a=\"2\"/></layer>"
                           "<layer name=\"Objects\"><star x=\"1\"/><candy x=\"2\"/></layer></l>"));
    EXPECT_NE(base, hashOf("<l><layer name=\"settings\"><gameDesign a=\"1\"/></layer>"
                           "<layer name=\"Objects\"><candy x=\"2\"/><star x=\"1\"/></layer></l>"));
    EXPECT_NE(base, hashOf("<l><layer name=\"settings\"><gameDesign a=\"1\"/></layer>"
                           "<layer name=\"Objects\"><star x=\"1.0\"/><candy x=\"2\"/></layer></l>"));
    EXPECT_EQ(base.size(), 32u);
}
