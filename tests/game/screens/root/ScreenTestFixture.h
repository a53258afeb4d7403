#pragma once
// What the screens' widget tests share: the game's player data in the test's data folder, a fresh configuration,
// and a catalogue of the screen's resources (made by the test, its arguments differ); torn down in the order the
// screen needs: the root's children first, then the catalogue, the configuration and the player data.

#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"

#include <memory>

namespace screentest {

template <class Catalogue>
class CatalogueScreenTest : public widgettest::WidgetTest {
protected:
    void SetUp() override {
        widgettest::WidgetTest::SetUp();
        brixtest::forgetProcessState();
        prefs = kaAlloc<BrixPreferences>()->init();
        Configuration::destroyInstance();
    }
    void TearDown() override {
        root()->removeAllChildren();
        KaAutoReleasePool::instance()->clearPool(true);
        resources.reset();
        Configuration::destroyInstance();
        release(prefs);
        prefs = nullptr;
        brixtest::forgetProcessState();
        widgettest::WidgetTest::TearDown();
    }

    BrixPreferences* prefs = nullptr;
    std::unique_ptr<Catalogue> resources;
};

} // namespace screentest
