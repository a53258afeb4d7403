#pragma once
// BrixRootController: the root view of the element tree. It holds every top-level screen as a child view under its
// view id (ViewIds.h),
// decides which screen follows which, switches screens through the loading screen with the transition of a fixed
// table, and routes touches to the active screen. At init it wires the game's services together, at activation it
// starts the remote fetches and shows the startup screen, and every frame it refreshes the server time, ticks the
// tick receivers, counts the timer texts down and advances the banner controller's timers.
// Made and owned by the application object (BrixApplication::createRootView). Main thread only.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/General/Pyx2View.h"
#include "common/classes/Local/General/ServerConfig/ServerTime.h"
#include "common/classes/Local/General/ViewIds.h"
#include "kaframework/core/ResourceBundle.h"
#include "kaframework/utility/shared.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/View.h"

#include <deque>
#include <functional>
#include <string>
#include <unordered_map>

class KaDictionary;
class LoadingController;
class SimpleLoadingController;
class TimerElement;
namespace BannerConfiguration {
struct Document;
}

class BrixRootController : public View, public TimelineDelegate {
public:
    // The colour transitions of the table last this long.
    static constexpr float kColorTransitionTime = 0.4f;

    // One entry of the transition table of loadView.
    struct Switch {
        enum Kind { COLOUR, APERTURE };
        Kind transition = APERTURE;
        bool stopMusic = true;
    };
    // The entry for (current screen, target view id); a pair outside the table gives aperture with music stop.
    static Switch switchFor(int current, int target);

    // The application object's root view when it is this class, else null.
    static BrixRootController* shared();

    BrixRootController* init() override;
    void dealloc() override;
    const char* className() const override { return "BrixRootController"; }
    void update(float dt) override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;
    bool processTouchMove(float x, float y, int touchId) override;
    bool processTouchCancel(float x, float y, int touchId) override;
    void activate() override;
    void onShowView(int id) override;
    void onChildActivated(int id) override;
    void onChildDeactivated(int id) override;
    // Passes the end of a switch to a loading screen on to it.
    void onTransitionFinished(View* from, View* to) override;

    // Switches to a screen through the loading screen: by id (view null), shown once its resources are loaded; or
    // (id -1) an already made screen, driven through its loading protocol and added under its own id(). Asked
    // while a transition runs, it waits for the transition's end (in order, at most kMaxPendingLoads waiting).
    void loadView(int id, KaDictionary* params, Pyx2View* view);
    static constexpr size_t kMaxPendingLoads = 4;
    // The short switch to the next level through the simple loading screen; waits like loadView while a transition
    // runs.
    void showSimpleLoading(Pyx2View* next);
    // The switches waiting for the running transition to end.
    size_t pendingLoads() const { return pendingLoads_.size(); }
    // A short message (an index of the strings resource) over the next screen that is not a loading screen.
    void noticeOnArrival(int stringIndex) { pendingNotice_ = stringIndex; }
    // Shows a screen it holds again through the table's transition from that screen to itself (a level's restart):
    // the screen is deactivated and activated. False, and nothing done, for a screen it does not hold or while a
    // transition runs.
    bool showAgain(Pyx2View* screen);
    // Whether a switch between screens runs now.
    bool switching() { return transitionRunning(); }
    // Retains params (null allowed), releasing the held ones.
    void setLoadingParams(KaDictionary* params);
    // Makes the two loading screens and goes on to the first real screen.
    void onAfterStart();
    // Asks for the player's notification permission when the age answer allows it.
    void registerForRemoteNotification();
    // A new loading screen (view 3) in place of the old one, so that its texts follow a new language.
    void renewLoadingScreen();
    // While a configuration service is set and BRIX_OFFLINE does not say otherwise.
    static bool isNetworkReachable();
    // The view id of the active child, or -1.
    int currentScreen() const;

    SubscriptionHandle foregroundSubscription;
    int widgetRequest = 0;
    bool paused = false;
    bool resumed = false;
    bool interruptedLoading = false;
    KaDictionary* loadingParams = nullptr; // retained, may be null
    // 1 is normal play; the game screen, the loading screen and the interstitial policy read it.
    int appMode = 0;
    LoadingController* loadingController = nullptr;             // retained; view 3
    SimpleLoadingController* simpleLoadingController = nullptr; // retained; view 4
    ServerTimeRefresher serverTimeRefresher;
    int openPlayerViews = 0;
    // What the screen the startup screen loaded asked for; the age question's resources shared with it stay.
    ResourceBundle firstScreenResources;

    // Told of every screen that becomes active, with the class of the transition that brought it (tests, logs).
    std::function<void(int viewId, const char* transition)> screenActivated;

private:
    struct PendingLoad {
        int id = -1;
        utility::shared<KaObject> params; // a KaDictionary
        utility::shared<Pyx2View> view;
        bool simple = false;
    };
    // False, with the request queued or dropped, while a transition runs.
    bool switchNowOrQueue(PendingLoad&& pending);
    bool touchesBlocked() { return transitionRunning(); }
    void runPendingLoad();
    // The table's transition for the switch set, and the music stopped when the table says so.
    void prepareSwitch(int current, int target);
    std::deque<PendingLoad> pendingLoads_;
    int pendingNotice_ = -1;
    void countDownTimers(float dt);
    // Fractions of a second left on each timer text, by timer.
    std::unordered_map<TimerElement*, float> timerFractions_;
};

// The banner configuration's VAST link, with "[advertising_id]" replaced, into "PLAYER_VAST_TAG" (not saved).
void storeVastTag(const BannerConfiguration::Document& configuration);
