/*
 * Sits between the platform's store queue and the game's purchase delegate, and formats prices for
 * display. A products answer is turned into ProductData objects that hold ready-made price texts,
 * stored, and then passed to the delegate. Transaction updates arrive through the observer set in
 * the constructor; each state decides which delegate method is told and whether the transaction is
 * finished in the queue. The price helpers at the top depend only on the product and its locale,
 * while getPrice also reads the stored language preference.
 */
#include "common/classes/Local/Store/InAppPurchase.h"

#include "kaframework/core/Preferences.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr const char* RUBLE = "руб.";

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Both "en_US" and "en-US" give "en"; without a separator the cut is npos and the whole string is
// returned.
std::string language(const std::string& locale) {
    const size_t cut = locale.find_first_of("_-");
    return locale.substr(0, cut);
}

struct Marks {
    char decimal;
    const char* group;
};

Marks marksOf(const std::string& locale) {
    const std::string lang = language(locale);
    for (const char* l : {"de", "es", "it", "pt", "nl", "tr", "da", "id"}) {
        if (lang == l) {
            return {',', "."};
        }
    }
    for (const char* l : {"fr", "ru", "pl", "sv", "fi", "nb", "cs", "uk"}) {
        if (lang == l) {
            return {',', " "};
        }
    }
    // English and every language not listed above end up here, as does an empty locale.
    return {'.', ","};
}

// Takes the first run of digits: "Pack of 500" gives 500, and a title without digits gives 0.
int firstNumberIn(const std::string& title) {
    size_t i = 0;
    while (i < title.size() && !(title[i] >= '0' && title[i] <= '9')) {
        ++i;
    }
    long long value = 0;
    for (; i < title.size() && title[i] >= '0' && title[i] <= '9'; ++i) {
        value = value * 10 + (title[i] - '0');
        if (value > 1000000000) {
            break;
        }
    }
    return static_cast<int>(value);
}

} // namespace

// Rounds to two decimals first and groups afterwards, so a carry into the whole part is grouped
// correctly. The sign is removed before grouping and put back at the end. For 1234.5 and "de_DE"
// the digits "1234.50" become "1.234,50".
std::string formatPriceNumber(double price, const std::string& locale) {
    const Marks marks = marksOf(locale);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", std::fabs(price));
    std::string digits(buffer);
    const size_t dot = digits.find('.');
    std::string whole = digits.substr(0, dot);
    const std::string cents = dot == std::string::npos ? "00" : digits.substr(dot + 1);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A mark goes in where the digits still to come are a multiple of three, but not before
        // the first digit.
        if (i > 0 && (whole.size() - i) % 3 == 0) {
            grouped += marks.group;
        }
        grouped += whole[i];
    }
    return (price < 0 ? "-" : "") + grouped + marks.decimal + cents;
}

// An empty result means the price or the locale is missing. Otherwise the symbol picks the layout:
// "$4.99", the ruble sign after the number, or the currency code in front, as in "EUR 4,99".
std::string displayPriceOf(const KaNative::StoreProduct& product) {
    if (!product.hasPrice || product.locale.empty()) {
        return {};
    }
    const std::string number = formatPriceNumber(product.price, product.locale);
    if (product.currencySymbol == "$") {
        return "$" + number;
    }
    if (product.currencySymbol == RUBLE) {
        return number + " " + RUBLE;
    }
    return product.currencyCode + " " + number;
}

// displayPrice follows the product's own locale, while priceText uses the English marks for every
// product, so 1234.5 reads "1,234.50" there. A product without a price gets 0.0 and two empty
// texts.
ProductData::ProductData(const KaNative::StoreProduct& product)
    : tag(firstNumberIn(product.title)), price(product.hasPrice ? product.price : 0.0), productId(product.productId),
      title(product.title), description(product.description), displayPrice(displayPriceOf(product)),
      priceText(product.hasPrice && !product.locale.empty() ? formatPriceNumber(product.price, "en") : std::string()),
      currencyCode(product.currencyCode) {}

const std::string& ProductData::getPrice() {
    if (endsWith(displayPrice, RUBLE)) {
        std::string lang;
        if (Preferences* prefs = Preferences::instance) {
            if (KaString* stored = prefs->getStringForKey(Preferences::PREFS_LOCALE)) {
                lang = stored->getUtf8();
            }
        }
        // A missing preference counts as not Russian. The sign is cut by its length in bytes, as
        // its Cyrillic letters take two each in UTF-8. The change is stored in displayPrice, so
        // later calls no longer find the ending and return the text as it is.
        if (lang != "ru") {
            displayPrice = displayPrice.substr(0, displayPrice.size() - std::string(RUBLE).size()) + "rub";
        }
    }
    return displayPrice;
}

InAppPurchase::InAppPurchase(InAppPurchaseDelegate* d) : delegate(d) {
    KaNative::LocalStore::defaultQueue().setObserver(this);
}

// Clears the queue's observer without checking whose it is, so a successor must be constructed
// after this object is gone.
InAppPurchase::~InAppPurchase() {
    KaNative::LocalStore::defaultQueue().setObserver(nullptr);
}

// The pointer is borrowed from products_; the next successful products answer can invalidate it.
ProductData* InAppPurchase::getProductData(const std::string& productId) const {
    for (const auto& product : products_) {
        if (product->productId == productId) {
            return product.get();
        }
    }
    return nullptr;
}

void InAppPurchase::updatedTransactions(const std::vector<KaNative::StoreTransaction>& transactions) {
    using State = KaNative::StoreTransaction::State;
    KaNative::LocalStore& queue = KaNative::LocalStore::defaultQueue();
    for (const KaNative::StoreTransaction& t : transactions) {
        switch (t.state) {
        case State::Purchased:
        case State::Restored:
            // When provideContent returns false, this break skips finishTransaction, so a purchase
            // whose content was not delivered is not marked as done.
            if (delegate && !t.productId.empty() && !delegate->provideContent(t.productId, t.transactionId)) {
                break;
            }
            queue.finishTransaction(t.transactionId);
            break;
        case State::Failed: {
            const std::string product = t.productId.empty() ? "Unknown product" : t.productId;
            if (delegate) {
                if (t.errorCode == KaNative::StoreTransaction::PAYMENT_CANCELLED) {
                    delegate->transactionCancelled(product);
                } else {
                    delegate->transactionFailed(product,
                                                t.errorMessage.empty() ? "Unknown store error" : t.errorMessage);
                }
            }
            // Cancelled and failed payments are finished as well, as there is nothing left to
            // deliver.
            queue.finishTransaction(t.transactionId);
            break;
        }
        // Deferred and purchasing transactions are still undecided, so neither is finished here.
        case State::Deferred:
            if (delegate) {
                delegate->transactionDeferred(t.productId);
            }
            break;
        case State::Purchasing:
            break;
        }
    }
}

void InAppPurchase::productsResponse(const std::vector<KaNative::StoreProduct>& products) {
    // An empty answer is handled as a failed request, which keeps the earlier products.
    if (products.empty()) {
        productsRequestFailed("Cannot connect to the store");
        return;
    }
    std::vector<std::shared_ptr<ProductData>> made;
    made.reserve(products.size());
    for (const KaNative::StoreProduct& p : products) {
        if (!p.productId.empty()) {
            made.push_back(std::make_shared<ProductData>(p));
        }
    }
    // The list and the flag are updated before the delegate is called, so it can already look up
    // the new products with getProductData.
    products_ = std::move(made);
    answered_ = true;
    if (delegate) {
        delegate->didRecieveProductsResponse(products_);
    }
}

// Leaves products_ and answered_ untouched, so products from an earlier answer remain available
// after a failure.
void InAppPurchase::productsRequestFailed(const std::string& message) {
    KaLog::info("Store: the products request failed: %s", message.c_str());
    if (delegate) {
        delegate->productRequestDidFailWithError(message);
    }
}
