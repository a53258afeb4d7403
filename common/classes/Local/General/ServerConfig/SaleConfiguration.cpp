/*
 * Finds a product's best running sale and tracks which sales the player has seen. During a parse,
 * add fills the per-product lists and carries the seen marks over from the stored list, a string
 * of ids separated by slashes. The queries then search those lists at the current system time.
 * Marking a sale changes both the Sale in memory and the stored list, so the next parse finds it
 * seen.
 */
#include "common/classes/Local/General/ServerConfig/SaleConfiguration.h"

#include "common/classes/Local/General/ServerConfig/PlayerValues.h"
#include "common/classes/Local/General/ServerConfig/ServerTime.h"
#include "common/classes/Local/General/ServerConfig/StoreConfiguration.h"

#include <utility>

namespace {

constexpr const char* WATCHED_SALES = "COMMON_STORE_WATCHED_SALES";

template <typename Item>
bool firstUnwatched(SaleConfiguration& sales, const std::vector<Item>& items, bool markWatched) {
    // Stops at the first hit, so with markWatched a further call moves on to the next unseen sale.
    for (const Item& item : items) {
        if (sales.isActiveUnwatched(item.id, markWatched)) {
            return true;
        }
    }
    return false;
}

} // namespace

const Sale SaleConfiguration::nullSale{"", 0, 0, 0, true};

void SaleConfiguration::add(const std::string& product, Sale sale, int64_t now, const std::string& oldWatched,
                            std::string& newWatched) {
    if (now < sale.start || now > sale.end) {
        sale.watched = false;
    } else {
        // The slashes on both sides keep one id from matching inside another: "a1" is not found in
        // "/a12/".
        sale.watched = oldWatched.find("/" + sale.id + "/") != std::string::npos;
        if (sale.watched) {
            newWatched += sale.id + "/";
        }
    }
    sales[product].push_back(std::move(sale));
}

const Sale* SaleConfiguration::runningSale(const std::string& productId, int64_t now) const {
    auto it = sales.find(productId);
    if (it == sales.end()) {
        return nullptr;
    }
    // Points into the product's vector, so a later add for the same product can invalidate it.
    // Running discounts of 20, 30 and 30 give the second sale.
    const Sale* best = nullptr;
    int bestDiscount = 0;
    for (const Sale& s : it->second) {
        // Strictly greater: a tie keeps the earlier sale, and no discount is no sale.
        if (s.start <= now && now <= s.end && s.discount > bestDiscount) {
            best = &s;
            bestDiscount = s.discount;
        }
    }
    return best;
}

const Sale& SaleConfiguration::sale(const std::string& productId) const {
    const Sale* s = runningSale(productId, brix::Time::systemNow());
    return s ? *s : nullSale;
}

bool SaleConfiguration::isActiveUnwatched(const std::string& productId, bool markWatched) {
    // This object is not const here: the sale found may be marked.
    Sale* s = const_cast<Sale*>(runningSale(productId, brix::Time::systemNow()));
    if (!s || s->watched) {
        return false;
    }
    if (markWatched) {
        s->watched = true;
        PlayerValues& values = PlayerValues::instance();
        std::string watched = values.getString(WATCHED_SALES);
        // Before any parse wrote the list it lacks its leading slash, and the next parse would not find the id.
        if (watched.empty()) {
            watched.push_back('/');
        }
        // A stored "/a/" becomes "/a/b/" when sale b is marked.
        watched.append(s->id).push_back('/');
        values.setString(WATCHED_SALES, watched);
    }
    return s->discount != 0;
}

bool SaleConfiguration::isUnwatchedHintsSale(bool markWatched) {
    return catalogue && firstUnwatched(*this, catalogue->hints, markWatched);
}

bool SaleConfiguration::isUnwatchedMoneySale(bool markWatched) {
    return catalogue && firstUnwatched(*this, catalogue->money, markWatched);
}
