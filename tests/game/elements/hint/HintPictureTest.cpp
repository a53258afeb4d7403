// The hint replay drawn over a shipped level offscreen with the bundle's own art and read back: the curtains closed
// with the firefly hint showing where to swipe; and the darkness of the HUD's nudge, its hole over the hint button
// and a finger on it. The pictures were reviewed by eye and are kept as expected images with a tolerance.

#include "game/elements/hint/Curtains.h"
#include "game/elements/hint/Darkness.h"
#include "game/screens/game/GameHud.h"
#include "game/world/replay/LwRecorder.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "tests/game/elements/ArtPictureTest.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/GLTestContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

class HintPictureTest : public elementtest::ArtPictureTest {
protected:
    // The candy, hooks, hero, star, firefly, HUD, shop and hand atlases; the hero's, star's and firefly's trees, the
    // HUD's buttons and star, and the hand.
    HintPictureTest()
        : ArtPictureTest(std::vector<int>{92, 116, 160, 187, 98, 117, 192, 199},
                         std::vector<int>{54, 56, 75, 9, 14, 15, 16, 18, 81}) {}
};

// The first level's hint: the curtains' bars close over the top and bottom edges while the firefly waits where the
// rope is to be cut.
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
    // A light sky under the level (it has no background art here), so that the curtains' dark bars show.
    glClearColor(0.75f, 0.85f, 0.95f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    player.scene->draw();
    player.scene->drawHint();
    EXPECT_TRUE(screenMatches("hint_curtains", 12));
}

// A player stuck on the first level: the darkness has darkened, its hole lights the hint button and the finger,
// a second after it, taps on it; the scene, the HUD's other buttons and its stars lie dim beneath. The nudge comes
// with a new HUD, before it was ever drawn, as when a restart rebuilds the level.
TEST_F(HintPictureTest, TheNudgeDarkensAllButTheHintButton) {
    ASSERT_TRUE(player.load("candy_one_rope.xml"));
    GameHud* hud = nullptr;
    auto makeHud = [&] {
        if (hud) {
            release(hud);
        }
        hud = GameHud::create(nullptr, player.scene);
        ASSERT_NE(hud, nullptr);
        retain(hud);
        hud->hintsCount = [] { return 0; };
        hud->updateHintsCount();
    };
    // The level number has faded, the darkness has reached its full 70 % and the finger is pressing.
    auto frameAfter = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            player.scene->update(GameScene::kStep);
            hud->update(GameScene::kStep);
        }
        beginFrame();
        player.scene->draw();
        hud->draw();
    };
    // The HUD's buttons as the player sees them, under the hole and away from it.
    makeHud();
    frameAfter(200);
    const Vector hint(hud->hintButton->drawX + hud->hintButton->width / 2 - 20,
                      hud->hintButton->drawY + hud->hintButton->height / 2 + 20);
    const Vector pause(hud->pauseButton->drawX + hud->pauseButton->width / 2,
                       hud->pauseButton->drawY + hud->pauseButton->height / 2);
    const brixtest::Pixel hintBefore = designPixel(hint.x, hint.y);
    const brixtest::Pixel pauseBefore = designPixel(pause.x, pause.y);

    makeHud();
    hud->showHintTutorial();
    ASSERT_NE(hud->tutorialFinger, nullptr);
    frameAfter(200);
    EXPECT_TRUE(screenMatches("hud_hint_darkness", 12));
    // In the hole the button keeps its colours; elsewhere 30 % of them are left.
    auto expectShade = [](brixtest::Pixel now, brixtest::Pixel before, float left) {
        EXPECT_NEAR(now.r, before.r * left, 12);
        EXPECT_NEAR(now.g, before.g * left, 12);
        EXPECT_NEAR(now.b, before.b * left, 12);
    };
    expectShade(designPixel(hint.x, hint.y), hintBefore, 1);
    expectShade(designPixel(pause.x, pause.y), pauseBefore, 1 - Darkness::kDarkAlpha);
    release(hud);
}

} // namespace
