#include "common/classes/Local/Store/Store.h"

#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/ServerConfig/SaleConfiguration.h"
#include "common/classes/Local/General/ServerConfig/StoreConfiguration.h"
#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/Prop.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/Store/DustHelper.h"
#include "common/classes/Local/Store/Sources.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/BannerController.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/media/SoundMgr.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

namespace {

// The transaction whose product SS_STORE_PENDING_INAPP names, and the transactions credited lately ("/id/id/"):
// plain values saved in the same commit as the credit.
const Prop<std::string> PENDING_TRANSACTION("COMMON_STORE_PENDING_TRANSACTION");
const Prop<std::string> CREDITED_TRANSACTIONS("COMMON_STORE_CREDITED_TRANSACTIONS");

Store*& current() {
    static Store* store = nullptr;
    return store;
}

bool wasCredited(const std::string& transactionId) {
    return !transactionId.empty() && CREDITED_TRANSACTIONS.get().find("/" + transactionId + "/") != std::string::npos;
}

void markCredited(const std::string& transactionId) {
    if (transactionId.empty()) {
        return;
    }
    std::string list = CREDITED_TRANSACTIONS.get();
    if (list.empty() || list.front() != '/') {
        list = "/";
    }
    list += transactionId + "/";
    // Only the latest few: older ones were finished long ago.
    size_t entries = 0;
    for (char c : list) {
        entries += c == '/';
    }
    while (entries > Store::CREDITED_KEPT + 1) {
        list.erase(0, list.find('/', 1));
        --entries;
    }
    CREDITED_TRANSACTIONS.set(list);
}

const StoreConfiguration* catalogue() {
    Configuration* config = Configuration::instance();
    return config ? config->store.get() : nullptr;
}

int discountOf(const CatalogueItem& item) {
    Configuration* config = Configuration::instance();
    return config && config->sales ? config->sales->sale(item.id).discount : 0;
}

// amount x (discount / 100 + 1) in single precision, truncated; kept within the integer range.
int creditedAmount(int amount, int discount) {
    const float value = static_cast<float>(amount) * (static_cast<float>(discount) / 100.0f + 1.0f);
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= static_cast<float>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

std::string textOf(int index, const char* fallback) {
    std::string text;
    if (Store::interface().text) {
        text = Store::interface().text(index);
    }
    return text.empty() ? fallback : text;
}

} // namespace

bool StoreHelper::isStoreEnabled() {
    return std::strcmp(Configuration::STORE_NAME, "amazon") != 0;
}

void DefaultDisableAdsObserver::onDisableAdsPurchased() {
    KaF::Application* app = KaF::Application::existingInstance();
    if (app && app->bannerController) {
        app->bannerController->disableBanners();
    }
    // Also without a banner controller: the interstitials read the same value.
    if (Preferences::instance) {
        Preferences::instance->setBooleanForKey(true, Pyx2Preferences::PREFS_AD_DISABLED, false);
    }
    sharedEventBus().post(Events::AdsDisabled{});
}

Store::Interface& Store::interface() {
    static Interface lent;
    return lent;
}

std::function<bool()>& Store::reachability() {
    static std::function<bool()> reachable;
    return reachable;
}

bool Store::isReachable() {
    if (reachability()) {
        return reachability()();
    }
    const char* offline = std::getenv("BRIX_OFFLINE");
    return !(offline && std::strcmp(offline, "1") == 0);
}

Store* Store::instance() {
    if (!current()) {
        current() = new Store();
    }
    return current();
}

Store* Store::existingInstance() {
    return current();
}

void Store::destroyInstance() {
    delete current();
    current() = nullptr;
}

Store::Store() {
    addObserver(&defaultDisableAdsObserver);
    pending = !SecureProps::SS_STORE_PENDING_INAPP.get().empty();
    // Made after the pending flag: the platform's replay of unfinished transactions is posted first, and the
    // pending credit below finds it done when the replay credited the same transaction.
    inAppPurchase = std::make_unique<InAppPurchase>(this);
    if (pending) {
        KaNative::MainThreadQueue::post([] {
            if (Store* store = current()) {
                store->creditPendingPurchase();
            }
        });
    }
    resumeSubscription =
        sharedEventBus().subscribe<Events::Resume>([this](const Events::Resume&) { requestProductsData(); });
}

Store::~Store() {
    inAppPurchase.reset();
}

bool Store::isValidInappId(const std::string& id) {
    if (id.empty() || id.size() > MAX_INAPP_LENGTH) {
        return false;
    }
    for (unsigned char c : id) {
        if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-')) {
            return false;
        }
    }
    return true;
}

void Store::requestProductsData() const {
    const StoreConfiguration* items = catalogue();
    if (!items) {
        return;
    }
    std::vector<std::string> ids;
    for (const Money& m : items->money) {
        ids.push_back(m.inapp);
    }
    for (const PaidHints& h : items->hints) {
        ids.push_back(h.inapp);
    }
    if (inAppPurchase->hasProducts() && inAppPurchase->productCount() == ids.size()) {
        return;
    }
    if (!KaNative::LocalStore::canMakePayments()) {
        return;
    }
    std::set<std::string> asked;
    for (const std::string& id : ids) {
        if (isValidInappId(id)) {
            asked.insert(id);
        } else if (!id.empty()) {
            KaLog::warning("Store: the catalogue's product id \"%.64s\" is not one the store sells; left out",
                           id.c_str());
        }
    }
    KaNative::LocalStore::defaultQueue().requestProducts(asked);
}

bool Store::contains(const CatalogueItem& item) const {
    return isValidInappId(item.inapp) && inAppPurchase->getProductData(item.inapp) != nullptr;
}

std::string Store::price(const CatalogueItem& item) const {
    ProductData* product = isValidInappId(item.inapp) ? inAppPurchase->getProductData(item.inapp) : nullptr;
    return product ? product->getPrice() : std::string();
}

void Store::purchase(const std::string& productId) {
    if (pending) {
        return;
    }
    if (!isReachable()) {
        transactionFailed(productId, textOf(TEXT_NO_CONNECTION, "No connection"));
        return;
    }
    if (!KaNative::LocalStore::canMakePayments()) {
        const bool apple = std::strcmp(Configuration::STORE_NAME, "AppleAppStore") == 0;
        transactionFailed(productId, apple ? textOf(TEXT_PAYMENTS_DISABLED, "Payments are disabled")
                                           : textOf(TEXT_OTHER_STORE_DISABLED, "Payments are disabled"));
        return;
    }
    if (!isValidInappId(productId)) {
        KaLog::error("Store: a payment for the product id \"%.64s\" is refused", productId.c_str());
        transactionFailed(productId, "Unknown product");
        return;
    }
    acquireOverlay();
    KaNative::LocalStore::defaultQueue().addPayment(productId);
}

void Store::purchaseDisableAds() {
    const StoreConfiguration* items = catalogue();
    const std::string id = items ? items->disableAdsInapp : std::string();
    if (!id.empty()) {
        purchase(id);
        return;
    }
    notifyObservers([](StoreObserver* o) { o->onDisableAdsPurchased(); });
}

void Store::acquireOverlay() {
    if (interface().acquireOverlay) {
        interface().acquireOverlay();
    }
    ++overlayCount;
}

void Store::releaseOverlay() {
    for (; overlayCount > 0; --overlayCount) {
        if (interface().yieldOverlay) {
            interface().yieldOverlay();
        }
    }
}

void Store::clearPendingPurchase() {
    pending = false;
    SecureProps::batchUpdate([] {
        SecureProps::SS_STORE_PENDING_INAPP.set(std::string());
        PENDING_TRANSACTION.set(std::string());
    });
    releaseOverlay();
}

bool Store::provideContent(const std::string& productId, const std::string& transactionId) {
    if (wasCredited(transactionId)) {
        KaLog::info("Store: the transaction %s (%s) was credited before; finished only", transactionId.c_str(),
                    productId.c_str());
        return true;
    }
    SecureProps::batchUpdate([&] {
        SecureProps::SS_STORE_PENDING_INAPP.set(productId);
        PENDING_TRANSACTION.set(transactionId);
    });
    pending = true;
    return creditPendingPurchase();
}

bool Store::creditPendingPurchase() {
    const std::string product = SecureProps::SS_STORE_PENDING_INAPP.get();
    if (product.empty()) {
        // Nothing pending (credited by the platform's replay already): only the flag and holds to clear.
        pending = false;
        releaseOverlay();
        return true;
    }
    // Before the first catalogue is read nothing could match: the purchase waits for it, unfinished.
    const StoreConfiguration* known = catalogue();
    if (!known || (known->hints.empty() && known->money.empty() && known->disableAdsInapp != product)) {
        KaLog::warning("Store: no catalogue yet to credit \"%.64s\" by; it stays pending", product.c_str());
        releaseOverlay();
        return false;
    }
    const std::string transaction = PENDING_TRANSACTION.get();
    bool committed = false;
    auto credit = [&] {
        committed = true;
        if (!wasCredited(transaction)) {
            const StoreConfiguration* items = catalogue();
            const PaidHints* hints = nullptr;
            const Money* money = nullptr;
            if (items) {
                for (const PaidHints& h : items->hints) {
                    if (!hints && h.inapp == product) {
                        hints = &h;
                    }
                }
                for (const Money& m : items->money) {
                    if (!money && m.inapp == product) {
                        money = &m;
                    }
                }
            }
            if (items && product == items->disableAdsInapp) {
                notifyObservers([](StoreObserver* o) { o->onDisableAdsPurchased(); });
            } else if (hints) {
                const int discount = discountOf(*hints);
                const int credited = creditedAmount(hints->amount, discount);
                sharedEventBus().post(
                    Events::Purchase(credited, discount != 0, hints->dollars, product, Sources::HINT));
                const int64_t sum = int64_t{SecureProps::SS_HINTS.get()} + credited;
                SecureProps::SS_HINTS.set(static_cast<int>(std::min<int64_t>(sum, std::numeric_limits<int>::max())));
                if (BrixCloudAccessor* cloud = brixCloudAccessor()) {
                    cloud->storePurchasesInCloud();
                }
                const PaidHints item = *hints;
                notifyObservers([&item](StoreObserver* o) { o->onPurchased(item); });
            } else if (money) {
                const int discount = discountOf(*money);
                const int credited = creditedAmount(money->amount, discount);
                sharedEventBus().post(
                    Events::Purchase(credited, discount != 0, money->dollars, product, Sources::DUST));
                const Money item = *money;
                DustHelper::gainDust(credited, Sources::IAP);
                notifyObservers([&item](StoreObserver* o) { o->onPurchased(item); });
            } else {
                KaLog::error("Store: the bought product \"%.64s\" is in no catalogue list; nothing credited",
                             product.c_str());
            }
            markCredited(transaction);
        }
        SecureProps::SS_STORE_PENDING_INAPP.set(std::string());
        PENDING_TRANSACTION.set(std::string());
    };
    // One commit; a record found broken is reset by the batch without running it, and the credit then goes into
    // the fresh record.
    SecureProps::batchUpdate(credit);
    if (!committed) {
        SecureProps::batchUpdate(credit);
    }
    if (!committed) {
        KaLog::error("Store: the purchase of \"%.64s\" could not be credited now; it stays pending", product.c_str());
        releaseOverlay();
        return false;
    }
    if (interface().showThanks) {
        interface().showThanks(false);
    }
    playSound(SOUND_PURCHASED, 0, 1.0f);
    clearPendingPurchase();
    return true;
}

void Store::catalogueRead() {
    requestProductsData();
    if (pending) {
        creditPendingPurchase();
    }
}

void Store::transactionCancelled(const std::string& productId) {
    KaLog::info("Store: the payment for \"%.64s\" was cancelled", productId.c_str());
    clearPendingPurchase();
}

void Store::transactionFailed(const std::string& productId, const std::string& message) {
    KaLog::info("Store: the payment for \"%.64s\" failed: %s", productId.c_str(), message.c_str());
    clearPendingPurchase();
    std::string shown = message;
    if (!isReachable()) {
        shown = textOf(TEXT_NO_CONNECTION, "No connection");
    }
    if (interface().showMessage) {
        interface().showMessage(shown);
    }
}

void Store::transactionDeferred(const std::string& productId) {
    // Waiting for someone's approval: the player may go on; the platform reports the outcome later.
    KaLog::info("Store: the payment for \"%.64s\" waits for approval", productId.c_str());
    if (!pending) {
        releaseOverlay();
    }
}

PROCESS_HOOK_RESET(ProcessHook::StoreModel, [] {
    Store::destroyInstance();
    Store::interface() = Store::Interface();
    Store::reachability() = nullptr;
})
