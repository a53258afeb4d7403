#pragma once
// KaF::Application: the one application object of the process, reached everywhere through instance(). It owns
// the managers (root view and its proxy, resource, font texture, sound and movie managers, preferences, banner
// controller), makes them at launch in a fixed order through virtual factories the game overrides, receives the
// lifecycle hooks the facade forwards, and holds the state of a GL context rebind.
// Created on the first instance() call; deleted by the application delegate.

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class BaseElement;
class View;
class ResourceMgr;
class SoundMgr;
class MovieMgr;
class Preferences;
class BannerController;

namespace KaF {

class FontTextureManager;
class RootViewProxy;

namespace Autotest {
class TestManager;
}

class Application {
public:
    using Factory = std::function<std::unique_ptr<Application>()>;

    // The application object; made on the first call by the installed factory and owned by this class until
    // destroyInstance.
    static Application* instance();
    // What instance() makes: the game installs its subclass's factory before the first call.
    static void setFactory(Factory factory);
    // The application object if one exists, without making one.
    static Application* existingInstance();
    // Deletes the application object (the application delegate does, when it goes); nothing without one.
    static void destroyInstance();
    // A copy of the instance's font texture manager (null before launch or without an instance).
    static std::shared_ptr<FontTextureManager> getFontTextureManager();
    // The application's banner controller hears a numbered game event; nothing without one.
    static void bannerEvent(int event);

    // Becomes the instance before a subclass's constructor runs, so code that constructor reaches sees it.
    Application();
    // Releases the managers, deletes the proxy, drains the pool, clears the instance.
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Makes the managers in their fixed order, then activates the root view. Sizes in physical pixels.
    virtual void onApplicationDidFinishLaunching(float width, float height);
    virtual void onApplicationWillTerminate() {}
    virtual void onPhysicalSizeChanged(float width, float height) {}
    virtual void onApplicationWillResignActive() {}
    virtual void onApplicationDidEnterBackground() {}
    virtual void onApplicationWillEnterForeground() {}
    virtual void onApplicationDidBecomeActive() {}
    virtual void onApplicationWillRunInTestMode(std::shared_ptr<Autotest::TestManager> testManager) {}
    virtual void onApplicationDidReceiveMemoryWarning() {}
    virtual void onSignificantTimeChange() {}
    virtual void onRebindingInitiated() {}
    // Reloads one texture of the rebind list; false when the list is done.
    virtual bool rebind();
    // The factories answer owned objects (count 1), not autoreleased ones.
    virtual View* createRootView();
    virtual std::unique_ptr<RootViewProxy> createRootViewProxy();
    virtual ResourceMgr* createResourceManager();
    virtual SoundMgr* createSoundManager();
    virtual MovieMgr* createMovieManager();
    virtual Preferences* createPreferences();
    virtual BannerController* createBannerController();
    virtual std::shared_ptr<FontTextureManager> createFontTextureManager();
    // True makes the facade skip the root view's update (customUpdate) or the whole draw (customDraw).
    virtual bool customUpdate(float dt) { return false; }
    virtual bool customDraw() { return false; }
    // The stored "PREFS_LOCALE", else the platform's first language, kept when supported, else "en".
    virtual void determineLocale();

    View* rootView = nullptr;
    std::unique_ptr<RootViewProxy> rootViewProxy;
    ResourceMgr* resourceManager = nullptr;
    SoundMgr* soundManager = nullptr;
    MovieMgr* movieManager = nullptr;
    Preferences* preferences = nullptr;
    BannerController* bannerController = nullptr;
    std::shared_ptr<FontTextureManager> fontTextureManager;
    // Elements presented over the root view, the last on top (the full-screen movie and video views, which stand
    // in for the platform's modal controllers): updated and drawn after the root view; the top one takes every
    // touch and button while presented. Each is retained while presented.
    void presentModal(BaseElement* element);
    // Removes and releases it; false when it was not presented.
    bool dismissModal(BaseElement* element);
    BaseElement* topModal() const { return modals.empty() ? nullptr : modals.back(); }
    std::vector<BaseElement*> modals;
    bool rebindRequested = false;
    bool rebinding = false;
    // Run once at the start of every rebind, keyed by their owner (a text element forgets its GL buffers).
    std::unordered_map<const void*, std::function<void()>> rebindCallbacks;
};

} // namespace KaF
