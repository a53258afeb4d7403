// The game's banner controller as a state machine over banner events and its two timers, with a test native-ad
// provider standing in for an ad network; and the rewarded-video bridge.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/ads/NativeAdsMgr.h"
#include "game/ads/Pyx3BannerController.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/View.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

namespace {

using BC = BannerController;

// Stands in for an ad network and counts what the controller asks of it. Clearing offer makes
// getBanner answer null even though banner is set, which is how a test gets a provider with
// nothing to show. It doesn't own banner: the fixture allocates it and releases it in TearDown.
class TestProvider : public NativeAd {
public:
    BaseElement* getBanner() override { return offer ? banner : nullptr; }
    void fetchBanner() override { ++fetches; }
    bool hasOffer() const override { return offer; }
    void show() override { ++shows; }
    void hide() override { ++hides; }
    BaseElement* banner = nullptr;
    bool offer = true;
    int fetches = 0;
    int shows = 0;
    int hides = 0;
};

class BannerControllerTest : public ::testing::Test {
protected:
    // The preferences come first because a controller already knows after its init whether ads
    // were removed. The application and its root view must exist before a banner is shown, as the
    // root is where a banner goes when there is no active screen.
    void SetUp() override {
        // A service address where nothing answers.
        const std::string nowhere = "http://127.0.0.1:" + std::to_string(brixtest::LoopbackHttpServer::refusedPort());
        env.set("BRIX_BANNER_SERVICE", nowhere.c_str());
        prefs = kaAlloc<Preferences>()->init();
        app = std::make_unique<KaF::Application>();
        root = kaAlloc<View>()->init();
        app->rootView = root;
        provider = std::make_shared<TestProvider>();
        provider->banner = kaAlloc<RectangleElement>()->init();
        provider->banner->width = 100;
        provider->banner->height = 40;
        NativeAdsMgr::instance()->addProvider(provider);
        // The handlers copy each event into the fixture's vectors, so a test can check both how
        // many were posted and what they carried. The handles are members so that they last
        // through the test body.
        shown = sharedEventBus().subscribe<Events::AdShown>([this](Events::AdShown e) { adShown.push_back(e); });
        pressed =
            sharedEventBus().subscribe<Events::AdPressed>([this](Events::AdPressed e) { adPressed.push_back(e); });
    }
    // Controllers go first, while the banner, the application and the preferences they work with
    // still exist. The pool is cleared after the application is gone, and the preferences are
    // released last.
    void TearDown() override {
        for (Pyx3BannerController* c : controllers) {
            release(c);
        }
        release(provider->banner);
        app.reset();
        KaAutoReleasePool::instance()->clearPool(true);
        release(prefs);
    }
    // The fixture keeps the reference from kaAlloc and releases it in TearDown, so a test must not
    // release what it gets here. The default of 3 won levels just meets the default threshold,
    // which lets banners through unless a test asks for fewer.
    Pyx3BannerController* controller(int wonLevels = 3) {
        Pyx3BannerController* c = kaAlloc<Pyx3BannerController>();
        c->init();
        // Set after init, so init runs without the scripted number. The count is captured by value
        // because the function outlives this call.
        c->levelsWon = [wonLevels] { return wonLevels; };
        controllers.push_back(c);
        return c;
    }

    brixtest::EnvGuard env;
    Preferences* prefs = nullptr;
    std::unique_ptr<KaF::Application> app;
    View* root = nullptr;
    std::shared_ptr<TestProvider> provider;
    std::vector<Pyx3BannerController*> controllers;
    SubscriptionHandle shown;
    SubscriptionHandle pressed;
    std::vector<Events::AdShown> adShown;
    std::vector<Events::AdPressed> adPressed;
};

TEST_F(BannerControllerTest, RemovedAdsLeaveItDisabledForEveryEvent) {
    // Must be stored before controller() is called: disabled is expected to be true straight after
    // creation, before any event arrives.
    prefs->setBooleanForKey(true, Pyx2Preferences::PREFS_AD_DISABLED, false);
    Pyx3BannerController* c = controller();
    EXPECT_TRUE(c->disabled);
    // A controller with ads enabled starts with this timer at ROTATION_TIME instead, as the retry
    // timer test checks.
    EXPECT_EQ(0.0f, c->rotationTimer);
    // Runs one past LAST_EVENT so that a number outside the known events is covered too.
    // BannerTapped is among the events, so the empty adPressed below also shows that a tap isn't
    // reported while banners are disabled.
    for (int e = 0; e <= BC::LAST_EVENT + 1; ++e) {
        c->bannerEvent(e);
    }
    EXPECT_FALSE(c->wanted);
    EXPECT_FALSE(c->requestPending);
    EXPECT_TRUE(adPressed.empty());
}

TEST_F(BannerControllerTest, BannersWaitForTheWonLevels) {
    struct Case {
        // Sent to the manager as XML text, the way a configuration carries it.
        int won;
        // The banner server's threshold (kept by the manager from then on); null: none yet, 3 by default.
        const char* parameter;
        bool requested;
    };
    // A banner is wanted when the won levels reach the threshold: 2 against the default 3 is
    // refused and 3 passes, 4 against 5 is refused and 5 passes, and a threshold of 0 lets a
    // player with no wins through. The two null cases have to stay in front, since a configuration
    // read by a later case would replace the default they rely on.
    const Case cases[] = {{2, nullptr, false}, {3, nullptr, true}, {0, "0", true}, {4, "5", false}, {5, "5", true}};
    for (const Case& c : cases) {
        Pyx3BannerController* banners = controller(c.won);
        if (c.parameter) {
            std::string xml = std::string("<c><response>change</response><bms_game_parameter_ad_bottom_banners_first_"
                                          "level>") +
                              c.parameter + "</bms_game_parameter_ad_bottom_banners_first_level></c>";
            // Released by hand below, after the configuration has been handed to the manager.
            XMLDocument* document = kaAlloc<XMLDocument>();
            document->init();
            ASSERT_TRUE(document->parseData(KaData::dataWithBytes(xml.data(), static_cast<int>(xml.size()))));
            BannerSystemManager::sharedInstance()->configurationRead(
                std::make_shared<const BannerConfiguration::Document>(
                    BannerConfiguration::readDocument(document->root)),
                false);
            release(document);
        }
        banners->bannerEvent(BC::ResultShown);
        // Below the threshold the event leaves no trace: neither the wish nor a request may be
        // set, or a banner could turn up later for a player who is still too early.
        EXPECT_EQ(c.requested, banners->wanted) << c.won;
        EXPECT_EQ(c.requested, banners->requestPending) << c.won;
    }
}

TEST_F(BannerControllerTest, ARequestStaysPendingAndTheRetryTimerOnlyRunsAfterAHide) {
    Pyx3BannerController* c = controller();
    // Both timers start at their limit, which means idle. Showing a banner puts the rotation timer
    // back to 0, and from there it counts up.
    EXPECT_EQ(Pyx3BannerController::ROTATION_TIME, c->rotationTimer);
    EXPECT_EQ(Pyx3BannerController::RETRY_TIME, c->retryTimer);
    c->bannerEvent(BC::PauseShown);
    EXPECT_TRUE(c->requestPending);
    EXPECT_TRUE(c->wanted);
    EXPECT_FALSE(c->onResultScreen);
    // At their limits the timers stand still.
    c->updateTimers(100);
    EXPECT_EQ(Pyx3BannerController::ROTATION_TIME, c->rotationTimer);
    // Leaving the pause menu drops the wish, and the result screen that follows sets its own flag,
    // which PauseShown had left false.
    c->bannerEvent(BC::PauseButton);
    EXPECT_FALSE(c->wanted);
    c->bannerEvent(BC::ResultShown);
    EXPECT_TRUE(c->onResultScreen);
    EXPECT_EQ(0, provider->fetches) << "kind 1 asked for, not the native one";
}

TEST_F(BannerControllerTest, ALoadedNativeBannerIsShownHiddenAndRotated) {
    Pyx3BannerController* c = controller();
    // Marked as loaded before the event, so ResultShown can show the banner within the same call
    // instead of waiting for a request.
    c->setBannerLoaded(BC::BANNER_NATIVE);
    c->bannerEvent(BC::ResultShown);
    EXPECT_EQ(BC::BANNER_NATIVE, c->currentType);
    EXPECT_EQ(provider->banner, c->nativeBannerView);
    EXPECT_EQ(root, provider->banner->parent) << "no active screen: the root takes it";
    EXPECT_EQ(1, provider->shows);
    // The count for the rotation starts when the banner appears, not when it was loaded.
    EXPECT_EQ(0.0f, c->rotationTimer);
    ASSERT_EQ(1u, adShown.size());
    EXPECT_EQ(2, adShown[0].location) << "the level-won screen";
    EXPECT_EQ(1, adShown[0].adType);
    c->bannerEvent(BC::BannerTapped);
    ASSERT_EQ(1u, adPressed.size());
    EXPECT_EQ(2, adPressed[0].location);
    // Thirty seconds on screen: the kind is dropped and a new one asked for.
    for (int s = 0; s < 30; ++s) {
        // One-second steps add up to the thirty seconds counted from the zero checked above. The
        // loaded flag is cleared and the next request is made in the course of these calls,
        // without another banner event.
        c->updateTimers(1.0f);
    }
    EXPECT_FALSE(c->getIsBannerLoaded(BC::BANNER_NATIVE));
    EXPECT_TRUE(c->requestPending);
    // A result-screen button hides it at once.
    c->bannerEvent(BC::ResultButton);
    EXPECT_EQ(BC::BANNER_NONE, c->currentType);
    // The hidden kind moves from currentType to previousType, so the controller still knows what
    // was on screen last.
    EXPECT_EQ(BC::BANNER_NATIVE, c->previousType);
    EXPECT_EQ(nullptr, c->nativeBannerView);
    // The view is marked for removal, not expected to be out of the tree yet. The fixture's own
    // reference keeps it valid for this check.
    EXPECT_TRUE(provider->banner->markedForRemoval);
    // One hide for the whole run, the rotation included.
    EXPECT_EQ(1, provider->hides);
    EXPECT_FALSE(c->wanted);
}

TEST_F(BannerControllerTest, AProviderWithoutABannerShowsNothing) {
    // The loaded flag set below says a native banner is ready, yet the provider has none when
    // asked. The controller must cope with the two disagreeing: no view, and no AdShown for a
    // banner nobody saw.
    provider->offer = false;
    Pyx3BannerController* c = controller();
    c->setBannerLoaded(BC::BANNER_NATIVE);
    c->bannerEvent(BC::PauseShown);
    EXPECT_EQ(BC::BANNER_NATIVE, c->currentType) << "the kind stays current until the next hide";
    EXPECT_EQ(nullptr, c->nativeBannerView);
    EXPECT_TRUE(adShown.empty());
}

TEST_F(BannerControllerTest, PlayEventsAskForAFreshBannerByTheNetworkAtStart) {
    struct Case {
        int network;
        int event;
        bool requested;
    };
    // On networks 0 and 2 fifteen seconds of play trigger the request; on network 1 eating a candy
    // does and the fifteen seconds don't.
    const Case cases[] = {
        {0, BC::LevelPlayedFifteenSeconds, true},
        {2, BC::LevelPlayedFifteenSeconds, true},
        {1, BC::LevelPlayedFifteenSeconds, false},
        {1, BC::CandyEaten, true},
        {0, BC::CandyEaten, false},
    };
    for (const Case& k : cases) {
        // A new controller for each case, so a request or a dropped banner from one case can't
        // reach the next.
        Pyx3BannerController* c = controller();
        c->setBannerLoaded(BC::BANNER_OWN_FIRST);
        // Written over whatever init found, so the result doesn't depend on the machine's real
        // network.
        c->reachabilityAtStart = k.network;
        c->bannerEvent(k.event);
        EXPECT_EQ(k.requested, c->requestPending) << k.network << "/" << k.event;
        // Asking for a fresh banner drops the loaded one, so the two expectations are opposites.
        // For {1, CandyEaten} a request is pending and the loaded flag is gone; for {0,
        // CandyEaten} no request is made and the flag stays.
        EXPECT_EQ(!k.requested, c->getIsBannerLoaded(BC::BANNER_OWN_FIRST)) << k.network << "/" << k.event;
    }
}

TEST_F(BannerControllerTest, LeavingAndComingBackShowsTheBannerAgainIfItWasWanted) {
    struct Step {
        int event;
        bool wanted;
        // The wish put aside by a hide that should be undone later. Coming back turns it into
        // wanted again and clears it.
        bool showAgain;
        bool inactive;
    };
    Pyx3BannerController* c = controller();
    c->setBannerLoaded(BC::BANNER_NATIVE);
    // One controller goes through all the steps, so their order matters. For example, StoreOpened
    // turns wanted into showAgain, PauseShown sets wanted but leaves showAgain alone, and
    // StoreClosed ends with wanted true and showAgain false. While rebinding runs, BecameActive
    // can't restore the banner, so the wish waits for RebindingDone. HideAndForget clears both
    // flags, which leaves TimersRestarted nothing to bring back.
    const Step steps[] = {
        {BC::PauseShown, true, false, false},       {BC::WillResignActive, false, true, true},
        {BC::PauseShown, false, true, true}, // inactive: no banner on the pause menu
        {BC::BecameActive, true, false, false},     {BC::StoreOpened, false, true, false},
        {BC::PauseShown, true, true, false},        {BC::StoreOpened, false, true, false},
        {BC::StoreClosed, true, false, false},      {BC::RebindingStarted, true, false, false},
        {BC::HideKeepingWish, false, true, false},  {BC::BecameActive, false, true, false}, // graphics not ready yet
        {BC::RebindingDone, true, false, false},    {BC::HideAndForget, false, false, false},
        {BC::TimersRestarted, false, false, false},
    };
    int n = 0;
    for (const Step& s : steps) {
        c->bannerEvent(s.event);
        EXPECT_EQ(s.wanted, c->wanted) << "step " << n;
        EXPECT_EQ(s.showAgain, c->showAgain) << "step " << n;
        EXPECT_EQ(s.inactive, c->inactive) << "step " << n;
        ++n;
    }
}

TEST_F(BannerControllerTest, DisablingHidesForGoodAndRemembersIt) {
    Pyx3BannerController* c = controller();
    c->setBannerLoaded(BC::BANNER_NATIVE);
    c->bannerEvent(BC::ResultShown);
    // Called with a banner on screen, so it has to take the view down as well as block later
    // events.
    c->disableBanners();
    EXPECT_TRUE(c->disabled);
    EXPECT_EQ(nullptr, c->nativeBannerView);
    // This is the preference a controller looks at when it is created, so the choice also holds
    // for controllers made later.
    EXPECT_TRUE(prefs->getBooleanForKey(Pyx2Preferences::PREFS_AD_DISABLED));
    c->bannerEvent(BC::ResultShown);
    EXPECT_FALSE(c->wanted);
}

// Keeps copies of the parameters, so they can be checked after showAds has returned.
class RewardClient : public ExternalAdsPresenterDelegate {
public:
    void onExternalAdsPreShow(ExternalAdsPresenter*, const Params& p) override { heard.push_back(p); }
    std::vector<Params> heard;
};

TEST_F(BannerControllerTest, ARewardedVideoRequestIsAnnouncedBeforeShowAdsReturns) {
    RewardClient client;
    ExternalAdsPresenter::instance()->showAds(&client, 7, {3, 4});
    // Nothing is pumped or waited for between the request and this check: the client must have
    // been told inside showAds. At that moment nothing has been watched, hence the 0 below, while
    // the reward {3, 4} is already passed along.
    ASSERT_EQ(1u, client.heard.size());
    EXPECT_EQ(ExternalAdsPresenter::KIND_REWARDED_VIDEO, client.heard[0].kind);
    EXPECT_EQ(0.0f, client.heard[0].watched);
    EXPECT_EQ(3, client.heard[0].reward.first);
    EXPECT_TRUE(ExternalAdsPresenter::instance()->showing);
    // A request without a client while the first is still marked as showing. Nothing is checked
    // after it; the call just has to return.
    ExternalAdsPresenter::instance()->showAds(nullptr, 2, {});
}

} // namespace
