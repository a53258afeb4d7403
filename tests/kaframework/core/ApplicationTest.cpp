/*
 * Runs the application singleton through a RecordingApplication and checks what launch, a repeated
 * launch report and destruction do to the managers, the screen metrics, the glyph atlas page, the
 * chosen locale and the rebind callbacks. The instance is made on the first request after the
 * factory is installed, so a test can prepare stored defaults and the environment before it
 * launches. Instance, factory and standard defaults are static state, so the fixture clears all
 * three after each test.
 */
#include "kaframework/core/Application.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/text/FontTexture.h"
#include "kaframework/visual/text/TextServices.h"
#include "tests/kaframework/core/RecordingApplication.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using brixtest::RecordingApplication;
using KaF::Application;

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::setFactory([] { return std::make_unique<RecordingApplication>(); });
    }
    void TearDown() override {
        Application::destroyInstance();
        Application::setFactory(nullptr);
        KaNative::UserDefaults::resetStandard();
    }
    // Creates the instance if there is none. The static cast holds only because SetUp installed a
    // factory that makes RecordingApplication.
    RecordingApplication* app() { return static_cast<RecordingApplication*>(Application::instance()); }

    // Writes the stored locale as a previous run would have.
    static void storeLocale(const char* locale) {
        // A second UserDefaults object on the same file, so the locale must be synchronized to
        // disk before the launch can find it.
        KaNative::UserDefaults defaults(brixtest::homePath(KaNative::UserDefaults::FILE_NAME));
        defaults.setObject(Json::Value(locale), "PREFS_LOCALE");
        defaults.synchronize();
    }
    std::string chosenLocale() { return app()->preferences->getStringForKey(Preferences::PREFS_LOCALE)->getUtf8(); }
};

} // namespace

TEST_F(ApplicationTest, LaunchMakesTheManagersInTheirFixedOrderThenActivatesTheRootView) {
    Application* first = Application::instance();
    EXPECT_EQ(first, Application::instance());
    // Making the application makes no managers yet; they come with the launch report.
    EXPECT_EQ(nullptr, app()->preferences);
    app()->onApplicationDidFinishLaunching(640, 1136);
    // Preferences first; the screen is known before the locale; the root view is activated last.
    const std::vector<std::string>& expected = RecordingApplication::LAUNCH_JOURNAL;
    EXPECT_EQ(expected, app()->journal);
    EXPECT_EQ(Vector(640, 1136), ScreenSizeMgr::PHYSICAL_SCREEN);
    EXPECT_EQ(Vector(640, 960), ScreenSizeMgr::SCREEN);
    // The width fits the design exactly, so the scale is 1 and the spare height is split in two:
    // (1136 - 960) / 2 = 88.
    EXPECT_FLOAT_EQ(88.0f, SCREEN_OFFSET.y);
    EXPECT_EQ(Preferences::instance, app()->preferences);
    EXPECT_NE(nullptr, app()->resourceManager);
    EXPECT_NE(nullptr, app()->movieManager);
    EXPECT_NE(nullptr, app()->soundManager);
    EXPECT_NE(nullptr, app()->bannerController);
    EXPECT_EQ(app()->fontTextureManager, Application::getFontTextureManager());
    EXPECT_EQ(app()->fontTextureManager, KaF::TextServices::current().fontTextureManager());
}

TEST_F(ApplicationTest, ASecondLaunchReportKeepsTheFirstManagers) {
    app()->onApplicationDidFinishLaunching(640, 960);
    Preferences* first = app()->preferences;
    brixtest::LogCapture log;
    app()->onApplicationDidFinishLaunching(320, 480);
    EXPECT_EQ(first, app()->preferences);
    EXPECT_EQ(1, first->getTimesPlayed());
    EXPECT_EQ(Vector(640, 960), ScreenSizeMgr::PHYSICAL_SCREEN);
    EXPECT_TRUE(log.contains("told twice"));
}

TEST_F(ApplicationTest, DeletingTheApplicationFreesItsManagersAndClearsTheInstance) {
    app()->onApplicationDidFinishLaunching(640, 960);
    View* root = app()->rootView;
    // The extra reference keeps the view alive past the application, so a count of 1 below shows
    // that the application gave up its own.
    retain(root);
    Application::destroyInstance();
    EXPECT_EQ(nullptr, Application::existingInstance());
    EXPECT_EQ(nullptr, Preferences::instance);
    EXPECT_EQ(1u, root->retainCount);
    EXPECT_EQ(nullptr, Application::getFontTextureManager());
    release(root);
}

TEST_F(ApplicationTest, TheGlyphAtlasPageFollowsPixelsPerDesignUnit) {
    struct Case {
        float width;
        float height;
        // The cases sit on both sides of the steps: ratio 0.5 gives 256, about 0.52 gives 512,
        // about 1.98 still gives 512 and 2 gives 1024.
        uint64_t side;
    };
    // Widths in the design's proportions: the ratio is width / 640.
    const Case cases[] = {{320, 480, 256}, {330, 495, 512}, {640, 960, 512}, {1270, 1905, 512}, {1280, 1920, 1024}};
    for (const Case& c : cases) {
        // There is no launch here, so both sizes are set by hand before the derived variables are
        // calculated from them.
        ScreenSizeMgr::PHYSICAL_SCREEN = Vector(c.width, c.height);
        ScreenSizeMgr::SCREEN = Vector(640, 960);
        ScreenSizeMgr::calculateScreenVariables();
        EXPECT_EQ(c.side, app()->createFontTextureManager()->pageSize) << c.width;
    }
}

TEST_F(ApplicationTest, TheLocaleIsTheStoredOneWhenSupportedElseThePlatformsElseEnglish) {
    struct Case {
        const char* stored;
        const char* lang;
        const char* expected;
    };
    // An unsupported stored "xx" ends in English without trying the platform's French. A null
    // stored value writes nothing, so LANG decides: "zh_Hant" is cut to "zh", and "pt_BR" falls
    // back to "en".
    const Case cases[] = {
        {"de", "fr_FR.UTF-8", "de"}, {"xx", "fr_FR.UTF-8", "en"}, {"", "fr_FR.UTF-8", "fr"}, {nullptr, "zh_Hant", "zh"},
        {nullptr, "pt_BR", "en"},    {nullptr, "tzh", "tzh"},     {nullptr, "C", "en"},
    };
    for (const Case& c : cases) {
        // Each case gets an empty home and fresh defaults, otherwise the locale of the case before
        // would count as the stored one.
        brixtest::removeTempHome();
        brixtest::makeTempHome();
        KaNative::UserDefaults::resetStandard();
        if (c.stored) {
            storeLocale(c.stored);
        }
        brixtest::EnvGuard env;
        // These three take precedence over LANG by convention, so they are cleared to let the
        // case's value decide.
        env.set("LANGUAGE", nullptr);
        env.set("LC_ALL", nullptr);
        env.set("LC_MESSAGES", nullptr);
        env.set("LANG", c.lang);
        // A second launch report is ignored, so each case needs a new instance to choose its
        // locale again.
        Application::destroyInstance();
        app()->onApplicationDidFinishLaunching(640, 960);
        EXPECT_EQ(c.expected, chosenLocale()) << (c.stored ? c.stored : "(none)") << " " << c.lang;
    }
}

TEST_F(ApplicationTest, RebindWithNoTexturesLeftIsDoneAtOnce) {
    // A plain Application, not the recording one. False means that no further rebind step is
    // needed.
    Application plain;
    EXPECT_FALSE(plain.rebind());
}

TEST_F(ApplicationTest, TextElementsRegisterTheirRebindCallbacksWithTheApplication) {
    app();
    int owner = 0;
    int calls = 0;
    KaF::TextServices::current().addContextLossCallback(&owner, [&] { ++calls; });
    // An assertion, because indexing a missing owner below would insert an empty function and
    // calling that would throw.
    ASSERT_EQ(1u, app()->rebindCallbacks.count(&owner));
    app()->rebindCallbacks[&owner]();
    EXPECT_EQ(1, calls);
    KaF::TextServices::current().removeContextLossCallback(&owner);
    EXPECT_EQ(0u, app()->rebindCallbacks.count(&owner));
}
