#pragma once
// The timed sales of the remote configuration: every sale by the product it discounts (several per product, in
// the order the document lists them), and the delay before the return sale starts. The store reads a product's
// best running sale and whether the player has seen it; what was seen is kept in "COMMON_STORE_WATCHED_SALES".

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct StoreConfiguration;

struct Sale {
    std::string id;
    // Percent.
    int discount = 0;
    // Unix seconds, 64-bit; both ends count as running.
    int64_t start = 0;
    int64_t end = 0;
    bool watched = false;
};

struct SaleConfiguration {
    // Five days.
    static constexpr int DEFAULT_RETURN_SALE_START_TIMEOUT = 432000;
    // What a product without a running sale has: no id, no discount, and already seen.
    static const Sale nullSale;

    // The insertion step of a parse: a sale that is not running at now is unwatched; a running one is watched
    // exactly when oldWatched holds "/" + id + "/", and then id + "/" joins newWatched. Then it is appended to the
    // product's sales.
    void add(const std::string& product, Sale sale, int64_t now, const std::string& oldWatched,
             std::string& newWatched);

    // The product's running sale with the greatest discount above 0 (the first listed on a tie), at the server
    // clock's system time (brix::Time::systemNow); nullSale without one.
    const Sale& sale(const std::string& productId) const;
    // Whether the product's running sale is one the player has not seen; with markWatched it counts as seen from
    // now on and its id joins the stored list.
    bool isActiveUnwatched(const std::string& productId, bool markWatched);
    // isActiveUnwatched over the catalogue's hints packs (stardust packs), in catalogue order, up to the first
    // that answers true: with markWatched only that one is marked. False without a catalogue.
    bool isUnwatchedHintsSale(bool markWatched);
    bool isUnwatchedMoneySale(bool markWatched);

    // Product id -> its sales in insertion order (a hash multimap that keeps the order of equal keys).
    std::unordered_map<std::string, std::vector<Sale>> sales;
    int returnSaleStartTimeout = DEFAULT_RETURN_SALE_START_TIMEOUT;
    // The catalogue whose items the two catalogue queries walk; not owned (the configuration owns both).
    const StoreConfiguration* catalogue = nullptr;

private:
    const Sale* runningSale(const std::string& productId, int64_t now) const;
};
