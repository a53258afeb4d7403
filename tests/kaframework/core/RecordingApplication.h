/*
 * Lets a test run the engine's real launch and afterwards read back the order of its steps. The
 * launch, locale and manager-creating overrides add a line to the journal and then call
 * KaF::Application, while the lifecycle overrides only add their line. createRootView() gives the
 * view a pointer to that same journal, so the view's activation lands in sequence with the
 * application's own steps. Calls that come with each frame are counted instead of journalled. The
 * answers and the number of rebinding steps are public fields that a test sets before the call
 * that reads them.
 */
#pragma once
// An application object that writes down what the engine asks of it, with a root view and a proxy that do the
// same, and the media layer's sound manager. Tests install it with KaF::Application::setFactory.

#include "kaframework/core/Application.h"
#include "kaframework/core/ManagerStandIns.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/RootViewProxy.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/View.h"

#include <string>
#include <vector>

namespace brixtest {

class RecordingView : public View {
public:
    // The narrower return type lets createRootView() keep a RecordingView pointer without a cast;
    // null is passed on when View::init() fails.
    RecordingView* init() override { return View::init() ? this : nullptr; }
    void update(float dt) override {
        ++updates;
        frameTimes.push_back(dt);
        View::update(dt);
    }
    // Only counts: View::draw() is not called, unlike in update() and activate(), so nothing is
    // rendered by this view.
    void draw() override { ++draws; }
    void activate() override {
        // Null unless createRootView() made the view, so a view built directly can be activated
        // without a journal.
        if (journal) {
            journal->push_back("activate root view");
        }
        View::activate();
    }
    bool processTouchDown(float x, float y, int id) override { return note("down", x, y, id); }
    bool processTouchMove(float x, float y, int id) override { return note("move", x, y, id); }
    bool processTouchUp(float x, float y, int id) override { return note("up", x, y, id); }
    bool processTouchCancel(float x, float y, int id) override { return note("cancel", x, y, id); }
    // The event is kept as an int and the answer is whatever the test put in buttonAnswer; View's
    // own handling is not run.
    bool processButtonDown(KA_BASE_BUTTON_EVENT event) override {
        buttons.push_back(event);
        return buttonAnswer;
    }

    // Not owned: it points into the application that made the view, so the view must not be
    // activated after that application is gone.
    std::vector<std::string>* journal = nullptr;
    int updates = 0;
    int draws = 0;
    std::vector<float> frameTimes;
    std::vector<std::string> touches;
    std::vector<int> buttons;
    bool buttonAnswer = false;

private:
    // For example, note("down", 10, 20.5f, 1) stores "down 10,20.5 #1". The %g format keeps six
    // significant digits, so expected strings should use coordinates that fit. It answers true, so
    // all four touch handlers report the touch as taken.
    bool note(const char* what, float x, float y, int id) {
        char text[96];
        std::snprintf(text, sizeof text, "%s %g,%g #%d", what, static_cast<double>(x), static_cast<double>(y), id);
        touches.push_back(text);
        return true;
    }
};

// Counts each call and then lets the base class do its work, so a test can compare before with
// after to see whether the calls came in pairs.
class RecordingProxy : public KaF::RootViewProxy {
public:
    void onBeforeDraw() override {
        ++before;
        RootViewProxy::onBeforeDraw();
    }
    void onAfterDraw() override {
        ++after;
        RootViewProxy::onAfterDraw();
    }
    int before = 0;
    int after = 0;
};

class RecordingApplication : public KaF::Application {
public:
    // What launch writes down, in the engine's fixed order.
    inline static const std::vector<std::string> LAUNCH_JOURNAL{"constructed, already the instance",
                                                                "launch",
                                                                "preferences",
                                                                "locale, screen known",
                                                                "resource manager",
                                                                "font texture manager",
                                                                "root view proxy",
                                                                "root view",
                                                                "movie manager",
                                                                "sound manager",
                                                                "banner controller",
                                                                "activate root view"};

    // Asks for the instance while still being constructed: the factory's caller must already know
    // this object by then. If it does not, the other text is written and the journal no longer
    // matches LAUNCH_JOURNAL.
    RecordingApplication() {
        SoundMgr::installInApplication();
        journal.push_back(KaF::Application::instance() == this ? "constructed, already the instance"
                                                               : "constructed, not the instance");
    }

    void onApplicationDidFinishLaunching(float width, float height) override {
        // Noted before the base call, because the base launch is what leads to the later entries;
        // noted afterwards, "launch" would come last.
        journal.push_back("launch");
        KaF::Application::onApplicationDidFinishLaunching(width, height);
    }
    // The base class is not called, here or in the lifecycle overrides down to the memory warning,
    // so these leave a line and no other effect.
    void onApplicationWillTerminate() override { journal.push_back("terminate"); }
    void onPhysicalSizeChanged(float width, float height) override {
        char text[64];
        std::snprintf(text, sizeof text, "size %g x %g", static_cast<double>(width), static_cast<double>(height));
        journal.push_back(text);
    }
    void onApplicationWillResignActive() override { journal.push_back("resign"); }
    void onApplicationDidEnterBackground() override { journal.push_back("background"); }
    void onApplicationWillEnterForeground() override { journal.push_back("foreground"); }
    void onApplicationDidBecomeActive() override { journal.push_back("become active"); }
    void onApplicationDidReceiveMemoryWarning() override { journal.push_back("memory warning"); }
    void onRebindingInitiated() override { journal.push_back("rebinding initiated"); }
    bool rebind() override {
        journal.push_back("rebind step");
        // Counts down before comparing: from 2, the first call leaves 1 and answers true, the
        // second leaves 0 and answers false. Further calls keep answering false until a test sets
        // the field again.
        return --rebindStepsLeft > 0;
    }
    View* createRootView() override {
        journal.push_back("root view");
        RecordingView* view = kaAlloc<RecordingView>()->init();
        // Set before the view is handed to the engine, so its later activation finds the journal.
        view->journal = &journal;
        return view;
    }
    std::unique_ptr<KaF::RootViewProxy> createRootViewProxy() override {
        journal.push_back("root view proxy");
        return std::make_unique<RecordingProxy>();
    }
    ResourceMgr* createResourceManager() override {
        journal.push_back("resource manager");
        return KaF::Application::createResourceManager();
    }
    SoundMgr* createSoundManager() override {
        journal.push_back("sound manager");
        return KaF::Application::createSoundManager();
    }
    MovieMgr* createMovieManager() override {
        journal.push_back("movie manager");
        return KaF::Application::createMovieManager();
    }
    Preferences* createPreferences() override {
        journal.push_back("preferences");
        return KaF::Application::createPreferences();
    }
    BannerController* createBannerController() override {
        journal.push_back("banner controller");
        return KaF::Application::createBannerController();
    }
    std::shared_ptr<KaF::FontTextureManager> createFontTextureManager() override {
        journal.push_back("font texture manager");
        return KaF::Application::createFontTextureManager();
    }
    bool customUpdate(float dt) override {
        // Counted apart from the journal, so running frames does not disturb a comparison with
        // LAUNCH_JOURNAL.
        ++updates;
        return customUpdateAnswer;
    }
    bool customDraw() override {
        ++draws;
        return customDrawAnswer;
    }
    void determineLocale() override {
        // Any width other than 640 gives the second text, not only an unset one, so a test that
        // compares with LAUNCH_JOURNAL has to launch with a screen 640 wide.
        journal.push_back(ScreenSizeMgr::SCREEN.x == 640 ? "locale, screen known" : "locale, no screen yet");
        KaF::Application::determineLocale();
    }

    // The cast is unchecked and relies on createRootView() above being the source of rootView; a
    // subclass that makes another kind of view must not use this.
    RecordingView* view() const { return static_cast<RecordingView*>(rootView); }
    RecordingProxy* proxy() const { return static_cast<RecordingProxy*>(rootViewProxy.get()); }

    std::vector<std::string> journal;
    bool customUpdateAnswer = false;
    bool customDrawAnswer = false;
    int rebindStepsLeft = 2;
    int updates = 0;
    int draws = 0;
};

} // namespace brixtest
