// The promo banner over curtain systems holding banners with pictures on disk: when it is made at all, the flat
// strip paging on its worker thread, the curtain pulled down by a dragged hook and rolled up by its close, and the
// forced campaign's sessions.

#include "game/promotion/PromoBanner.h"
#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/MasterGameDesign.h"
#include "kaframework/core/screen/ScreenLayout.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/visual/render/ImageDecoders.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "tests/game/promotion/PromotionTestSupport.h"

#include <box2d/box2d.h>

#include <atomic>
#include <cstdlib>
#include <future>

namespace {

using brixtest::BannerTest;

const std::string kTwoCurtains = BannerTest::changed(R"(
  <banner id="11" type="curtain" location="pause_menu,between_levels" image_id="101" weight="1">
    <url>https://brixgame.org/sample/sky</url><text><en>Sky islands</en></text></banner>
  <banner id="12" type="curtain" location="pause_menu,between_levels" image_id="102" weight="1">
    <url>https://brixgame.org/sample/sunset</url><text><en>#hidden</en></text></banner>
  <forceshow id="5">12</forceshow>)");

// What a refocus brings while a page is built: the banners being built are gone.
const std::string kOtherCurtain = BannerTest::changed(R"(
  <banner id="13" type="curtain" location="pause_menu,between_levels" image_id="103" weight="1">
    <url>https://brixgame.org/sample/moon</url><text><en>Moon base</en></text></banner>)");

class PromoBannerTest : public promotiontest::PromotionTest {
protected:
    void SetUp() override {
        PromotionTest::SetUp();
        // The shipped design document, for the hook's dragger.
        ::setenv("BRIX_BUNDLE", BRIX_BUNDLE_SOURCES, 1);
        MasterGameDesign::dropInstance();
        std::string document;
        KaNative::FileManager::readFile(std::string(BRIX_BUNDLE_SOURCES) + "/" + MasterGameDesign::kDocumentName,
                                        document);
        MasterGameDesign::instance()->xmlLoaderFinished(parse(document), KaString::createWithAscii("design"), true);
        // The manager's first start clears old banner files: the pictures come after it.
        manager = BannerSystemManager::sharedInstance();
        putPicture(101);
        putPicture(102);
        for (int location : {BANNER_LOCATION_PAUSE_MENU, BANNER_LOCATION_BETWEEN_LEVELS}) {
            CurtainBannerSystem* s = kaAlloc<CurtainBannerSystem>()->initWithLocation(location);
            s->cacheWithConfiguration(BannerConfiguration::readDocument(parse(kTwoCurtains)));
            manager->addBannerSystem(s);
            release(s);
        }
        shown =
            sharedEventBus().subscribe<Events::AdShown>([this](Events::AdShown e) { shownIds.push_back(e.bannerId); });
    }
    void TearDown() override {
        PromoBanner::waitForWorker(10);
        KaNative::MainThreadQueue::deliver(0);
        shown.unsubscribe();
        KaAutoReleasePool::instance()->clearPool(true);
        MasterGameDesign::dropInstance();
        ::unsetenv("BRIX_BUNDLE");
        PromotionTest::TearDown();
    }

    CurtainBannerSystem* curtain(int location) {
        return static_cast<CurtainBannerSystem*>(
            manager->getBannerSystemWithTypeLocation(BANNER_TYPE_CURTAIN, location));
    }
    // A banner whose first page has landed.
    PromoBanner* make(int location, std::function<bool(BaseBanner*)> filter = {}) {
        PromoBanner* p = makeBare(location, std::move(filter));
        if (p) {
            landPage(p);
        }
        return p;
    }
    // A banner as its screen makes it: its first page on the worker.
    PromoBanner* makeBare(int location, std::function<bool(BaseBanner*)> filter = {}) {
        PromoBanner* p = PromoBanner::allocAndAutorelease()->initWithLocation(location, filter);
        if (p) {
            retain(p);
            held.push_back(p);
        }
        return p;
    }
    // The worker's page lands at the banner's next frame.
    static void landPage(PromoBanner* p) {
        EXPECT_TRUE(PromoBanner::waitForWorker(10));
        p->update(0);
    }
    static void steps(PromoBanner* p, int n) {
        for (int i = 0; i < n; ++i) {
            p->update(1.0f / 60);
        }
    }

    BannerSystemManager* manager = nullptr;
    SubscriptionHandle shown;
    std::vector<int> shownIds;
    std::vector<PromoBanner*> held;

public:
    ~PromoBannerTest() override {
        for (PromoBanner* p : held) {
            release(p);
        }
    }
};

TEST_F(PromoBannerTest, NoSystemOrNoBannerThroughTheFilterMakesNone) {
    EXPECT_EQ(nullptr, make(BANNER_LOCATION_MAP_POP_UP)) << "no curtain system there";
    EXPECT_EQ(nullptr, make(BANNER_LOCATION_PAUSE_MENU, [](BaseBanner*) { return false; }));
    EXPECT_TRUE(curtain(BANNER_LOCATION_PAUSE_MENU)->hasBannersToShow()) << "the system's filter is given back";
}

TEST_F(PromoBannerTest, TheStripPagesOnItsWorkerAndTheArrowsFollowTheBannersThatPass) {
    PromoBanner* one = make(BANNER_LOCATION_PAUSE_MENU, [](BaseBanner* b) { return b->id == 11; });
    ASSERT_NE(nullptr, one);
    EXPECT_FALSE(one->nextArrow->touchFlags & TOUCH_FLAG_TOUCHABLE) << "one banner: no paging";
    EXPECT_FALSE(one->prevArrow->touchFlags & TOUCH_FLAG_TOUCHABLE);
    PromoBanner* p = make(BANNER_LOCATION_PAUSE_MENU);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(p->nextArrow->touchFlags & TOUCH_FLAG_TOUCHABLE);
    EXPECT_NE(nullptr, p->linkButton) << "banner 11 has a text";
    p->showBanner();
    EXPECT_EQ(shownIds, std::vector<int>{11});
    BaseElement* first = p->previousBannerElement;
    p->refreshBanner(PromoBanner::REFRESH_NEXT, PromoBanner::REFRESH_ON_WORKER);
    ASSERT_TRUE(PromoBanner::waitForWorker(10));
    p->update(0);
    EXPECT_NE(first, p->previousBannerElement) << "the worker's element took the holder";
    EXPECT_TRUE(first->markedForRemoval);
    EXPECT_EQ(12, p->currentBannerId.load());
    EXPECT_EQ(nullptr, p->linkButton) << "#hidden: no link button";
    EXPECT_EQ(shownIds, (std::vector<int>{11, 12}));
    KaNative::MainThreadQueue::deliver(0);
}

TEST_F(PromoBannerTest, TheCurtainComesDownWhenItsHookIsDraggedAndGoesUpOnClose) {
    // Sessions never make the forced campaign fire here.
    curtain(BANNER_LOCATION_BETWEEN_LEVELS)->curtainSessions = -1;
    PromoBanner* p = make(BANNER_LOCATION_BETWEEN_LEVELS);
    ASSERT_NE(nullptr, p);
    ASSERT_NE(nullptr, p->hook);
    p->showBanner();
    EXPECT_TRUE(shownIds.empty()) << "a rolled-up curtain logs nothing";
    EXPECT_FALSE(p->processButtonDown(KA_BUTTON_BACK)) << "a rolled-up curtain takes the back key";
    steps(p, 30);
    const float rolledUp = p->content->y;
    const Vector hookAt = toDesign(p->hook->getB2Body()->GetPosition());
    ASSERT_TRUE(p->processTouchDown(hookAt.x, hookAt.y, 0));
    EXPECT_TRUE(p->hookGrabbed);
    p->processTouchMove(hookAt.x, hookAt.y + 200, 0);
    steps(p, 10);
    ASSERT_TRUE(p->processTouchUp(hookAt.x, hookAt.y + 200, 0));
    EXPECT_FALSE(p->hookGrabbed);
    EXPECT_EQ(1, p->openState) << "released: the curtain opens";
    EXPECT_FALSE(p->closed);
    EXPECT_EQ(shownIds, std::vector<int>{12}) << "the forced banner is the curtain's";
    steps(p, 180);
    EXPECT_GT(p->content->y, rolledUp + p->content->height / 2) << "down in view";
    // The back key rolls the curtain up, and passes on once it is up.
    EXPECT_TRUE(p->processButtonDown(KA_BUTTON_BACK));
    EXPECT_TRUE(p->closed);
    EXPECT_TRUE(p->refreshPending);
    EXPECT_FALSE(p->processButtonDown(KA_BUTTON_BACK)) << "a rolled-up curtain takes the back key";
    steps(p, 240);
    EXPECT_LT(p->content->y, 20.0f) << "rolled up again";
    EXPECT_FALSE(p->refreshPending) << "the next banner is built once it is up";
}

TEST_F(PromoBannerTest, TheForcedCampaignOpensTheCurtainInItsSessionsOnce) {
    struct Case {
        int session;
        int curtainSessions;
        bool opens;
    };
    // In session order: the ad session only grows.
    const Case cases[] = {
        {1, 1, false}, {2, 1, true},  {2, 3, true},  {2, 0, true}, {2, -1, false},
        {3, 1, true},  {3, 3, false}, {3, 0, false}, {5, 3, true}, {8, 3, true},
    };
    for (const Case& c : cases) {
        while (prefs->getCurrentAdSession() < c.session) {
            prefs->incrementAdSessionNumber();
        }
        ASSERT_EQ(c.session, prefs->getCurrentAdSession());
        CurtainBannerSystem* s = curtain(BANNER_LOCATION_BETWEEN_LEVELS);
        s->curtainSessions = c.curtainSessions;
        s->forcedShown = false;
        PromoBanner* p = make(BANNER_LOCATION_BETWEEN_LEVELS);
        ASSERT_NE(nullptr, p);
        p->showBanner();
        EXPECT_EQ(c.opens, p->openState == 1) << "session " << c.session << ", every " << c.curtainSessions;
        EXPECT_EQ(c.opens, p->autoOpened);
        EXPECT_EQ(c.opens, s->forcedShown);
        PromoBanner* again = make(BANNER_LOCATION_BETWEEN_LEVELS);
        again->showBanner();
        EXPECT_EQ(0, again->openState) << "once per session";
    }
}

TEST_F(PromoBannerTest, AConfigurationLandingMidBuildLeavesTheWorkerItsOwnPageAndTheNewOneFollows) {
    PromoBanner* p = make(BANNER_LOCATION_PAUSE_MENU);
    ASSERT_NE(nullptr, p);
    p->showBanner();
    // The worker waits until the new configuration has freed the banners it was started for.
    std::promise<void> landed;
    std::shared_future<void> gate = landed.get_future().share();
    PromoBanner::workerStarts() = [gate] { gate.wait(); };
    p->refreshBanner(PromoBanner::REFRESH_NEXT, PromoBanner::REFRESH_ON_WORKER);
    ASSERT_TRUE(PromoBanner::busy()) << "building banner 12";
    putPicture(103);
    curtain(BANNER_LOCATION_PAUSE_MENU)
        ->cacheWithConfiguration(BannerConfiguration::readDocument(parse(kOtherCurtain)));
    KaAutoReleasePool::instance()->clearPool(true);
    landed.set_value();
    ASSERT_TRUE(PromoBanner::waitForWorker(10));
    p->update(0);
    EXPECT_EQ(12, p->currentBannerId.load()) << "the page that was built";
    EXPECT_EQ(nullptr, p->linkButton) << "with its own link (#hidden: none), not the new banner's";
    ASSERT_TRUE(PromoBanner::waitForWorker(10));
    p->update(0);
    EXPECT_EQ(13, p->currentBannerId.load()) << "the new configuration's page is built next";
    EXPECT_NE(nullptr, p->linkButton);
    EXPECT_FALSE(PromoBanner::busy()) << "and nothing after it";
    KaNative::MainThreadQueue::deliver(0);
}

// An arrow tapped while a page is on its way (the first, or the one the last tap asked for) is not lost: the page
// turns once the worker is done.
TEST_F(PromoBannerTest, AnArrowTappedWhileAPageIsBuiltTurnsThePageOnceItLands) {
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    PromoBanner::workerStarts() = [gate] { gate.wait(); };
    PromoBanner* p = makeBare(BANNER_LOCATION_PAUSE_MENU);
    ASSERT_NE(nullptr, p);
    p->showBanner();
    ASSERT_TRUE(PromoBanner::busy());
    p->refreshBanner(PromoBanner::REFRESH_NEXT, PromoBanner::REFRESH_ON_WORKER);
    // Open from now on: later workers pass the gate at once.
    go.set_value();
    landPage(p);
    EXPECT_EQ(11, p->currentBannerId.load()) << "the first page lands first";
    landPage(p);
    EXPECT_EQ(12, p->currentBannerId.load()) << "then the tap turns it";
    EXPECT_EQ(shownIds, (std::vector<int>{11, 12}));
    landPage(p);
    EXPECT_EQ(12, p->currentBannerId.load()) << "once";
    KaNative::MainThreadQueue::deliver(0);
}

// The screen that makes the banner never decodes its picture: the first page too is built on the worker, and the
// curtain that the forced campaign opens comes down with its page, reported once it is on show.
TEST_F(PromoBannerTest, TheFirstPageIsBuiltOnTheWorkerAndReportedOnceOnShow) {
    while (prefs->getCurrentAdSession() < 2) {
        prefs->incrementAdSessionNumber();
    }
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    PromoBanner::workerStarts() = [gate] { gate.wait(); };
    PromoBanner* p = makeBare(BANNER_LOCATION_BETWEEN_LEVELS);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(PromoBanner::busy()) << "the worker builds the first page";
    EXPECT_EQ(nullptr, p->previousBannerElement) << "nothing decoded by the frame that made the banner";
    EXPECT_EQ(0, p->holder->childrenCount());
    p->showBanner();
    steps(p, 5);
    EXPECT_EQ(0, p->openState) << "the forced campaign waits for the page";
    EXPECT_TRUE(shownIds.empty());
    go.set_value();
    landPage(p);
    ASSERT_NE(nullptr, p->previousBannerElement);
    EXPECT_EQ(1, p->openState) << "and comes down with it";
    EXPECT_TRUE(p->autoOpened);
    EXPECT_EQ(shownIds, std::vector<int>{12}) << "the forced banner, once";
    steps(p, 10);
    EXPECT_EQ(shownIds.size(), 1u);

    // A strip whose page lands in a hidden menu reports nothing; shown later, it reports once.
    BaseElement* menu = BaseElement::create();
    retain(menu);
    menu->visible = false;
    PromoBanner* strip = makeBare(BANNER_LOCATION_PAUSE_MENU);
    ASSERT_NE(nullptr, strip);
    menu->addChild(strip);
    strip->showBanner();
    landPage(strip);
    ASSERT_NE(nullptr, strip->previousBannerElement);
    EXPECT_EQ(shownIds.size(), 1u) << "landed unseen";
    menu->visible = true;
    strip->showBanner();
    EXPECT_EQ(shownIds, (std::vector<int>{12, 11}));
    // Shown before its page lands: the show is reported with the page.
    PromoBanner* early = makeBare(BANNER_LOCATION_PAUSE_MENU);
    ASSERT_NE(nullptr, early);
    early->showBanner();
    EXPECT_EQ(shownIds.size(), 2u);
    landPage(early);
    EXPECT_EQ(shownIds, (std::vector<int>{12, 11, 11}));
    release(menu);
}

// A curtain pulled down before its first page came (or turned to a taller page by an arrow while down): the page
// lands on the open curtain, which comes down with all of it, and rolled up it hangs wholly above the screen again,
// not over the screen's buttons.
TEST_F(PromoBannerTest, APageLandingOnAnOpenCurtainComesDownWithItAndRollsUpOutOfView) {
    curtain(BANNER_LOCATION_BETWEEN_LEVELS)->curtainSessions = -1;
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    PromoBanner::workerStarts() = [gate] { gate.wait(); };
    PromoBanner* p = makeBare(BANNER_LOCATION_BETWEEN_LEVELS);
    ASSERT_NE(nullptr, p);
    p->showBanner();
    steps(p, 5);
    // The hook let go, as a player's pull ends.
    p->onButtonPressed(0);
    ASSERT_EQ(1, p->openState);
    steps(p, 30);
    go.set_value();
    landPage(p);
    ASSERT_NE(nullptr, p->previousBannerElement);
    // The next page, built once the curtain is up again, waits: the one that landed is the one rolled up.
    std::promise<void> later;
    std::shared_future<void> laterGate = later.get_future().share();
    PromoBanner::workerStarts() = [laterGate] { laterGate.wait(); };
    const float height = p->content->height;
    ASSERT_GT(height, ScreenSizeMgr::SCREEN.y / 4) << "a page of its own height";
    const float top = ScreenLayout::windowTopLeft().y;
    steps(p, 240);
    EXPECT_GT(p->content->y, height * 0.9f) << "down the whole page's height";
    EXPECT_NEAR(top, p->y + p->content->y, 2) << "its top at the window's";
    p->closeMainPromo();
    steps(p, 240);
    EXPECT_TRUE(PromoBanner::busy()) << "the next page is on its way";
    EXPECT_LE(p->y + p->content->y + height, top + 1) << "rolled up, its page hangs over the screen";
    later.set_value();
}

// A picture 2 wide and 4096 high stretched across the screen would make a curtain thousands of screens tall, its
// close far out of view: the picture is held to what leaves the curtain's bar and strip on the screen.
TEST_F(PromoBannerTest, APictureFarTallerThanWideKeepsTheCurtainOnTheScreen) {
    const std::vector<uint8_t> pixels(size_t(2) * 4096 * 4, 200);
    const std::vector<uint8_t> raw = ImageDecoding::encodeRaw(pixels.data(), 2, 4096, 0);
    for (int picture : {101, 102}) {
        putPictureBytes(picture, raw.data(), raw.size());
    }
    curtain(BANNER_LOCATION_BETWEEN_LEVELS)->curtainSessions = -1;
    PromoBanner* p = make(BANNER_LOCATION_BETWEEN_LEVELS);
    ASSERT_NE(nullptr, p);
    ASSERT_NE(nullptr, p->previousBannerElement) << "the picture is shown";
    EXPECT_LE(p->content->height, ScreenSizeMgr::SCREEN.y);
    p->openMainPromo();
    steps(p, 240);
    EXPECT_GT(p->content->y, p->content->height * 0.9f) << "down in view, its close with it, within four seconds";
}

} // namespace
