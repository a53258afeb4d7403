#pragma once
// The timed sales of the remote configuration: every sale by the product it discounts (several per product), and
// the delay before the return sale starts. The store model adds its queries over them.

#include <cstdint>
#include <string>
#include <unordered_map>

struct Sale {
    std::string id;
    // Percent.
    int discount = 0;
    // Unix seconds, 64-bit.
    int64_t start = 0;
    int64_t end = 0;
    bool watched = false;
};

struct SaleConfiguration {
    // Five days.
    static constexpr int DEFAULT_RETURN_SALE_START_TIMEOUT = 432000;
    // The empty sale of a product without an active one.
    static const Sale nullSale;

    // The insertion step of a parse: a sale that is not running at now is unwatched; a running one is watched
    // exactly when oldWatched holds "/" + id + "/", and then id + "/" joins newWatched. Then it is inserted.
    void add(const std::string& product, Sale sale, int64_t now, const std::string& oldWatched,
             std::string& newWatched);

    std::unordered_multimap<std::string, Sale> sales;
    int returnSaleStartTimeout = DEFAULT_RETURN_SALE_START_TIMEOUT;
};
