#pragma once
// ScreenFlow: what the game's screens ask of the root controller and of the screen factory, which live in the
// screens layer above them. The root controller installs its flow here (not owned); tests install a recording one.
// Without one a screen that asks for another is logged and stays where it is.

#include "common/classes/Local/General/ViewIds.h"

class KaDictionary;
class Pyx2View;
class View;

class ScreenFlow {
public:
    virtual ~ScreenFlow() = default;

    // BrixRootController::loadView: switches screens through the loading screen. id names a screen the loading
    // screen shows by id, or is -1 and view is a screen made by the factory, driven through its loading protocol
    // and shown under its own id(). Refused while the root's transition runs.
    virtual void loadView(int id, KaDictionary* params, Pyx2View* view) = 0;
    // Sets the loading parameters handed to the next screen made (retained; screens read them at init).
    virtual void setLoadingParams(KaDictionary* params) = 0;
    // Registers a screen under a view id of the root (the game screen's level picker, VIEW_LEVEL_PICKER); the root
    // shows the game screen again when the picker is left.
    virtual void registerView(View* view, int id) = 0;
    // The next game screen through the simple loading screen (VIEW_SIMPLE_LOADING), the resource manager's delegate
    // pointed at it first: the move to the next level inside a pack.
    virtual void showSimpleLoading(Pyx2View* next) = 0;
    // ViewFactory::createGameView and createMapView: new autoreleased screens, initialised, not yet loaded.
    virtual Pyx2View* createGameView() = 0;
    virtual Pyx2View* createMapView() = 0;
    // A short message (an index of the strings resource) shown over the next screen once it is up: why a switch
    // went elsewhere than asked. Nothing by default.
    virtual void noticeOnArrival(int stringIndex) {}
    // Whether the root is switching screens now.
    virtual bool switching() { return false; }
    // BrixRootController::showAgain: the screen shown again through the root's transition from it to itself, which
    // deactivates and activates it. False (nothing done) without a root that holds it or while a switch runs.
    virtual bool showAgain(Pyx2View* screen) { return false; }

    static void install(ScreenFlow* flow);
    static ScreenFlow* installed();
};
