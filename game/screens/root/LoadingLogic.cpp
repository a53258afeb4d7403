/*
 * Brings a screen up in small moves driven by its caller: start() takes hold of the target and
 * asks it to pre-load, then a call of step() does one state's work and returns. Leaving the
 * pre-load state works out two sets of ids: toFree is freed in that same call, toLoad is queued in
 * the next one. The manager is looked up afresh at each use, so without one step() does nothing
 * and percentLoaded() answers 100.
 */
#include "game/screens/root/LoadingLogic.h"

#include "common/classes/Local/General/Pyx2View.h"
#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "kaframework/core/Application.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <vector>

Pyx2ResourceMgr* LoadingLogic::resources() {
    KaF::Application* app = KaF::Application::existingInstance();
    ResourceMgr* manager = app ? app->resourceManager : nullptr;
    if (!manager) {
        return nullptr;
    }
    // The downcast below rests on this exact name match, so a subclass that reports another
    // className() is refused too.
    if (std::strcmp(manager->className(), "Pyx2ResourceMgr") != 0) {
        static bool told = false;
        if (!told) {
            told = true;
            KaLog::error("The screens need the game's resource manager, not a %s", manager->className());
        }
        return nullptr;
    }
    return static_cast<Pyx2ResourceMgr*>(manager);
}

int LoadingLogic::percentLoaded() const {
    Pyx2ResourceMgr* manager = resources();
    if (!manager) {
        return 100;
    }
    const bool settled = !target || state >= POST_LOADING;
    if (settled && manager->queuedCount.load() == 0 && manager->isAllLoaded()) {
        return 100;
    }
    return std::clamp(static_cast<int>(manager->getPercentLoaded()), 0, 100);
}

void LoadingLogic::detachDelegate(ResourceMgrDelegate* delegate) {
    ResourceMgr* manager = resources();
    // If another delegate has taken over since, the run belongs to it and must not be restarted.
    if (manager && delegate && manager->delegate.load() == delegate) {
        manager->initLoading();
    }
}

void LoadingLogic::start(Pyx2View* screen) {
    target.reset(screen);
    state = PRE_LOADING;
    toLoad.resources.clear();
    toFree.resources.clear();
    targetRequired.resources.clear();
    if (screen) {
        KaKeepAlive alive(screen);
        screen->startPreLoading();
    }
}

void LoadingLogic::runResourceUnload(Pyx2ResourceMgr* manager) {
    // Freeing is the main thread's own work (textures and sounds go with it): done here, nothing to wait for.
    for (int id : toFree.resources) {
        manager->freeResource(id);
    }
}

void LoadingLogic::step(bool finishAllowed) {
    Pyx2ResourceMgr* manager = resources();
    Pyx2View* screen = target.get();
    if (!manager || !screen) {
        return;
    }
    KaKeepAlive alive(screen);
    switch (state) {
    case PRE_LOADING: {
        if (!screen->isPleLoaded()) {
            return;
        }
        targetRequired = screen->requiredResources();
        ResourceBundle required = targetRequired;
        if (keepIsRequired) {
            required.addResources(keep);
        }
        const ResourceBundle loaded = manager->loadedResources();
        // With required {1, 2, 3}, loaded {2, 5, 7} and keep {7}, toLoad is {1, 3} and toFree is
        // {5}. With keepIsRequired and keep {7, 8}, 8 joins toLoad as well.
        toLoad = required.difference(loaded);
        toFree = loaded.difference(required).difference(keep);
        state = UNLOADING;
        runResourceUnload(manager);
        return;
    }
    case UNLOADING:
        toFree.resources.clear();
        state = LOADING;
        for (int id : toLoad.resources) {
            manager->addResourceToLoadQueue(id);
        }
        toLoad.resources.clear();
        manager->loadAsync();
        return;
    case LOADING:
        if (manager->isAllLoaded()) {
            state = POST_LOADING;
            screen->startPostLoading();
            // The pictures its tree draws with come ready while this screen still shows: its first frame neither
            // decodes nor uploads. What it loaded for later (its popups, the store, the hero's other forms) waits for
            // its own first draw.
            std::vector<Texture2D*> used;
            screen->collectPictures(used);
            manager->prepareForFirstDraw(
                std::vector<int>(targetRequired.resources.begin(), targetRequired.resources.end()), used);
        }
        return;
    case POST_LOADING: {
        const bool prepared = manager->stepPreparation();
        // Preparation goes on while finishAllowed is false; only the hand-over waits, and it is
        // asked for again on the next step.
        if (prepared && finishAllowed && screen->isLoaded()) {
            state = DONE;
            if (completion) {
                // A copy is called, so the callback may replace or clear completion while it runs.
                // The state is already DONE, so a nested step() does nothing.
                auto handOver = completion;
                handOver(screen);
            }
            target.reset();
        }
        return;
    }
    default:
        return;
    }
}
