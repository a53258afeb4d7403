#pragma once
// The store catalogue of the remote configuration: hints packs and stardust packs sold for money, in document
// order, and the product of the ad-removal purchase. The item types are the store's; the store model grows them.

#include "kaframework/visual/FxFactory.h"

#include <string>
#include <vector>

// One catalogue item sold for money; the fields in the order the configuration gives them.
struct CatalogueItem {
    CatalogueItem(std::string id, int amount, int picture, FxFactory::Fxname effect, bool popular, bool best,
                  std::string inapp, int dollars)
        : id(std::move(id)), amount(amount), picture(picture), effect(effect), popular(popular), best(best),
          inapp(std::move(inapp)), dollars(dollars) {}

    std::string id;
    // Hints, or stardust for a money item.
    int amount;
    // Quad id of the item's picture.
    int picture;
    FxFactory::Fxname effect;
    bool popular;
    bool best;
    // The store product identifier of the purchase.
    std::string inapp;
    int dollars;
};

// A pack of hints sold for money.
struct PaidHints : CatalogueItem {
    using CatalogueItem::CatalogueItem;
};

// A pack of stardust sold for money.
struct Money : CatalogueItem {
    using CatalogueItem::CatalogueItem;
};

// Hints sold for stardust: the configuration fills none.
struct F2pHints {};

// The quad id of a catalogue picture name (quads 17 to 28 of the shop atlas, resource 192); a name that is
// missing or unknown takes the table's first entry, "hints_xs".
int pictureToQuad(const std::string& picture);

struct StoreConfiguration {
    // The full-version purchase: what disableAdsInapp holds before the first parse.
    static constexpr const char* FULL_VERSION_INAPP = "org.brixgame.brix.fullversion";

    std::vector<PaidHints> hints;
    std::vector<F2pHints> f2pHints;
    std::vector<Money> money;
    std::string disableAdsInapp = FULL_VERSION_INAPP;
};
