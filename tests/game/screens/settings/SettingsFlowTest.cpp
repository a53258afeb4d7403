// The settings screen in the running game, headless over the test bundle: the map's gear opens it; its toggles
// switch sound and music at once and for the next start; the language screen changes every text; the progress
// screen leads to the held reset and to the cloud question; the about screen scrolls until touched.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/screens/map/MapHud.h"
#include "game/screens/map/MapView.h"
#include "game/screens/settings/CloudController.h"
#include "game/screens/settings/SettingsController.h"
#include "game/screens/settings/SettingsSubScreens.h"
#include "kaframework/core/KaBuildConfig.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/utility/shared.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Boxes.h"
#include "kaframework/widgets/Processing.h"
#include "kaframework/widgets/Pyx3Popup.h"
#include "kaframework/widgets/ScrollableContainer.h"
#include "kaframework/widgets/ToggleButton.h"
#include "tests/game/screens/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the cloud without asking one: the calls the tests care about are written as words
// into a list, in the order they come, and the answer to a refresh is left for the test to give.
// Progress and purchase slots, pending snapshots and notifications are taken and dropped, so a
// change that starts to depend on them needs them recorded here first.
class RecordingCloud : public BrixCloudAccessor {
public:
    // Just a reference to the list is kept, so the test's vector has to outlive every recorded
    // call.
    explicit RecordingCloud(std::vector<std::string>& calls) : calls_(calls) {}
    bool isTurnedOn() const override { return on; }
    // Nothing is answered here. The callback is kept in pending until the test calls it with true
    // or false, which gives the test time to look at the screen while the question is still
    // waiting. A second refresh would replace the first callback.
    void refresh(const std::function<void(bool)>& done) override {
        calls_.push_back("refresh");
        pending = done;
    }
    void addSlot(std::unique_ptr<BrixCloudDataSlot>&&) override {}
    void addSlot(std::unique_ptr<BrixConsumablesSlot>&&) override {}
    void syncProgressWithCloud() override { calls_.push_back("sync"); }
    KaDictionary* storeProgressInCloud() override { return nullptr; }
    void tryToRestorePurchasesFromCloud() override { calls_.push_back("restore"); }
    void storePurchasesInCloud() override { calls_.push_back("store"); }
    bool hasNewProgressNotification() const override { return false; }
    void syncProgressWithPendingSnapshot() override {}
    void syncPurchasesWithPendingSnapshot() override {}
    void onCloudNotificationShown() override {}
    void turnOnOff(bool turnOn) override {
        // The state changes along with the record, so isTurnedOn agrees with the last "on" or
        // "off" in the list.
        on = turnOn;
        calls_.push_back(turnOn ? "on" : "off");
    }

    bool on = false;
    std::function<void(bool)> pending;

private:
    std::vector<std::string>& calls_;
};

// Opens the settings the way the game does, through the map's gear, and gives the tests what they
// need to wait for view changes and to find buttons by their class. Settings, progress and the
// screens under them form a line of active views that starts at the map.
class SettingsFlow : public settingstest::SettingsBundleFlow {
protected:
    // The map, then its gear pressed: the settings screen once its opening has run.
    SettingsController* openSettings() {
        map = firstLevelWonThenMap();
        if (!map || !map->hud || !map->hud->settingsButton) {
            // The method returns a pointer, and gtest's ASSERT macros work only in functions that
            // return void. The failure is therefore added by hand and null returned, which the
            // tests check before going on.
            ADD_FAILURE() << "no map with a settings button";
            return nullptr;
        }
        run(0.3f);
        tapOn(map->hud->settingsButton);
        settle();
        View* shown = map->getActiveView();
        // The class name is compared before the cast below, since a static_cast would accept any
        // other view without complaint.
        if (!shown || std::string(shown->className()) != "SettingsController") {
            ADD_FAILURE() << "the gear did not open the settings";
            return nullptr;
        }
        return static_cast<SettingsController*>(shown);
    }
    // Runs until no view of the map's line switches any more.
    void settle() {
        // The game runs a little before the first look: a press whose transition has not begun yet
        // would otherwise pass for a settled screen.
        run(0.1f);
        runUntil([&] { return !busy(map); }, 600);
        run(0.1f);
    }
    // Walks from the given view down through the active views, for example map, settings,
    // progress, reset, and stops at the first one whose transition is running. Looking at the map
    // alone would miss a switch deeper in the line. A null view is not busy.
    static bool busy(View* v) {
        for (; v; v = v->getActiveView()) {
            if (v->getTransition() && v->getTransition()->inProgress()) {
                return true;
            }
        }
        return false;
    }
    // The button whose press runs with the given text among the element's descendants.
    static std::vector<Button*> buttonsIn(BaseElement* e) {
        // The buttons come in tree order, parents before their descendants and siblings as they
        // stand among the children. The tests pick buttons by position, so that order matters.
        std::vector<Button*> out;
        collect(e, out);
        return out;
    }
    static void collect(BaseElement* e, std::vector<Button*>& out) {
        // lastIndex is the last valid index, not a count, hence the <=. A null element ends the
        // loop before its children are read.
        for (int i = 0; e && i <= e->children->lastIndex; ++i) {
            BaseElement* child = e->children->items[i];
            if (!child) {
                continue;
            }
            const std::string name = child->className();
            // The names are compared exactly, so a button class with another name is passed over,
            // even one derived from these, until its name is added here.
            if (name == "AnimatedButtonEx" || name == "Button" || name == "AnimatedTimedButton") {
                out.push_back(static_cast<Button*>(child));
            }
            // The search goes on inside a button that was just found as well, so a button nested
            // in another is listed after it.
            collect(child, out);
        }
    }
    // The stored sound switches as text, for the message of a failed toggle check.
    static std::string audioState() {
        return std::to_string(Preferences::instance->getIntForKey(KaString::createWithAscii("AUDIO_STATE")));
    }

    // Set by openSettings, or by a test that presses the gear itself. settle follows the views
    // from here, so with no map it sees nothing to wait for.
    MapView* map = nullptr;
};

TEST_F(SettingsFlow, TheGearOpensTheSettingsAndCloseBringsTheMapBackAndFreesThem) {
    SettingsController* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    int closings = 0;
    SubscriptionHandle h = sharedEventBus().subscribe<Events::SettingsWillClose>([&](auto) { ++closings; });
    // Back while the busy overlay is up is taken and does nothing.
    Pyx2ProcessingSupervisor::instance()->acquire();
    // True means that the key was taken, not that something closed; the two checks below show that
    // the settings stayed.
    EXPECT_TRUE(root->processButtonDown(KA_BUTTON_BACK));
    settle();
    EXPECT_EQ(settings, map->getActiveView());
    EXPECT_EQ(0, closings);
    Pyx2ProcessingSupervisor::instance()->yield();
    run(0.6f);

    EXPECT_TRUE(root->processButtonDown(KA_BUTTON_BACK));
    settle();
    // Back was pressed twice, but the press under the overlay must not have announced a closing,
    // so the count is 1 and not 2.
    EXPECT_EQ(1, closings);
    EXPECT_EQ(nullptr, map->getActiveView());
    // Settings that were merely hidden would also leave the map without an active view, so the
    // view's slot is checked too.
    EXPECT_EQ(nullptr, map->getView(0)) << "the closed settings are deleted";
}

TEST_F(SettingsFlow, AQuickTapOnTheGearOpensTheSettingsEveryTime) {
    map = firstLevelWonThenMap();
    ASSERT_TRUE(map && map->hud && map->hud->settingsButton);
    run(0.3f);
    // Down and up in the same frame: the press animation is still at its start when the settings open.
    auto quickTap = [&](BaseElement* e) {
        frame();
        const Vector p = onScreen(e);
        root->processTouchDown(p.x, p.y, 0);
        root->processTouchUp(p.x, p.y, 0);
    };
    // The later rounds matter most: they press a gear that has already been through an opening and
    // a closing, and would meet whatever state the round before left on it.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        quickTap(map->hud->settingsButton);
        settle();
        View* shown = map->getActiveView();
        ASSERT_NE(nullptr, shown);
        EXPECT_STREQ("SettingsController", shown->className());
        root->processButtonDown(KA_BUTTON_BACK);
        settle();
        ASSERT_EQ(nullptr, map->getActiveView());
        EXPECT_EQ(0, static_cast<Button*>(map->hud->settingsButton)->state) << "the gear rests when the map comes back";
        // Waits out the lock that follows a press, so that the next round's tap is not swallowed
        // by it.
        run(ButtonLock::kLockDuration);
    }
}

TEST_F(SettingsFlow, EachToggleSwitchesItsSoundAtOnceAndForTheNextOpening) {
    // The pointer to member lets the same steps run for both toggles, and again later on a newly
    // opened settings screen.
    const struct {
        const char* name;
        int bits;
        AnimatedToggleButton* SettingsController::*toggle;
    } cases[] = {{"effects", AUDIO_EFFECTS, &SettingsController::effectsToggle},
                 {"music", AUDIO_MUSIC, &SettingsController::musicToggle}};
    SettingsController* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    SoundMgr* sound = SoundMgr::current();
    ASSERT_NE(nullptr, sound);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool before = sound->isEnabled(c.bits);
        AnimatedToggleButton* toggle = settings->*c.toggle;
        ASSERT_NE(nullptr, toggle);
        // The toggle counts the other way round from the sound: with the sound enabled on() is
        // false and firstButton is the face to press; with it disabled on() is true and
        // secondButton is.
        EXPECT_EQ(before, !toggle->on()) << "the off face shows when the sound is off";
        // The face shown takes the touch.
        tapOn(toggle->on() ? toggle->secondButton : toggle->firstButton);
        run(0.5f);
        EXPECT_EQ(!before, sound->isEnabled(c.bits));
        // Both sounds share one stored number, so just the bits of this case are looked at.
        // Comparing the whole number would mix in the state of the other toggle.
        const int stored = Preferences::instance->getIntForKey(KaString::createWithAscii("AUDIO_STATE"));
        EXPECT_EQ(!before, (stored & c.bits) != 0) << audioState();
    }
    // Opened again, the toggles show the switched state.
    root->processButtonDown(KA_BUTTON_BACK);
    settle();
    // Buttons rest a moment after a press.
    run(ButtonLock::kLockDuration);
    tapOn(map->hud->settingsButton);
    settle();
    // A new screen, so its toggles had to take their faces from the sound's state rather than from
    // the presses above.
    auto* again = static_cast<SettingsController*>(map->getActiveView());
    ASSERT_NE(nullptr, again);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sound->isEnabled(c.bits), !(again->*c.toggle)->on());
    }
}

TEST_F(SettingsFlow, AFlagChangesTheLanguageAndRebuildsTheTextsWhileTheSameFlagOnlyCloses) {
    // The rows run in order on one settings screen, each starting from the language the row before
    // left: de is new and announces 1 change, de again announces 0, and en announces 1. Reordering
    // them changes the expected counts.
    const struct {
        const char* code;
        int changes;
    } cases[] = {{"de", 1}, {"de", 0}, {"en", 1}};
    SettingsController* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    int changes = 0;
    SubscriptionHandle h = sharedEventBus().subscribe<Events::LanguageChanged>([&](auto) { ++changes; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The subscription lasts for all the rows, so the count starts again for each.
        changes = 0;
        // Held, so that a new content or loading screen cannot take a freed one's address.
        utility::shared<BaseElement> contentBefore(settings->content);
        utility::shared<View> loadingBefore(root->getView(VIEW_LOADING));
        settings->onButtonPressed(SettingsController::LANGUAGE);
        settle();
        View* shown = settings->getActiveView();
        ASSERT_NE(nullptr, shown);
        ASSERT_STREQ("LanguageController", shown->className());
        auto* language = static_cast<LanguageController*>(shown);
        // The flags in the order of the supported languages.
        std::vector<Button*> flags;
        for (Button* b : buttonsIn(language)) {
            // buttonsIn also returns the animated kinds. Plain buttons are taken as the flags, and
            // the count asserted below guards the use of a language's index as a flag's index.
            if (std::string(b->className()) == "Button") {
                flags.push_back(b);
            }
        }
        ASSERT_EQ(static_cast<size_t>(KaBuildConfig::SUPPORTED_LANGS_COUNT), flags.size());
        int index = 0;
        // The search stops only at a match, so a code added to the table has to be a supported
        // language.
        while (std::string(KaBuildConfig::SUPPORTED_LANGS[index]) != c.code) {
            ++index;
        }
        tapOn(flags[index]);
        settle();
        EXPECT_EQ(c.code, Preferences::instance->getStringForKey(Preferences::PREFS_LOCALE)->getUtf8());
        EXPECT_EQ(c.changes, changes);
        // The settings view itself stays the same through all the rows; what is replaced on a
        // change is its content.
        EXPECT_EQ(c.changes != 0, settings->content != contentBefore.get()) << "texts rebuilt only on a change";
        EXPECT_NE(loadingBefore.get(), root->getView(VIEW_LOADING)) << "a new loading screen either way";
        EXPECT_EQ(nullptr, settings->getView(SettingsController::LANGUAGE_VIEW));
        EXPECT_EQ(settings, map->getActiveView());
    }
}

TEST_F(SettingsFlow, TheResetFiresOnlyAfterAFullHoldAndKeepsHintsAndPackStatuses) {
    const GameMetainfo& info = GameMetainfo::defaultInfo();
    SettingsController* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    std::vector<std::string> calls;
    auto cloud = std::make_unique<RecordingCloud>(calls);
    // The cloud starts turned on, so that the reset has something to turn off; the recorded calls
    // are compared at the end.
    cloud->on = true;
    setBrixCloudAccessor(std::move(cloud));
    // Progress to lose: pack 1 open with two won levels, a hint bought on one of them.
    StateHelper::setPackStatus(1, StateHelper::PACK_OPEN);
    // The stars share one number with the flags, moved up by STARS_SHIFT. The check after the
    // reset compares whole numbers, so a star left behind fails it as a win would.
    StateHelper::setLevelStatus(0, 3, StateHelper::UNLOCKED | StateHelper::WON | (3 << StateHelper::STARS_SHIFT));
    StateHelper::setLevelStatus(1, 0, StateHelper::UNLOCKED | StateHelper::WON | StateHelper::HINT_BOUGHT);
    StateHelper::setLevelStatus(1, 1, StateHelper::UNLOCKED);

    settings->onButtonPressed(SettingsController::PROGRESS);
    settle();
    auto* progress = static_cast<ProgressController*>(settings->getActiveView());
    ASSERT_STREQ("ProgressController", progress->className());
    // The order is relied on here and in the cloud test: entry 0 leads to the reset, entry 1 to
    // the cloud question.
    ASSERT_EQ(2u, buttonsIn(progress->buttonBox).size()) << "reset and cloud";
    tapOn(buttonsIn(progress->buttonBox)[0]);
    settle();
    auto* reset = static_cast<ResetController*>(progress->getActiveView());
    ASSERT_STREQ("ResetController", reset->className());

    // Held (a) too briefly, (b) long enough but released away from the button: nothing.
    const struct {
        float hold;
        float dx;
    } misses[] = {{2.5f, 0}, {3.2f, 2000}};
    const Vector p = onScreen(reset->resetButton);
    // The first miss is let go on the button after 2.5 seconds, the second after 3.2 seconds but
    // 2000 to the right. The successful press below also lasts 3.2 seconds, so the place of
    // release is all that sets it apart from the second miss.
    for (const auto& m : misses) {
        root->processTouchDown(p.x, p.y, 0);
        run(m.hold);
        root->processTouchUp(p.x + m.dx, p.y, 0);
        run(0.2f);
        EXPECT_EQ(reset, progress->getActiveView());
        EXPECT_TRUE(StateHelper::getLevelStatus(0, 3) & StateHelper::WON);
    }
    int resets = 0;
    SubscriptionHandle h = sharedEventBus().subscribe<Events::ProgressReset>([&](auto) { ++resets; });
    root->processTouchDown(p.x, p.y, 0);
    run(3.2f);
    root->processTouchUp(p.x, p.y, 0);
    settle();
    EXPECT_EQ(1, resets);
    EXPECT_EQ(progress, settings->getActiveView());
    EXPECT_EQ(nullptr, progress->getView(ProgressController::RESET_VIEW));
    // Goes through all levels, not just those set above. 0/3 must fall to 0, losing its win and
    // its three stars, and so must 1/1, which was just unlocked, while 1/0 keeps its bought hint
    // without the win.
    for (size_t pack = 0; pack < info.packs.size(); ++pack) {
        for (size_t level = 0; level < info.packs[pack].levels.size(); ++level) {
            const int status = StateHelper::getLevelStatus(int(pack), int(level));
            // The first level of a pack whose status is not 0 stays playable; without that an open
            // pack would have no level to start from.
            const bool firstOfOpenPack = level == 0 && StateHelper::getPackStatus(int(pack)) != 0;
            const int hint = pack == 1 && level == 0 ? StateHelper::HINT_BOUGHT : 0;
            EXPECT_EQ((firstOfOpenPack ? StateHelper::UNLOCKED : 0) | hint, status) << pack << "/" << level;
        }
    }
    EXPECT_EQ(StateHelper::PACK_OPEN, StateHelper::getPackStatus(1));
    EXPECT_TRUE(CommonProps::COMMON_SHOULD_PLAY_INTRO.get());
    // The whole list is compared, so a sync or a store around the reset would fail as well as a
    // missing "off".
    EXPECT_EQ(std::vector<std::string>{"off"}, calls);
    // The accessor refers to this test's local list, so it is taken out before the list goes.
    setBrixCloudAccessor(nullptr);
}

TEST_F(SettingsFlow, TheCloudQuestionTurnsSavingOnOrOffAndRestoresOnlyWhenTheCloudAnswered) {
    const struct {
        const char* name;
        bool accept;
        bool answer;
        std::vector<std::string> calls;
        // The preference carries over from row to row. The accepting rows expect it true, so the
        // declining row, coming last, shows that false is written over an earlier true.
        bool shownFlag;
        int restored;
    } cases[] = {
        {"accept, cloud answers", true, true, {"on", "refresh", "sync", "restore", "store"}, true, 1},
        {"accept, no network", true, false, {"on", "refresh"}, true, 0},
        {"decline", false, false, {"off"}, false, 0},
    };
    SettingsController* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    settings->onButtonPressed(SettingsController::PROGRESS);
    settle();
    auto* progress = static_cast<ProgressController*>(settings->getActiveView());
    ASSERT_STREQ("ProgressController", progress->className());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls;
        auto owned = std::make_unique<RecordingCloud>(calls);
        // Ownership goes to the game in the next line; this plain pointer is for reading the state
        // and answering the refresh while the accessor is installed.
        RecordingCloud* cloud = owned.get();
        setBrixCloudAccessor(std::move(owned));
        int restored = 0;
        SubscriptionHandle h = sharedEventBus().subscribe<Events::CloudProgressRestored>([&](auto) { ++restored; });
        // The progress screen stays open through all the rows, so its buttons are built again for
        // the accessor just installed, and are looked up after that, not before.
        progress->updateButtonBox();
        std::vector<Button*> entries = buttonsIn(progress->buttonBox);
        ASSERT_EQ(2u, entries.size());
        tapOn(entries[1]);
        settle();
        auto* question = static_cast<CloudController*>(progress->getActiveView());
        ASSERT_STREQ("CloudController", question->className());
        tapOn(c.accept ? question->acceptButton : question->declineButton);
        run(0.3f);
        if (c.accept) {
            EXPECT_NE(nullptr, Pyx2ProcessingSupervisor::instance()->overlay.get());
            // Back waits while the cloud is asked.
            EXPECT_TRUE(root->processButtonDown(KA_BUTTON_BACK));
            run(0.3f);
            EXPECT_EQ(question, progress->getActiveView());
            // Calling an empty std::function throws, so the test stops here if refresh was never
            // asked.
            ASSERT_TRUE(cloud->pending);
            cloud->pending(c.answer);
        }
        settle();
        // The order counts too. With the answer true the list goes on after "refresh" with "sync",
        // "restore" and "store"; with false it ends at "refresh".
        EXPECT_EQ(c.calls, calls);
        // Accepting leaves saving turned on even when the cloud did not answer; the failed refresh
        // does not undo it.
        EXPECT_EQ(c.accept, cloud->on);
        EXPECT_EQ(c.restored, restored);
        EXPECT_EQ(c.shownFlag,
                  Preferences::instance->getBooleanForKey(Pyx2Preferences::PREFS_CLOUD_NOTIFICATION_SHOWED));
        EXPECT_EQ(progress, settings->getActiveView()) << "the question closed";
        EXPECT_EQ(nullptr, progress->getView(ProgressController::CLOUD_VIEW));
        run(0.6f);
    }
    setBrixCloudAccessor(nullptr);
}

// The two round buttons under the rows, tapped as a player taps them: the about button opens the credits; the
// achievements button, with no player signed in, asks for the platform's achievements link, which cannot be opened
// here, and a popup says so. Back closes each again.
TEST_F(SettingsFlow, TheRoundButtonsOpenTheCreditsAndTheAchievements) {
    SettingsController* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    ASSERT_TRUE(settings->aboutButton && settings->achievementsButton);
    playerTap(onScreen(settings->aboutButton));
    settle();
    View* about = settings->getActiveView();
    ASSERT_NE(nullptr, about) << "the about button opens nothing";
    EXPECT_STREQ("AboutController", about->className());
    EXPECT_TRUE(pressEscape());
    settle();
    EXPECT_EQ(nullptr, settings->getActiveView());
    EXPECT_EQ(nullptr, settings->getView(SettingsController::ABOUT_VIEW));
    run(0.6f);

    // The popup is added as a child of the settings and not as a view, so it is found by the child
    // count going up by one and by being the last child.
    const int before = settings->childrenCount();
    playerTap(onScreen(settings->achievementsButton));
    run(1.0f);
    ASSERT_EQ(before + 1, settings->childrenCount()) << "the achievements button opens nothing";
    auto* popup = static_cast<Pyx3Popup*>(settings->getChild(settings->childrenCount() - 1));
    ASSERT_STREQ("Pyx3Popup", popup->className());
    // Held over the closing, because closed and parent are read afterwards, when the settings may
    // no longer keep the popup alive. The release below gives this hold back.
    retain(popup);
    EXPECT_TRUE(pressEscape());
    run(1.0f);
    EXPECT_TRUE(popup->closed) << "back leaves the popup open";
    EXPECT_EQ(nullptr, popup->parent.get()) << "the closed popup stays on the settings";
    release(popup);
    EXPECT_EQ(settings, map->getActiveView()) << "back went past the popup to the settings";
}

TEST_F(SettingsFlow, TheCreditsScrollByThemselvesUntilTheFirstTouch) {
    SettingsController* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    playerTap(onScreen(settings->aboutButton));
    settle();
    auto* about = static_cast<AboutController*>(settings->getActiveView());
    ASSERT_STREQ("AboutController", about->className());
    ASSERT_NE(nullptr, about->credits);
    // The test bundle's texts are short: the credits are made longer than their window.
    BaseElement* box = about->credits->container;
    // The content becomes 500 taller than the window, whatever the window's height, so there is
    // room to scroll for the whole test.
    box->setSize(Vector(box->width, about->credits->height + 500));
    ASSERT_GT(about->credits->getMaxScroll().y, 0);
    const float start = about->credits->getScroll().y;
    run(1.0f);
    const float moved = about->credits->getScroll().y;
    EXPECT_GT(moved, start);
    // Down and up at the same point make a tap and not a drag, so the touch itself does not move
    // the credits.
    root->processTouchDown(5, 5, 0);
    root->processTouchUp(5, 5, 0);
    const float stopped = about->credits->getScroll().y;
    run(1.0f);
    // Compared with the position read right after the tap, since the credits had already moved by
    // then. The half unit leaves room for a small settling but not for scrolling that goes on.
    EXPECT_NEAR(stopped, about->credits->getScroll().y, 0.5f);
}

} // namespace
