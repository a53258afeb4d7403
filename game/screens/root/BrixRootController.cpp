/*
 * Drives the game from launch to play as a chain of view callbacks. init sets up services,
 * activate shows the startup screen, and onChildDeactivated carries on from there, through the age
 * question when it is due, to onAfterStart, which makes the loading screens and shows the first
 * level or the map. Later switches enter through loadView or showSimpleLoading; while a transition
 * runs they wait in pendingLoads_, and update starts the oldest once the transition is over.
 * showView leads to onShowView, where some screens are made on demand, so state such as
 * interruptedLoading must be set before that call. Code that may outlive the controller finds it
 * through shared() and must accept null.
 */
#include "game/screens/root/BrixRootController.h"

#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/Pyx2View.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/Helpers/TextHelpers.h"
#include "game/ads/HouseInterstitialLogic.h"
#include "game/resources/ResourcePacks.h"
#include "game/screens/game/GameController.h"
#include "game/screens/popups/AchievementNotifications.h"
#include "game/screens/popups/PopupHelper.h"
#include "game/screens/root/CoppaController.h"
#include "game/screens/root/GameServices.h"
#include "game/screens/root/LoadingControllers.h"
#include "game/screens/root/StartupController.h"
#include "game/screens/root/ViewFactory.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/ManagerStandIns.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/net/ServiceSettings.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/helpers/Banners/BannerConfiguration.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/UpdateTickProvider.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/ViewTransitions.h"
#include "kaframework/widgets/SmallWidgets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The network counts as reachable while a configuration service is set and BRIX_OFFLINE does not say otherwise.
bool networkReachable() {
    // No connection is probed here. Only the exact value "1" switches the network off, so
    // BRIX_OFFLINE=0 or BRIX_OFFLINE=true still leaves the answer to the service address.
    const char* offline = std::getenv("BRIX_OFFLINE");
    if (offline && std::strcmp(offline, "1") == 0) {
        return false;
    }
    return !KaNative::ServiceSettings::baseAddress(KaNative::ServiceSettings::Service::Configuration).empty();
}

// May be null, so callers test the result before they read or write a setting.
Preferences* rootPrefs() {
    return Preferences::instance;
}

// Asks for the existing application instead of making one; the result may be null, and callers
// check it.
KaF::Application* application() {
    return KaF::Application::existingInstance();
}

} // namespace

// Looks the ordered pair up in a small table, so both directions of a switch need their own entry.
// Game to game is colour with the music kept, which a level's restart uses; map to map has no
// entry and falls through to aperture with the music stopped.
BrixRootController::Switch BrixRootController::switchFor(int current, int target) {
    struct Entry {
        int current;
        int target;
        Switch change;
    };
    static const Entry table[] = {
        {VIEW_STARTUP, VIEW_GAME, {Switch::COLOUR, true}},   {VIEW_STARTUP, VIEW_MAP, {Switch::COLOUR, false}},
        {VIEW_MAP, VIEW_GAME, {Switch::COLOUR, true}},       {VIEW_GAME, VIEW_MAP, {Switch::COLOUR, true}},
        {VIEW_GAME, VIEW_GAME, {Switch::COLOUR, false}},     {VIEW_MAP, VIEW_CARTOONS, {Switch::APERTURE, true}},
        {VIEW_CARTOONS, VIEW_MAP, {Switch::APERTURE, true}},
    };
    for (const Entry& entry : table) {
        if (entry.current == current && entry.target == target) {
            return entry.change;
        }
    }
    return Switch{Switch::APERTURE, true};
}

// The class name is compared before the downcast because the root view is held as a plain View.
// Null comes back without an application, without a root view, or with a root of another class, so
// callbacks that run early or late must test it.
BrixRootController* BrixRootController::shared() {
    KaF::Application* app = application();
    View* root = app ? app->rootView : nullptr;
    return root && std::strcmp(root->className(), "BrixRootController") == 0 ? static_cast<BrixRootController*>(root)
                                                                             : nullptr;
}

BrixRootController* BrixRootController::init() {
    // The handler captures this, so the subscription must not outlive the controller; dealloc ends
    // it first.
    foregroundSubscription = sharedEventBus().subscribe<Events::WillEnterForeground>(
        [this](Events::WillEnterForeground) { serverTimeRefresher.requestServerTime(); });
    if (!View::init()) {
        return nullptr;
    }
    setName(KaString::createWithAscii("BrixRootController"));
    setTransition(LegacyImmediateTransition::create(this));
    touchFlags |= TOUCH_FLAG_MULTI_TOUCH;
    appMode = 1;
    // Captures nothing and looks the root up on each call, so the hook stays valid after this
    // controller is gone and then gives null.
    Pyx2View::rootLoadingParams = [] {
        BrixRootController* root = shared();
        return root ? root->loadingParams : nullptr;
    };

    // The start-up's own pictures, sound and texts, before anything is shown.
    KaF::Application* app = application();
    if (ResourceMgr* manager = app ? app->resourceManager : nullptr) {
        // The order matters: loading is initialised, the four packs are named, and only then are
        // they loaded at once. A pack added after loadImmediately would not be part of this load.
        manager->initLoading();
        for (const int* pack : {PACK_STARTUP, PACK_FONTS_BIN, PACK_FONTS, PACK_STRINGS}) {
            manager->loadPack(pack);
        }
        manager->loadImmediately(true);
    }

    GameServices* services = GameServices::instance();
    const std::string version = KaNative::ApplicationFunctionality::getVersion(false)->getUtf8();
    services->startAnalytics(version, AnalyticsCredentials::firstServiceKey(),
                             AnalyticsCredentials::secondServiceToken());
    if (Preferences* p = rootPrefs()) {
        // Counts this launch before testing it: a stored 0 becomes 1 and the start version is
        // recorded, a stored 4 becomes 5 and the recorded version stays. The false argument means
        // the preference is changed without being saved at once.
        const int sessions = p->getIntForKey(Pyx2Preferences::PREFS_SESSION_COUNT) + 1;
        p->setIntForKey(sessions, Pyx2Preferences::PREFS_SESSION_COUNT, false);
        if (sessions == 1) {
            CommonProps::COMMON_START_VERSION.set(version);
        }
    }
    services->createInterstitialLogic();
    if (HouseInterstitialLogic* policy = HouseInterstitialLogic::instance()) {
        // Asked through the root of the moment: the policy outlives any one root controller.
        policy->game.appMode = [] {
            BrixRootController* root = BrixRootController::shared();
            return root ? root->appMode : 0;
        };
        policy->game.gameScreenActive = [] {
            BrixRootController* root = BrixRootController::shared();
            return root && root->currentScreen() == VIEW_GAME;
        };
        policy->game.requestHouseInterstitial = [] {
            // The banner is hidden before the game screen is asked, and also when no game screen
            // is held.
            KaF::Application* app = KaF::Application::existingInstance();
            if (app && app->bannerController) {
                app->bannerController->hideCurrentBanner(true, true);
            }
            BrixRootController* root = BrixRootController::shared();
            View* screen = root ? root->getView(VIEW_GAME) : nullptr;
            // The view held under VIEW_GAME is known only as a View, so its class name is checked
            // before the downcast; another class gets no request.
            if (screen && std::string(screen->className()) == "GameController") {
                static_cast<GameController*>(screen)->requestHouseInterstitial();
            }
        };
    }
    services->createAnalyticsProcessor();
    services->createSessionHelper();
    // Goes out after the analytics processor and the session helper are made; posted earlier, it
    // would come before either could have subscribed.
    sharedEventBus().post(Events::Launch{});
    // The first start plays the intro first; Game Center waits for a later start.
    if (!CommonProps::COMMON_SHOULD_PLAY_INTRO.get()) {
        utility::setupSocialGamingNetwork(nullptr);
    }
    services->installAchievementNotifications();
    if (Preferences* p = rootPrefs()) {
        p->setBooleanForKey(false, Pyx2Preferences::PREFS_SHOULD_PLAY_OUTRO, true);
        p->setBooleanForKey(true, Pyx2Preferences::PREFS_OPEN_PROMOBANNER, false);
    }
    setupBrixCloudAccessor();
    services->setupStore();
    return this;
}

// The subscription ends first because its handler uses this object. Clearing pendingLoads_ drops
// the references that waiting switches hold on their screens and parameters, while the keys of
// timerFractions_ are plain pointers that own nothing. The base class is torn down last.
void BrixRootController::dealloc() {
    foregroundSubscription.unsubscribe();
    releaseAndNull(loadingParams);
    releaseAndNull(loadingController);
    releaseAndNull(simpleLoadingController);
    timerFractions_.clear();
    pendingLoads_.clear();
    View::dealloc();
}

void BrixRootController::activate() {
    View::activate();
    appMode = 1;
    GameServices* services = GameServices::instance();
    // The handler for the banner document is registered before the fetch starts, so that a reply
    // cannot arrive without it.
    services->registerBannerSystems(storeVastTag);
    services->fetchBannerConfiguration();
    Configuration::instance()->update();
    services->requestPlaylists();
    // No startup view exists yet at this point; onShowView makes it during this call.
    showView(VIEW_STARTUP);
}

int BrixRootController::currentScreen() const {
    return getViewIndex(activeView.get());
}

// Runs one frame. While paused nothing moves: queued switches, server time, tick receivers,
// timers, banners and child views all stand still, and a set resumed flag waits for the first
// frame after the pause.
void BrixRootController::update(float dt) {
    if (paused) {
        return;
    }
    // Listeners and child views called below may drop the root, so it is held until the frame
    // ends.
    KaKeepAlive alive(this);
    // A waiting switch starts before the children are updated, at most one per frame. If it starts
    // a transition, the rest wait for that one to end as well.
    runPendingLoad();
    serverTimeRefresher.update(dt, false);
    UpdateTickProvider::instance()->update(dt);
    countDownTimers(dt);
    KaF::Application* app = application();
    if (BannerController* banners = app ? app->bannerController : nullptr) {
        banners->updateTimers(dt);
    }
    View::update(dt);
}

// Turns frame time into whole seconds for each registered timer text. timerFractions_ carries the
// part of a second still left between frames, so the text is rewritten only when a second boundary
// is passed.
void BrixRootController::countDownTimers(float dt) {
    // The first frame after a resume refreshes all timers and takes no dt from them, so this frame
    // does not count on top of the refresh.
    if (resumed) {
        TimerElement::refreshAll();
        resumed = false;
        return;
    }
    // A listener may drop timers: walk a copy and skip the ones that are gone.
    const std::list<TimerElement*> timers = TimerElement::registered();
    // The table is rebuilt every frame, so entries of timers that are no longer registered fall
    // out and a new timer at a reused address does not inherit an old fraction for long.
    std::unordered_map<TimerElement*, float> fractions;
    for (TimerElement* timer : timers) {
        const std::list<TimerElement*>& live = TimerElement::registered();
        if (std::find(live.begin(), live.end(), timer) == live.end()) {
            continue;
        }
        KaKeepAlive keep(timer);
        auto known = timerFractions_.find(timer);
        // A timer seen for the first time starts with a fraction of 0, so its first frame with a
        // positive dt already takes one second off.
        float fraction = (known == timerFractions_.end() ? 0.0f : known->second) - dt;
        if (fraction < 0) {
            // The floor gives the whole seconds to take so that the fraction is back at 0 or
            // above. With 0.25 left and a dt of 2.5 the fraction is -2.25, three seconds go and
            // 0.75 stays; at exactly -2 two seconds go and 0 stays. A long frame therefore takes
            // several seconds in one step, and the count stops at 0.
            const int under = static_cast<int>(-std::floor(fraction));
            fraction += static_cast<float>(under);
            timer->remainingSeconds = std::max(timer->remainingSeconds - under, 0);
            timer->setString(TH::timeToString(timer->remainingSeconds));
            if (timer->remainingSeconds == 0) {
                if (timer->finishedListener) {
                    // The listener is copied before the call because it may replace or clear
                    // finishedListener, which would destroy the function while it runs.
                    auto listener = timer->finishedListener;
                    listener(timer);
                }
                timer->stopAllTimelines();
            }
        }
        fractions[timer] = fraction;
    }
    timerFractions_ = std::move(fractions);
}

// The root's own elements see the touch first, then the active screen. With an active screen its
// answer is the one returned, even if a root element handled the touch; the root's answer counts
// only without one. The other three touch methods follow the same pattern.
bool BrixRootController::processTouchDown(float x, float y, int touchId) {
    if (touchesBlocked()) {
        return false;
    }
    // A touch handler may remove the root from the tree, so it is held until activeView has been
    // read and called.
    KaKeepAlive alive(this);
    bool handled = BaseElement::processTouchDown(x, y, touchId);
    if (View* active = activeView.get()) {
        return active->processTouchDown(x, y, touchId);
    }
    return handled;
}

// Blocked during a switch like the other touch calls, so a finger lifted while a transition runs
// is reported to neither screen.
bool BrixRootController::processTouchUp(float x, float y, int touchId) {
    if (touchesBlocked()) {
        return false;
    }
    KaKeepAlive alive(this);
    bool handled = BaseElement::processTouchUp(x, y, touchId);
    if (View* active = activeView.get()) {
        return active->processTouchUp(x, y, touchId);
    }
    return handled;
}

bool BrixRootController::processTouchMove(float x, float y, int touchId) {
    if (touchesBlocked()) {
        return false;
    }
    KaKeepAlive alive(this);
    bool handled = BaseElement::processTouchMove(x, y, touchId);
    if (View* active = activeView.get()) {
        return active->processTouchMove(x, y, touchId);
    }
    return handled;
}

bool BrixRootController::processTouchCancel(float x, float y, int touchId) {
    if (touchesBlocked()) {
        return false;
    }
    KaKeepAlive alive(this);
    bool handled = BaseElement::processTouchCancel(x, y, touchId);
    if (View* active = activeView.get()) {
        return active->processTouchCancel(x, y, touchId);
    }
    return handled;
}

// True means the caller may switch now, and pending is then left unmoved for the caller to
// release. False means the caller must stop, as the request was queued or dropped.
bool BrixRootController::switchNowOrQueue(PendingLoad&& pending) {
    if (!transitionRunning()) {
        return true;
    }
    // A screen that gives up while the switch to it still runs (a level that cannot be read) asks here: the request
    // waits for the switch to end instead of leaving the player on the loading screen.
    if (pendingLoads_.size() >= kMaxPendingLoads) {
        // Queued requests may carry a view instead of an id, so the log falls back to the view's
        // own id, and to -1 when there is neither. With four waiting, a fifth request ends here.
        const int id = pending.id != -1 ? pending.id : (pending.view ? pending.view->id() : -1);
        KaLog::error("BrixRootController: %zu switches already wait; the switch to view %d is dropped",
                     pendingLoads_.size(), id);
        return false;
    }
    pendingLoads_.push_back(std::move(pending));
    return false;
}

void BrixRootController::loadView(int id, KaDictionary* params, Pyx2View* view) {
    {
        // The request is built in its own block, so that its references are gone before an
        // immediate switch goes on. When it is queued, they move into pendingLoads_ and keep the
        // screen and parameters alive until their turn.
        PendingLoad pending;
        pending.id = id;
        pending.params.reset(params);
        pending.view.reset(view);
        if (!switchNowOrQueue(std::move(pending))) {
            return;
        }
    }
    if (id == -1 && !view) {
        KaLog::error("BrixRootController::loadView: neither a view id nor a screen");
        return;
    }
    if (!loadingController) {
        // Before the loading screen exists the startup screen brings the first screen up; one that gives up there
        // (a first level that cannot be opened) hands it the screen to show instead.
        auto* startup = static_cast<StartupController*>(getView(VIEW_STARTUP));
        // Only a ready-made screen can be handed over here; a request by id made this early is
        // logged and dropped, as is one the startup screen does not accept.
        if (startup && view && startup->replaceTarget(view)) {
            return;
        }
        KaLog::error("BrixRootController::loadView: the loading screen does not exist yet");
        return;
    }
    // The references taken in the block above have ended, so the screen is held again until this
    // method returns.
    KaKeepAlive keep(view);
    const int target = id != -1 ? id : view->id();
    // The table is asked about the final target, not the loading screen that comes up in between.
    // Going from the map to the game therefore takes colour and stops the music as the loading
    // screen appears.
    prepareSwitch(currentScreen(), target);
    setLoadingParams(params);
    // An id takes precedence: if both are given, the view is not used as the target.
    if (id != -1) {
        loadingController->targetId = id;
    } else {
        view->parentView = this;
        loadingController->setTarget(view);
        if (ResourceMgr* manager = application() ? application()->resourceManager : nullptr) {
            manager->delegate = loadingController;
        }
    }
    showView(VIEW_LOADING);
}

// Must run before showView, which starts the switch with the transition that is set at that time.
void BrixRootController::prepareSwitch(int current, int target) {
    const Switch change = switchFor(current, target);
    if (change.transition == Switch::COLOUR) {
        setTransition(LegacyColorTransition::create(this, kColorTransitionTime, RGBAColor(1, 1, 1, 1), false));
    } else {
        setTransition(AppertureTransition::create(this));
    }
    if (change.stopMusic) {
        if (SoundMgr* sound = SoundMgr::current()) {
            sound->stopMusic();
        }
    }
}

bool BrixRootController::showAgain(Pyx2View* screen) {
    // A screen that is null or not held gives -1 and is refused. Unlike loadView, a request during
    // a transition is not queued, so the caller has to act on the false result.
    const int id = screen ? getViewIndex(screen) : -1;
    if (id < 0 || transitionRunning()) {
        return false;
    }
    prepareSwitch(id, id);
    showView(id);
    return true;
}

void BrixRootController::runPendingLoad() {
    if (pendingLoads_.empty() || transitionRunning()) {
        return;
    }
    // Taken out of the queue before it is carried out, because the calls below may change
    // pendingLoads_. The local copy keeps the screen and parameters alive until they return.
    PendingLoad next = std::move(pendingLoads_.front());
    pendingLoads_.pop_front();
    if (next.simple) {
        showSimpleLoading(next.view.get());
    } else {
        loadView(next.id, static_cast<KaDictionary*>(next.params.get()), next.view.get());
    }
}

// Leaves loadingParams, the transition and the music as they are, since it does not go through
// prepareSwitch. Without a simple loading screen the request falls back to loadView, which before
// onAfterStart offers the screen to the startup screen.
void BrixRootController::showSimpleLoading(Pyx2View* next) {
    if (!next) {
        KaLog::error("BrixRootController::showSimpleLoading: no screen to switch to");
        return;
    }
    {
        PendingLoad pending;
        pending.view.reset(next);
        pending.simple = true;
        if (!switchNowOrQueue(std::move(pending))) {
            return;
        }
    }
    if (!simpleLoadingController) {
        loadView(-1, nullptr, next);
        return;
    }
    KaKeepAlive keep(next);
    next->parentView = this;
    simpleLoadingController->setTarget(next);
    if (ResourceMgr* manager = application() ? application()->resourceManager : nullptr) {
        manager->delegate = simpleLoadingController;
    }
    showView(VIEW_SIMPLE_LOADING);
}

void BrixRootController::setLoadingParams(KaDictionary* params) {
    retainInto(loadingParams, params);
}

// Prepares a view just before it is shown. Startup, age question and cartoons are made here; the
// game and the map are not, so they must already be held under their ids when showView is called
// for them.
void BrixRootController::onShowView(int id) {
    switch (id) {
    case VIEW_STARTUP: {
        StartupController* startup = StartupController::allocAndAutorelease();
        startup->initWithParent(this);
        startup->setWidgetRequest(0);
        // Marks the start as in progress; onAfterStart turns the 2 back into 0 and leaves other
        // values alone.
        widgetRequest = 2;
        setTransition(LegacyImmediateTransition::create(this));
        addViewWithID(startup, VIEW_STARTUP);
        break;
    }
    case VIEW_COPPA: {
        CoppaController* coppa = CoppaController::allocAndAutorelease();
        if (coppa->initWithParent(this)) {
            addViewWithID(coppa, VIEW_COPPA);
        }
        break;
    }
    case VIEW_GAME:
        if (auto* game = static_cast<Pyx2View*>(getView(VIEW_GAME))) {
            game->parentView = this;
            // An interruption noted while the loading screen was up makes the level begin paused,
            // provided the game screen has installed that hook.
            if (interruptedLoading && GameScreenHooks::installed().setStartPaused) {
                GameScreenHooks::installed().setStartPaused(game);
            }
        }
        break;
    case VIEW_CARTOONS:
        if (Pyx2View* cartoons = ViewFactory::createCartoonView()) {
            cartoons->parentView = this;
            addViewWithID(cartoons, VIEW_CARTOONS);
        }
        break;
    case VIEW_MAP:
        appMode = 1;
        break;
    default:
        break;
    }
    // Cleared for every view shown, after the game case has read it. A flag set before the loading
    // screen is shown is therefore lost, while one set during loading reaches the game.
    interruptedLoading = false;
}

void BrixRootController::onChildActivated(int id) {
    if (screenActivated) {
        screenActivated(id, transition ? transition->className() : "");
    }
    // The notice belongs to the screen the player arrives at, not to one shown on the way (the age question).
    if (pendingNotice_ != -1 && id != VIEW_LOADING && id != VIEW_SIMPLE_LOADING && id != VIEW_STARTUP &&
        id != VIEW_COPPA && pendingLoads_.empty()) {
        const int notice = pendingNotice_;
        // Reset before the notice is shown, so that an activation caused by the notice itself
        // cannot show it a second time. While switches wait in the queue the notice stays pending,
        // as the present screen is about to be left.
        pendingNotice_ = -1;
        PopupHelper::showNotice(notice);
    }
    if (id == VIEW_STARTUP) {
        // Replaces the immediate transition that brought the startup screen, so that leaving it
        // fades through colour.
        setTransition(LegacyColorTransition::create(this, kColorTransitionTime, RGBAColor(1, 1, 1, 1), false));
    } else if (id == VIEW_LOADING && networkReachable()) {
        // The remote configuration is refreshed at every screen switch.
        Configuration::instance()->update();
    }
}

// Decides what follows the screen that has just left. Startup, age question, map and cartoons are
// deleted, while other screens, the game among them, stay held under their ids.
void BrixRootController::onChildDeactivated(int id) {
    KaKeepAlive alive(this);
    switch (id) {
    case VIEW_STARTUP: {
        deleteView(VIEW_STARTUP);
        Preferences* p = rootPrefs();
        const bool answered = p && p->getBooleanForKey(Pyx2Preferences::PREFS_COPPA_SHOWN);
        // The age question comes only when it is both unanswered and required here. In that case
        // onAfterStart must wait until VIEW_COPPA is deactivated, hence the early return.
        if (!answered && StateHelper::doesCoppaLawApplyHere()) {
            showView(VIEW_COPPA);
            return;
        }
        if (!answered) {
            // No question is needed, so its resources are released and it is marked as shown,
            // which skips this check on later starts once the preferences are saved.
            CoppaController::freeRequiredResources();
            if (p) {
                p->setBooleanForKey(true, Pyx2Preferences::PREFS_COPPA_SHOWN, false);
            }
        }
        onAfterStart();
        return;
    }
    case VIEW_COPPA:
        deleteView(VIEW_COPPA);
        if (Preferences* p = rootPrefs()) {
            p->savePreferences();
        }
        onAfterStart();
        return;
    case VIEW_LEVEL_PICKER:
        showView(VIEW_GAME);
        return;
    case VIEW_CARTOONS:
    case VIEW_MAP:
        deleteView(id);
        if (Preferences* p = rootPrefs()) {
            p->savePreferences();
        }
        return;
    default:
        return;
    }
}

void BrixRootController::onTransitionFinished(View* from, View* to) {
    // The loading screens hear of the switch that brought them.
    if (to && (to == loadingController || to == simpleLoadingController)) {
        static_cast<LoadingController*>(to)->onTransitionFinished(from, to);
    }
}

void BrixRootController::onAfterStart() {
    // Each loading screen is made only if missing, so a repeated call does not add a second one.
    // The extra retain keeps the pointer valid independently of the view tree.
    if (!loadingController) {
        loadingController = LoadingController::allocAndAutorelease();
        retain(loadingController);
        loadingController->initWithParent(this);
        addViewWithID(loadingController, VIEW_LOADING);
    }
    if (!simpleLoadingController) {
        simpleLoadingController = SimpleLoadingController::allocAndAutorelease();
        retain(simpleLoadingController);
        simpleLoadingController->initWithParent(this);
        addViewWithID(simpleLoadingController, VIEW_SIMPLE_LOADING);
    }
    if (widgetRequest == 2) {
        widgetRequest = 0;
    }
    // The first level is played when the startup screen could bring it up; one that could not be opened left the
    // map in its place.
    if (CommonProps::COMMON_SHOULD_PLAY_INTRO.get() && getView(VIEW_GAME)) {
        appMode = 1;
        if (Preferences* p = rootPrefs()) {
            // The intro starts at level 0 of pack 0, set before the game is shown.
            p->setIntForKey(0, Pyx2Preferences::PREFS_CURRENT_LEVEL, false);
            p->setIntForKey(0, Pyx2Preferences::PREFS_CURRENT_PACK, false);
        }
        // Shown directly rather than through loadView, because the game screen is already held and
        // needs no loading screen.
        showView(VIEW_GAME);
    } else {
        showView(VIEW_MAP);
    }
}

bool BrixRootController::isNetworkReachable() {
    return networkReachable();
}

// The old screen leaves the view tree before the reference is released, which frees its id for the
// new one. With no old screen it simply makes one.
void BrixRootController::renewLoadingScreen() {
    if (loadingController) {
        deleteView(VIEW_LOADING);
        releaseAndNull(loadingController);
    }
    loadingController = LoadingController::allocAndAutorelease();
    retain(loadingController);
    loadingController->initWithParent(this);
    addViewWithID(loadingController, VIEW_LOADING);
}

// Without permission from the age answer nothing is recorded, so a later call can still make the
// request.
void BrixRootController::registerForRemoteNotification() {
    if (!StateHelper::canShowCOPPAContent()) {
        return;
    }
    // This platform has no push service: the request is noted and nothing is registered.
    KaLog::info("Notification permission asked for (badge, sound, alert)");
    if (Preferences* p = rootPrefs()) {
        p->setBooleanForKey(true, Pyx2Preferences::PREFS_PUSH_SERVER_REGISTRATION_REQUESTED, false);
    }
}

// Without a link the tag stored earlier stays in place. Only the first placeholder is replaced:
// "a=[advertising_id]&b=1" with the identifier "xyz" becomes "a=xyz&b=1", and with no identifier
// "a=&b=1".
void storeVastTag(const BannerConfiguration::Document& configuration) {
    if (!configuration.vastLink) {
        return;
    }
    std::string text = *configuration.vastLink;
    const std::string placeholder = "[advertising_id]";
    size_t at = text.find(placeholder);
    if (at != std::string::npos) {
        KaString* advertising = Device::getIdentifierForAdvertising();
        text.replace(at, placeholder.size(), advertising ? advertising->getUtf8() : std::string());
    }
    if (Preferences* p = rootPrefs()) {
        p->setStringForKey(KaString::createWithUtf8(text.data(), static_cast<int>(text.size())),
                           Pyx2Preferences::PLAYER_VAST_TAG, false);
    }
}
