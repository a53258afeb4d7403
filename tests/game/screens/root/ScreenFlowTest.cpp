// The screen flow end to end: the first start asks the age where the rule applies and goes straight into the first
// level; the game's win leads to the map through the loading screen; a later start goes from the startup screen to
// the map. The view ids and the transitions that brought them follow the root controller's table.

#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/screens/popups/PopupHelper.h"
#include "game/screens/root/CoppaController.h"
#include "game/screens/root/GameScreens.h"
#include "game/screens/root/StandInScreens.h"
#include "game/screens/root/ViewFactory.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/helpers/Analytics/AnalyticsServices.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/widgets/Rollbar.h"
#include "tests/game/screens/root/ScreenFlowFixture.h"
#include "tests/support/JsonLines.h"

#include <gtest/gtest.h>

using namespace flowtest;

namespace {

using Root = BrixRootController;
constexpr const char* kColour = "LegacyColorTransition";
constexpr const char* kImmediate = "LegacyImmediateTransition";

// The test bundle's age atlas has flat quads without the roller's rows: the roller gets the row height the drawn
// art gives it, and stands on the age.
void setAge(Rollbar* roller, int age) {
    roller->rowHeight = 40;
    const int row = age < roller->defaultAge ? age : age + 1;
    roller->position = -static_cast<double>(100 - row) * roller->rowHeight;
}

TEST(ScreenHooks, TheEntriesOfTheScreensAndTheirLayersBelowAreRegistered) {
    // The player data's from the level status on, the configuration's, the screen base's and the screens' own; the
    // world and game layers between them check theirs in their own tests.
    auto check = [](ProcessHook first, ProcessHook last) {
        for (int i = static_cast<int>(first); i <= static_cast<int>(last); ++i) {
            EXPECT_TRUE(isProcessHookRegistered(static_cast<ProcessHook>(i))) << "entry " << i << " of ProcessHook";
        }
    };
    check(ProcessHook::LevelStatus, ProcessHook::ScreenBase);
    check(ProcessHook::GameServices, ProcessHook::GameApplication);
}

TEST(TransitionTable, EachPairOfScreensSwitchesAsTheTableSays) {
    struct Case {
        int current;
        int target;
        Root::Switch::Kind kind;
        bool stopMusic;
    };
    const Case cases[] = {
        {VIEW_STARTUP, VIEW_GAME, Root::Switch::COLOUR, true},
        {VIEW_STARTUP, VIEW_MAP, Root::Switch::COLOUR, false},
        {VIEW_MAP, VIEW_GAME, Root::Switch::COLOUR, true},
        {VIEW_GAME, VIEW_MAP, Root::Switch::COLOUR, true},
        {VIEW_GAME, VIEW_GAME, Root::Switch::COLOUR, false},
        {VIEW_MAP, VIEW_CARTOONS, Root::Switch::APERTURE, true},
        {VIEW_CARTOONS, VIEW_MAP, Root::Switch::APERTURE, true},
        // Pairs outside the table.
        {VIEW_CARTOONS, VIEW_GAME, Root::Switch::APERTURE, true},
        {VIEW_MAP, VIEW_MAP, Root::Switch::APERTURE, true},
        {-1, VIEW_MAP, Root::Switch::APERTURE, true},
    };
    for (const Case& c : cases) {
        const Root::Switch change = Root::switchFor(c.current, c.target);
        EXPECT_EQ(change.transition, c.kind) << c.current << " -> " << c.target;
        EXPECT_EQ(change.stopMusic, c.stopMusic) << c.current << " -> " << c.target;
    }
}

TEST_F(ScreenFlow, TheFirstStartAsksTheAgeThenPlaysTheFirstLevelThenShowsTheMap) {
    coppaApplies = true;
    launch();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_COPPA); }));
    auto* coppa = static_cast<CoppaController*>(root->getView(VIEW_COPPA));
    ASSERT_NE(coppa->continueButton, nullptr);
    // The startup screen made the first level's screen and loaded it beside the age question.
    ASSERT_NE(root->getView(VIEW_GAME), nullptr);

    BaseElement* button = coppa->continueButton;
    auto pressContinue = [&] { tap(button->drawX + button->width / 2, button->drawY + button->height / 2); };
    // Too early: the button takes no touch in its first 1.5 s.
    setAge(coppa->rollbar, 12);
    pressContinue();
    run(CoppaController::kContinueDelay);
    EXPECT_FALSE(Preferences::instance->getBooleanForKey(Pyx2Preferences::PREFS_COPPA_SHOWN));
    // No age on the roller: the warning shakes and the question stays.
    coppa->rollbar->position = -(100 - (coppa->rollbar->defaultAge + 1)) * double(coppa->rollbar->rowHeight);
    ASSERT_EQ(coppa->rollbar->getNumber(), -1);
    pressContinue();
    run(0.1f);
    EXPECT_TRUE(coppa->warning->getTimeline(0) && coppa->warning->getTimeline(0)->state != TIMELINE_STOPPED);
    EXPECT_TRUE(showing(VIEW_COPPA));

    setAge(coppa->rollbar, 12);
    pressContinue();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_GAME); }));
    Preferences* p = Preferences::instance;
    EXPECT_TRUE(p->getBooleanForKey(Pyx2Preferences::PREFS_COPPA_SHOWN));
    EXPECT_TRUE(p->getBooleanForKey(Pyx2Preferences::PREFS_COPPA_RESTRICTED));
    EXPECT_EQ(p->getIntForKey(Pyx2Preferences::PREFS_USER_AGE), 12);
    EXPECT_FALSE(StateHelper::canShowCOPPAContent());
    EXPECT_EQ(p->getIntForKey(Pyx2Preferences::PREFS_CURRENT_PACK), 0);
    EXPECT_EQ(p->getIntForKey(Pyx2Preferences::PREFS_CURRENT_LEVEL), 0);
    EXPECT_EQ(root->getView(VIEW_COPPA), nullptr);

    // The stand-in level wins at a tap and goes back to the map through the loading screen.
    tapCentre();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); }));
    EXPECT_EQ(activations, (std::vector<Activation>{{VIEW_STARTUP, kImmediate},
                                                    {VIEW_COPPA, kColour},
                                                    {VIEW_GAME, kColour},
                                                    {VIEW_LOADING, kColour},
                                                    {VIEW_MAP, kColour}}));
    EXPECT_EQ(StateHelper::getLevelStatus(0, 0) & (StateHelper::WON | StateHelper::UNLOCKED),
              StateHelper::WON | StateHelper::UNLOCKED);
    EXPECT_TRUE(StateHelper::getLevelStatus(0, 1) & StateHelper::UNLOCKED);
    EXPECT_FALSE(CommonProps::COMMON_SHOULD_PLAY_INTRO.get());
    EXPECT_EQ(root->getView(VIEW_GAME), nullptr) << "the level's screen is deleted once left";
}

// A level's restart shows the level again through the table's switch from the level to itself; a second one asked
// while that switch runs is refused.
TEST_F(ScreenFlow, TheLevelIsShownAgainThroughTheSwitchToItself) {
    launch();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_GAME); }));
    auto* game = static_cast<Pyx2View*>(root->getView(VIEW_GAME));
    activations.clear();
    EXPECT_TRUE(root->showAgain(game));
    EXPECT_FALSE(root->showAgain(game));
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_GAME); }));
    EXPECT_EQ(activations, (std::vector<Activation>{{VIEW_GAME, kColour}}));
    // A screen the root does not hold is not shown.
    EXPECT_FALSE(root->showAgain(ViewFactory::createMapView()));
}

// A level that gives up and asks for the map with the notice: during its own pre-load, as one whose file cannot be
// read does (on the map's way, while the switch to the loading screen still runs), or at its post-load, as one that
// reads but is refused when it is built.
class GivingUpLevel : public Pyx2View {
public:
    enum When { AT_PRE_LOAD, AT_POST_LOAD };
    static GivingUpLevel* create(When when) {
        GivingUpLevel* level = kaAllocAndAutorelease<GivingUpLevel>();
        level->when = when;
        return level->init() ? level : nullptr;
    }
    const char* className() const override { return "GivingUpLevel"; }
    int id() override { return VIEW_GAME; }
    void startPreLoading() override {
        if (when == AT_PRE_LOAD) {
            giveUp();
        }
    }
    bool isPleLoaded() override { return when != AT_PRE_LOAD; }
    void startPostLoading() override {
        if (when == AT_POST_LOAD) {
            giveUp();
        }
    }

private:
    void giveUp() {
        if (Root* root = Root::shared()) {
            root->noticeOnArrival(PopupHelper::LEVEL_UNREADABLE);
            root->loadView(-1, nullptr, ViewFactory::createMapView());
        }
    }
    When when = AT_PRE_LOAD;
};

// The notices (popups) over a screen.
int noticesOver(View* screen) {
    int notices = 0;
    for (BaseElement* child : *screen->getChildren()) {
        notices += child && std::string(child->className()) == "Pyx3Popup";
    }
    return notices;
}

// The loading screen never hangs on such a level: the request made during the transition waits for its end, and
// the player is back on the map with the notice over it.
TEST_F(ScreenFlow, ALevelThatCannotBeReadReturnsToTheMapWithANotice) {
    launch();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_GAME); }));
    tapCentre();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); }));
    const ViewFactory::Maker previous = ViewFactory::gameViewMaker;
    ViewFactory::gameViewMaker = [] {
        return static_cast<Pyx2View*>(GivingUpLevel::create(GivingUpLevel::AT_PRE_LOAD));
    };
    activations.clear();
    tapCentre();
    const bool back = runUntil([&] { return showing(VIEW_MAP); }, 600);
    ViewFactory::gameViewMaker = previous;
    ASSERT_TRUE(back) << "still on view " << root->currentScreen();
    ASSERT_FALSE(activations.empty());
    EXPECT_EQ(activations.front().id, VIEW_LOADING);
    EXPECT_EQ(activations.back().id, VIEW_MAP);
    EXPECT_EQ(root->pendingLoads(), 0u);
    EXPECT_EQ(noticesOver(root->getView(VIEW_MAP)), 1);
}

// On the first start the startup screen brings the first level up before any loading screen exists. A level that
// cannot be opened there (its file missing, as in this bundle, or refused when built) leads to the map with the
// notice, never to a frozen splash or an empty level; the next start, still owing the first level, does the same.
TEST_F(ScreenFlow, AFirstLevelThatCannotBeOpenedOnTheFirstStartLeadsToTheMapWithTheNotice) {
    const struct {
        const char* level;
        bool refused;
    } cases[] = {{"missing", false}, {"refused", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        if (c.refused) {
            ViewFactory::gameViewMaker = [] {
                return static_cast<Pyx2View*>(GivingUpLevel::create(GivingUpLevel::AT_POST_LOAD));
            };
        } else {
            installGameScreens();
        }
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            launch();
            ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); }, 900)) << "still on view " << root->currentScreen();
            EXPECT_EQ(activations, (std::vector<Activation>{{VIEW_STARTUP, kImmediate}, {VIEW_MAP, kColour}}));
            EXPECT_EQ(root->getView(VIEW_GAME), nullptr);
            EXPECT_EQ(noticesOver(root->getView(VIEW_MAP)), 1);
            EXPECT_TRUE(CommonProps::COMMON_SHOULD_PLAY_INTRO.get()) << "the first level is still owed";
            quit();
        }
        ViewFactory::gameViewMaker = nullptr;
    }
}

// Where the age question comes first, the notice waits for the map behind it.
TEST_F(ScreenFlow, TheNoticeOfAFirstLevelThatCannotBeOpenedWaitsForTheMapBehindTheAgeQuestion) {
    coppaApplies = true;
    ViewFactory::gameViewMaker = [] {
        return static_cast<Pyx2View*>(GivingUpLevel::create(GivingUpLevel::AT_POST_LOAD));
    };
    launch();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_COPPA); }));
    auto* coppa = static_cast<CoppaController*>(root->getView(VIEW_COPPA));
    ASSERT_NE(coppa->continueButton, nullptr);
    EXPECT_EQ(noticesOver(coppa), 0);
    run(CoppaController::kContinueDelay);
    setAge(coppa->rollbar, 12);
    BaseElement* button = coppa->continueButton;
    tap(button->drawX + button->width / 2, button->drawY + button->height / 2);
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); })) << "still on view " << root->currentScreen();
    std::vector<int> shown;
    for (const Activation& a : activations) {
        shown.push_back(a.id);
    }
    EXPECT_EQ(shown, (std::vector<int>{VIEW_STARTUP, VIEW_COPPA, VIEW_MAP}));
    EXPECT_EQ(noticesOver(root->getView(VIEW_MAP)), 1);
    ViewFactory::gameViewMaker = nullptr;
}

TEST_F(ScreenFlow, ALaterStartGoesFromTheStartupScreenToTheMapAndALevelThroughTheLoadingScreen) {
    launch();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_GAME); }));
    tapCentre();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); }));
    quit();

    launch();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); }));
    EXPECT_EQ(activations, (std::vector<Activation>{{VIEW_STARTUP, kImmediate}, {VIEW_MAP, kColour}}));
    // The map's tap plays the next open level: pack 0, level 2.
    tapCentre();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_GAME); }));
    EXPECT_EQ(activations,
              (std::vector<Activation>{
                  {VIEW_STARTUP, kImmediate}, {VIEW_MAP, kColour}, {VIEW_LOADING, kColour}, {VIEW_GAME, kColour}}));
    EXPECT_EQ(Preferences::instance->getIntForKey(Pyx2Preferences::PREFS_CURRENT_LEVEL), 1);
    EXPECT_EQ(root->getView(VIEW_MAP), nullptr) << "the map is deleted once left";
}

// The shell quits from inside a frame, where the main thread waits for no other thread (a wait there stops the test
// run): the analytics get the session's last events without being waited for, and the main loop's end writes them.
TEST_F(ScreenFlow, TheQuitInAFrameWaitsForNoThreadAndTheSessionsLastEventsAreWritten) {
    launch();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_GAME); }));
    ASSERT_NE(AnalyticsServices::sink(AnalyticsServices::FIRST), nullptr);
    const std::string path = AnalyticsServices::sink(AnalyticsServices::FIRST)->filePath();
    {
        KaNative::MainThread::Frame frame;
        KaF::Application::instance()->onApplicationWillTerminate();
    }
    AnalyticsServices::finish();
    int completed = 0;
    for (const Json::Value& line : brixtest::readJsonLines(path)) {
        completed += line["event"] == "LAUNCH_SESSION_COMPLETED";
    }
    EXPECT_EQ(1, completed);
}

} // namespace
