#pragma once
// LocalStore: what stands in for the platform's purchase service. Products and prices come from
// "store-products.json" in the bundle; a payment ends approved, failed, cancelled or deferred as BRIX_STORE_OUTCOME
// says (approved by default; "restored" reports it as restored). Every transaction is kept in
// "store-transactions.json" in the data folder, written atomically before it is reported, until the buyer finishes
// it: a transaction not finished when the program ended is reported again to the first observer of the next run,
// as the platform's own queue does. A deferred one waits for that next run and is then decided by the outcome
// setting of that run.
//
// A payment for a product the products file does not list fails at once as the platform's invalid payment.
//
// The transactions file carries an HMAC-SHA256 over its content keyed with a secret of this install: random bytes
// from the system, made at the first write and kept in the keychain (mode 0600), never a constant. A file that is
// no JSON, larger than MAX_FILE_SIZE, or whose digest does not match that key (edited, forged, or signed with the
// key earlier builds published) is moved aside with one log line, credits nothing, and the queue starts empty; an
// entry whose ids are not plain ids is skipped. While the keychain cannot be read, or holds no device identifier
// (missing, emptied: not this install's, and the one that is may come back), the key is unknown: the file is left
// alone unread, nothing is written to it, and its payments wait for a start that has the key. So does a signed file
// beside a keychain that holds the identifier but no key (a copy made before the first payment, put back), and one
// that could not be read at all (no permission, no regular file).
// Reports reach the observer through the main-thread queue, never inside the call that caused them. Main thread
// only.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace KaNative {

struct StoreProduct {
    std::string productId;
    std::string title;
    std::string description;
    // The price is missing when hasPrice is false.
    bool hasPrice = false;
    double price = 0.0;
    // The price's locale ("en_US", "ru_RU"), its currency code and symbol; empty when the file gives none.
    std::string locale;
    std::string currencyCode;
    std::string currencySymbol;
};

struct StoreTransaction {
    enum class State { Purchasing, Purchased, Failed, Restored, Deferred };
    // The platform's code of a payment the player cancelled.
    static constexpr int PAYMENT_CANCELLED = 2;
    // The platform's code of a payment it refused: the product is not one it sells.
    static constexpr int PAYMENT_INVALID = 3;

    std::string transactionId;
    std::string productId;
    State state = State::Purchasing;
    // Failed transactions: the error code (PAYMENT_CANCELLED or another) and its description (may be empty).
    int errorCode = 0;
    std::string errorMessage;
};

class LocalStoreObserver {
public:
    virtual ~LocalStoreObserver() = default;
    virtual void updatedTransactions(const std::vector<StoreTransaction>& transactions) = 0;
    // The answer to requestProducts: the products the file knows among those asked for, in the file's order.
    virtual void productsResponse(const std::vector<StoreProduct>& products) = 0;
    virtual void productsRequestFailed(const std::string& message) = 0;
};

class LocalStore {
public:
    static constexpr const char* PRODUCTS_FILE = "store-products.json";
    static constexpr const char* TRANSACTIONS_FILE = "store-transactions.json";
    // At most this many transactions wait at once; a payment beyond them fails at once (logged).
    static constexpr size_t MAX_TRANSACTIONS = 64;
    // At most this many products are read from the bundle's file.
    static constexpr size_t MAX_PRODUCTS = 256;
    // The largest transactions file read; a larger one is moved aside unread.
    static constexpr long MAX_FILE_SIZE = 256 * 1024;
    // Product and transaction ids: 1 to MAX_ID_LENGTH of A-Z a-z 0-9 . _ -
    static constexpr size_t MAX_ID_LENGTH = 128;
    // The longest failure message kept from the file.
    static constexpr size_t MAX_MESSAGE_LENGTH = 256;
    // The keychain item holding the key of the transactions file's digest.
    static constexpr const char* KEY_ITEM = "store-transactions-key";

    // The process's queue, made on first use.
    static LocalStore& defaultQueue();
    // False when BRIX_STORE_PAYMENTS is "off" (payments disabled on the device).
    static bool canMakePayments();
    // Whether id is a plain id (see MAX_ID_LENGTH).
    static bool isPlainId(const std::string& id);
    // The digest the file carries for its content written as compact JSON text, with this install's key (made when
    // there is none yet); empty when there is no key (an unreadable keychain). Tests sign crafted files with it.
    static std::string digestOfText(const std::string& contentText);
    // The same digest under another key (tests forge files with it).
    static std::string digestWithKey(const std::string& key, const std::string& contentText);

    // The one observer (not owned; null to remove). Setting one reports every unfinished transaction to it, a
    // deferred one decided first by this run's outcome setting.
    void setObserver(LocalStoreObserver* observer);
    // Asks for the products with these ids; the answer comes later through the main-thread queue.
    void requestProducts(const std::set<std::string>& productIds);
    // Adds a payment: the transaction is decided, written to the file, then reported.
    void addPayment(const std::string& productId);
    // The buyer is done with it: forgotten, and the file written again. Unknown ids are ignored.
    void finishTransaction(const std::string& transactionId);

    // The transactions not finished yet, in the order they were made.
    std::vector<StoreTransaction> unfinished();
    // Payments approved since the file was made (a receipt count the tests compare grants with).
    int64_t approvedCount();

    // Back to a queue just made (tests): no observer, the file read again at next use.
    void reset();

private:
    LocalStore() = default;
    void load();
    bool save();
    // The products file's products among ids (every product when ids is null); false when the file cannot serve.
    bool readProducts(const std::set<std::string>* ids, std::vector<StoreProduct>& out);
    void report(std::vector<StoreTransaction> transactions);

    LocalStoreObserver* observer_ = nullptr;
    bool loaded_ = false;
    // The file was left unread this run (the keychain holding its key could not be read).
    bool unreadable_ = false;
    std::vector<StoreTransaction> transactions_;
    int64_t approved_ = 0;
    int64_t serial_ = 0;
};

} // namespace KaNative
