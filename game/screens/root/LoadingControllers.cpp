/*
 * Runs the loading screens: what each one queues, how its progress is measured and when it gives
 * way to the next screen. The shared update advances the animation, shows the percentage and then
 * calls loadNext. LoadingController queues its work on activation, for a target screen object
 * driven by its logic, for a target id, or for both, and then polls from update until the
 * resources and the loader's animation are done. RestoreLoadingController loads nothing new and
 * uploads existing textures again, one per update.
 */
#include "game/screens/root/LoadingControllers.h"

#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "game/resources/ResourcePacks.h"
#include "game/screens/root/BrixRootController.h"
#include "game/screens/root/LoadingView.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/render/Texture2D.h"

#include <algorithm>
#include <random>

namespace {

// The frame time a loading screen works with at most: one step of its animation after a long frame.
constexpr float kLongestFrame = 0.033333335f;

// Queues the pack when its first resource is not loaded.
void loadPackUnlessStarted(ResourceMgr* manager, const int* pack) {
    // The first id stands for the whole pack: if it is present, the rest is not checked. A pack
    // holding only the closing -1 is skipped.
    if (pack[0] >= 0 && !manager->hasResource(pack[0])) {
        manager->loadPack(pack);
    }
}

} // namespace

namespace GamePacks {

const int GAME_MUSIC[4] = {300, 301, 302, 303};

const int* decorationPack(int pack) {
    static const int* const packs[] = {PACK_GAME_SKY, PACK_GAME_SNAILS, PACK_GAME_DECOR_3, PACK_GAME_DECOR_4,
                                       PACK_GAME_DECOR_5};
    // An index outside 0 to 4 gives null, which queueOnce in queueGamePacks ignores.
    return pack >= 0 && pack < 5 ? packs[pack] : nullptr;
}

// Packs are told apart by the address of their list, not by its contents.
std::set<const int*>& queued() {
    static std::set<const int*> packs;
    return packs;
}

} // namespace GamePacks

// ---- AbstractLoadingController ----

const int AbstractLoadingController::OWN_RESOURCES[] = {LoadingView::kLoaderTree, LoadingView::kEndSound,
                                                        LoadingView::kBackground, 99, -1};

AbstractLoadingController* AbstractLoadingController::initWithParent(View* parent) {
    if (!Pyx2View::init()) {
        return nullptr;
    }
    parentView = parent;
    // The call is virtual: SimpleLoadingController gets its plain page through this same init.
    loadingView = createLoadingView();
    addChild(loadingView);
    return this;
}

AbstractLoadingView* AbstractLoadingController::createLoadingView() {
    return LoadingView::create();
}

void AbstractLoadingController::update(float dt) {
    KaKeepAlive alive(this);
    // A long frame is cut to one thirtieth of a second, so after a stall of 0.5 s the animation
    // moves on by about 0.033 s instead of jumping.
    Pyx2View::update(std::min(dt, kLongestFrame));
    if (loadingView) {
        loadingView->setPercent(static_cast<float>(getPercentLoaded()));
    }
    // Loading comes after the percentage is set, so progress made here shows on the next update.
    loadNext();
}

bool AbstractLoadingController::processButtonDown(KA_BASE_BUTTON_EVENT event) {
    if (event == KA_BUTTON_BACK) {
        return true;
    }
    return Pyx2View::processButtonDown(event);
}

ResourceBundle AbstractLoadingController::requiredResources() {
    ResourceBundle own;
    own.addResources(OWN_RESOURCES);
    own.addResources(PACK_STRINGS);
    own.addResources(PACK_FONTS);
    own.addResources(PACK_FONTS_BIN);
    return own;
}

// ---- LoadingController ----

LoadingController* LoadingController::allocAndAutorelease() {
    LoadingController* controller = autorelease(kaAlloc<LoadingController>());
    controller->targetId = -1;
    return controller;
}

LoadingController* LoadingController::initWithParent(View* parent) {
    if (!AbstractLoadingController::initWithParent(parent)) {
        return nullptr;
    }
    // The loading screen's own resources are handed to the logic as the set to keep, since this
    // screen must still draw while others are exchanged.
    logic.keep = AbstractLoadingController::requiredResources();
    logic.keepIsRequired = false;
    // The loaded screen joins the root under its own id and is shown there.
    logic.completion = [this](Pyx2View* screen) {
        // The screen has to be registered under its id before showView can find it by that id.
        if (View* root = parentView.get()) {
            screen->parentView = root;
            root->addViewWithID(screen, screen->id());
            root->showView(screen->id());
        }
    };
    return this;
}

void LoadingController::dealloc() {
    // The manager may still hold this object as its delegate and call it from the loading thread,
    // so the link is cut before anything is torn down. The base dealloc comes last because it ends
    // the object.
    LoadingLogic::detachDelegate(this);
    logic.target.reset();
    AbstractLoadingController::dealloc();
}

void LoadingController::onActivated() {
    Pyx2View::onActivated();
    Pyx2ResourceMgr* manager = LoadingLogic::resources();
    if (!manager) {
        return;
    }
    manager->initLoading();
    // Taken again at each activation, because the two kinds of loading controller share one
    // manager.
    manager->delegate = this;
    if (Pyx2View* screen = logic.target.get()) {
        if (SoundMgr* sound = SoundMgr::current()) {
            sound->stopAllSounds();
            sound->stopAllEffects();
        }
        logic.start(screen);
    }
    // A target id is handled apart from a target object: its packs are queued here and loading is
    // started directly, without the logic's steps.
    if (targetId != -1) {
        queuePacksOf(targetId);
        manager->loadAsync();
    }
    // The controller is reused between switches, so the loader has to leave the end state of its
    // previous run.
    if (loadingView) {
        loadingView->reset();
    }
}

void LoadingController::queuePacksOf(int id) {
    ResourceMgr* manager = LoadingLogic::resources();
    switch (id) {
    case VIEW_GAME:
        queueGamePacks();
        return;
    case VIEW_CARTOONS:
        loadPackUnlessStarted(manager, PACK_VIDEO_PLAYER);
        loadPackUnlessStarted(manager, PACK_MENU_COMMON);
        return;
    case VIEW_MAP:
        for (const int* pack : {PACK_MENU, PACK_MENU_COMMON, PACK_MENU_MAP, PACK_MENU_MUSIC, PACK_MAP_SOUNDS}) {
            loadPackUnlessStarted(manager, pack);
        }
        return;
    default:
        // Other ids queue nothing; such a screen is shown as soon as the loader's animation ends.
        return;
    }
}

void LoadingController::queueGamePacks() {
    ResourceMgr* manager = LoadingLogic::resources();
    std::set<const int*>& queued = GamePacks::queued();
    auto queueOnce = [&](const int* pack) {
        // insert reports true only for a pack not yet in the set, so a second request for the same
        // list loads nothing. Null, the answer for a level pack without scenery, is skipped.
        if (pack && queued.insert(pack).second) {
            manager->loadPack(pack);
        }
    };
    queueOnce(PACK_GAME);
    Preferences* prefs = Preferences::instance;
    const int pack = prefs ? prefs->getIntForKey(Pyx2Preferences::PREFS_CURRENT_PACK) : 0;
    const int level = prefs ? prefs->getIntForKey(Pyx2Preferences::PREFS_CURRENT_LEVEL) : 0;
    const GameMetainfo& info = GameMetainfo::defaultInfo();
    // The optional music pack is never loaded whole here. Its address in the set only marks that a
    // track has been picked, so later calls keep that track while the mark stands.
    if (queued.count(PACK_OPTIONAL_GAME_MUSIC) == 0) {
        // The range tests run before the indexing, and the sign test before each cast, because a
        // negative number would turn into a huge size. A pack or level out of range counts as a
        // normal level.
        bool boss = pack >= 0 && static_cast<size_t>(pack) < info.packs.size() && level >= 0 &&
                    static_cast<size_t>(level) < info.packs[static_cast<size_t>(pack)].levels.size() &&
                    info.packs[static_cast<size_t>(pack)].levels[static_cast<size_t>(level)].boss != 0;
        static std::mt19937 random{std::random_device{}()};
        // Both bounds are included, so 0 to 3 covers the four tracks exactly. The generator is
        // static and seeded once.
        const int music =
            boss ? GamePacks::BOSS_MUSIC : GamePacks::GAME_MUSIC[std::uniform_int_distribution<int>(0, 3)(random)];
        if (prefs) {
            // The pick is random, so its id is saved; otherwise nothing here would record which
            // track was queued.
            prefs->setIntForKey(music, Pyx2Preferences::PREFS_GAME_MUSIC, false);
            prefs->savePreferences();
        }
        manager->addResourceToLoadQueue(music);
        queued.insert(PACK_OPTIONAL_GAME_MUSIC);
    }
    if (pack >= 0 && static_cast<size_t>(pack) < info.packs.size()) {
        queueOnce(GamePacks::decorationPack(pack));
    }
    queueOnce(PACK_GAME_SOUNDS);
}

void LoadingController::update(float dt) {
    KaKeepAlive alive(this);
    AbstractLoadingController::update(dt);
    if (logic.target) {
        // The logic is stepped even while loading is unfinished and is told so through the
        // argument.
        logic.step(isLoadingFinished());
    }
    // Asked again instead of reusing the earlier answer, since the step just made can change what
    // is left to load.
    if (isLoadingFinished() && targetId != -1) {
        const int id = targetId;
        // Cleared before showView, so the screen is shown once and a new target set during that
        // call is not wiped afterwards.
        targetId = -1;
        if (View* root = parentView.get()) {
            root->showView(id);
        }
    }
}

void LoadingController::onTransitionFinished(View* from, View* to) {
    Pyx2View::onTransitionFinished(from, to);
    if (BrixRootController* root = BrixRootController::shared()) {
        root->setLoadingParams(nullptr);
    }
}

int LoadingController::getPercentLoaded() {
    return logic.percentLoaded();
}

bool LoadingController::isLoadingFinished() {
    Pyx2ResourceMgr* manager = LoadingLogic::resources();
    // A missing manager or loader counts as finished, so neither can hold up the switch.
    return (!manager || manager->isAllLoaded()) && (!loadingView || loadingView->isAnimationEnded());
}

// ---- SimpleLoadingController ----

SimpleLoadingController* SimpleLoadingController::allocAndAutorelease() {
    SimpleLoadingController* controller = autorelease(kaAlloc<SimpleLoadingController>());
    controller->targetId = -1;
    return controller;
}

AbstractLoadingView* SimpleLoadingController::createLoadingView() {
    AbstractLoadingView* view = AbstractLoadingView::create();
    RectangleElement* page = RectangleElement::create();
    page->setSize(FULLSCREEN);
    ScreenSizeMgr::attach(page, ScreenSizeMgr::LEFT | ScreenSizeMgr::TOP | ScreenSizeMgr::FULLSCREEN_WIDTH |
                                    ScreenSizeMgr::FULLSCREEN_HEIGHT);
    view->setSize(ScreenSizeMgr::SCREEN);
    view->addChild(page);
    return view;
}

// ---- RestoreLoadingController ----

RestoreLoadingController* RestoreLoadingController::allocAndAutorelease() {
    return autorelease(kaAlloc<RestoreLoadingController>());
}

void RestoreLoadingController::onActivated() {
    Texture2D::markAllNotUploaded();
    // Counted once, before any upload, as the total for the percentage. The uploads made below do
    // not raise texturesReloaded; only loadNext does.
    texturesTotal = Texture2D::liveTextureCount();
    texturesReloaded = 0;
    finished = false;
    // The loading screen's own art first, so that it can draw itself.
    if (ResourceMgr* manager = LoadingLogic::resources()) {
        for (int id : {LoadingView::kLayout, LoadingView::kBackground, 99}) {
            KaObject* texture = manager->hasResource(id) ? manager->getResource(id) : nullptr;
            // The cast to a texture is valid only for image entries, so the type is checked first;
            // an id that is not loaded is passed over.
            if (texture && manager->getResourceEntry(id, RESOLUTION_ANY).type == RES_TYPE_IMAGE) {
                static_cast<Texture2D*>(texture)->rebind();
                static_cast<Texture2D*>(texture)->generateGLTexture(true);
            }
        }
    }
    if (loadingView) {
        loadingView->reset();
    }
}

int RestoreLoadingController::getPercentLoaded() {
    if (finished) {
        return 100;
    }
    // Guards the division below. With no textures the bar stays at 0 until loadNext finds nothing
    // to do and sets finished.
    if (texturesTotal == 0) {
        return 0;
    }
    // Multiplying first keeps the integer division useful: 3 of 8 gives 300 / 8 = 37, where 3 / 8
    // would give 0. With 8 of 8 the result is held at 99 until finished is set.
    return std::min(99, texturesReloaded * 100 / texturesTotal);
}

void RestoreLoadingController::loadNext() {
    if (finished) {
        return;
    }
    // The end is noticed only when no texture is left to bind, so finishing takes one more call
    // after the last upload.
    if (Texture2D::rebindNext()) {
        ++texturesReloaded;
    } else {
        finished = true;
    }
}

bool RestoreLoadingController::isLoadingFinished() {
    return finished && (!loadingView || loadingView->isAnimationEnded());
}

// Without this, packs queued before a process reset would still count as queued and would not be
// loaded again.
PROCESS_HOOK_RESET(ProcessHook::GamePacks, [] { GamePacks::queued().clear(); })
