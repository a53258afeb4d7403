/*
 * Connects the screen flow, which knows no concrete screens, to the root controller and the game
 * controller. installGameScreens registers one long-lived adapter and a set of callbacks;
 * afterwards a request for another screen passes through the adapter to whichever root exists at
 * that moment. Without a root, requests are dropped and questions are answered with false.
 */
#include "game/screens/root/GameScreens.h"

#include "common/classes/Local/General/ScreenFlow.h"
#include "game/elements/GameElementFactory.h"
#include "game/screens/game/GameController.h"
#include "game/screens/popups/PopupHelper.h"
#include "game/screens/root/BrixRootController.h"
#include "game/screens/root/LoadingControllers.h"
#include "game/screens/root/ViewFactory.h"
#include "game/world/state/GameState.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/ios/KaLog.h"

namespace {

// The root controller as the game controller sees it. The root is looked up at each call: it is made after this is
// installed and lives as long as the application object.
class RootScreenFlow : public ScreenFlow {
public:
    void loadView(int id, KaDictionary* params, Pyx2View* view) override {
        if (BrixRootController* root = BrixRootController::shared()) {
            root->loadView(id, params, view);
        } else {
            KaLog::error("The screen flow has no root controller; the switch to view %d is dropped", id);
        }
    }
    void setLoadingParams(KaDictionary* params) override {
        if (BrixRootController* root = BrixRootController::shared()) {
            root->setLoadingParams(params);
        }
    }
    void registerView(View* view, int id) override {
        if (BrixRootController* root = BrixRootController::shared(); root && view) {
            // The parent is set before the view is registered under its id, the same order the
            // loading screen's completion uses.
            view->parentView = root;
            root->addViewWithID(view, id);
        }
    }
    void showSimpleLoading(Pyx2View* next) override {
        if (BrixRootController* root = BrixRootController::shared()) {
            root->showSimpleLoading(next);
        } else {
            // With no root this ends in loadView's error branch, so the dropped switch is logged
            // with id -1 instead of vanishing silently.
            loadView(-1, nullptr, next);
        }
    }
    bool switching() override {
        BrixRootController* root = BrixRootController::shared();
        return root && root->switching();
    }
    bool showAgain(Pyx2View* screen) override {
        BrixRootController* root = BrixRootController::shared();
        return root && root->showAgain(screen);
    }
    void noticeOnArrival(int stringIndex) override {
        if (BrixRootController* root = BrixRootController::shared()) {
            root->noticeOnArrival(stringIndex);
        }
    }
    Pyx2View* createGameView() override { return ViewFactory::createGameView(); }
    Pyx2View* createMapView() override { return ViewFactory::createMapView(); }
};

} // namespace

void installGameScreens() {
    // The flow is installed by address, so the object has to outlive this function; being static,
    // it does.
    static RootScreenFlow flow;
    GameElementFactory::install();
    ScreenFlow::install(&flow);
    ViewFactory::gameViewMaker = [] { return static_cast<Pyx2View*>(GameController::create()); };
    GameScreenHooks& hooks = GameScreenHooks::installed();
    hooks.setStartPaused = [](Pyx2View* game) {
        // The hook receives a plain view. The checked cast makes a null view or any screen other
        // than the game controller a quiet no-op.
        if (GameController* controller = dynamic_cast<GameController*>(game)) {
            controller->startPaused = true;
        }
    };
    hooks.pauseLevel = [](Pyx2View*) {
        // The view argument is ignored: the pause goes to the current game state, and nothing
        // happens when no level has one.
        if (GameState* state = GameState::instance()) {
            state->onPause();
        }
    };
    PopupHelper::registerForRemoteNotification = [] {
        if (BrixRootController* root = BrixRootController::shared()) {
            root->registerForRemoteNotification();
        }
    };
}
