/*
 * Takes a purchase from the tap to its credit. purchase() checks whether a payment may start and
 * hands the product to the platform queue; the outcome returns through InAppPurchase to
 * provideContent or to one of the cancelled, failed and deferred calls. provideContent first
 * writes product and transaction into the preferences, then creditPendingPurchase reads them back,
 * so a fresh report, the start-up task and a late catalogue share one crediting path. Its result
 * decides whether the transaction is finished or left open. The pending flag mirrors the stored
 * product, and overlayCount tracks the holds that an outcome gives back.
 */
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
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/LocalStore.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/media/SoundMgr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

namespace {

// The transaction whose product SS_STORE_PENDING_INAPP names, and the transactions credited ("/id/id/", plain ids
// only): plain values saved in the same commit as the credit.
const Prop<std::string> PENDING_TRANSACTION("COMMON_STORE_PENDING_TRANSACTION");
const Prop<std::string> CREDITED_TRANSACTIONS("COMMON_STORE_CREDITED_TRANSACTIONS");

// Null until a constructor call has returned, because instance() assigns the pointer afterwards.
// Code that runs during construction therefore finds no store here.
Store*& current() {
    static Store* store = nullptr;
    return store;
}

// The credited ids as stored; an entry that is no plain id is dropped with a log line.
std::set<std::string> creditedIds() {
    std::set<std::string> ids;
    const std::string list = CREDITED_TRANSACTIONS.get();
    size_t start = 0;
    bool dropped = false;
    // With "/a1/b2/" the slash at 0 gives an empty run that is skipped, then 1 to 3 gives "a1" and
    // 4 to 6 gives "b2"; start becomes 7, the size, and the loop ends.
    while (start < list.size()) {
        size_t end = list.find('/', start);
        // A list without its closing slash still yields its last id: the run goes to the end of
        // the text, and start then lies past it.
        if (end == std::string::npos) {
            end = list.size();
        }
        if (end > start) {
            std::string id = list.substr(start, end - start);
            if (KaNative::LocalStore::isPlainId(id)) {
                ids.insert(std::move(id));
            } else {
                dropped = true;
            }
        }
        start = end + 1;
    }
    if (dropped) {
        KaLog::warning("Store: a credited transaction id that is no plain id was dropped from the record");
    }
    return ids;
}

// Written only when it changes what is stored.
void storeCreditedIds(const std::set<std::string>& ids) {
    std::string list(1, '/');
    for (const std::string& id : ids) {
        list.append(id).push_back('/');
    }
    const std::string stored = CREDITED_TRANSACTIONS.get();
    // A std::set is sorted, so equal sets give equal text and comparing strings is enough. An
    // empty set is written as "/", which counts as the same as no value at all, so a first run
    // writes nothing.
    if (list != stored && !(ids.empty() && stored.empty())) {
        CREDITED_TRANSACTIONS.set(list);
    }
}

// What the notices say when the strings resource has no text at their index.
constexpr const char* WAITING_TITLE = "Purchases are waiting";
constexpr const char* NO_PAYMENT_STARTED = "No payment was started. Purchases wait until the game's keychain can be "
                                           "read again.";
constexpr const char* CREDITED_LATER = "What you bought is kept and credited at the next start that can read the "
                                       "game's keychain.";

// Without preferences the answer is false, so a credit made then keeps its transaction open
// instead of finishing it unsaved.
bool preferencesSaved() {
    return Preferences::instance && !Preferences::instance->isSaveFailing();
}

// The pointer is borrowed from the configuration and null until one exists with its store part.
// Callers look it up at each use rather than keep it.
const StoreConfiguration* catalogue() {
    Configuration* config = Configuration::instance();
    return config ? config->store.get() : nullptr;
}

// A percentage on top of the amount; 0 when there is no configuration or no sales part, which
// leaves the amount as it is.
int discountOf(const CatalogueItem& item) {
    Configuration* config = Configuration::instance();
    return config && config->sales ? config->sales->sale(item.id).discount : 0;
}

// amount x (discount / 100 + 1) in single precision, truncated; kept within the integer range.
int creditedAmount(int amount, int discount) {
    // An amount of 25 with a discount of 50 gives 25 x 1.5 = 37.5, credited as 37: the discount
    // adds to what the player receives and does not lower the price.
    const float value = static_cast<float>(amount) * (static_cast<float>(discount) / 100.0f + 1.0f);
    if (!(value > 0.0f)) {
        return 0;
    }
    // As a float the largest int, 2147483647, becomes 2147483648, so the test has to be >=.
    // Casting that very value to int would be undefined.
    if (value >= static_cast<float>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

// The fallback serves both when no text function has been lent and when the lent one answers with
// an empty string, so a message raised before the screens exist still has words.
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
    // Posted last, after the preference is set, so a subscriber that reads the preference on this
    // event finds ads already disabled. It goes out even when there is neither a controller nor
    // preferences.
    sharedEventBus().post(Events::AdsDisabled{});
}

// Lives apart from the store, so the screens can fill it before a store exists, and it outlasts
// destroyInstance. Each member is tested for emptiness right before it is called.
Store::Interface& Store::interface() {
    static Interface lent;
    return lent;
}

std::function<bool()>& Store::reachability() {
    static std::function<bool()> reachable;
    return reachable;
}

// A function set through reachability() decides alone; the environment variable is looked at only
// without one, and only the exact value "1" means offline.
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
    Configuration* config = Configuration::instance();
    // A configuration read before the store was made counts at once, without waiting for
    // catalogueRead.
    catalogueReady = config && config->loaded;
    pruneCredited();
    if (pending) {
        // The task looks the store up again instead of capturing this, because the store may have
        // been destroyed before the queue runs it.
        KaNative::MainThreadQueue::post([] {
            if (Store* store = current()) {
                store->creditPendingPurchase();
            }
        });
    }
    // A Resume event is a further chance to finish transactions whose credit could not be saved,
    // and to ask again for products when the last answer was missing or short.
    resumeSubscription = sharedEventBus().subscribe<Events::Resume>([this](const Events::Resume&) {
        finishSavedCredits();
        requestProductsData();
    });
}

Store::~Store() {
    // Released while the whole store still exists. Left to the implicit destruction, the members
    // declared after it, awaitingSave among them, would be gone first.
    inAppPurchase.reset();
}

bool Store::isValidInappId(const std::string& id) {
    return KaNative::LocalStore::isPlainId(id);
}

bool Store::wasCredited(const std::string& transactionId) {
    return KaNative::LocalStore::isPlainId(transactionId) && creditedIds().count(transactionId) != 0;
}

void Store::pruneCredited() {
    const std::set<std::string> credited = creditedIds();
    std::set<std::string> open;
    for (const KaNative::StoreTransaction& t : KaNative::LocalStore::defaultQueue().unfinished()) {
        open.insert(t.transactionId);
    }
    // With a1, b2 and c3 on record, b2 still in the queue and c3 pending, b2 and c3 are kept and
    // a1 is dropped. Only an unfinished transaction can be reported again, so a1 needs no guard
    // any more, and the list does not grow with each purchase.
    std::set<std::string> kept;
    for (const std::string& id : credited) {
        // The pending one may not have reached the queue's file before a kill; it stays until credited.
        if (open.count(id) || id == PENDING_TRANSACTION.get()) {
            kept.insert(id);
        }
    }
    storeCreditedIds(kept);
}

bool Store::catalogueKnown() const {
    Configuration* config = Configuration::instance();
    // The flag stays set once the catalogue was read; the second test covers a configuration that
    // has loaded since the constructor ran but whose catalogueRead call has not come yet.
    return catalogueReady || (config && config->loaded);
}

void Store::tellReadOnly(bool paid) {
    if (toldReadOnly) {
        return;
    }
    toldReadOnly = true;
    if (interface().showMessage) {
        interface().showMessage(textOf(TEXT_PURCHASES_WAIT_TITLE, WAITING_TITLE),
                                paid ? textOf(TEXT_CREDITED_LATER, CREDITED_LATER)
                                     : textOf(TEXT_NO_PAYMENT_STARTED, NO_PAYMENT_STARTED));
    }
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
    // hasProducts() is needed beside the count: with an empty catalogue 0 would equal 0 before any
    // answer came. If the catalogue lists 7 products and the answer held 6, the request is sent
    // again.
    if (inAppPurchase->hasProducts() && inAppPurchase->productCount() == ids.size()) {
        return;
    }
    if (!KaNative::LocalStore::canMakePayments()) {
        return;
    }
    // The set merges ids that appear twice. An empty id is left out silently, while one that is
    // malformed is left out with a warning, so one bad entry does not hold back the others.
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
    // Being in the catalogue is not enough: the platform must also have described the product, so
    // this is false until a products answer has arrived.
    return isValidInappId(item.inapp) && inAppPurchase->getProductData(item.inapp) != nullptr;
}

std::string Store::price(const CatalogueItem& item) const {
    ProductData* product = isValidInappId(item.inapp) ? inAppPurchase->getProductData(item.inapp) : nullptr;
    return product ? product->getPrice() : std::string();
}

void Store::purchase(const std::string& productId) {
    finishSavedCredits();
    // The record has room for one pending product, so no new payment starts while it is taken. The
    // tap is dropped without a message.
    if (pending) {
        return;
    }
    // Comes before the checks that end in transactionFailed, because that path writes to the
    // record through clearPendingPurchase.
    if (SecureProps::refuses("a purchase")) {
        KaLog::error("Store: no payment for \"%.64s\" while the record is read-only", productId.c_str());
        // tellReadOnly returns early once it has spoken, so the flag is cleared to give this tap
        // its own notice.
        toldReadOnly = false;
        tellReadOnly(false);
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
    // The hold is counted before the payment is handed over. An outcome arriving ahead of it would
    // find nothing to release, and the overlay would stay up.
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
    // With no product id for ad removal there is nothing to pay for: the observers are told
    // directly, with no transaction and no pending record.
    notifyObservers([](StoreObserver* o) { o->onDisableAdsPurchased(); });
}

void Store::acquireOverlay() {
    if (interface().acquireOverlay) {
        interface().acquireOverlay();
    }
    ++overlayCount;
}

void Store::releaseOverlay() {
    // Gives back every hold at once, not just one. If the payment took one and the popup another,
    // yieldOverlay is called twice and the count ends at 0. The count falls even when no
    // yieldOverlay is lent.
    for (; overlayCount > 0; --overlayCount) {
        if (interface().yieldOverlay) {
            interface().yieldOverlay();
        }
    }
}

void Store::clearPendingPurchase() {
    pending = false;
    // Both values are cleared in one batch, so a stored transaction id is not left behind without
    // its product.
    SecureProps::batchUpdate([] {
        SecureProps::SS_STORE_PENDING_INAPP.set(std::string());
        PENDING_TRANSACTION.set(std::string());
    });
    releaseOverlay();
}

bool Store::provideContent(const std::string& productId, const std::string& transactionId) {
    if (!isValidInappId(productId) || !KaNative::LocalStore::isPlainId(transactionId)) {
        KaLog::error("Store: a purchase reported with the product \"%.64s\" and the transaction \"%.64s\" is no "
                     "plain one; not credited, left open",
                     productId.c_str(), transactionId.c_str());
        releaseOverlay();
        return false;
    }
    // Asked before the read-only check: a transaction already on record needs no further write, so
    // it can be finished even while the record refuses changes.
    if (wasCredited(transactionId)) {
        KaLog::info("Store: the transaction %s (%s) was credited before; finished only", transactionId.c_str(),
                    productId.c_str());
        return true;
    }
    if (SecureProps::refuses("a purchase's credit")) {
        KaLog::error("Store: the purchase of \"%.64s\" cannot be credited while the record is read-only; its "
                     "transaction stays open for the next start",
                     productId.c_str());
        releaseOverlay();
        tellReadOnly(true);
        return false;
    }
    // Set inside the batch because the batch can return without running its function; only then is
    // it known that the purchase was written down.
    bool recorded = false;
    SecureProps::batchUpdate([&] {
        SecureProps::SS_STORE_PENDING_INAPP.set(productId);
        PENDING_TRANSACTION.set(transactionId);
        recorded = true;
    });
    if (!recorded) {
        KaLog::error("Store: the purchase of \"%.64s\" could not be recorded; its transaction stays open",
                     productId.c_str());
        releaseOverlay();
        return false;
    }
    // From here the purchase is in the record. If the credit below has to wait for the catalogue,
    // catalogueRead or the next start picks it up from there.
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
    // Before the whole configuration is read nothing could match, nor its sale count: the purchase waits for it,
    // unfinished.
    const StoreConfiguration* known = catalogue();
    // A configuration whose hint and money lists are both empty counts as not ready, unless the
    // product is the ad removal, which needs no list entry to be credited.
    if (!catalogueKnown() || !known ||
        (known->hints.empty() && known->money.empty() && known->disableAdsInapp != product)) {
        KaLog::warning("Store: no catalogue yet to credit \"%.64s\" by; it stays pending", product.c_str());
        releaseOverlay();
        return false;
    }
    if (SecureProps::refuses("a purchase's credit")) {
        KaLog::error("Store: the purchase of \"%.64s\" cannot be credited while the record is read-only; it stays "
                     "pending",
                     product.c_str());
        releaseOverlay();
        tellReadOnly(true);
        return false;
    }
    const std::string transaction = PENDING_TRANSACTION.get();
    bool committed = false;
    bool creditedNow = false;
    // Both flags are set inside, since the function may be passed to a second batch: committed
    // shows that it ran at all, creditedNow that this run found the transaction not yet on record.
    auto credit = [&] {
        committed = true;
        creditedNow = false;
        if (!wasCredited(transaction)) {
            creditedNow = true;
            const StoreConfiguration* items = catalogue();
            const PaidHints* hints = nullptr;
            const Money* money = nullptr;
            if (items) {
                for (const PaidHints& h : items->hints) {
                    // The first entry with this product wins when several share it. An ad removal
                    // id is tested before both lists, and hints come before money.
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
                // Added in 64 bits so that the sum cannot overflow: 2147483640 hints plus 10 would
                // be 2147483650 and is stored as 2147483647.
                const int64_t sum = int64_t{SecureProps::SS_HINTS.get()} + credited;
                SecureProps::SS_HINTS.set(static_cast<int>(std::min<int64_t>(sum, std::numeric_limits<int>::max())));
                if (BrixCloudAccessor* cloud = brixCloudAccessor()) {
                    cloud->storePurchasesInCloud();
                }
                // Observers get a copy, which stays valid even if one of them causes the
                // configuration to replace its lists.
                const PaidHints item = *hints;
                notifyObservers([&item](StoreObserver* o) { o->onPurchased(item); });
            } else if (money) {
                const int discount = discountOf(*money);
                const int credited = creditedAmount(money->amount, discount);
                sharedEventBus().post(
                    Events::Purchase(credited, discount != 0, money->dollars, product, Sources::DUST));
                const Money item = *money;
                // The wallet is given the currency source "iap", which marks the stardust as
                // bought, while the event above carries the item type "dust".
                DustHelper::gainDust(credited, Sources::IAP);
                notifyObservers([&item](StoreObserver* o) { o->onPurchased(item); });
            } else {
                KaLog::error("Store: the bought product \"%.64s\" is in no catalogue list; nothing credited",
                             product.c_str());
            }
            // Added in the same batch as the credit, so the two cannot be saved apart. An id that
            // is not plain is not recorded; clearing the pending product below is then what ends
            // the purchase.
            if (KaNative::LocalStore::isPlainId(transaction)) {
                std::set<std::string> ids = creditedIds();
                ids.insert(transaction);
                storeCreditedIds(ids);
            }
        }
        // Also reached when the transaction was already on record, so a leftover pending product
        // is cleared without being credited again.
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
    pending = false;
    releaseOverlay();
    if (creditedNow) {
        KaLog::info("Store: \"%.64s\" credited (transaction %.64s)", product.c_str(), transaction.c_str());
    }
    if (!preferencesSaved()) {
        // Credited in memory, where every later save point tries again: the transaction stays open until one works,
        // and a kill before that leaves it to the next start.
        KaLog::error("Store: the credit of \"%.64s\" could not be saved; its transaction stays open until a save "
                     "works",
                     product.c_str());
        if (KaNative::LocalStore::isPlainId(transaction)) {
            awaitingSave.push_back(transaction);
        }
        return false;
    }
    // Thanks and sound come only after a save that worked. A credit finished later by
    // finishSavedCredits gets neither.
    if (interface().showThanks) {
        interface().showThanks(false);
    }
    playSound(SOUND_PURCHASED, 0, 1.0f);
    return true;
}

void Store::finishSavedCredits() {
    if (awaitingSave.empty() || !preferencesSaved()) {
        return;
    }
    std::vector<std::string> saved;
    // The list is emptied before anything is finished, so a call that leads back here finds
    // nothing to do and cannot change the list under the loop.
    saved.swap(awaitingSave);
    for (const std::string& id : saved) {
        KaLog::info("Store: the credit of the transaction %s is saved now; finished", id.c_str());
        KaNative::LocalStore::defaultQueue().finishTransaction(id);
    }
}

void Store::catalogueRead() {
    // Set before the credit below, which would otherwise depend on the configuration's own loaded
    // flag to count the catalogue as known.
    catalogueReady = true;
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
    // Reachability is asked again here, and an unreachable network replaces whatever reason the
    // platform gave. The popup has no title.
    if (!isReachable()) {
        shown = textOf(TEXT_NO_CONNECTION, "No connection");
    }
    if (interface().showMessage) {
        interface().showMessage(std::string(), shown);
    }
}

void Store::transactionDeferred(const std::string& productId) {
    // Waiting for someone's approval: the player may go on; the platform reports the outcome later.
    KaLog::info("Store: the payment for \"%.64s\" waits for approval", productId.c_str());
    // With a purchase still pending the overlay stays, since it belongs to that credit too and is
    // released when the credit is settled.
    if (!pending) {
        releaseOverlay();
    }
}

// Puts the statics back to their first state: the store goes first, while the functions it may
// call are still lent, then the lent functions and the reachability override.
PROCESS_HOOK_RESET(ProcessHook::StoreModel, [] {
    Store::destroyInstance();
    Store::interface() = Store::Interface();
    Store::reachability() = nullptr;
})
