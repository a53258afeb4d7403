/*
 * Connects code that needs the store with the popups that show it, by putting small functions into
 * shared slots. installStore() fills the slots of the store model, the configuration, the map, the
 * pause screen and the level in one pass, and hands over the game services last. From then on
 * control runs backwards through them: a map or level event calls its slot, and the slot builds or
 * shows the popup. The hook at the end clears part of this shared state and the popups' own
 * leftovers.
 */
#include "game/screens/store/StoreScreens.h"

#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/ServerConfig/SaleConfiguration.h"
#include "common/classes/Local/Store/Store.h"
#include "game/screens/game/GameController.h"
#include "game/screens/game/PauseScreen.h"
#include "game/screens/map/MapHud.h"
#include "game/screens/map/MapView.h"
#include "game/screens/root/GameServices.h"
#include "game/screens/store/DisableAdsPopup.h"
#include "game/screens/store/EnergyPopup.h"
#include "game/screens/store/PowerupPopup.h"
#include "game/screens/store/StoreButton.h"
#include "game/screens/store/StorePopup.h"
#include "kaframework/core/Strings.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/Processing.h"
#include "kaframework/widgets/Pyx3Popup.h"

#include <memory>

namespace {

// The default services with the store's part filled in: enabled, and made at the root controller's init.
class StoreGameServices : public DefaultGameServices {
public:
    void setupStore() override { Store::instance(); }
    bool isStoreEnabled() override { return StoreHelper::isStoreEnabled(); }
};

// The index is turned into a string id first. An id without text gives an empty string, so the
// store model gets a usable value and not a null pointer.
std::string storeString(int index) {
    KaString* text = KaF::TextServices::current().getString(stringIdOf(index));
    return text ? text->getUtf8() : std::string();
}

void showStoreMessage(const std::string& title, const std::string& message) {
    PopupBuilder builder;
    // An empty title leaves the builder's title unset, so the popup is built with no title object
    // and not with a blank one.
    if (!title.empty()) {
        builder.title.reset(KaString::createWithUtf8(title.c_str()));
    }
    builder.description.reset(KaString::createWithUtf8(message.c_str()));
    builder.closeButton = true;
    // build() may give null; the message is then dropped without a sign to the caller.
    if (Pyx3Popup* popup = builder.build()) {
        popup->show();
    }
}

bool saleRunning() {
    Configuration* config = Configuration::instance();
    // Both pointers are tested before the sales are asked, so without a configuration or its sales
    // the answer is no sale. Either kind of unwatched sale is enough.
    return config && config->sales &&
           (config->sales->isUnwatchedHintsSale(false) || config->sales->isUnwatchedMoneySale(false));
}

} // namespace

void installStore() {
    // A reference to the store's own table, so the assignments below change what the store calls;
    // a copy would lose them.
    Store::Interface& lent = Store::interface();
    lent.acquireOverlay = [] { Pyx2ProcessingSupervisor::instance()->acquire(); };
    lent.yieldOverlay = [] { Pyx2ProcessingSupervisor::instance()->yield(); };
    lent.showThanks = [](bool sponsored) { StorePopup::showThanks(sponsored); };
    lent.showMessage = showStoreMessage;
    lent.text = storeString;
    Configuration::productDataRequest() = [] { Store::instance()->catalogueRead(); };

    MapHud::storeHooks.showStore = [](int tab, const std::string& place) {
        // Two ways only: the stardust tab opens the money page, and any other tab number falls
        // back to the hints page.
        StorePopup::show(tab == MapHud::kStardustTab ? StorePopup::MONEY : StorePopup::HINTS, place, true);
    };
    MapHud::storeHooks.saleRunning = saleRunning;
    MapView::hooks.showDisableAdsPopup = [](MapView*) {
        if (Pyx3Popup* popup = DisableAdsPopup::create(DisableAdsPopupKind::AfterFirstInterstitial)) {
            popup->show();
        }
    };
    MapView::hooks.openEnergyPopup = [](MapView*) {
        if (EnergyPopup* popup = EnergyPopup::allocAndAutorelease()->init()) {
            popup->show();
        }
    };
    PauseScreen::Hooks& pause = PauseScreen::installedHooks();
    pause.isStoreEnabled = [] { return StoreHelper::isStoreEnabled(); };
    pause.openStore = [](const std::string& source) { StorePopup::show(StorePopup::HINTS, source, true); };
    GameController::StoreHooks& level = GameController::storeHooks();
    // Copies the pause screen's handler, so it must come after the line that sets it. The other
    // way round, the level would get whatever that slot held before.
    level.openStore = pause.openStore;
    level.makePowerupPopup = [](Power power) -> Popup* { return PowerupPopup::create(power); };
    GameServices::install(std::make_unique<StoreGameServices>());
}

PROCESS_HOOK_RESET(ProcessHook::StoreScreens, [] {
    // Popups, the button lock and held thanks belong to one run of the screens, and left in place
    // they would carry over into the next. The level's slots return to their defaults and need
    // installStore() to hold the store's handlers again.
    DisableAdsObserver::instance().popups.clear();
    StoreButton::lock() = false;
    StorePopup::forgetHeldThanks();
    GameController::storeHooks() = GameController::StoreHooks();
})
