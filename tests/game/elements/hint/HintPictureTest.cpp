// The hint replay drawn over a shipped level offscreen with the bundle's own art and read back: the curtains closed
// with the firefly hint showing where to swipe. The picture was reviewed by eye and is kept as an expected image
// with a tolerance.

#include "game/elements/hint/Curtains.h"
#include "game/world/replay/LwRecorder.h"
#include "tests/game/elements/ArtPictureTest.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

class HintPictureTest : public elementtest::ArtPictureTest {
protected:
    // The candy, hooks, hero, star and firefly atlases; the hero's, star's and firefly's trees.
    HintPictureTest() : ArtPictureTest(std::vector<int>{92, 116, 160, 187, 98}, std::vector<int>{54, 56, 75, 9}) {}
};

// The first level's hint: the curtains close while the firefly waits where the rope is to be cut.
TEST_F(HintPictureTest, CurtainsCloseOverTheHintReplay) {
    ASSERT_TRUE(player.load("candy_one_rope.xml"));
    std::ifstream in(std::string(BRIX_BUNDLE_SOURCES) + "/" + LwRecorder::journalPath("candy_one_rope.xml", 0),
                     std::ios::binary);
    const std::string journal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(player.scene->mainRecorder->parse(journal.data(), journal.size()));
    player.scene->switchToPowers(1);
    ASSERT_TRUE(player.scene->replayMode);
    for (int i = 0; i < 90 && !player.scene->currentHint; ++i) {
        player.scene->update(GameScene::kStep);
    }
    ASSERT_NE(player.scene->currentHint, nullptr);
    for (int i = 0; i < 30; ++i) {
        player.scene->update(GameScene::kStep);
    }
    ASSERT_EQ(player.scene->curtains->active, 1);
    beginFrame();
    player.scene->draw();
    player.scene->drawHint();
    EXPECT_TRUE(screenMatches("hint_curtains", 12));
}

} // namespace
