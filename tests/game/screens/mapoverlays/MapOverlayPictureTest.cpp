// The bowl and the boss drawn on the running map with the generated bundle's own art, compared with pictures
// reviewed by eye: the side panel with the bowl empty under its start button, and full with its first reward under
// the collect button; the first pack's boss landed on its level. BRIX_DUMP_DIR=<dir> writes the pictures there to
// take them again.

#include "common/classes/Local/General/ServerConfig/BowlConfiguration.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapHud.h"
#include "game/screens/map/MapLevel.h"
#include "game/screens/map/MapView.h"
#include "game/screens/mapoverlays/BossPresentation.h"
#include "game/screens/mapoverlays/Bowl.h"
#include "game/screens/mapoverlays/MapOverlays.h"
#include "game/screens/settings/SettingsController.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/QuadHelpers.h"
#include "tests/game/screens/map/MapViewTestSupport.h"
#include "tests/game/screens/root/ScreenShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

class MapOverlayPicture : public mapviewtest::MapViewFlow {
protected:
    void SetUp() override {
        MapViewFlow::SetUp();
        // The generated bundle in place of the test bundle's flat placeholders.
        ::setenv("BRIX_BUNDLE", BRIX_REAL_BUNDLE, 1);
        installSettingsScreen();
        installMapOverlays();
    }
    MapView* map() {
        MapView* m = firstLevelWonThenMap();
        run(1);
        return m;
    }
};

TEST_F(MapOverlayPicture, TheBowlEmptyThenFullWithItsFirstReward) {
    MapView* m = map();
    ASSERT_TRUE(m && m->bowl);
    m->setScrollOffset(0);
    run(1);
    EXPECT_TRUE(regionMatches("map-overlays/bowl-empty", 0, 0, 320, 480, 24, 300));
    BowlConfiguration first;
    first.firstRewardType = "stardust";
    first.firstRewardAmount = 25;
    Configuration::instance()->bowl = std::make_unique<BowlConfiguration>(first);
    static_cast<Bowl*>(m->bowl)->forceFull();
    run(3);
    EXPECT_TRUE(regionMatches("map-overlays/bowl-full", 0, 0, 320, 480, 24, 300));
}

// Relative luminance of a drawn pixel, as contrast ratios are reckoned.
double luminance(const brixtest::Pixel& p) {
    auto lin = [](int c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(p.r) + 0.7152 * lin(p.g) + 0.0722 * lin(p.b);
}

// The countdown sits on the dark side panel: the clearest of its pixels stands out from what lies under it as
// plainly as body text should.
TEST_F(MapOverlayPicture, TheBowlsCountdownStandsOutFromThePanel) {
    MapView* m = map();
    ASSERT_TRUE(m && m->bowl);
    BowlConfiguration cooking;
    cooking.firstPeriod = 3600;
    cooking.period = 3600;
    Configuration::instance()->bowl = std::make_unique<BowlConfiguration>(cooking);
    m->setScrollOffset(0);
    // No reminder question dimming the panel.
    CommonProps::COMMON_ACCEPTED_BOWL_NOTIFICATION.set(true);
    Bowl* bowl = static_cast<Bowl*>(m->bowl);
    bowl->startPressed();
    run(3);
    ASSERT_TRUE(bowl->timeText && bowl->timeText->parent);
    // The countdown's part keeps the place its texts are drawn in (a text is made anew every second).
    BaseElement* holder = bowl->timeText->parent;
    holder->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
    flowtest::forgetDrawn(holder);
    run(0.5f);
    ASSERT_TRUE(flowtest::wasDrawn(holder)) << "no countdown drawn";
    const Vector a = flowtest::drawnPoint(holder, 0, 0);
    const Vector b = flowtest::drawnPoint(holder, 1, 1);
    if (const char* dump = std::getenv("BRIX_DUMP_DIR")) {
        brixtest::writeRgbaPng(std::string(dump) + "/bowl-countdown.png", readScreen(), 320, 480);
    }
    std::vector<brixtest::Pixel> shown;
    const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    for (float y = y0; y < y1; y += 2) {
        for (float x = x0; x < x1; x += 2) {
            shown.push_back(designPixel(x, y));
        }
    }
    holder->visible = false;
    run(0.02f);
    double best = 0;
    size_t i = 0;
    for (float y = y0; y < y1; y += 2) {
        for (float x = x0; x < x1; x += 2, ++i) {
            const double lit = luminance(shown[i]), under = luminance(designPixel(x, y));
            best = std::max(best, (std::max(lit, under) + 0.05) / (std::min(lit, under) + 0.05));
        }
    }
    EXPECT_GE(best, 7.0) << "the countdown at (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1 << ")";
    holder->visible = true;
}

// With the bowl full and the page in view, the badge that calls the player to the bowl leaves the pack's title
// clear.
TEST_F(MapOverlayPicture, TheFullBowlsBadgeLeavesThePackTitleClear) {
    MapView* m = map();
    ASSERT_TRUE(m && m->bowl && m->bowlIndicator && m->bowlIndicatorButton);
    CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.set(true);
    static_cast<Bowl*>(m->bowl)->forceFull();
    m->setScrollOffset(m->sideWidth);
    run(2);
    if (const char* dump = std::getenv("BRIX_DUMP_DIR")) {
        brixtest::writeRgbaPng(std::string(dump) + "/bowl-badge.png", readScreen(), 320, 480);
    }
    ASSERT_TRUE(m->bowlIndicator->visible) << "no badge";
    BaseElement* badge = m->bowlIndicator->getChildWithName(KaString::createWithAscii("badge_base_02"));
    BaseElement* ring = m->bowlIndicator->getChildWithName(KaString::createWithAscii("badge_base_01"));
    BaseElement* title = m->book->getChildWithName(KaString::createWithAscii(Book::kTitleName));
    ASSERT_TRUE(badge && ring && title);
    for (BaseElement* e : {badge, ring, title, static_cast<BaseElement*>(m->bowlIndicatorButton)}) {
        e->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
        flowtest::forgetDrawn(e);
    }
    run(0.1f);
    auto box = [](BaseElement* e) {
        const Vector a = flowtest::drawnPoint(e, 0, 0), b = flowtest::drawnPoint(e, 1, 1);
        return flowtest::ScreenBox{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    };
    const flowtest::ScreenBox drawnBadge = box(badge), press = box(m->bowlIndicatorButton);
    // The title's whole box (its banner), centred on the text.
    const Vector titleCentre = flowtest::drawnPoint(title, 0.5f, 0.5f);
    const Vector titleHalf = getQuadSize(Book::kTitleBox) * (0.5f * title->touchMatrix.m[0]);
    const flowtest::ScreenBox drawnTitle{titleCentre.x - titleHalf.x, titleCentre.y - titleHalf.y,
                                         titleCentre.x + titleHalf.x, titleCentre.y + titleHalf.y};
    EXPECT_TRUE(drawnBadge.right <= drawnTitle.left || drawnBadge.left >= drawnTitle.right ||
                drawnBadge.bottom <= drawnTitle.top || drawnBadge.top >= drawnTitle.bottom)
        << "badge (" << drawnBadge.left << ", " << drawnBadge.top << ")-(" << drawnBadge.right << ", "
        << drawnBadge.bottom << ") over the title (" << drawnTitle.left << ", " << drawnTitle.top << ")-("
        << drawnTitle.right << ", " << drawnTitle.bottom << ")";
    EXPECT_GE(box(ring).left, flowtest::screenBox().left) << "the badge's ring is cut by the window's edge";
    // Its press area lies over it.
    const float cx = (drawnBadge.left + drawnBadge.right) / 2, cy = (drawnBadge.top + drawnBadge.bottom) / 2;
    EXPECT_TRUE(cx > press.left && cx < press.right && cy > press.top && cy < press.bottom)
        << "badge centre (" << cx << ", " << cy << "), press area (" << press.left << ", " << press.top << ")-("
        << press.right << ", " << press.bottom << ")";
}

// Wherever the page is scrolled, every bookmark stays clear of the HUD's buttons in the top corner.
TEST_F(MapOverlayPicture, TheBookmarksStayClearOfTheHudButtonsWhereverThePageIsScrolled) {
    MapView* m = map();
    ASSERT_TRUE(m && m->book && m->hud);
    std::vector<BaseElement*> marks(m->book->bookmarks.begin(), m->book->bookmarks.end());
    std::vector<BaseElement*> buttons;
    for (BaseElement* e : {m->hud->shopButton, m->hud->settingsButton}) {
        if (e) {
            buttons.push_back(e);
        }
    }
    ASSERT_FALSE(buttons.empty());
    auto box = [](BaseElement* e) {
        const Vector a = flowtest::drawnPoint(e, 0, 0), b = flowtest::drawnPoint(e, 1, 1);
        return flowtest::ScreenBox{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    };
    const float first = m->sideWidth, last = m->centringOffset(1e6f);
    for (float offset = first; offset <= last; offset += 40) {
        SCOPED_TRACE(offset);
        m->setScrollOffset(offset);
        for (BaseElement* e : marks) {
            ASSERT_TRUE(e);
            e->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
            flowtest::forgetDrawn(e);
        }
        for (BaseElement* e : buttons) {
            e->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
            flowtest::forgetDrawn(e);
        }
        run(0.05f);
        for (BaseElement* button : buttons) {
            const flowtest::ScreenBox b = box(button);
            for (size_t i = 0; i < marks.size(); ++i) {
                const flowtest::ScreenBox k = box(marks[i]);
                if (!(k.right <= b.left || k.left >= b.right || k.bottom <= b.top || k.top >= b.bottom)) {
                    if (const char* dump = std::getenv("BRIX_DUMP_DIR")) {
                        brixtest::writeRgbaPng(std::string(dump) + "/bookmarks-under.png", readScreen(), 320, 480);
                    }
                    FAIL() << "bookmark " << i + 1 << " (" << k.left << ", " << k.top << ")-(" << k.right << ", "
                           << k.bottom << ") under a button (" << b.left << ", " << b.top << ")-(" << b.right << ", "
                           << b.bottom << ")";
                }
            }
        }
    }
}

TEST_F(MapOverlayPicture, TheFirstBossLandedOnItsLevel) {
    MapView* m = map();
    ASSERT_TRUE(m && m->book);
    CommonProps::COMMON_MY_FIRST_BOSS_SHOWN.set(true);
    const LevelId boss(0, BossPresentation::kFirstBossLevel);
    auto node = m->book->levelNodes.find(boss);
    ASSERT_NE(m->book->levelNodes.end(), node);
    m->setScrollOffset(m->centringOffset(node->second->x));
    m->showBoss();
    EXPECT_EQ(1, CommonProps::COMMON_BOSS_LANDING_SHOWN.get() & 1) << "landed";
    run(3);
    EXPECT_TRUE(regionMatches("map-overlays/boss-landed", 0, 0, 320, 480, 24, 300));
}

} // namespace
