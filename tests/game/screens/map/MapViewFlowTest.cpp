// The map in the running game, headless over the test bundle: the first level won on the stand-in game screen
// brings up the real map, where a tap on a level node makes the hero jump there and then loads that level; the
// back button asks whether to leave the game.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/BookHero.h"
#include "game/screens/map/MapHud.h"
#include "game/screens/map/MapLevel.h"
#include "game/screens/map/MapView.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/QuitRequest.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/Image.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Pyx3Popup.h"
#include "kaframework/widgets/ScrollableContainer.h"
#include "tests/game/screens/map/MapViewTestSupport.h"
#include "tests/game/screens/root/ScreenFlowFixture.h"
#include "tests/game/screens/root/ScreenShapes.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Root = BrixRootController;
using flowtest::Activation;

class MapViewFlow : public mapviewtest::MapViewFlow {
protected:
    // The test bundle's flat layouts (grid atlases, full-screen placeholder trees) put the page's nodes below the
    // screen, outside the scroll window; the touch goes in at the node's place on the scrolling layer under it.
    void tapNode(MapView* map, MapLevel* node) {
        const Vector p = onScreen(node);
        BaseElement* layer = map->scrollContainer->container;
        layer->processTouchDown(p.x, p.y, 0);
        layer->processTouchUp(p.x, p.y, 0);
    }
};

TEST_F(MapViewFlow, ATapOnAnOpenNodeMakesTheHeroJumpThereThenLoadsThatLevel) {
    MapView* map = firstLevelWonThenMap();
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, map->book);
    BookHero* hero = map->book->hero;
    ASSERT_NE(nullptr, hero);
    auto found = map->book->levelNodes.find(LevelId(0, 2));
    ASSERT_NE(found, map->book->levelNodes.end());
    MapLevel* node = found->second;
    run(0.5f);
    const Vector start(hero->x, hero->y);
    EXPECT_EQ(start, map->book->getGobboPosition());

    activations.clear();
    tapNode(map, node);
    bool left = false;
    bool landed = false;
    for (int i = 0; i < 600 && !showing(VIEW_GAME); ++i) {
        frame();
        if (root->getView(VIEW_MAP) == map) {
            // The map is still there while the hero travels; he is at the node before the level is chosen.
            landed = landed || (hero->x != start.x || hero->y != start.y);
        }
        left = left || !activations.empty();
        if (left && !landed) {
            ADD_FAILURE() << "the level was chosen before the hero left his node";
            break;
        }
    }
    ASSERT_TRUE(showing(VIEW_GAME));
    EXPECT_TRUE(landed);
    EXPECT_EQ(activations,
              (std::vector<Activation>{{VIEW_LOADING, "LegacyColorTransition"}, {VIEW_GAME, "LegacyColorTransition"}}));
    EXPECT_EQ(0, Preferences::instance->getIntForKey(Pyx2Preferences::PREFS_CURRENT_PACK));
    EXPECT_EQ(1, Preferences::instance->getIntForKey(Pyx2Preferences::PREFS_CURRENT_LEVEL));
    EXPECT_EQ(2, LevelRegistry().lastPlayedLevel(LEVEL_PACK_LEVITATION));
    EXPECT_EQ(root->getView(VIEW_MAP), nullptr) << "the map is deleted once left";
}

TEST_F(MapViewFlow, ATapOnALockedNodeStaysOnTheMap) {
    MapView* map = firstLevelWonThenMap();
    ASSERT_NE(nullptr, map);
    auto found = map->book->levelNodes.find(LevelId(0, 3));
    ASSERT_NE(found, map->book->levelNodes.end());
    activations.clear();
    tapNode(map, found->second);
    run(2);
    EXPECT_TRUE(showing(VIEW_MAP));
    EXPECT_EQ(activations, std::vector<Activation>{});
}

struct Drag {
    const char* what;
    bool limits;     // the bowl tutorial not yet shown: the view keeps to the book
    float startPast; // offset at the touch, past the book's left edge
    float step;      // finger travel of each move, positive to the right
    int moves;
    bool framesBetween; // a frame after each move (a slow drag), or all at once (a fling)
    float restPast;     // where the view comes to rest, past the book's left edge (-h: on the panel)
    int bowlShown;      // Events::BowlShown posted on the way
};

class MapViewDrag : public MapViewFlow, public ::testing::WithParamInterface<Drag> {};

TEST_P(MapViewDrag, ReleasesSnapOrSettle) {
    const Drag& c = GetParam();
    MapView* map = firstLevelWonThenMap();
    ASSERT_NE(nullptr, map);
    const float h = map->sideWidth;
    ASSERT_GT(h, 0);
    int bowlShown = 0;
    SubscriptionHandle bowl =
        sharedEventBus().subscribe<Events::BowlShown>([&bowlShown](Events::BowlShown) { ++bowlShown; });
    map->setScrollLimits(c.limits);
    map->setScrollOffset(h + c.startPast);
    run(0.2f);
    ASSERT_FLOAT_EQ(h + c.startPast, map->scrollOffset()) << c.what;

    float x = 200;
    root->processTouchDown(x, 480, 0);
    for (int i = 0; i < c.moves; ++i) {
        x += c.step;
        root->processTouchMove(x, 480, 0);
        if (c.framesBetween) {
            frame();
        }
    }
    root->processTouchUp(x, 480, 0);
    run(4);
    const float rest = c.restPast < -h / 2 ? 0 : h + c.restPast;
    EXPECT_NEAR(rest, map->scrollOffset(), 0.01f) << c.what;
    EXPECT_EQ(c.bowlShown, bowlShown) << c.what;
    EXPECT_TRUE(showing(VIEW_MAP));
}

void PrintTo(const Drag& c, std::ostream* out) {
    *out << c.what;
}

constexpr float kPanel = -100000; // at rest on the side panel
constexpr float kOnPanel = -819;  // the start on the panel: the test bundle's panel is 819 wide

INSTANTIATE_TEST_SUITE_P(
    Cases, MapViewDrag,
    ::testing::Values(
        Drag{"a short slow pull towards the panel settles back on the book", false, 0, 5, 12, true, 0, 0},
        Drag{"a long slow pull towards the panel snaps to it, and the bowl is reported once", false, 0, 5, 60, true,
             kPanel, 1},
        Drag{"a fling to the panel begun at the book's edge snaps to it", false, 50, 25, 4, false, kPanel, 1},
        Drag{"a fling into the book from the panel snaps to the book's edge", false, kOnPanel, -25, 4, false, 0, 1},
        Drag{"before the bowl tutorial the panel stays out of reach", true, 0, 5, 60, true, 0, 0}));

// A window that changes shape while the map shows: the HUD's corner buttons stay inside the new screen, the view
// onto the book takes its width and the book its height, with the scroll offset kept within the new limits.
TEST_F(MapViewFlow, TheHudAndTheViewOntoTheBookFollowAWindowThatChangesShape) {
    MapView* map = firstLevelWonThenMap();
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, map->hud);
    ASSERT_NE(nullptr, map->hud->settingsButton);
    const Vector before = ScreenSizeMgr::PHYSICAL_SCREEN;
    BaseElement* gear = map->hud->settingsButton;
    // The gear's distance from the screen's right and top edges.
    auto fromCorner = [gear] {
        calculateTopLeft(gear, true);
        return Vector(ScreenSizeMgr::SCREEN.x + SCREEN_OFFSET.x - gear->drawX, gear->drawY + SCREEN_OFFSET.y);
    };
    const Vector corner = fromCorner();
    const struct {
        const char* shape;
        float width;
        float height;
    } shapes[] = {{"wide", before.x * 2, before.y}, {"tall", before.x, before.y * 2}, {"back", before.x, before.y}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.shape);
        ScreenSizeMgr::updatePhysicalScreen(static_cast<int>(shape.width), static_cast<int>(shape.height));
        run(0.1f);
        EXPECT_FLOAT_EQ(map->hud->width, FULLSCREEN.x);
        // The view into the book is the window, or the page centred between bars when the window is wider.
        const float page = map->book->width * map->book->scaleX;
        EXPECT_FLOAT_EQ(map->scrollContainer->width, std::min(FULLSCREEN.x, page));
        EXPECT_NEAR(map->scrollContainer->x + map->scrollContainer->width / 2, ScreenSizeMgr::SCREEN.x / 2, 0.5f);
        EXPECT_NEAR(map->book->y + map->book->height * map->book->scaleY, FULLSCREEN.y, 0.5f) << "the book's foot";
        const Vector now = fromCorner();
        EXPECT_NEAR(now.x, corner.x, 0.5f);
        EXPECT_NEAR(now.y, corner.y, 0.5f);
        EXPECT_GE(map->scrollOffset(), -map->scrollContainer->maximumPosition.x - 0.5f);
        EXPECT_LE(map->scrollOffset(), -map->scrollContainer->minimumPosition.x + 0.5f);
    }
}

// The view at the end of a tall window's page (360 x 900's shape, drawn at a quarter size), a popup open over the map:
// a window made wide and low (900 x 400's) shows the whole page, and the view goes with it, not left beyond the page's
// new end. The view held there by the map's finished glide, or left there by the tap that opened the popup (the
// finger lifts over the popup: the page's list never hears it, so it does not drift back by itself).
TEST_F(MapViewFlow, AViewIntoThePageFollowsAWindowTurnedWideUnderAPopup) {
    ::setenv("BRIX_BUNDLE", BRIX_REAL_BUNDLE, 1);
    setScreen(90, 225);
    MapView* map = firstLevelWonThenMap();
    ASSERT_NE(nullptr, map);
    // The side panel in reach, as once the bowl's tutorial was shown: the view is held by no limits.
    CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.set(true);
    map->setScrollLimits(false);
    for (const bool glide : {true, false}) {
        SCOPED_TRACE(glide ? "held by a glide" : "left by a tap");
        const float tallEnd = map->bookEnd() - map->viewWidth();
        ASSERT_GT(tallEnd, map->sideWidth + 100) << "the tall window shows the whole page";
        map->tweenActive = glide;
        if (glide) {
            map->prepareScrollTweener(tallEnd, 4000);
        } else {
            map->setScrollOffset(tallEnd);
        }
        run(1.0f);
        ASSERT_NEAR(tallEnd, map->scrollOffset(), 1);
        const Vector finger(ScreenSizeMgr::SCREEN.x / 2, ScreenSizeMgr::SCREEN.y * 0.7f);
        if (!glide) {
            root->processTouchDown(finger.x, finger.y, 0);
            run(0.1f);
        }
        PopupBuilder question;
        question.title = KaString::createWithAscii("Open the chest?");
        Pyx3Popup* popup = question.build();
        retain(popup);
        popup->show();
        run(1.0f);
        if (!glide) {
            root->processTouchUp(finger.x, finger.y, 0);
            ASSERT_NE(0, map->scrollContainer->touchState);
        }

        setScreen(225, 100);
        ScreenSizeMgr::updatePhysicalScreen(225, 100);
        run(0.2f);
        const float end = std::max(map->sideWidth, map->bookEnd() - map->viewWidth());
        EXPECT_LE(map->scrollOffset(), end + 0.5f)
            << "the view stands " << map->scrollOffset() - end << " past the page's end";
        EXPECT_GE(map->scrollOffset(), map->sideWidth - 0.5f) << "the view left the page";

        popup->close();
        release(popup);
        setScreen(90, 225);
        ScreenSizeMgr::updatePhysicalScreen(90, 225);
        run(0.5f);
    }
}

// The window turns tall while the map shows (360 x 900's shape, drawn at half size): book and shelf fill the new
// height and the frame covers the whole screen, with no black band below the page.
TEST_F(MapViewFlow, AWindowThatTurnsTallIsFilledByTheBook) {
    ::setenv("BRIX_BUNDLE", BRIX_REAL_BUNDLE, 1);
    MapView* map = firstLevelWonThenMap();
    ASSERT_NE(nullptr, map);
    setScreen(180, 450);
    ScreenSizeMgr::updatePhysicalScreen(180, 450);
    run(0.2f);
    Book* book = map->book;
    EXPECT_NEAR(book->y + book->height * book->scaleY, FULLSCREEN.y, 0.5f);
    ASSERT_NE(nullptr, map->frameOverlay);
    EXPECT_NEAR(map->frameOverlay->height * map->frameOverlay->scaleY, FULLSCREEN.y + 8, 0.5f);
    for (int y : {300, 380, 445}) {
        for (int x : {20, 90, 160}) {
            const brixtest::Pixel p = pixel(x, y);
            EXPECT_GT(p.r + p.g + p.b, 90) << "black at " << x << ", " << y;
        }
    }
}

// In every window wider than the design's shape the whole page shows at once: the shelf's board runs under the whole
// book, and every row of books on the shelf stands on the board.
TEST_F(MapViewFlow, TheShelfRunsUnderTheWholeBookInWideWindows) {
    ::setenv("BRIX_BUNDLE", BRIX_REAL_BUNDLE, 1);
    MapView* map = firstLevelWonThenMap();
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, map->shelf);
    for (auto [width, height] : {std::pair{900, 400}, {1280, 720}, {1800, 600}, {2560, 1080}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        // Drawn small, the same shape: the check reads where things are drawn, not pixels.
        setScreen(width / 4, height / 4);
        ScreenSizeMgr::updatePhysicalScreen(width / 4, height / 4);
        run(0.1f);
        BaseElement* board = map->shelf->getChildWithName(KaString::createWithAscii(MapView::kShelfBoardName));
        ASSERT_NE(nullptr, board);
        // Each keeps the transform of its next draw.
        std::vector<BaseElement*> rows;
        for (const char* name : {"books_01", "books_02", "books_03"}) {
            rows.push_back(map->shelf->getChildWithName(KaString::createWithAscii(name)));
            ASSERT_NE(nullptr, rows.back()) << name;
        }
        for (BaseElement* e : {board, static_cast<BaseElement*>(map->book), rows[0], rows[1], rows[2]}) {
            e->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
        }
        frame();
        auto left = [](BaseElement* e) {
            return std::min(flowtest::drawnPoint(e, 0, 1).x, flowtest::drawnPoint(e, 1, 1).x);
        };
        auto right = [](BaseElement* e) {
            return std::max(flowtest::drawnPoint(e, 0, 1).x, flowtest::drawnPoint(e, 1, 1).x);
        };
        EXPECT_LE(left(board), left(map->book) + 1) << "the board starts right of the book";
        EXPECT_GE(right(board), right(map->book) - 1)
            << "the board ends under the book at " << right(board) << ", the book at " << right(map->book);
        for (BaseElement* row : rows) {
            EXPECT_GE(left(row), left(board)) << row->name->getUtf8() << " stands left of the board";
            EXPECT_LE(right(row), right(board)) << row->name->getUtf8() << " stands beyond the board";
        }
    }
}

// Every bookmark shows its own pack's number from the first start on (the bundle's tab tree draws pack p's face with
// quad 6 + p): no copy of pack 1's face lies over the others.
TEST_F(MapViewFlow, EachBookmarkShowsItsOwnPacksNumber) {
    ::setenv("BRIX_BUNDLE", BRIX_REAL_BUNDLE, 1);
    MapView* map = firstLevelWonThenMap();
    ASSERT_NE(nullptr, map);
    run(0.5f);
    ASSERT_EQ(5u, map->book->bookmarks.size());
    for (int pack = 0; pack < 5; ++pack) {
        SCOPED_TRACE(pack);
        BookmarkButton* bookmark = map->book->bookmarks[pack];
        ASSERT_NE(nullptr, bookmark);
        int faces = 0;
        for (BaseElement* part :
             {static_cast<BaseElement*>(bookmark->tab), static_cast<BaseElement*>(bookmark->icon)}) {
            BaseElement* face = part ? part->getChildWithName(KaString::createWithAscii("tab")) : nullptr;
            if (face && face->visible) {
                ++faces;
                EXPECT_EQ(6 + pack, static_cast<Image*>(face)->quadToDraw) << "the face shows another pack's number";
            }
        }
        EXPECT_EQ(1, faces);
        // The notice that a pack just opened stays off a locked pack's bookmark.
        if (StateHelper::getPackStatus(pack) == StateHelper::PACK_LOCKED) {
            BaseElement* notice = bookmark->icon->getChildWithName(KaString::createWithAscii("notif"));
            EXPECT_FALSE(notice && notice->visible);
        }
    }
}

TEST_F(MapViewFlow, BackAsksWhetherToLeaveAndBackAgainClosesTheQuestion) {
    MapView* map = firstLevelWonThenMap();
    ASSERT_NE(nullptr, map);
    auto questions = [map] {
        int n = 0;
        for (int i = 0; i < map->childrenCount(); ++i) {
            BaseElement* child = map->getChild(i);
            n += child && std::string(child->className()) == "Pyx3Popup" && !child->markedForRemoval;
        }
        return n;
    };
    EXPECT_TRUE(root->processButtonDown(KA_BUTTON_BACK));
    EXPECT_EQ(1, questions());
    BaseElement* popup = map->getChildWithName(KaString::createWithAscii("leave_popup"));
    ASSERT_NE(nullptr, popup);
    // Back while the question is open goes to the question, which closes; no second one is stacked.
    EXPECT_TRUE(root->processButtonDown(KA_BUTTON_BACK));
    run(1);
    EXPECT_EQ(0, questions());
    EXPECT_TRUE(root->processButtonDown(KA_BUTTON_BACK));
    EXPECT_EQ(1, questions());
    EXPECT_TRUE(showing(VIEW_MAP));

    // "Yes" leaves the way the window's close button does: the request waits for the shell, the question closes.
    run(0.7f);
    const std::vector<AnimatedButtonEx*> buttons =
        widgettest::animatedButtonsIn(map->getChildWithName(KaString::createWithAscii("leave_popup")));
    ASSERT_EQ(buttons.size(), 2u) << "yes and no, no close button";
    EXPECT_FALSE(KaNative::QuitRequest::pending());
    buttons[0]->fired = false;
    buttons[0]->fireDelegate();
    run(0.5f);
    EXPECT_TRUE(KaNative::QuitRequest::take());
    EXPECT_EQ(0, questions());
}

TEST_F(MapViewFlow, APackOpensWithoutItsEffectWhenTheBundleLacksTheEffects) {
    MapView* map = firstLevelWonThenMap();
    ASSERT_NE(nullptr, map);
    // This test bundle has no effects folder at all.
    ASSERT_FALSE(FxFactory::shared()->available(FxFactory::blok));
    const int before = map->childrenCount();
    brixtest::LogCapture log;
    map->showUnlockPackFx(1);
    run(0.5f);
    EXPECT_EQ(StateHelper::PACK_OPEN, StateHelper::getPackStatus(1));
    int told = 0;
    for (const std::string& line : log.lines()) {
        told += line.find("opening effect is missing") != std::string::npos;
    }
    EXPECT_EQ(1, told) << "one line says why the pack opened plainly";
    EXPECT_EQ(before, map->childrenCount()) << "no effect was added";
    EXPECT_TRUE(showing(VIEW_MAP));
}

} // namespace
