#pragma once
// The running game over the map's test bundle with the bundle's own button animation in place of the flat
// placeholder, so that buttons have a face to draw and to touch, with the bundle's effects, and with the settings
// screen installed. Engine messages (a link that cannot be opened) show as the game's popups, as the program's main
// has them.

#include "kaframework/widgets/WidgetPopupPresenter.h"
#include "tests/game/screens/map/MapViewTestSupport.h"

class MapView;
class SettingsController;

namespace settingstest {

class SettingsBundleFlow : public mapviewtest::MapViewFlow {
protected:
    void SetUp() override;
    void TearDown() override;
    // The map's gear tapped and the opening run: the settings screen, or null when it did not open.
    SettingsController* settingsFromGear(MapView* map);

    WidgetPopupPresenter popupPresenter;
};

// The same over the generated bundle: its strings, fonts and art.
class SettingsRealBundleFlow : public SettingsBundleFlow {
protected:
    void SetUp() override;
    // The map after the first level is won, then its gear: the settings screen, or null.
    SettingsController* openSettings();

    MapView* map = nullptr;
};

} // namespace settingstest
