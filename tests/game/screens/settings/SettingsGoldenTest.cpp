// The settings screen and its language screen drawn in the running game on the headless context, in the test
// bundle's flat colours with the bundle's own button animation and again over the generated bundle's own art,
// compared with pictures reviewed by eye: the rows centred on the menu background with the close button in the
// lower left corner, the long buttons on their faces and the current language's flag in the language button's
// socket; the flags three to a row with the current one marked. BRIX_DUMP_DIR=<dir> writes the pictures there to
// take them again.

#include "game/screens/settings/SettingsController.h"
#include "tests/game/screens/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class SettingsGolden : public settingstest::SettingsBundleFlow {
protected:
    SettingsController* openSettings() { return settingsFromGear(firstLevelWonThenMap()); }
};

TEST_F(SettingsGolden, TheSettingsRowsOnTheMenuBackground) {
    ASSERT_NE(nullptr, openSettings());
    EXPECT_TRUE(regionMatches("settings/settings-screen", 0, 0, 320, 480, 24, 300));
}

TEST_F(SettingsGolden, TheFlagsThreeToARow) {
    SettingsController* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    settings->onButtonPressed(SettingsController::LANGUAGE);
    run(1.5f);
    ASSERT_STREQ("LanguageController", settings->getActiveView()->className());
    EXPECT_TRUE(regionMatches("settings/language-screen", 0, 0, 320, 480, 24, 300));
}

class SettingsArtGolden : public SettingsGolden {
protected:
    void SetUp() override {
        SettingsGolden::SetUp();
        ::setenv("BRIX_BUNDLE", BRIX_REAL_BUNDLE, 1);
    }
};

TEST_F(SettingsArtGolden, TheSettingsRowsOverTheBundlesArt) {
    ASSERT_NE(nullptr, openSettings());
    EXPECT_TRUE(regionMatches("settings/settings-screen-art", 0, 0, 320, 480, 24, 300));
}

TEST_F(SettingsArtGolden, TheFlagsOverTheBundlesArt) {
    SettingsController* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    settings->onButtonPressed(SettingsController::LANGUAGE);
    run(1.5f);
    ASSERT_STREQ("LanguageController", settings->getActiveView()->className());
    EXPECT_TRUE(regionMatches("settings/language-screen-art", 0, 0, 320, 480, 24, 300));
}

} // namespace
