#include "tools/level-tool/LevelWindow.h"

#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/General/ViewIds.h"
#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "game/screens/root/BrixApplication.h"
#include "game/screens/root/BrixRootController.h"
#include "game/screens/root/GameScreens.h"
#include "game/screens/root/ViewFactory.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/DefaultApplicationFacade.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/visual/render/DrawingPrimitives.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace levelplay {

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// While the screens load, one frame in this many is drawn (the software rasteriser's drawing is most of the time).
constexpr int kDrawEvery = 3;
// Frames a screen may take to come.
constexpr int kScreenFrames = 3000;

// What the window's player has done before: no intro or age question left, the level's pack open and the level
// the current one. Written before launch; the application's own preferences read them back.
void prepareProgress(const WindowRequest& request) {
    Preferences* prefs = kaAlloc<BrixPreferences>()->init();
    CommonProps::COMMON_SHOULD_PLAY_INTRO.set(false);
    prefs->setBooleanForKey(true, Pyx2Preferences::PREFS_COPPA_SHOWN, false);
    for (int pack = 0; pack <= request.pack; ++pack) {
        StateHelper::setPackStatus(pack, StateHelper::PACK_OPEN);
    }
    StateHelper::setLevelStatus(request.pack, request.node, StateHelper::UNLOCKED);
    prefs->setIntForKey(request.pack, Pyx2Preferences::PREFS_CURRENT_PACK, false);
    prefs->setIntForKey(request.node, Pyx2Preferences::PREFS_CURRENT_LEVEL, false);
    prefs->savePreferences();
    release(prefs);
}

// The game launched on the context as the shell launches it, stepped and drawn as its frame loop does.
class HeadlessGame {
public:
    explicit HeadlessGame(KaPlatform::HeadlessGLContext& context) : context_(context) {
        KaF::Application::instance()->onApplicationDidFinishLaunching(static_cast<float>(context.pixelWidth()),
                                                                      static_cast<float>(context.pixelHeight()));
        root = BrixRootController::shared();
    }
    ~HeadlessGame() {
        ResourceMgr::waitForLoadingThreads();
        KaF::Application::instance()->onApplicationWillTerminate();
        root = nullptr;
        KaF::Application::destroyInstance();
        // The composite fonts outlive the manager; their system faces go with the run.
        Pyx2ResourceMgr::forgetCompositeFonts();
        KaAutoReleasePool::instance()->clearPool(true);
    }
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    bool showing(int id) const { return root && root->currentScreen() == id && !root->getTransition()->inProgress(); }
    // Frames until the screen shows, the last one drawn; false after the limit.
    bool runUntilShown(int id) {
        for (int i = 0; i < kScreenFrames; ++i) {
            if (showing(id)) {
                draw();
                return true;
            }
            step((i + 1) % kDrawEvery == 0);
        }
        return false;
    }
    // The frames, the last one drawn.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            step((i + 1) % kDrawEvery == 0 || i == frames - 1);
        }
    }
    Frame frame() {
        flushHeldTexturedQuads();
        glFinish();
        return Frame{context_.pixelWidth(), context_.pixelHeight(), context_.readPixels()};
    }

    BrixRootController* root = nullptr;

private:
    // Each frame waits for the loading thread, so that a run is the same every time.
    void step(bool drawn) {
        facade_.update(kFrame);
        if (drawn) {
            draw();
        }
        ResourceMgr::waitForLoadingThreads();
    }
    void draw() {
        glBindFramebuffer(GL_FRAMEBUFFER, context_.screenFramebuffer());
        glViewport(0, 0, context_.pixelWidth(), context_.pixelHeight());
        facade_.draw();
    }

    KaPlatform::HeadlessGLContext& context_;
    KaF::DefaultApplicationFacade facade_;
};

} // namespace

Frame windowFrame(const WindowRequest& request, std::string* error) {
    ::setenv("BRIX_BUNDLE", request.bundle.c_str(), 1);
    std::unique_ptr<KaPlatform::HeadlessGLContext> context =
        KaPlatform::HeadlessGLContext::create(request.width, request.height);
    if (!context || !context->makeCurrent()) {
        *error = "no headless GL context";
        return {};
    }
    KaF::Application::setFactory([] { return std::make_unique<BrixApplication>(); });
    installGameScreens();
    prepareProgress(request);
    Frame shown;
    {
        HeadlessGame game(*context);
        if (!game.root || !game.runUntilShown(VIEW_MAP)) {
            *error = "the game does not come to its map";
            return {};
        }
        // As a level's node on the map opens it.
        game.root->loadView(-1, nullptr, ViewFactory::createGameView());
        if (!game.runUntilShown(VIEW_GAME)) {
            *error = "the level's game screen does not come";
            return {};
        }
        game.run(request.steps);
        shown = game.frame();
    }
    return shown;
}

bool parseWindowSize(const std::string& text, int* width, int* height) {
    const size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (i != x && (text[i] < '0' || text[i] > '9')) {
            return false;
        }
    }
    // More digits than a side may have would overflow the conversion.
    if (x > 5 || text.size() - x - 1 > 5) {
        return false;
    }
    *width = std::atoi(text.substr(0, x).c_str());
    *height = std::atoi(text.substr(x + 1).c_str());
    return *width >= 1 && *height >= 1 && *width <= kMaxWindowSide && *height <= kMaxWindowSide;
}

} // namespace levelplay
