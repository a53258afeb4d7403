#pragma once
// MapHud: the world map's overlay in the screen's top corners: the player's stars and (with the store enabled)
// stardust on the left, following the events that change them; the settings and shop buttons on the right, with a
// badge on the shop button while a sale is on. The map screen makes it (autoreleased, owned by the element tree)
// and keeps it over the map. Main thread only.
//
// The store popup and the sales model are hooks (MapHud::storeHooks): until the store installs them, a shop
// press is a log line and no sale is on.

#include "common/classes/EventBus/EventBus.h"
#include "kaframework/net/XMLDomLoader.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/QuadHelpers.h"

#include <functional>
#include <string>

class Pyx2View;

class MapHud : public BaseElement, public XMLDomLoaderDelegate {
public:
    static constexpr int kMapAtlas = 124;
    static constexpr int kShopAtlas = 192;
    // The HUD's quads.
    static constexpr int kPlateQuad = quadId(kMapAtlas, 81);
    static constexpr int kStarsQuad = quadId(kMapAtlas, 82);
    static constexpr int kDustQuad = quadId(kMapAtlas, 83);
    static constexpr int kDustIconQuad = quadId(kMapAtlas, 80);
    static constexpr int kSettingsQuad = quadId(kMapAtlas, 79);
    static constexpr int kSettingsPlaceQuad = quadId(kMapAtlas, 76);
    static constexpr int kShopQuad = quadId(kMapAtlas, 78);
    static constexpr int kShopPlaceQuad = quadId(kMapAtlas, 77);
    static constexpr int kBadgeQuad = quadId(kShopAtlas, 80);
    static constexpr int kBadgeMarkQuad = quadId(kShopAtlas, 81);
    static constexpr int kBadgePlaceQuad = quadId(kMapAtlas, 85);
    // The store popup's tabs.
    static constexpr int kHintsTab = 0;
    static constexpr int kStardustTab = 1;
    // The sale badge asks the sales model again this often (seconds).
    static constexpr float kBadgeRefresh = 5.0f;

    // What the store lends the HUD. A process-wide hook, empty until the store installs it.
    struct StoreHooks {
        // StorePopup::show(tab, place, animated).
        std::function<void(int tab, const std::string& place)> showStore;
        // An unwatched hints sale or an unwatched stardust sale runs.
        std::function<bool()> saleRunning;
    };
    static StoreHooks storeHooks;

    // New, built over the owner view (not retained), autoreleased.
    static MapHud* create(Pyx2View* owner);

    MapHud* initWith(Pyx2View* owner);
    const char* className() const override { return "MapHud"; }
    void xmlLoaderFinished(XMLNode* root, KaString* url, bool ok) override;

    // The store popup on a tab, from the map.
    static void openStore(int tab);
    // Shows the sale badge exactly while a sale runs.
    void refreshSaleBadge();

    utility::weak<Pyx2View> owner;
    // The counters' holders (their one child is the text), null when not built.
    BaseElement* starsCounter = nullptr;
    BaseElement* dustCounter = nullptr;
    BaseElement* dustButton = nullptr;
    BaseElement* settingsButton = nullptr;
    BaseElement* shopButton = nullptr;
    BaseElement* saleBadge = nullptr;
    SubscriptionHandle dustChanged;
    SubscriptionHandle progressReset;
    SubscriptionHandle progressRestored;

private:
    void showStars();
    void showDust();
};
