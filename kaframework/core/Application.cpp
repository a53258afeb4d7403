/*
 * Creates the process's single application object on demand and runs its managers through launch
 * and teardown. The constructor publishes the object in current and routes the text classes'
 * requests to it; launch then fills the manager fields through virtual factories, settling
 * preferences, screen sizes and locale before the objects that follow them. Elements presented as
 * modals are held in a list that owns one count for each entry. The destructor undoes this from
 * the top down and hands text requests back to the defaults. Between construction and launch the
 * manager fields are null, so the static accessors and the text services test for that.
 */
#include "kaframework/core/Application.h"

#include "kaframework/core/ApplicationFacade.h"
#include "kaframework/core/BannerController.h"
#include "kaframework/core/KaBuildConfig.h"
#include "kaframework/core/MovieMgr.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/core/RootViewProxy.h"
#include "kaframework/core/SoundManagerBridge.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/View.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/visual/text/AtlasPacker.h"
#include "kaframework/visual/text/FontTexture.h"
#include "kaframework/visual/text/Text.h"
#include "kaframework/visual/text/TextServices.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace KaF {
namespace {

// The constructor sets this and the destructor clears it, whereas owned receives the object after
// construction has finished. While a constructor runs, current is therefore already usable and
// owned is still empty.
Application* current = nullptr;
std::unique_ptr<Application> owned;

// A static inside the function is constructed on first use, so a factory can be installed from
// another file's static initialiser, whatever order those run in.
Application::Factory& factory() {
    static Application::Factory made;
    return made;
}

// What the text classes below the shell ask of it, answered from the application object.
class ApplicationTextServices : public TextServices {
public:
    // Between construction and launch the application exists without a font texture manager, and
    // the base class's one answers instead.
    std::shared_ptr<FontTextureManager> fontTextureManager() override {
        std::shared_ptr<FontTextureManager> own = Application::getFontTextureManager();
        return own ? own : TextServices::fontTextureManager();
    }
    // Keyed by owner, so registering again replaces that owner's earlier callback instead of
    // adding a second.
    void addContextLossCallback(const void* owner, std::function<void()> callback) override {
        if (Application* app = Application::existingInstance()) {
            app->rebindCallbacks[owner] = std::move(callback);
        } else {
            TextServices::addContextLossCallback(owner, std::move(callback));
        }
    }
    void removeContextLossCallback(const void* owner) override {
        if (Application* app = Application::existingInstance()) {
            app->rebindCallbacks.erase(owner);
        }
        // Reached with an application too: a callback registered before the application existed
        // went to the base class's table, and the owner doesn't know which table holds its entry.
        TextServices::removeContextLossCallback(owner);
    }
    Font* getFont(int resourceId) override {
        Application* app = Application::existingInstance();
        return app && app->resourceManager ? app->resourceManager->getFont(resourceId)
                                           : TextServices::getFont(resourceId);
    }
    KaString* getString(int stringId) override {
        Application* app = Application::existingInstance();
        return app && app->resourceManager ? app->resourceManager->getString(stringId)
                                           : TextServices::getString(stringId);
    }
};

// Installed by address, so it has static lifetime and outlasts the application objects that
// install it.
ApplicationTextServices textServices;

} // namespace

Application* Application::instance() {
    // Tests current and not owned, so a subclass constructor that calls instance() gets the object
    // under construction instead of starting a second one. If the factory answers null, current
    // stays null and the next call tries again.
    if (!current) {
        // The constructor stores the object itself, before a subclass's constructor runs.
        owned = factory() ? factory()() : std::make_unique<Application>();
    }
    return current;
}

// Takes effect the next time an object is made; an existing one stays. An empty factory brings
// back the plain Application.
void Application::setFactory(Factory made) {
    factory() = std::move(made);
}

Application* Application::existingInstance() {
    return current;
}

void Application::destroyInstance() {
    // Cleared first: the destructor may ask for the instance again and must not find a half-destroyed one.
    std::unique_ptr<Application> going = std::move(owned);
    going.reset();
}

std::shared_ptr<FontTextureManager> Application::getFontTextureManager() {
    return current ? current->fontTextureManager : nullptr;
}

void Application::bannerEvent(int event) {
    if (current && current->bannerController) {
        current->bannerController->bannerEvent(event);
    }
}

Application::Application() {
    rebindCallbacks.max_load_factor(1.0f);
    current = this;
    TextServices::install(&textServices);
    Text::installElementMaker();
}

// Modals go before the root view they cover, the last presented first: with A then B presented, B
// is released, then A. During these releases current still points here, so text elements freed
// with the tree can remove their rebind callbacks from this object's table.
Application::~Application() {
    while (!modals.empty()) {
        dismissModal(modals.back());
    }
    releaseAndNull(rootView);
    releaseAndNull(resourceManager);
    if (SoundMgr* sound = soundManager) {
        // The field is cleared before the release, so code that runs during it finds no sound
        // manager. The bridge made the object, and the bridge gives it up.
        soundManager = nullptr;
        if (SoundManagerBridge* bridge = SoundManagerBridge::installed()) {
            bridge->release(sound);
        }
    }
    releaseAndNull(movieManager);
    releaseAndNull(preferences);
    releaseAndNull(bannerController);
    rootViewProxy.reset();
    // Objects the managers autoreleased go now, while the text services still lead to this
    // application and its font textures exist.
    KaAutoReleasePool::instance()->clearPool(true);
    // If another application object has been constructed since, current and the text services
    // belong to that one and are left alone.
    if (current == this) {
        current = nullptr;
        TextServices::install(nullptr);
    }
    rebindCallbacks.clear();
    // Gives up this object's share, after the views that draw text from it; another holder of the
    // shared pointer keeps the manager alive.
    fontTextureManager.reset();
}

// The order matters. determineLocale reads and writes preferences, and createFontTextureManager
// reads PHYSICAL_SCREEN, so both must be set before those calls. The root view is activated last,
// so whatever its activation reaches finds the managers in place. An override of a factory has to
// rely on nothing made after it.
void Application::onApplicationDidFinishLaunching(float width, float height) {
    // The managers are made once: a second launch report would leak the first set.
    if (preferences || rootView) {
        KaLog::error("The application was told twice that launching finished; the second report is ignored");
        return;
    }
    preferences = createPreferences();
    ScreenSizeMgr::PHYSICAL_SCREEN = Vector(width, height);
    ScreenSizeMgr::SCREEN = Vector(KaBuildConfig::DESIGN_WIDTH, KaBuildConfig::DESIGN_HEIGHT);
    ScreenSizeMgr::calculateScreenVariables();
    determineLocale();
    resourceManager = createResourceManager();
    fontTextureManager = createFontTextureManager();
    rootViewProxy = createRootViewProxy();
    rootView = createRootView();
    movieManager = createMovieManager();
    soundManager = createSoundManager();
    bannerController = createBannerController();
    if (rootView) {
        rootView->activate();
    }
}

bool Application::rebind() {
    return Texture2D::rebindNext();
}

// Null and an element already presented are ignored, so an element has at most one entry and one
// count here, which dismissModal gives back.
void Application::presentModal(BaseElement* element) {
    if (!element || std::find(modals.begin(), modals.end(), element) != modals.end()) {
        return;
    }
    retain(element);
    modals.push_back(element);
}

bool Application::dismissModal(BaseElement* element) {
    auto at = std::find(modals.begin(), modals.end(), element);
    if (at == modals.end()) {
        return false;
    }
    // Erased before the release, because the release may free the element, and code run by its
    // destructor must not find it in the list.
    modals.erase(at);
    release(element);
    return true;
}

View* Application::createRootView() {
    return kaAlloc<View>()->init();
}

std::unique_ptr<RootViewProxy> Application::createRootViewProxy() {
    return std::make_unique<RootViewProxy>();
}

ResourceMgr* Application::createResourceManager() {
    return kaAlloc<ResourceMgr>()->init();
}

// Launch goes on without sound when no bridge is installed, so users of soundManager have to test
// it for null.
SoundMgr* Application::createSoundManager() {
    SoundManagerBridge* bridge = SoundManagerBridge::installed();
    if (!bridge) {
        KaLog::error("No sound manager: the media layer was not installed before launch");
        return nullptr;
    }
    return bridge->newSoundManager();
}

MovieMgr* Application::createMovieManager() {
    return kaAlloc<MovieMgr>()->init();
}

Preferences* Application::createPreferences() {
    return kaAlloc<Preferences>()->init();
}

BannerController* Application::createBannerController() {
    return kaAlloc<BannerController>()->init();
}

// Needs PHYSICAL_SCREEN, which launch sets earlier; the page side is worked out from it once, when
// the manager is made.
std::shared_ptr<FontTextureManager> Application::createFontTextureManager() {
    size_t side = FontTextureManager::pageSizeForScreen(ScreenSizeMgr::PHYSICAL_SCREEN.x, FULLSCREEN.x);
    return std::make_shared<FontTextureManager>(SkylineAtlasPackerFactory::shared(), side);
}

// A stored locale is compared as it stands; the platform's is first lowered and cut at the first
// hyphen, so "pt-BR" becomes "pt". Without a hyphen, find answers npos and substr keeps the whole
// text. The result is written back even when it was read from preferences, so a stored language
// that is not supported is replaced by "en".
void Application::determineLocale() {
    std::string locale;
    if (preferences) {
        if (KaString* stored = preferences->getStringForKey(Preferences::PREFS_LOCALE)) {
            locale = stored->getUtf8();
        }
    }
    if (locale.empty()) {
        locale = Device::getPreferredLanguage();
        for (char& c : locale) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        locale = locale.substr(0, locale.find('-'));
    }
    bool supported = false;
    for (const char* lang : KaBuildConfig::SUPPORTED_LANGS) {
        supported = supported || locale == lang;
    }
    if (preferences) {
        KaString* chosen = KaString::createWithUtf8(supported ? locale.c_str() : "en");
        preferences->setStringForKey(chosen, Preferences::PREFS_LOCALE, false);
    }
}

} // namespace KaF

// Returns the process-wide state to its start: no application, no factory and no facade. The
// application is destroyed while the other two are still set.
PROCESS_HOOK_RESET(ProcessHook::Application, [] {
    KaF::Application::destroyInstance();
    KaF::Application::setFactory(nullptr);
    KaF::ApplicationFacade::shared.reset();
})
