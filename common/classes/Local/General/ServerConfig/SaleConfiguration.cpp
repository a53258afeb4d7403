#include "common/classes/Local/General/ServerConfig/SaleConfiguration.h"

#include <utility>

const Sale SaleConfiguration::nullSale{};

void SaleConfiguration::add(const std::string& product, Sale sale, int64_t now, const std::string& oldWatched,
                            std::string& newWatched) {
    if (now < sale.start || now > sale.end) {
        sale.watched = false;
    } else {
        sale.watched = oldWatched.find("/" + sale.id + "/") != std::string::npos;
        if (sale.watched) {
            newWatched += sale.id + "/";
        }
    }
    sales.emplace(product, std::move(sale));
}
