// Pins, triggers, stars and the walking candy drawn in their shipped levels offscreen with the bundle's own art and
// read back: the gate level at rest and with its gate swung open, the seesaw tipped, and the walking candy on its
// way. The pictures were reviewed by eye and are kept as expected images with a tolerance.

#include "tests/game/elements/ArtPictureTest.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace elementpicturetest {

namespace {

using playtest::Swipe;

class ElementPictureTest : public elementtest::ArtPictureTest {
protected:
    // Candy, hooks, hero, stars, the trigger and pins; the hero's glow and tree, the star, the legs, the trigger.
    ElementPictureTest()
        : ArtPictureTest(std::vector<int>{92, 116, 160, 187, 198}, std::vector<int>{54, 56, 75, 6, 80}) {}
    void drawScene() {
        beginFrame();
        player.scene->draw();
    }
};

TEST_F(ElementPictureTest, TheGateAtRestAndSwungOpen) {
    ASSERT_TRUE(player.load("trigger_gate.xml"));
    // The left rope cut: the candy swings through the button, which lifts the gate.
    const std::vector<Swipe> cut = {{20, 160, 200, 260, 200, 3}};
    player.play(cut, 15);
    drawScene();
    EXPECT_TRUE(screenMatches("element_gate_rest", 12));
    player.play(cut, 80);
    drawScene();
    EXPECT_TRUE(screenMatches("element_gate_open", 12));
}

// The plank's locked pin turns with it as it tips.
TEST_F(ElementPictureTest, TheSeesawTipped) {
    ASSERT_TRUE(player.load("pin_seesaw.xml"));
    // The short rope, then the long one over the plank's left half: the candy tips it.
    player.play({{30, 440, 100, 440, 320, 3}, {240, 40, 160, 320, 160, 3}}, 285);
    drawScene();
    EXPECT_TRUE(screenMatches("element_seesaw_tipped", 12));
}

TEST_F(ElementPictureTest, TheWalkingCandyOnItsWay) {
    ASSERT_TRUE(player.load("walk_to_hero.xml"));
    player.play({{20, 20, 190, 260, 190, 3}}, 100);
    drawScene();
    EXPECT_TRUE(screenMatches("element_walking_candy", 12));
}

} // namespace

} // namespace elementpicturetest
