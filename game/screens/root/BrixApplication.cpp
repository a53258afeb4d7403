/*
 * Connects the application's life cycle to the game: launch, pausing, return and quit become
 * events on the shared bus, calls to the root controller and changes to the local reminders.
 * Reminders are scheduled when the application resigns active or terminates and cancelled when it
 * comes back to the foreground. The root's paused flag pairs resigning with becoming active, so
 * that a pause is handled once. Rebinding runs apart from this, as a loading view drawn step by
 * step until the textures are back. The remaining code supplies the game's own root view, managers
 * and preferences and picks the first locale.
 */
#include "game/screens/root/BrixApplication.h"

#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/ServerConfig/ServerTime.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/ads/Pyx3BannerController.h"
#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "game/screens/root/BrixRootController.h"
#include "game/screens/root/GameServices.h"
#include "game/screens/root/LoadingControllers.h"
#include "game/screens/root/ViewFactory.h"
#include "kaframework/core/ManagerStandIns.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/LocalNotification.h"
#include "kaframework/core/platform/Pasteboard.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/helpers/Analytics/AnalyticsServices.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/media/SoundMgrImpl.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/widgets/SmallWidgets.h"

#include <cctype>

// While set, these receive the reminders in place of the platform's notifications.
std::function<void(int, const KaString*, int, bool)> BrixApplication::scheduleReminder;
std::function<void(int)> BrixApplication::cancelReminder;

namespace {

// A function's static is built at its first use, so the name is ready even for a caller that runs
// during static initialisation.
std::string& currentAppName() {
    static std::string name = BrixApplication::APP_NAME_PHONE;
    return name;
}

// The message is null when there is no application or resource manager, and it is passed on as it
// is. The callers here check stringsLoaded beforehand.
void schedule(int id, int stringId, int seconds, bool withSound) {
    KaF::Application* app = KaF::Application::existingInstance();
    KaString* message = app && app->resourceManager ? app->resourceManager->getString(stringId) : nullptr;
    if (BrixApplication::scheduleReminder) {
        BrixApplication::scheduleReminder(id, message, seconds, withSound);
    } else {
        KaNative::LocalNotification::schedule(id, message, seconds, withSound);
    }
}

void cancel(int id) {
    if (BrixApplication::cancelReminder) {
        BrixApplication::cancelReminder(id);
    } else {
        KaNative::LocalNotification::cancel(id);
    }
}

Preferences* prefs() {
    return Preferences::instance;
}

bool stringsLoaded() {
    KaF::Application* app = KaF::Application::existingInstance();
    return app && app->resourceManager && app->resourceManager->hasResource(STRINGS_RESOURCE);
}

// The reward bowl's countdown, 0 when there is none or it does not read.
long long bowlSecondsLeft() {
    const std::string stored = SecureProps::SS_TIMER_BOWL.get();
    if (stored.empty()) {
        return 0;
    }
    // The stored value is a serialized timer in Base64. Both steps can fail, and either failure
    // counts as no countdown.
    KaData* bytes =
        KaData::dataWithBase64String(KaString::createWithUtf8(stored.data(), static_cast<int>(stored.size())));
    brix::Timer timer(0);
    if (!bytes || !timer.deserialize(
                      std::string(reinterpret_cast<const char*>(bytes->bytes), static_cast<size_t>(bytes->length)))) {
        return 0;
    }
    return timer.secondsLeft();
}

// The configuration may come without a sales part; the default then stands in for it.
int returnSaleTimeout() {
    Configuration* configuration = Configuration::instance();
    return configuration->sales ? configuration->sales->returnSaleStartTimeout
                                : SaleConfiguration::DEFAULT_RETURN_SALE_START_TIMEOUT;
}

std::string lowerCase(std::string s) {
    for (char& c : s) {
        // The cast to unsigned char matters: tolower has undefined behaviour for negative values,
        // which a plain char can hold for bytes outside ASCII.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

} // namespace

// Each reminder is cancelled before it is scheduled, so calling this again replaces the earlier
// ones instead of adding to them. When notifications are off or the strings are not loaded it
// returns before any cancel, and leaves what was scheduled before.
void scheduleLocalNotifications() {
    Preferences* p = prefs();
    if (!p || p->getBooleanForKey(Pyx2Preferences::PREFS_NOTIFICATIONS_OFF) || !stringsLoaded()) {
        return;
    }
    cancel(BrixApplication::BOWL_REMINDER);
    const long long bowl = bowlSecondsLeft();
    // An elapsed countdown gets no reminder, but the old one has been cancelled by then.
    if (bowl >= 1) {
        schedule(BrixApplication::BOWL_REMINDER, stringIdOf(BrixApplication::BOWL_TEXT),
                 static_cast<int>(StateHelper::shiftToDaytime(static_cast<float>(bowl))), true);
    }

    cancel(BrixApplication::WEEKLY_REMINDER);
    // The four texts need consecutive ids starting at base. With base 100, a stored 100 gives 101,
    // 102 gives 103, and 103 goes back to 100. The text moves on with each scheduling, not with
    // each week that passes.
    const int base = stringIdOf(BrixApplication::WEEKLY_FIRST_TEXT);
    const int previous = p->getIntForKey(Pyx2Preferences::PREFS_LOCAL_NOTIF_WEEKLY_STR_ID);
    // The four texts in turn; a missing or foreign value starts over at the first.
    const int next = previous + 1 < base || previous > base + 2 ? base : previous + 1;
    p->setIntForKey(next, Pyx2Preferences::PREFS_LOCAL_NOTIF_WEEKLY_STR_ID, false);
    schedule(BrixApplication::WEEKLY_REMINDER, next,
             static_cast<int>(StateHelper::shiftToDaytime(static_cast<float>(BrixApplication::WEEK))), false);

    cancel(BrixApplication::START_SALE_REMINDER);
    // The subtraction is done in double because a float is exact only up to about 16.7 million;
    // larger clock values would be rounded by whole seconds. Just the difference is narrowed.
    const double due =
        CommonProps::COMMON_START_SALE_NOTIFICATION_TIME.get() - static_cast<double>(StateHelper::clock());
    // A sale end already past stays past: moved to 09:00 of its night it could land in the future.
    const float saleDelay = due > 0 ? StateHelper::shiftToDaytime(static_cast<float>(due)) : 0.0f;
    if (saleDelay > 0) {
        schedule(BrixApplication::START_SALE_REMINDER, stringIdOf(BrixApplication::START_SALE_TEXT),
                 static_cast<int>(saleDelay), true);
    }
}

const std::string& BrixApplication::appName() {
    return currentAppName();
}

// An empty model, as when the device reports none, counts as a phone.
const char* BrixApplication::appNameForModel(const std::string& model) {
    return model.find("iPad") != std::string::npos ? APP_NAME_TABLET : APP_NAME_PHONE;
}

BrixApplication::BrixApplication() {
    GameServices::instance()->setupAttribution();
}

void BrixApplication::onApplicationDidFinishLaunching(float width, float height) {
    // Nothing here keeps a shared URL cache, and there is no status bar.
    FEW_SOUND_SOURCES = true;
    KaString* model = Device::getModel();
    // Set before the base class launches, so that anything it starts already reads the name for
    // this device.
    currentAppName() = appNameForModel(model ? model->getUtf8() : std::string());
    KaF::Application::onApplicationDidFinishLaunching(width, height);
    Preferences* p = prefs();
    // Looked up after the base launch. A registration requested in an earlier run is made again at
    // each start, and skipped if the preferences or the root controller are missing.
    if (p && p->getBooleanForKey(Pyx2Preferences::PREFS_PUSH_SERVER_REGISTRATION_REQUESTED)) {
        if (BrixRootController* root = BrixRootController::shared()) {
            root->registerForRemoteNotification();
        }
    }
    KaNative::LocalNotification::setApplicationIconBadgeNumber(0);
    // The key contains the application's name, so this has to come after the model has been read.
    KaNative::Pasteboard::write("com.tavlolab." + appName(),
                                KaNative::ApplicationFunctionality::getVersion(false)->getUtf8());
}

void BrixApplication::onApplicationWillTerminate() {
    // Every way out ends here: the session's finish reaches the analytics and the preferences before they are
    // written out, so the next start counts its time offline from this quit. This runs in a frame: the analytics'
    // writers get the events without being waited for, and the main loop's end waits for them (finish).
    sharedEventBus().post(Events::Exit{});
    // Comes before the preferences are saved, because it stores the id of the weekly text there
    // and the next start has to find it.
    scheduleLocalNotifications();
    if (Preferences* p = prefs()) {
        p->savePreferences();
    }
    AnalyticsServices::writeOut();
}

void BrixApplication::onApplicationDidEnterBackground() {
    sharedEventBus().post(Events::DidEnterBackground{});
}

void BrixApplication::onApplicationWillEnterForeground() {
    sharedEventBus().post(Events::WillEnterForeground{});
    KaNative::LocalNotification::setApplicationIconBadgeNumber(0);
    // Covers the ids from 1 to LAST_REMINDER, so a new reminder with a higher id would survive the
    // return to the game unless that constant is raised too.
    for (int id = 1; id <= LAST_REMINDER; ++id) {
        cancel(id);
    }
}

void BrixApplication::onApplicationWillResignActive() {
    sharedEventBus().post(Events::WillResignActive{});
    // Done ahead of the paused check, so the reminders are renewed even when the game is already
    // paused.
    scheduleLocalNotifications();
    BrixRootController* root = BrixRootController::shared();
    if (!root || root->paused) {
        return;
    }
    // Set until onApplicationDidBecomeActive clears it. A second resign in between stops at the
    // check above and does not pause the level twice.
    root->paused = true;
    root->resumed = true;
    GameScreenHooks& game = GameScreenHooks::installed();
    const int current = root->currentScreen();
    if (current == VIEW_GAME) {
        if (game.pauseLevel) {
            game.pauseLevel(static_cast<Pyx2View*>(root->getView(VIEW_GAME)));
        }
    } else if (current == VIEW_LOADING && root->getTransition() && root->getTransition()->inProgress()) {
        // The level being switched to starts paused.
        if (auto* waiting = static_cast<Pyx2View*>(root->getView(VIEW_GAME))) {
            if (game.setStartPaused) {
                game.setStartPaused(waiting);
            }
        } else {
            // There is no game view yet to mark, so the root controller keeps the note that
            // loading was interrupted.
            root->interruptedLoading = true;
        }
    }
    KaF::Application::bannerEvent(10);
    // The strings are checked here because the reminder's text is read from them.
    if (GameServices::instance()->isStoreEnabled() && stringsLoaded()) {
        rescheduleReturnSale();
    }
}

// Keeps a start whose window, from start to start + timeout with both ends included, contains the
// present time; otherwise moves it to now + timeout. With a timeout of 100 and a start of 1000,
// times 1000 to 1100 change nothing, 1101 gives 1201, and 950, before the window, gives 1050. So
// each pause ahead of the start pushes it further away.
void BrixApplication::rescheduleReturnSale() {
    const int64_t now = StateHelper::clock();
    const int64_t start = SecureProps::SS_SALE_RETURN_START.get();
    const int timeout = returnSaleTimeout();
    if (now >= start && start + timeout >= now) {
        return;
    }
    SecureProps::SS_SALE_RETURN_START.set(static_cast<int>(now + timeout));
    cancel(RETURN_SALE_REMINDER);
    schedule(RETURN_SALE_REMINDER, stringIdOf(RETURN_SALE_TEXT),
             static_cast<int>(StateHelper::shiftToDaytime(static_cast<float>(timeout))), true);
}

// The block runs only after a pause that onApplicationWillResignActive recorded, so the first
// activation posts no Resume. The launch report goes out either way.
void BrixApplication::onApplicationDidBecomeActive() {
    BrixRootController* root = BrixRootController::shared();
    if (root && root->paused) {
        root->paused = false;
        // Timers are refreshed before Resume is posted, so its listeners run after them.
        TimerElement::refreshAll();
        GameServices::instance()->fetchBannerConfiguration();
        KaF::Application::bannerEvent(11);
        sharedEventBus().post(Events::Resume{});
    }
    GameServices::instance()->reportAppLaunch();
}

// If the loading controller cannot be set up, rebindingView stays as it was; when that is null,
// rebind goes straight to Texture2D::rebindNext.
void BrixApplication::onRebindingInitiated() {
    RestoreLoadingController* restore = RestoreLoadingController::allocAndAutorelease();
    if (!restore->initWithParent(nullptr)) {
        return;
    }
    // The controller is autoreleased, so it has to be retained here to last through the later
    // calls of rebind.
    retainInto(rebindingView, restore);
    KaF::Application::bannerEvent(8);
    rebindingView->onActivated();
}

// Does one step of the rebinding per call. With a loading view it returns true while there is more
// to do and false once the view is done and the scene restored.
bool BrixApplication::rebind() {
    if (!rebindingView) {
        return Texture2D::rebindNext();
    }
    RestoreLoadingController* restore = rebindingView;
    // Held by a reference of its own, so that it stays valid through update and draw even if the
    // member is released meanwhile.
    retain(restore);
    // A fixed step of about one frame at 60 per second: the view advances per call, not by
    // measured time.
    restore->update(0.016f);
    // Drawing starts from the identity matrix, so whatever transformation was in force does not
    // shift the loading view; the pop below brings it back.
    KaGLBatch::applyAndPushMatrix(Matrix3x3::identity());
    if (View* active = restore->getActiveView()) {
        active->draw();
    } else {
        restore->draw();
    }
    KaGLBatch::popMatrix();
    // Read before the release, after which restore may no longer be used.
    const bool finished = restore->isLoadingFinished();
    release(restore);
    if (!finished) {
        return true;
    }
    releaseAndNull(rebindingView);
    GameScreenHooks& game = GameScreenHooks::installed();
    if (BrixRootController* root = BrixRootController::shared()) {
        auto* gameScreen = static_cast<Pyx2View*>(root->getView(VIEW_GAME));
        if (root->currentScreen() == VIEW_GAME) {
            if (game.restoreScene) {
                game.restoreScene(gameScreen);
            }
            if (game.reinitPolygonTextures) {
                game.reinitPolygonTextures();
            }
        } else if (gameScreen && game.reinitPolygonTextures) {
            // Off the game screen the scene is not restored, but a game view that exists still
            // needs its polygon textures made again.
            game.reinitPolygonTextures();
        }
    }
    KaF::Application::bannerEvent(9);
    return false;
}

View* BrixApplication::createRootView() {
    BrixRootController* root = kaAlloc<BrixRootController>();
    // The server time is asked for before anything else.
    root->serverTimeRefresher.requestServerTime();
    if (!root->init()) {
        // A root that fails to initialise is given up here, and the caller gets null.
        release(root);
        return nullptr;
    }
    return root;
}

// This and the two methods below hand on what init returns, not autoreleased.
ResourceMgr* BrixApplication::createResourceManager() {
    return kaAlloc<Pyx2ResourceMgr>()->init();
}

Preferences* BrixApplication::createPreferences() {
    return kaAlloc<BrixPreferences>()->init();
}

BannerController* BrixApplication::createBannerController() {
    return kaAlloc<Pyx3BannerController>()->init();
}

// A stored locale wins. Otherwise only some Chinese and all Portuguese preferences are settled
// here, and the base class handles the rest. "zh-Hant-HK" gives "tzh" and "pt-PT" gives "br",
// while "zh-Hans-HK" stores nothing, because only the second part is compared.
void BrixApplication::determineLocale() {
    Preferences* p = prefs();
    KaString* stored = p ? p->getStringForKey(Preferences::PREFS_LOCALE) : nullptr;
    if (p && (!stored || stored->length() == 0)) {
        const std::string preferred = lowerCase(Device::getPreferredLanguage());
        std::vector<std::string> parts;
        size_t from = 0;
        for (size_t dash = preferred.find('-'); dash != std::string::npos; dash = preferred.find('-', from)) {
            parts.push_back(preferred.substr(from, dash - from));
            from = dash + 1;
        }
        // The rest after the last dash is added even when empty, so parts[0] exists whatever the
        // device reports.
        parts.push_back(preferred.substr(from));
        const char* chosen = nullptr;
        if (parts[0] == "zh") {
            // Traditional script: "Hant", or a Hong Kong or Taiwan region (how Linux locales name it).
            const bool traditional = parts.size() >= 2 ? parts[1] == "hant" || parts[1] == "hk" || parts[1] == "tw"
                                                       : StateHelper::localeCountryCode() == "TW";
            chosen = traditional ? "tzh" : nullptr;
        } else if (parts[0] == "pt") {
            chosen = "br";
        }
        if (chosen) {
            p->setStringForKey(KaString::createWithAscii(chosen), Preferences::PREFS_LOCALE, false);
        }
    }
    // Comes last, so that the base class runs with the choice already stored.
    KaF::Application::determineLocale();
}

// Puts the process-wide state back to its starting values, including the name and the sound
// setting changed at launch, so nothing carries over into another application in the same process.
PROCESS_HOOK_RESET(ProcessHook::GameApplication, [] {
    BrixApplication::scheduleReminder = nullptr;
    BrixApplication::cancelReminder = nullptr;
    currentAppName() = BrixApplication::APP_NAME_PHONE;
    FEW_SOUND_SOURCES = false;
})
