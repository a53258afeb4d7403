#pragma once
// What the store's tests and the kill test's child stand on: a bundle folder with a products file, a small
// catalogue (hints, stardust and ad removal, one product each), the store's lent interface written down, and the
// main thread's queue run until it is empty.

#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/ServerConfig/SaleConfiguration.h"
#include "common/classes/Local/General/ServerConfig/StoreConfiguration.h"
#include "common/classes/Local/Store/Store.h"
#include "kaframework/core/platform/MainThreadQueue.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace storetest {

constexpr const char* HINTS_ID = "org.brixgame.test.hints";
constexpr const char* DUST_ID = "org.brixgame.test.dust";
constexpr const char* NOADS_ID = "org.brixgame.test.noads";

inline const char* productsText() {
    return R"({"products": [
  {"id": "org.brixgame.test.hints", "title": "10 hints", "price": 0.99, "locale": "en_US", "currency": "USD",
   "symbol": "$"},
  {"id": "org.brixgame.test.dust", "title": "100 stardust", "price": 1234.5, "locale": "de_DE", "currency": "EUR",
   "symbol": "€"},
  {"id": "org.brixgame.test.noads", "title": "No ads", "price": 2.99, "locale": "en_US", "currency": "USD",
   "symbol": "$"}
]})";
}

// Writes text into folder/store-products.json; false when it could not.
inline bool writeProducts(const std::string& folder, const std::string& text) {
    // A new file, never one written through a link into another folder (a bundle linked entry by entry).
    const std::string path = folder + "/store-products.json";
    std::remove(path.c_str());
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// The catalogue: hints amount x hintsAmount, stardust x dustAmount, and ad removal.
inline void setCatalogue(int hintsAmount, int dustAmount) {
    Configuration* config = Configuration::instance();
    config->store = std::make_unique<StoreConfiguration>();
    config->store->hints.emplace_back("hints10", hintsAmount, pictureToQuad("hints_m"), FxFactory::shop_hint, false,
                                      false, HINTS_ID, 1);
    config->store->money.emplace_back("dust100", dustAmount, pictureToQuad("money_m"), FxFactory::shop_stardust, false,
                                      true, DUST_ID, 2);
    config->store->disableAdsInapp = NOADS_ID;
    if (!config->sales) {
        config->sales = std::make_unique<SaleConfiguration>();
    }
    config->sales->sales.clear();
    config->sales->catalogue = config->store.get();
    // As after a whole document was read.
    config->loaded = true;
}

// A sale of 100 percent on both paid items, running a day either side of now: each pack credits twice its amount.
inline void runSale() {
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::string watched;
    for (const char* item : {"hints10", "dust100"}) {
        Configuration::instance()->sales->add(
            item, Sale{std::string("double-") + item, 100, now - 86400, now + 86400, false}, now, "", watched);
    }
}

// Runs the main thread's queue until nothing waits; answers how many calls ran.
inline int drain() {
    int ran = 0;
    for (int round = 0; round < 100; ++round) {
        const int now = KaNative::MainThreadQueue::deliver(0);
        ran += now;
        if (now == 0) {
            break;
        }
    }
    return ran;
}

// The store's lent interface, written down.
struct LentInterface {
    void install() {
        Store::Interface& lent = Store::interface();
        lent.acquireOverlay = [this] { ++overlay; };
        lent.yieldOverlay = [this] { --overlay; };
        lent.showThanks = [this](bool) { ++thanks; };
        lent.showMessage = [this](const std::string& title, const std::string& m) {
            titles.push_back(title);
            messages.push_back(m);
        };
        lent.text = [](int index) { return "text " + std::to_string(index); };
    }
    int overlay = 0;
    int thanks = 0;
    std::vector<std::string> titles;
    std::vector<std::string> messages;
};

} // namespace storetest
