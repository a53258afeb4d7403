/*
 * Prepares a bundle folder for tests of the settings screen and drives the running game to that
 * screen. The base flow's set-up comes first, then the button animation is converted from XML into
 * the folder BRIX_BUNDLE names, and the effects are copied beside it. Tests then win a level,
 * reach the map and tap its gear.
 */
#include "tests/game/screens/settings/SettingsTestSupport.h"

#include "game/screens/map/MapHud.h"
#include "game/screens/map/MapView.h"
#include "game/screens/settings/SettingsController.h"
#include "kaframework/core/services/PopupPresenter.h"
#include "tools/element-convert/XmlToSerialized.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace settingstest {

void SettingsBundleFlow::SetUp() {
    MapViewFlow::SetUp();
    const char* folder = std::getenv("BRIX_BUNDLE");
    ASSERT_NE(nullptr, folder);
    std::ifstream in(std::string(BRIX_BUNDLE_SOURCES) + "/elements/buttons.xml");
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An unreadable XML file gives an empty string here, so the check on the result stops the
    // set-up before the old entry is removed.
    const elementconvert::Result tree = elementconvert::convertXmlText(xml, false);
    ASSERT_TRUE(tree.ok && !tree.bytes.empty());
    // The bundle's entry is a link into the shared test bundle: replaced, never written through.
    const std::filesystem::path target = std::filesystem::path(folder) / "buttons.pb";
    std::error_code error;
    std::filesystem::remove(target, error);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(tree.bytes.data(), static_cast<std::streamsize>(tree.bytes.size()));
    ASSERT_TRUE(static_cast<bool>(out));
    // The bundle's effects, which a pack's opening plays.
    std::filesystem::copy(std::string(BRIX_BUNDLE_SOURCES) + "/fx", std::filesystem::path(folder) / "fx",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing,
                          error);
    ASSERT_FALSE(error) << error.message();
    installSettingsScreen();
    KaF::setPopupPresenter(&popupPresenter);
}

void SettingsBundleFlow::TearDown() {
    // The presenter is a member of this fixture, so the global pointer must be cleared before the
    // fixture is destroyed.
    MapViewFlow::TearDown();
    KaF::setPopupPresenter(nullptr);
}

SettingsController* SettingsBundleFlow::settingsFromGear(MapView* map) {
    if (!map || !map->hud || !map->hud->settingsButton) {
        return nullptr;
    }
    run(0.3f);
    const Vector p = onScreen(map->hud->settingsButton);
    tap(p.x, p.y);
    run(1.5f);
    View* shown = map->getActiveView();
    // The class name is compared before the cast, so a different view on top gives null.
    return shown && std::string(shown->className()) == "SettingsController" ? static_cast<SettingsController*>(shown)
                                                                            : nullptr;
}

void SettingsRealBundleFlow::SetUp() {
    // Must run before the variable changes: the base writes into the folder it names, which would
    // otherwise be the generated bundle.
    SettingsBundleFlow::SetUp();
    ::setenv("BRIX_BUNDLE", BRIX_REAL_BUNDLE, 1);
}

SettingsController* SettingsRealBundleFlow::openSettings() {
    map = firstLevelWonThenMap();
    return settingsFromGear(map);
}

} // namespace settingstest
