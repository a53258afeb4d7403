#pragma once
// The loading screens: every switch between top-level screens goes through one, which loads what the next screen
// needs on the resource manager's loading thread while the frame loop keeps drawing its progress.
// - LoadingController (VIEW_LOADING): the loader with its progress bar; used by BrixRootController::loadView.
// - SimpleLoadingController (VIEW_SIMPLE_LOADING): the same logic behind a plain white page; the game's next level.
// - RestoreLoadingController: shown while the textures are uploaded again after the GL context was lost; not a
//   child of the root.
// A loading screen never hangs: a switch that finds everything loaded finishes its progress at once, a resource that
// fails counts as done with an error, and the main thread never waits for the loading thread.
// The root controller makes the first two once and keeps them. Main thread only (the resource manager's callback
// arrives on the loading thread and does nothing).

#include "common/classes/Local/General/Pyx2View.h"
#include "game/screens/root/LoadingLogic.h"
#include "kaframework/core/ResourceMgr.h"

#include <set>

class AbstractLoadingView;

// The game screen's packs as the loading screen queues them by id: the process-wide set of packs already queued for
// the game, the scenery pack of each level pack and the four level tracks.
namespace GamePacks {
// The scenery pack of level pack 0 to 4.
const int* decorationPack(int pack);
// The four tracks of a normal level, and the boss levels' track.
extern const int GAME_MUSIC[4];
constexpr int BOSS_MUSIC = 304;
// Packs (by their first id's list) already queued for the game in this process.
std::set<const int*>& queued();
} // namespace GamePacks

class AbstractLoadingController : public Pyx2View {
public:
    // The loading screens' own art and texts, never freed by a switch (ids end with -1).
    static const int OWN_RESOURCES[];

    // Screen-base init, the parent kept, the loading view made and added.
    AbstractLoadingController* initWithParent(View* parent) override;
    void update(float dt) override;
    // Back is swallowed.
    bool processButtonDown(KA_BASE_BUTTON_EVENT event) override;
    ResourceBundle requiredResources() override;
    const char* className() const override { return "AbstractLoadingController"; }

    // 0 to 100.
    virtual int getPercentLoaded() { return 0; }
    virtual void loadNext() {}
    virtual bool isLoadingFinished() { return true; }
    // The loader (LoadingView).
    virtual AbstractLoadingView* createLoadingView();

    AbstractLoadingView* loadingView = nullptr; // child
};

class LoadingController : public AbstractLoadingController, public ResourceMgrDelegate {
public:
    // Target id -1.
    static LoadingController* allocAndAutorelease();

    LoadingController* initWithParent(View* parent) override;
    void dealloc() override;
    const char* className() const override { return "LoadingController"; }
    void update(float dt) override;
    // Starts loading what the target (by object or by id) needs.
    void onActivated() override;
    // Drops the root controller's loading parameters: the screens made before the switch copied them.
    void onTransitionFinished(View* from, View* to) override;
    // The queued resources' share loaded; 100 when the run has nothing left to load (nothing queued).
    int getPercentLoaded() override;
    // Nothing: the loading thread is never waited for on the main thread.
    void loadNext() override {}
    // Everything queued loaded and the loader's animation over.
    bool isLoadingFinished() override;
    // Called on the loading thread; does nothing.
    void allResourcesLoaded() override {}

    // The screen to drive through its loading protocol (held until it is added to the root).
    // The run starts at the next activation: a new target set while this screen still shows (a switch from the
    // loading screen to itself) is not stepped before then.
    void setTarget(Pyx2View* screen) {
        logic.target.reset(screen);
        logic.state = LoadingLogic::DONE;
    }
    Pyx2View* getTarget() const { return logic.target.get(); }

    // A screen to show by id once loading is done; -1 none.
    int targetId = -1;
    LoadingLogic logic;

private:
    // What showing screen id needs, queued with loadPack.
    void queuePacksOf(int id);
    void queueGamePacks();
};

class SimpleLoadingController : public LoadingController {
public:
    static SimpleLoadingController* allocAndAutorelease();
    const char* className() const override { return "SimpleLoadingController"; }
    // A white page kept at screen size; it counts as ended at once.
    AbstractLoadingView* createLoadingView() override;
};

class RestoreLoadingController : public AbstractLoadingController {
public:
    static RestoreLoadingController* allocAndAutorelease();
    const char* className() const override { return "RestoreLoadingController"; }
    // Every texture marked for upload and counted; the loading screen's own art first; the cursor on the first.
    void onActivated() override;
    // 100 when finished; 0 without textures; else the share done, at most 99.
    int getPercentLoaded() override;
    // One texture a frame.
    void loadNext() override;
    bool isLoadingFinished() override;

    int texturesReloaded = 0;
    int texturesTotal = 0;
    bool finished = false;
};
