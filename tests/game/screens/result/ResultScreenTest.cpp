// The result screen after a win: the stars of the play, the rewards of the new star totals paid at once and then
// shown (gift, counter, flight), the hint offer below three stars, the buttons in their two layouts and where
// each press leads.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/screens/result/Pyx3ResultScreen.h"
#include "game/screens/result/StarsWay.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/game/screens/result/ResultTestSupport.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace resulttest {
namespace {

constexpr int STARDUST_ICON = quadId(119, 5);

BaseElement* child(BaseElement* tree, const char* name) {
    return tree ? tree->getChildWithName(KaString::createWithAscii(name)) : nullptr;
}

// The text shown inside a holder ("" when none).
std::u32string textIn(BaseElement* holder) {
    if (!holder) {
        return U"<no holder>";
    }
    for (BaseElement* e : *holder->getChildren()) {
        if (e && std::string(e->className()) == "TextElement") {
            return static_cast<KaF::TextElement*>(e)->text.plainText();
        }
    }
    return U"";
}

// The quad of the image inside a holder (-1 when none).
int quadIn(BaseElement* holder) {
    if (!holder) {
        return -2;
    }
    for (BaseElement* e : *holder->getChildren()) {
        if (e && std::string(e->className()) == "Image") {
            Image* image = static_cast<Image*>(e);
            return quadId(image->texture->valueTag, image->quadToDraw);
        }
    }
    return -1;
}

bool contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

class ResultFlowTest : public ResultScreenTest {
protected:
    void SetUp() override {
        ResultScreenTest::SetUp();
        gained = sharedEventBus().subscribe<Events::HardCurrencyGained>([this](Events::HardCurrencyGained e) {
            gains.push_back({e.amount, e.source->getUtf8()});
        });
    }
    void TearDown() override {
        gained = SubscriptionHandle();
        ResultScreenTest::TearDown();
    }

    // A win: the stored stars, the stars way's rewards, the play's stars, and the screen shown.
    Pyx3ResultScreen* win(int storedTotal, std::map<int, Reward> rewards, int stars, int previousBest,
                          Pyx3ResultScreen::ButtonsLayout layout = Pyx3ResultScreen::NEXT_LEVEL_FIRST) {
        setCollectedStars(storedTotal);
        Configuration::instance()->resultRewards = std::move(rewards);
        playStars = stars;
        Pyx3ResultScreen* screen = makeScreen();
        if (screen) {
            screen->onShowWith(previousBest, layout);
        }
        return screen;
    }
    bool buttonsShown(Pyx3ResultScreen* s) {
        return s->buttonsPanel->isTimelineAtIndexPlaying(9) || s->buttonsPanel->isTimelineAtIndexPlaying(10);
    }
    bool hintOffered(Pyx3ResultScreen* s) { return (s->hint->touchFlags & TOUCH_FLAG_TOUCHABLE) != 0; }

    SubscriptionHandle gained;
    std::vector<std::pair<int, std::string>> gains;
};

// The result's tree as the catalogue gives it, less one named part: art that lacks a button's holder.
class WithoutPart : public brixtest::TestResources {
public:
    WithoutPart(int tree, const char* name) : TestResources(nullptr, PREVIOUS) {
        BaseElement* full = previous()->getElementResource(tree);
        if (BaseElement* stripped = full ? full->clone(true, true, true) : nullptr) {
            if (BaseElement* part = stripped->getChildWithName(KaString::createWithAscii(name))) {
                part->parent->removeChild(part);
            }
            addElementTree(tree, stripped);
        }
    }
};

// A panel without the level-select button's holder: the screen keeps no pointer to the unplaced button, and the
// buttons still come (the first win at the map's layout used to read the freed button).
TEST_F(ResultFlowTest, APanelWithoutAButtonsHolderLeavesThatButtonOut) {
    WithoutPart art(67, "_icon_lvl_select");
    Pyx3ResultScreen* screen = makeScreen();
    ASSERT_NE(screen, nullptr);
    // The unplaced button would be freed here.
    KaAutoReleasePool::instance()->clearPool(true);
    EXPECT_EQ(screen->levelSelectButton, nullptr);
    EXPECT_NE(screen->nextLevelButton, nullptr);
    screen->onShowWith(0, Pyx3ResultScreen::LEVEL_SELECT_FIRST);
    EXPECT_TRUE(runUntil([&] { return buttonsShown(screen); }, 10));
}

// The banner hangs from the middle of its holder's top edge: the holder spans the screen, or the banner hangs
// centred on the screen's left edge.
TEST_F(ResultFlowTest, TheCurtainBannersHolderSpansTheScreen) {
    Pyx3ResultScreen* screen = makeScreen();
    ASSERT_NE(screen, nullptr);
    screen->createCurtain();
    ASSERT_NE(screen->curtain, nullptr);
    EXPECT_EQ(screen->curtain->width, ScreenSizeMgr::SCREEN.x);
    EXPECT_EQ(screen->curtain->height, ScreenSizeMgr::SCREEN.y);
    EXPECT_GT(screen->curtain->width, 0);
}

TEST_F(ResultFlowTest, AFirstWinWithThreeStarsAndNoRewardFliesEveryStarAndOffersNoHint) {
    Pyx3ResultScreen* s = win(10, {}, 3, 0);
    ASSERT_NE(nullptr, s);
    // No reward on the way: the buttons come at once.
    EXPECT_TRUE(buttonsShown(s));
    EXPECT_TRUE(s->backgrounds[2]->visible);
    std::vector<int> sounds = takeSounds();
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(286, sounds.front());

    ASSERT_TRUE(runUntil([&] { return s->collectIndex > 3; }, 5));
    run(1);
    sounds = takeSounds();
    for (int landing : {287, 288, 289}) {
        EXPECT_TRUE(contains(sounds, landing)) << landing;
    }
    // Three flights, three steps of the way: the slots of 11, 12 and 13 collected, nothing beyond.
    EXPECT_EQ(3, static_cast<int>(std::count(sounds.begin(), sounds.end(), 310)));
    EXPECT_EQ(3, s->starsWay->shifted);
    for (int i = 7; i <= 10; ++i) {
        EXPECT_EQ(i <= 9, s->starsWay->items->objectAt(i)->collected) << i;
    }
    EXPECT_FALSE(hintOffered(s));
    EXPECT_TRUE(gains.empty());
}

TEST_F(ResultFlowTest, AReplayWithoutMoreStarsPaysNothingMovesNothingAndOffersTheHint) {
    SecureProps::SS_STARDUST.set(345);
    const int stardust = secureValue("SS_STARDUST");
    Pyx3ResultScreen* s = win(10, {{11, Reward("stardust", 20)}, {12, Reward("hints", 1)}}, 2, 2);
    ASSERT_NE(nullptr, s);
    EXPECT_TRUE(buttonsShown(s));
    // No reward flies, and still the counter shows the balance.
    EXPECT_EQ(U"345", textIn(child(s->counter, "_text")));
    EXPECT_TRUE(runUntil([&] { return hintOffered(s); }, 3));
    run(1);
    EXPECT_EQ(0, s->starsWay->shifted);
    EXPECT_FALSE(s->starsWay->items->objectAt(7)->collected);
    EXPECT_EQ(stardust, secureValue("SS_STARDUST"));
    EXPECT_TRUE(gains.empty());
    EXPECT_FALSE(s->gift->visible);
}

TEST_F(ResultFlowTest, TheHintIsOfferedOnlyWhileThePlayAndTheLevelStayBelowThreeStars) {
    struct Case {
        int stars, previousBest;
        bool offered;
    };
    const Case cases[] = {{0, 0, true}, {1, 0, true}, {2, 1, true}, {3, 0, false}, {2, 3, false}, {0, 3, false}};
    for (const Case& c : cases) {
        Pyx3ResultScreen* s = win(5, {}, c.stars, c.previousBest);
        ASSERT_NE(nullptr, s);
        run(3);
        EXPECT_EQ(c.offered, hintOffered(s)) << c.stars << " after " << c.previousBest;
        root()->removeChild(s);
    }
}

TEST_F(ResultFlowTest, EachKindOfRewardIsPaidWhenTheScreenOpensAndShownInTheGift) {
    struct Case {
        const char* word;
        const char* balance;
        int icon;
    };
    const Case cases[] = {{"stardust", "SS_STARDUST", quadId(119, 5)},
                          {"hints", "SS_HINTS", quadId(119, 3)},
                          {"potion", "SS_POTIONS", quadId(119, 4)},
                          {"energy", nullptr, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const int before = c.balance ? secureValue(c.balance) : 0;
        // 13 stars stored, two new: the second lands on 15.
        Pyx3ResultScreen* s = win(13, {{15, Reward(c.word, 7)}}, 2, 0);
        ASSERT_NE(nullptr, s);
        // Paid before anything moved; a player who leaves now keeps it.
        if (c.balance) {
            EXPECT_EQ(before + 7, secureValue(c.balance));
        }
        EXPECT_EQ(std::string(c.word) == "stardust" ? 1u : 0u, gains.size());
        EXPECT_TRUE(s->rewardsPending);
        EXPECT_FALSE(buttonsShown(s));

        // The gift opens over the way with the reward's icon and amount; the counter starts from the old value.
        ASSERT_TRUE(runUntil([&] { return s->gift->visible; }, 5));
        EXPECT_TRUE(s->busy);
        EXPECT_EQ(c.icon, quadIn(child(s->gift, "_gift")));
        EXPECT_EQ(U"7", textIn(child(s->gift, "_gift_text")));
        EXPECT_EQ(c.icon, quadIn(child(s->counter, "_icon")));
        if (c.balance) {
            EXPECT_EQ(KaString::createFromInt(before)->getUtf8(),
                      KaString::createWithUtf32(textIn(child(s->counter, "_text")).c_str(), -1)->getUtf8());
        }
        EXPECT_FALSE(buttonsShown(s));

        // Its sound a second into the gift; at the gift's end the buttons, then the icon's flight to the counter.
        takeSounds();
        ASSERT_TRUE(runUntil([&] { return !s->gift->visible; }, 5));
        EXPECT_TRUE(contains(takeSounds(), 219));
        EXPECT_TRUE(buttonsShown(s));
        EXPECT_FALSE(s->rewardsPending);
        EXPECT_TRUE(s->flyingIcon->visible);
        EXPECT_EQ(c.icon, quadIn(child(s->flyingIcon, "_gift")));
        if (c.balance) {
            EXPECT_EQ(KaString::createFromInt(before + 7)->getUtf8(),
                      KaString::createWithUtf32(textIn(child(s->counter, "_text")).c_str(), -1)->getUtf8());
        }
        ASSERT_TRUE(runUntil([&] { return !s->flyingIcon->visible; }, 3));
        EXPECT_TRUE(s->counter->isTimelineAtIndexPlaying(2));
        // Then the way goes on: both stars collected, the hint offered below three stars.
        EXPECT_TRUE(runUntil([&] { return hintOffered(s); }, 5));
        EXPECT_TRUE(s->starsWay->items->objectAt(8)->collected);
        root()->removeChild(s);
        gains.clear();
    }
}

TEST_F(ResultFlowTest, StardustOfTheWayGoesThroughTheWalletAsStarstring) {
    const int free = plainValue("COMMON_CURRENT_FREE_HARD");
    win(13, {{14, Reward("stardust", 20)}}, 1, 0);
    ASSERT_EQ(1u, gains.size());
    EXPECT_EQ(20, gains[0].first);
    EXPECT_EQ("starstring", gains[0].second);
    EXPECT_EQ(free + 20, plainValue("COMMON_CURRENT_FREE_HARD"));
}

TEST_F(ResultFlowTest, TwoRewardsInOneShowingPauseTheWayTwiceAndTheButtonsFollowTheFirstGift) {
    const int hints = secureValue("SS_HINTS");
    const int stardust = secureValue("SS_STARDUST");
    Pyx3ResultScreen* s = win(10, {{11, Reward("hints", 2)}, {12, Reward("stardust", 30)}}, 2, 0);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(hints + 2, secureValue("SS_HINTS"));
    EXPECT_EQ(stardust + 30, secureValue("SS_STARDUST"));

    ASSERT_TRUE(runUntil([&] { return s->gift->visible; }, 5));
    EXPECT_EQ(quadId(119, 3), quadIn(child(s->gift, "_gift")));
    EXPECT_FALSE(s->starsWay->running);
    EXPECT_FALSE(s->starsWay->items->objectAt(8)->collected);
    ASSERT_TRUE(runUntil([&] { return !s->gift->visible; }, 5));
    EXPECT_TRUE(buttonsShown(s));

    // The second star flies after the counter's bump, and its reward opens the gift again.
    ASSERT_TRUE(runUntil([&] { return s->gift->visible; }, 5));
    EXPECT_EQ(STARDUST_ICON, quadIn(child(s->gift, "_gift")));
    EXPECT_TRUE(s->starsWay->items->objectAt(8)->collected);
    EXPECT_EQ(2, s->starsWay->shifted);
    ASSERT_TRUE(runUntil([&] { return !s->gift->visible; }, 5));
    EXPECT_FALSE(s->busy);
}

TEST_F(ResultFlowTest, TheLayoutChoosesTheArrangementAndTheButtonThatCallsForAttention) {
    struct Case {
        Pyx3ResultScreen::ButtonsLayout layout;
        int pack, level;
        int timeline;
        bool selectBounces, nextBounces;
    };
    const Case cases[] = {
        {Pyx3ResultScreen::LEVEL_SELECT_FIRST, 0, 5, 10, true, false},
        {static_cast<Pyx3ResultScreen::ButtonsLayout>(7), 2, 1, 10, true, false},
        {Pyx3ResultScreen::NEXT_LEVEL_FIRST, 0, 0, 9, false, true},
        {Pyx3ResultScreen::NEXT_LEVEL_FIRST, 0, 2, 9, false, true},
        {Pyx3ResultScreen::NEXT_LEVEL_FIRST, 0, 3, 9, false, false},
        {Pyx3ResultScreen::NEXT_LEVEL_FIRST, 1, 0, 9, false, false},
    };
    for (const Case& c : cases) {
        setCurrentLevel(c.pack, c.level);
        Pyx3ResultScreen* s = win(4, {}, 1, 0, c.layout);
        ASSERT_NE(nullptr, s);
        EXPECT_TRUE(s->buttonsPanel->isTimelineAtIndexPlaying(c.timeline)) << c.pack << "/" << c.level;
        EXPECT_EQ(c.selectBounces, s->levelSelectButton->bounce) << c.pack << "/" << c.level;
        EXPECT_EQ(c.nextBounces, s->nextLevelButton->bounce) << c.pack << "/" << c.level;
        root()->removeChild(s);
    }
}

TEST_F(ResultFlowTest, EachButtonLeadsWhereTheGameViewTakesIt) {
    struct Case {
        const char* button;
        int level;
        int event;
        const char* request;
    };
    // Replay shows the game view again; next level goes through the simple loading screen within a pack and the
    // loading screen into a new pack; level select loads the map.
    const Case cases[] = {
        {"replay", 3, 3, "show 2"}, {"next", 3, 6, "show 4"}, {"next", 14, 6, "load 2"}, {"select", 3, 7, "load 8"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        setCurrentLevel(0, c.level);
        gameView.events.clear();
        gameView.rootRequests.clear();
        Pyx3ResultScreen* s = win(4, {}, 3, 3);
        ASSERT_NE(nullptr, s);
        run(1);
        BaseElement* button = std::string(c.button) == "replay" ? static_cast<BaseElement*>(s->replayButton)
                              : std::string(c.button) == "next" ? static_cast<BaseElement*>(s->nextLevelButton)
                                                                : static_cast<BaseElement*>(s->levelSelectButton);
        ButtonLock::instance()->unlock();
        EXPECT_TRUE(tapElement(button));
        run(0.5f);
        EXPECT_EQ(std::vector<int>{c.event}, gameView.events);
        EXPECT_EQ(std::vector<std::string>{c.request}, gameView.rootRequests);
        root()->removeChild(s);
    }
}

TEST_F(ResultFlowTest, TheHintButtonAnswersOnlyOnceTheHintIsOffered) {
    Pyx3ResultScreen* s = win(4, {}, 1, 0);
    ASSERT_NE(nullptr, s);
    EXPECT_FALSE(hintOffered(s));
    tapElement(s->hintButton);
    EXPECT_TRUE(gameView.events.empty());
    ASSERT_TRUE(runUntil([&] { return hintOffered(s); }, 5));
    run(0.5f);
    ButtonLock::instance()->unlock();
    EXPECT_TRUE(tapElement(s->hintButton));
    run(0.5f);
    EXPECT_EQ(std::vector<int>{Pyx3ResultScreen::HINT}, gameView.events);
}

TEST_F(ResultFlowTest, RewardsAndTheWayOutliveARestartInTheMiddleOfTheShow) {
    const int stardust = secureValue("SS_STARDUST");
    Pyx3ResultScreen* s = win(13, {{15, Reward("stardust", 20)}}, 2, 0);
    ASSERT_NE(nullptr, s);
    run(0.3f);
    // The game view raises the level's stars after showing the screen; then the player quits mid-animation.
    StateHelper::setLevelStatus(0, 5, StateHelper::UNLOCKED | StateHelper::WON | 2 << StateHelper::STARS_SHIFT);
    prefs->savePreferences();
    root()->removeChild(s);
    release(prefs);
    brixtest::forgetProcessState();
    prefs = kaAlloc<BrixPreferences>()->init();

    EXPECT_EQ(stardust + 20, secureValue("SS_STARDUST"));
    EXPECT_EQ(15, StateHelper::getTotalCollectedStars());
    // The next showing starts the way from the new total: the rewarded slot is behind, collected, and nothing
    // is paid again.
    playStars = 1;
    Pyx3ResultScreen* next = makeScreen();
    ASSERT_NE(nullptr, next);
    next->onShowWith(1, Pyx3ResultScreen::NEXT_LEVEL_FIRST);
    EXPECT_EQ(stardust + 20, secureValue("SS_STARDUST"));
    StarsWayItem* rewarded = next->starsWay->items->objectAt(6);
    EXPECT_TRUE(rewarded->collected);
    EXPECT_TRUE(rewarded->reward.hasValue());
}

} // namespace
} // namespace resulttest
