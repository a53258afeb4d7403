/*
 * Builds the stage for the map-page tests: pictures and element trees, a simple hero, and a
 * fixture that makes a drawn book and finds nodes on screen. SetUp prepares the resources and pack
 * titles first; makeBook then stores the pack, hands the book its hero maker, initialises it and
 * draws it. Touch helpers depend on that draw, since they turn a node's last drawn place into
 * screen coordinates. The hero reports each landing through onJumpFinished, at once or when its
 * timeline ends.
 */
#include "tests/game/screens/map/MapTestSupport.h"

#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapLevel.h"
#include "kaframework/core/Strings.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/Timeline.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/support/TempHome.h"

#include <cmath>

namespace maptest {

MapCatalogue::MapCatalogue() : brixtest::TestResources(brixtest::catalogueImages(BRIX_TEST_BUNDLE)) {
    const std::pair<int, const char*> trees[] = {
        {20, "map_tab.xml"},   {28, "map_cartoons.xml"},      {29, "map_corner.xml"},          {31, "map_decor.xml"},
        {32, "map_decor.xml"}, {33, "map_decor.xml"},         {34, "map_decor.xml"},           {35, "map_decor.xml"},
        {37, "map_level.xml"}, {38, "map_level_boss_fx.xml"}, {39, "map_level_highlight.xml"},
    };
    for (const auto& [id, file] : trees) {
        // A file that yields no tree is skipped and its id stays unregistered. Ids 31 to 35 read
        // the same file again each time, so each gets a tree of its own.
        if (BaseElement* tree = brixtest::readElementTree(brixtest::fixturePath(std::string("map/") + file))) {
            addElementTree(id, tree);
        }
    }
}

TestHero* TestHero::create() {
    return kaAllocAndAutorelease<TestHero>()->init();
}

TestHero* TestHero::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    setAnchors(HCENTER | VCENTER, TOP | LEFT);
    animation = FlashAnimation::create();
    if (Image* body = Image::createWithQuad(quadId(124, 9))) {
        body->setAnchors(TOP | LEFT);
        body->setScale(0.25f);
        body->setRotationCenter(TOP | LEFT);
        // Scaling the picture leaves its width and height as they were, so the reduced size is set
        // by hand: a body 400 wide gives an animation 100 wide.
        animation->setSize(Vector(body->width * 0.25f, body->height * 0.25f));
        animation->addChild(body);
    }
    animation->setAnchors(HCENTER | VCENTER);
    setSize(Vector(animation->width, animation->height));
    addChild(animation);
    return this;
}

void TestHero::jumpTo(const Vector& target) {
    // The order of the checks matters: a hungry hero only reports the tap, and a hero in mid-jump
    // ignores the call, so neither counts as a jump.
    if (hungry == 1) {
        if (onHungryTap) {
            onHungryTap(this);
        }
        return;
    }
    if (isTimelineAtIndexPlaying(0)) {
        return;
    }
    // Already there: from (100, 100) to (100.05, 100.04) the sum is 0.09, so the landing is
    // reported within the call and no jump is counted.
    if (std::fabs(target.x - x) + std::fabs(target.y - y) < 0.1f) {
        if (onJumpFinished) {
            onJumpFinished(this);
        }
        return;
    }
    ++jumps;
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    t->addKeyFrame(KeyFrame::makePos(x, y, 1, 0));
    t->addKeyFrame(KeyFrame::makePos(target.x, target.y, 4, JUMP_TIME));
    // Held weakly, so the closure neither keeps the hero alive nor calls one that is gone.
    utility::weak<TestHero> self(this);
    t->completion = [self](Timeline*) {
        if (TestHero* h = self; h && h->onJumpFinished) {
            // Runs a copy, so the handler may replace or clear onJumpFinished while it is running.
            auto done = h->onJumpFinished;
            done(h);
        }
    };
    // The timeline of an earlier jump may still hold slot 0 and has to make room.
    if (getTimeline(0)) {
        removeTimeline(0);
    }
    addTimelinewithID(t, 0);
    playTimeline(0);
}

void MapTest::SetUp() {
    CatalogueScreenTest::SetUp();
    resources = std::make_unique<MapCatalogue>();
    const char* titles[] = {"Levitation", "Scale", "Walk", "Dive", "Ghost"};
    for (int pack = 0; pack < 5; ++pack) {
        services->strings[stringIdOf(609 + pack)] = titles[pack];
    }
    takeSounds();
}

Book* MapTest::makeBook(int pack) {
    // Stored before init, so that the book can open at this pack.
    prefs->setIntForKey(pack, Pyx2Preferences::PREFS_LAST_PLAYED_PACK, false);
    Book* book = Book::allocAndAutorelease();
    book->heroMaker = [] { return TestHero::create(); };
    if (!book->init()) {
        ADD_FAILURE() << "no book";
        return nullptr;
    }
    root()->addChild(book);
    frame(0);
    return book;
}

void MapTest::setLevel(int pack, int level, int status) {
    // Levels count from 1 here and from 0 in the store: level 1 is written at index 0.
    StateHelper::setLevelStatus(pack, level - 1, status);
}

Vector MapTest::nodeCentre(MapLevel* node, float dx, float dy) {
    const Matrix3x3& m = node->touchMatrix;
    // An offset of 0 is the centre and 0.5 the right edge: with drawX 10, width 80 and dx 0.2 this
    // gives 66. The matrix then maps the point, with its shift in elements 6 and 7.
    const float lx = node->drawX + node->width * (0.5f + dx);
    const float ly = node->drawY + node->height * (0.5f + dy);
    return Vector(m.m[0] * lx + m.m[3] * ly + m.m[6], m.m[1] * lx + m.m[4] * ly + m.m[7]);
}

bool MapTest::tapNode(MapLevel* node, float dx, float dy) {
    const Vector p = nodeCentre(node, dx, dy);
    return tap(p.x, p.y);
}

std::vector<int> MapTest::takeSounds() {
    return sounds()->takeIds();
}

} // namespace maptest
