#pragma once
// The bridge between the platform's purchase service (the local store) and the store model: ProductData is one
// product as the platform describes it, InAppPurchase keeps the last products answer and turns the platform's
// transaction reports into the calls of InAppPurchaseDelegate, finishing each transaction after its call. The store
// owns the one InAppPurchase. Main thread only.

#include "kaframework/core/platform/LocalStore.h"

#include <memory>
#include <string>
#include <vector>

class ProductData {
public:
    // Built from the platform's description, display price and price text made from the price and its locale.
    explicit ProductData(const KaNative::StoreProduct& product);

    // The display price; a trailing "руб." becomes "rub" once, unless the game's language is "ru".
    const std::string& getPrice();

    // The first run of digits in the title, 0 without one.
    int tag = 0;
    double price = 0.0;
    std::string productId;
    std::string title;
    std::string description;
    std::string displayPrice;
    std::string priceText;
    std::string currencyCode;
};

// The number as a locale writes it: two decimals, its decimal mark and thousands separator (a small table of
// languages; others write it as English does).
std::string formatPriceNumber(double price, const std::string& locale);
// The display price of a product: empty without a price or locale; "$" and "руб." prices in the locale's currency
// style, every other one as the currency code, a blank and the number.
std::string displayPriceOf(const KaNative::StoreProduct& product);

class InAppPurchaseDelegate {
public:
    virtual ~InAppPurchaseDelegate() = default;
    // transactionId lets the store credit each transaction once, also when it is reported again after a restart.
    // False keeps the transaction unfinished, to be reported again at the next start.
    virtual bool provideContent(const std::string& productId, const std::string& transactionId) = 0;
    virtual void transactionCancelled(const std::string& productId) = 0;
    virtual void transactionFailed(const std::string& productId, const std::string& message) = 0;
    // A payment waits for someone's approval: nothing is credited yet.
    virtual void transactionDeferred(const std::string& productId) = 0;
    virtual void didRecieveProductsResponse(const std::vector<std::shared_ptr<ProductData>>& products) = 0;
    virtual void productRequestDidFailWithError(const std::string& message) = 0;
};

class InAppPurchase : public KaNative::LocalStoreObserver {
public:
    // Becomes the platform queue's observer: transactions left unfinished by an earlier run are reported now.
    explicit InAppPurchase(InAppPurchaseDelegate* delegate);
    ~InAppPurchase() override;
    InAppPurchase(const InAppPurchase&) = delete;
    InAppPurchase& operator=(const InAppPurchase&) = delete;

    // Null while no answer arrived or the id is unknown.
    ProductData* getProductData(const std::string& productId) const;
    // Whether a products answer arrived, and how many products it held.
    bool hasProducts() const { return answered_; }
    size_t productCount() const { return products_.size(); }

    void updatedTransactions(const std::vector<KaNative::StoreTransaction>& transactions) override;
    void productsResponse(const std::vector<KaNative::StoreProduct>& products) override;
    void productsRequestFailed(const std::string& message) override;

    InAppPurchaseDelegate* delegate; // not owned

private:
    bool answered_ = false;
    std::vector<std::shared_ptr<ProductData>> products_;
};
