#pragma once
// Store: the process-wide model of the purchases made with real money. It asks the platform for the catalogue's
// products and keeps their prices, starts a payment when the player taps an item, credits what the platform
// reports as bought (hints, stardust or ad removal) and tells its observers. Main thread only.
//
// Each credit is one commit of the preferences: the credit itself, the transaction's id in the set of credited
// transactions and the cleared pending product are saved together, and the transaction is finished only once that
// save is on disk. So a run killed at any moment, or a save that fails, credits a transaction exactly once: the
// platform reports an unfinished transaction again at the next start, and an id already credited is only
// finished. A credited id is kept while the platform's queue still holds its transaction. While the secure record
// is read-only nothing can be credited: approved payments stay unfinished for a later run and no new payment
// starts. The screens lend what this layer cannot draw (the busy overlay, the thanks animation, message popups,
// texts) through Store::Interface.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Store/InAppPurchase.h"
#include "kaframework/ios/ObservableRaw.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct CatalogueItem;
struct PaidHints;
struct Money;
struct F2pHints;

// Empty bodies: observers override what they follow. Not owned by the store.
class StoreObserver {
public:
    virtual void onPurchased(PaidHints const&) {}
    virtual void onPurchased(F2pHints const&) {}
    virtual void onPurchased(Money const&) {}
    virtual void onDisableAdsPurchased() {}

protected:
    ~StoreObserver() = default;
};

class StoreHelper {
public:
    // False only in a build for the "amazon" store.
    static bool isStoreEnabled();
};

// The application-wide answer to ad removal: the banners switched off for good and Events::AdsDisabled posted. The
// store adds it to its observers when it is made, so it hears a purchase replayed at start-up too.
class DefaultDisableAdsObserver : public StoreObserver {
public:
    void onDisableAdsPurchased() override;
};

class Store : public InAppPurchaseDelegate, public ObservableRaw<StoreObserver> {
public:
    // Texts of the strings resource.
    static constexpr int TEXT_NO_CONNECTION = 106;
    static constexpr int TEXT_OTHER_STORE_DISABLED = 107;
    static constexpr int TEXT_PAYMENTS_DISABLED = 108;
    // The notices of a run whose record cannot change: their title, no payment started at a tap, and a payment
    // taken earlier that is credited later.
    static constexpr int TEXT_PURCHASES_WAIT_TITLE = 650;
    static constexpr int TEXT_NO_PAYMENT_STARTED = 651;
    static constexpr int TEXT_CREDITED_LATER = 652;
    static constexpr int SOUND_PURCHASED = 316;

    // What the screens lend the store; every member may be empty.
    struct Interface {
        std::function<void()> acquireOverlay;
        std::function<void()> yieldOverlay;
        std::function<void(bool sponsored)> showThanks;
        // A popup with the title (none when empty) and the message, no buttons and a close button.
        std::function<void(const std::string& title, const std::string& message)> showMessage;
        // The text of a string index of the strings resource.
        std::function<std::string(int index)> text;
    };
    static Interface& interface();
    // Whether the network counts as reachable; by default unless BRIX_OFFLINE=1 (the local store needs none).
    static std::function<bool()>& reachability();
    static bool isReachable();

    static Store* instance();
    // The store when it has been made, else null (never makes one).
    static Store* existingInstance();
    // Ends the singleton (tests); the next instance() makes a new one.
    static void destroyInstance();

    ~Store() override;

    // Asks the platform for the catalogue's products unless an answer already holds as many as the catalogue.
    void requestProductsData() const;
    bool contains(const CatalogueItem& item) const;
    // The item's display price, or "" while the platform has not described it.
    std::string price(const CatalogueItem& item) const;
    void purchase(const std::string& productId);
    void purchaseDisableAds();
    void clearPendingPurchase();
    // True when nothing is pending afterwards and the credit is saved; false when the purchase stays pending (no
    // catalogue yet, or a record that refused the credit) or its save failed (the transaction then stays open
    // until a later save works).
    bool creditPendingPurchase();
    // The configuration read its whole document: products asked for, and a purchase waiting for it credited.
    void catalogueRead();
    // Finishes the transactions whose credit waited for a save, once the last save worked.
    void finishSavedCredits();
    // Whether the transaction's credit is on record (an exact match of a valid id).
    static bool wasCredited(const std::string& transactionId);
    bool isPending() const { return pending; }
    // One more hold of the busy overlay counted with the store's own (the store popup opened while pending).
    void acquireOverlay();
    // Whether an in-app id has the form the store accepts (the platform queue's plain id).
    static bool isValidInappId(const std::string& id);

    bool provideContent(const std::string& productId, const std::string& transactionId) override;
    void transactionCancelled(const std::string& productId) override;
    void transactionFailed(const std::string& productId, const std::string& message) override;
    void transactionDeferred(const std::string& productId) override;
    void didRecieveProductsResponse(const std::vector<std::shared_ptr<ProductData>>&) override {}
    void productRequestDidFailWithError(const std::string&) override {}

    bool pending = false;
    int overlayCount = 0;
    std::unique_ptr<InAppPurchase> inAppPurchase;
    DefaultDisableAdsObserver defaultDisableAdsObserver;

private:
    Store();
    void releaseOverlay();
    // Whether the whole configuration was read once, so that a credit finds its catalogue and sales.
    bool catalogueKnown() const;
    // Credited ids whose transactions the platform's queue no longer holds are forgotten.
    void pruneCredited();
    // Told to the player once per run (and at each tap on an item): the record is read-only, so purchases wait.
    // paid: a payment taken earlier waits for its credit; else no payment was started.
    void tellReadOnly(bool paid);

    bool catalogueReady = false;
    bool toldReadOnly = false;
    // Transactions credited in memory whose save failed: finished when a later save works.
    std::vector<std::string> awaitingSave;
    SubscriptionHandle resumeSubscription;
};
