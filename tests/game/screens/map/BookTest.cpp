/*
 * Tests of Book, the map page with its level nodes, bookmarks, corner buttons and hero, run on the
 * MapTest fixture. Each test writes level and pack status first, then builds the page, because the
 * page takes its state from that store when it is built or when updatePack is called. Tests that
 * need hooks in place during building skip makeBook: they allocate the book, set the hooks, call
 * init and add it to the root. Input then goes in through taps, toggles or direct delegate calls,
 * and run advances time so that jumps and delayed calls can finish.
 */
#include "game/screens/map/Book.h"
#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/screens/map/MapLevel.h"
#include "game/screens/map/MapResourcePack.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "tests/game/screens/map/MapTestSupport.h"

#include <gtest/gtest.h>

namespace maptest {
namespace {

// Level statuses are bit flags, so a won level carries the unlocked bit too, and stars are
// combined in above them with STARS_SHIFT.
constexpr int OPEN = StateHelper::UNLOCKED;
constexpr int WON = StateHelper::UNLOCKED | StateHelper::WON;

class BookTest : public MapTest {
protected:
    bool touchable(BaseElement* e) { return (e->touchFlags & TOUCH_FLAG_TOUCHABLE) != 0; }
    // Calls the delegate directly, with no touch and no frame in between. The fired flag is
    // cleared first so the press does not depend on what an earlier one left.
    static void press(AnimatedButtonEx* button) {
        button->fired = false;
        button->fireDelegate();
    }
    // The page's corner buttons, previous first.
    std::vector<AnimatedButtonEx*> corners(Book* book) {
        std::vector<AnimatedButtonEx*> out;
        for (BaseElement* e : book->base->elements) {
            // The exact class name is what makes the static_cast below valid. The loop looks at
            // direct children of base only, and keeps their order, which callers use as c[0] for
            // back and back() for forward.
            if (std::string(e->className()) == "AnimatedButtonEx") {
                out.push_back(static_cast<AnimatedButtonEx*>(e));
            }
        }
        return out;
    }
};

TEST_F(BookTest, EveryPackPageBuildsItsNodesAndBookmarks) {
    for (int pack = 0; pack < 5; ++pack) {
        SCOPED_TRACE(pack);
        // The status must be stored before makeBook, since the page decides on its hero and open
        // nodes while building.
        StateHelper::setPackStatus(pack, StateHelper::PACK_OPEN);
        Book* book = makeBook(pack);
        ASSERT_NE(nullptr, book);
        const MapResourcePack* layout = MapResourceManager::resourcePack(static_cast<LevelPack>(pack));
        EXPECT_EQ(pack, book->currentPack);
        EXPECT_EQ(layout, book->resourcePack);
        ASSERT_EQ(layout->levels.size(), book->levelNodes.size());
        size_t bosses = 0;
        for (const MapLevelDescription& level : layout->levels) {
            // Stops the test here if a node is missing: the operator[] lookup below would insert a
            // null entry and then dereference it.
            ASSERT_TRUE(book->levelNodes.count(level.id));
            // Each node is centred on its quad, placed from the page's reference quad.
            EXPECT_EQ(getRelativeQuadOffsetEx(BookBase::REFERENCE_QUAD, TOP | LEFT, level.quad, HCENTER | VCENTER),
                      book->levelNodes[level.id]->getPos());
            EXPECT_EQ(level.boss == 1, book->bossNodes.count(level.id) == 1);
            // Adding the flag counts the bosses as long as it is 0 or 1. The total then shows that
            // bossNodes holds no extra entries, which the check per level cannot.
            bosses += level.boss;
        }
        EXPECT_EQ(bosses, book->bossNodes.size());
        // The first level of an open pack is open, the rest locked.
        EXPECT_TRUE(book->levelNodes[LevelId(pack, 1)]->ring != nullptr);
        EXPECT_FALSE(touchable(book->levelNodes[LevelId(pack, 2)]));
        ASSERT_EQ(5u, book->bookmarks.size());
        for (int b = 0; b < 5; ++b) {
            // The current page's bookmark is the toggled one and takes no touch, so a tap cannot
            // toggle it off.
            EXPECT_EQ(b == pack, book->bookmarks[b]->toggled);
            EXPECT_EQ(b != pack, touchable(book->bookmarks[b]));
        }
        // A corner back except on the first page, one forward except on the last (which has its coming-soon one).
        EXPECT_EQ((pack > 0 ? 1u : 0u) + (pack < 4 ? 1u : 0u), corners(book).size());
        ASSERT_NE(nullptr, book->hero);
        EXPECT_EQ(book->getGobboPosition(), book->hero->getPos());
        // An id without a node, such as level 40, gives the zero vector and not a failure.
        EXPECT_EQ(Vector(0, 0), book->levelPosition(LevelId(pack, 40)));
        EXPECT_EQ(book->levelNodes[LevelId(pack, 3)]->getPos(), book->levelPosition(LevelId(pack, 3)));
        root()->removeChild(book);
    }
}

TEST_F(BookTest, BookmarksUnlockThePacksWhoseStarsAreCollected) {
    // The second number of each entry is the star requirement: 6, 7 and 0. The 0 counts as no
    // known requirement, not as one already met.
    Configuration::instance()->balance->packs = {
        {LEVEL_PACK_SCALE, {100, 6}}, {LEVEL_PACK_WALK, {100, 7}}, {LEVEL_PACK_DIVE, {100, 0}}};
    for (int level = 1; level <= 2; ++level) {
        // The shift binds tighter than the bitwise or, so 3 lands in the star bits beside the won
        // flags. Two levels with three stars each make 6, exactly enough for pack 1 and one short
        // for pack 2.
        setLevel(0, level, WON | 3 << StateHelper::STARS_SHIFT);
    }
    Book* book = makeBook(0);
    ASSERT_NE(nullptr, book);
    EXPECT_TRUE(book->bookmarks[0]->toggled);
    EXPECT_FALSE(touchable(book->bookmarks[0]));
    // Six stars reach pack 1's six; pack 2 needs seven; pack 3 has no known requirement and stays locked.
    EXPECT_EQ(StateHelper::PACK_UNLOCKED, StateHelper::getPackStatus(1));
    EXPECT_TRUE(book->bookmarks[1]->icon->isTimelineAtIndexPlaying(18));
    EXPECT_EQ(StateHelper::PACK_LOCKED, StateHelper::getPackStatus(2));
    EXPECT_FALSE(book->bookmarks[2]->icon->isTimelineAtIndexPlaying(18));
    EXPECT_EQ(StateHelper::PACK_LOCKED, StateHelper::getPackStatus(3));
}

TEST_F(BookTest, TheHeroJumpsBeforeTheLevelIsChosen) {
    setLevel(0, 1, WON);
    setLevel(0, 2, WON);
    setLevel(0, 3, OPEN);
    Book* book = makeBook(0);
    ASSERT_NE(nullptr, book);
    std::vector<LevelId> chosen;
    std::vector<int> storedWhenChosen;
    book->onLevelChosen = [&](const LevelId& id) {
        chosen.push_back(id);
        // Reading the registry inside the callback records the order of steps: it still gives 1
        // here, and 3 once the callback has returned.
        storedWhenChosen.push_back(LevelRegistry().lastPlayedLevel(LEVEL_PACK_LEVITATION));
    };
    auto* hero = static_cast<TestHero*>(book->hero);
    ASSERT_NE(nullptr, hero);
    const Vector start = hero->getPos();
    ASSERT_TRUE(tapNode(book->levelNodes[LevelId(0, 3)]));
    EXPECT_EQ(1, hero->jumps);
    EXPECT_TRUE(chosen.empty());
    // A second tap while the hero is in the air is ignored.
    run(0.2f);
    MapLevel* second = book->levelNodes[LevelId(0, 2)];
    // Calling onTap directly skips hit testing, so it is the book itself that has to ignore the
    // tap during a jump.
    second->onTap(second);
    EXPECT_TRUE(chosen.empty());
    EXPECT_NE(start, hero->getPos());
    // Together with the 0.2 s already run this passes the end of the jump, so the one choice must
    // have arrived by now.
    run(TestHero::JUMP_TIME);
    ASSERT_EQ(1u, chosen.size());
    EXPECT_EQ(LevelId(0, 3), chosen[0]);
    // The level is stored as the last played one after the choice.
    EXPECT_EQ(1, storedWhenChosen[0]);
    EXPECT_EQ(3, LevelRegistry().lastPlayedLevel(LEVEL_PACK_LEVITATION));
    EXPECT_EQ(book->getGobboPosition(), hero->getPos());
    // Where the hero stands already the level is chosen at once, without a jump.
    tapNode(book->levelNodes[LevelId(0, 3)]);
    EXPECT_EQ(2u, chosen.size());
    EXPECT_EQ(1, hero->jumps);
}

TEST_F(BookTest, ABookmarkTurnsThePage) {
    StateHelper::setPackStatus(2, StateHelper::PACK_OPEN);
    Book* book = makeBook(0);
    ASSERT_NE(nullptr, book);
    int changes = 0;
    // The rebuild happens in this hook: the node, boss and hero checks below look at the page
    // updatePack leaves for the new currentPack.
    book->onPageChange = [&] {
        ++changes;
        book->updatePack();
    };
    // Taking the sounds also empties the record, so the later check sees the page turn alone.
    takeSounds();
    book->bookmarks[2]->toggle();
    EXPECT_EQ(1, changes);
    EXPECT_EQ(2, book->currentPack);
    EXPECT_EQ(std::vector<int>{Book::SOUND_PAGE_TURN}, takeSounds());
    EXPECT_FALSE(book->bookmarks[0]->toggled);
    EXPECT_TRUE(touchable(book->bookmarks[0]));
    EXPECT_FALSE(touchable(book->bookmarks[2]));
    EXPECT_EQ(22u, book->levelNodes.size());
    EXPECT_TRUE(book->levelNodes.count(LevelId(2, 22)));
    EXPECT_EQ(2u, book->bossNodes.size());
    ASSERT_NE(nullptr, book->hero);
    // The corner back toggles the bookmark before.
    std::vector<AnimatedButtonEx*> c = corners(book);
    // Pack 2 has neighbours on both sides, hence two corners. The first leads back, from 2 to 1.
    ASSERT_EQ(2u, c.size());
    press(c[0]);
    EXPECT_EQ(2, changes);
    EXPECT_EQ(1, book->currentPack);
    EXPECT_TRUE(book->bookmarks[1]->toggled);
}

TEST_F(BookTest, TheNextCornerHintsOnlyUntilItIsPressedOnceAfterTheLastLevel) {
    Book* book = makeBook(0);
    ASSERT_NE(nullptr, book);
    // Pack 0 has no corner back, so the last corner found is also the only one, the one leading
    // forward.
    EXPECT_FALSE(corners(book).back()->animation->isTimelineAtIndexPlaying(7));
    setLevel(0, 15, WON);
    book->updatePack();
    // The corner is looked up again after updatePack, because the rebuild may have replaced the
    // button.
    AnimatedButtonEx* next = corners(book).back();
    EXPECT_TRUE(next->animation->isTimelineAtIndexPlaying(7));
    press(next);
    EXPECT_EQ(1, book->currentPack);
    // Returns to the first page without a bookmark or corner. Level 15 is still won, so the hint
    // stays off only because the press was remembered.
    book->currentPack = 0;
    book->updatePack();
    EXPECT_FALSE(corners(book).back()->animation->isTimelineAtIndexPlaying(7));
}

TEST_F(BookTest, ALockedPageHasNoHeroAndItsNodesTakeNoTaps) {
    Book* book = makeBook(3);
    ASSERT_NE(nullptr, book);
    EXPECT_EQ(nullptr, book->hero);
    int chosen = 0;
    book->onLevelChosen = [&](const LevelId&) { ++chosen; };
    // Enters where a node's tap would arrive, with no hero on the page to jump. The second that
    // follows would reveal a delayed choice.
    book->onLevelTapped(LevelId(3, 1), Vector(10, 10));
    run(1);
    EXPECT_EQ(0, chosen);
}

// One row of the hook table: the stored progress and shown flags, the node to open and the hook
// expected from it.
struct HookCase {
    const char* what;
    int openLevels; // levels 1.. unlocked in pack 0
    bool bowlShown;
    bool bossShown;
    int level;            // the node looked at
    const char* expected; // the hook its opening runs: "bowl", "boss" or ""
};

TEST_F(BookTest, TheTutorialHooksGoIntoTheNodesTheyOpenOn) {
    // The two hooks differ on locked nodes: with 3 levels open, node 9 still runs the boss hook,
    // while with 6 open, node 8 runs no bowl hook. With 8 open and neither shown, node 8 fits both
    // rules and runs the boss hook alone.
    const HookCase cases[] = {
        {"bowl tutorial on an open node from level 8", 8, false, true, 8, "bowl"},
        {"not below level 8", 8, false, true, 7, ""},
        {"not on a locked node", 6, false, true, 8, ""},
        {"not once shown", 8, true, true, 8, ""},
        {"the first boss from level 5, locked or not", 3, true, false, 9, "boss"},
        {"the first boss wins over the bowl", 8, false, false, 8, "boss"},
        {"nothing once both were shown", 8, true, true, 9, ""},
    };
    for (const HookCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int level = 1; level <= 15; ++level) {
            // All 15 levels are rewritten for each case, with 0 for locked, so nothing carries
            // over from the case before.
            setLevel(0, level, level <= c.openLevels ? OPEN : 0);
        }
        CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.set(c.bowlShown);
        CommonProps::COMMON_MY_FIRST_BOSS_SHOWN.set(c.bossShown);
        // Collects names and not a count, so a wrong hook or two hooks running at once show up in
        // the comparison.
        std::string ran;
        Book* book = Book::allocAndAutorelease();
        // Both hooks are set before init, which builds the nodes that receive them.
        book->bowlTutorialPostUnlock = [&] { ran += "bowl"; };
        book->firstBossPostUnlock = [&] { ran += "boss"; };
        ASSERT_NE(nullptr, book->init());
        root()->addChild(book);
        book->levelNodes[LevelId(0, c.level)]->playAvailable();
        EXPECT_EQ(c.expected, ran);
        root()->removeChild(book);
    }
}

TEST_F(BookTest, TheBowlTutorialStartsByItselfWhenMoreThanFiveLevelsAreOpenWithoutANodeForIt) {
    for (int open : {5, 6}) {
        SCOPED_TRACE(open);
        for (int level = 1; level <= 15; ++level) {
            // Won levels take no hook: only an open node does.
            setLevel(0, level, level <= open ? WON : 0);
        }
        int ran = 0;
        Book* book = Book::allocAndAutorelease();
        book->bowlTutorialPostUnlock = [&] { ++ran; };
        ASSERT_NE(nullptr, book->init());
        root()->addChild(book);
        // The start is delayed: nothing may have run after 0.05 s, and by 0.15 s in total it must
        // have. Five open levels give 0 runs, six give 1.
        run(0.05f);
        EXPECT_EQ(0, ran);
        run(0.1f);
        EXPECT_EQ(open > 5 ? 1 : 0, ran);
        root()->removeChild(book);
    }
}

TEST_F(BookTest, TheSponsorshipStandIsReportedEachTimeItComesOnScreen) {
    // One stand setup and the state it should report. Sponsor 2 reports "banner" even with the
    // bonus taken, and sponsor 1 has a stand on packs 0 and 1 but none on pack 2.
    struct Case {
        int sponsor;
        int pack;
        bool taken;
        int won;
        const char* state; // null: no stand on the page
    } cases[] = {
        {1, 0, false, 0, "locked"}, {1, 1, false, 10, "unlocked"}, {3, 0, true, 10, "taken"},
        {2, 0, true, 0, "banner"},  {1, 2, false, 0, nullptr},     {0, 0, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sponsor " << c.sponsor << " pack " << c.pack);
        for (int level = 1; level <= 15; ++level) {
            // The wins go into pack 0 whatever page is shown, so the stand on pack 1 reports
            // "unlocked" from ten levels won in pack 0.
            setLevel(0, level, level <= c.won ? WON : 0);
        }
        StateHelper::setPackStatus(c.pack, StateHelper::PACK_OPEN);
        std::vector<std::string> shown;
        // The callback holds a reference to shown. The handle is declared after the list, so it is
        // destroyed before it.
        SubscriptionHandle handle = sharedEventBus().subscribe<Events::SponsorshipStandShown>(
            [&](Events::SponsorshipStandShown e) { shown.push_back(e.state->getUtf8()); });
        // Selects the page: init opens the book at the last played pack, so this has to be stored
        // first.
        prefs->setIntForKey(c.pack, Pyx2Preferences::PREFS_LAST_PLAYED_PACK, false);
        Book* book = Book::allocAndAutorelease();
        book->sponsorNumber = [&] { return c.sponsor; };
        book->sponsorshipBonusTaken = [&] { return c.taken; };
        book->makeSponsorshipContent = [](int) -> BaseElement* { return widgettest::solidFace(50, 50); };
        ASSERT_NE(nullptr, book->init());
        root()->addChild(book);
        ASSERT_EQ(c.state != nullptr, book->sponsorshipElement != nullptr);
        if (!c.state) {
            root()->removeChild(book);
            continue;
        }
        // Put the stand in the middle of the screen, then away, then back.
        const float standX = book->sponsorshipElement->x;
        // The stand moves with the page, so its x plus the book's must make 320: a stand at 500
        // needs the book at -180.
        book->x = 320 - standX;
        run(0.1f);
        EXPECT_EQ(std::vector<std::string>{c.state}, shown);
        // Going off screen ends the first showing. One entry before this and two after the return
        // prove a report per appearance, not per frame.
        book->x = -5000;
        run(0.1f);
        book->x = 320 - standX;
        run(0.1f);
        EXPECT_EQ((std::vector<std::string>{c.state, c.state}), shown);
        root()->removeChild(book);
    }
}

TEST_F(BookTest, TheCartoonsStandLeadsAwayOnlyFromAnOpenPage) {
    for (int status : {StateHelper::PACK_UNLOCKED, StateHelper::PACK_OPEN}) {
        SCOPED_TRACE(status);
        StateHelper::setPackStatus(1, status);
        prefs->setIntForKey(1, Pyx2Preferences::PREFS_LAST_PLAYED_PACK, false);
        Book* book = Book::allocAndAutorelease();
        int opened = 0;
        book->openCartoons = [&] { ++opened; };
        ASSERT_NE(nullptr, book->init());
        root()->addChild(book);
        // Draws once without advancing time, so that the stand's drawX, drawY and touchMatrix are
        // filled in before they are used below.
        frame(0);
        // The stand's tree, whose part "cartoons_base" is (in the holder that places it on the page).
        BaseElement* part = book->base->getChildWithName(KaString::createWithAscii("cartoons_base"));
        ASSERT_NE(nullptr, part);
        BaseElement* stand = part->parent;
        ASSERT_NE(nullptr, stand);
        takeSounds();
        const Matrix3x3& m = stand->touchMatrix;
        // The centre in the stand's own drawing coordinates: drawX 100 and width 40 give 120. The
        // matrix then turns it into touch coordinates, with elements 6 and 7 as the translation.
        const float lx = stand->drawX + stand->width / 2, ly = stand->drawY + stand->height / 2;
        // Straight to the stand: with the test bundle's grid layouts other page pieces may lie over it.
        EXPECT_TRUE(stand->processTouchUp(m.m[0] * lx + m.m[3] * ly + m.m[6], m.m[1] * lx + m.m[4] * ly + m.m[7], 0));
        // Leaves time for the opening that follows the tap. The stand accepts the touch in both
        // passes, but on the page that is merely unlocked it neither opens the cartoons nor makes
        // a sound.
        run(0.5f);
        EXPECT_EQ(status == 2 ? 1 : 0, opened);
        EXPECT_EQ(status == 2 ? 1u : 0u, takeSounds().size());
        root()->removeChild(book);
    }
}

} // namespace
} // namespace maptest
