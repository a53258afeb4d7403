#pragma once
// LoadingLogic: the loading protocol that brings a screen up, one step a frame, shared by the loading screen and the
// startup screen. States: 0 waiting for the target's pre-load, 1 unloading (what the target does not need is freed),
// 2 loading (what it needs and is not loaded is queued on the loading thread), 3 post-loading (the pictures the
// target's tree draws with are also made ready for its first frame, a slice a frame), 4 done. A resource
// that fails to load counts as done with an error (the resource manager's rule), so a run always ends; nothing here
// waits for the loading thread. Main thread only.

#include "kaframework/core/ResourceBundle.h"
#include "kaframework/utility/shared.h"

#include <functional>

class Pyx2ResourceMgr;
class Pyx2View;
class ResourceMgrDelegate;

class LoadingLogic {
public:
    enum State { PRE_LOADING = 0, UNLOADING = 1, LOADING = 2, POST_LOADING = 3, DONE = 4 };

    // The game's resource manager of the application, or null (logged once) when it is another kind.
    static Pyx2ResourceMgr* resources();
    // Stops delegate from hearing from the loading thread (under the loader's lock, through a fresh run) when it
    // is the manager's delegate: a screen that goes away is never called from that thread afterwards.
    static void detachDelegate(ResourceMgrDelegate* delegate);

    // The share of this run's queued resources that has loaded, 0 to 100. Once nothing more will be queued (no
    // target, or the target past its loading step) an empty queue counts as complete: the manager answers 0 for it.
    int percentLoaded() const;

    // Holds the target, state 0, the target's startPreLoading.
    void start(Pyx2View* target);
    // One step of the protocol; state 3 hands the target over only once finishAllowed is true.
    void step(bool finishAllowed);

    int state = PRE_LOADING;
    utility::shared<Pyx2View> target;
    // What the target asked for (its requiredResources, without the kept ids).
    ResourceBundle targetRequired;
    ResourceBundle toLoad;
    ResourceBundle toFree;
    // Kept loaded across the switch: never freed; with keepIsRequired also loaded when missing.
    ResourceBundle keep;
    bool keepIsRequired = false;
    // Called with the loaded target at the end of state 3, before the target is dropped.
    std::function<void(Pyx2View*)> completion;

private:
    void runResourceUnload(Pyx2ResourceMgr* manager);
};
