// The result screen drawn on the headless context and compared with a picture reviewed by eye: two stars of the
// play and a stardust reward opening in the gift over the stars way, in the test bundle's flat colours on the
// fixture trees. scripts/retake-result-golden.sh takes the picture again when the fixtures change.

#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "game/screens/result/Pyx3ResultScreen.h"
#include "kaframework/visual/FlashAnimation.h"
#include "tests/game/screens/result/ResultTestSupport.h"

#include <gtest/gtest.h>

namespace resulttest {
namespace {

class ResultGoldenTest : public ResultScreenTest {
protected:
    void SetUp() override {
        ResultScreenTest::SetUp();
        framePixels = true;
    }
    bool realFonts() const override { return true; }
};

TEST_F(ResultGoldenTest, TwoStarsAndAStardustRewardOpeningInTheGift) {
    setCurrentLevel(0, 4);
    setCollectedStars(13);
    Configuration::instance()->resultRewards = {{15, Reward("stardust", 20)}, {30, Reward("hints", 1)}};
    playStars = 2;
    Pyx3ResultScreen* s = makeScreen();
    ASSERT_NE(nullptr, s);
    s->onShowWith(0, Pyx3ResultScreen::NEXT_LEVEL_FIRST);
    // The second star's flight reaches the rewarded slot; the picture is taken half way through the gift's opening.
    ASSERT_TRUE(runUntil([&] { return s->gift->visible && s->gift->isTimelineAtIndexPlaying(6); }, 8));
    run(0.4f);
    ASSERT_TRUE(s->gift->visible);
    // Text edges may move a step between rasteriser versions: a few pixels may differ.
    EXPECT_TRUE(regionMatches("result/two-stars-and-a-reward", 0, 0, 320, 480, 24, 200));
}

} // namespace
} // namespace resulttest
