#include "kaframework/core/platform/LocalStore.h"

#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/Keychain.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/Sha256.h"

#include <json/writer.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace KaNative {
namespace {

// Version 1 files carried a digest keyed with a constant: they are not trusted any more. Version 2 files signed by
// earlier builds used a published default key: they do not verify under the install's key, and credit nothing.
constexpr int FILE_VERSION = 2;

using State = StoreTransaction::State;

const char* stateName(State s) {
    switch (s) {
    case State::Purchasing:
        return "purchasing";
    case State::Purchased:
        return "purchased";
    case State::Failed:
        return "failed";
    case State::Restored:
        return "restored";
    case State::Deferred:
        return "deferred";
    }
    return "purchasing";
}

bool stateFromName(const std::string& name, State& out) {
    for (State s : {State::Purchasing, State::Purchased, State::Failed, State::Restored, State::Deferred}) {
        if (name == stateName(s)) {
            out = s;
            return true;
        }
    }
    return false;
}

// The outcome this run gives a payment (BRIX_STORE_OUTCOME).
StoreTransaction decide(StoreTransaction t) {
    const char* env = std::getenv("BRIX_STORE_OUTCOME");
    const std::string outcome = env ? env : "";
    t.errorCode = 0;
    t.errorMessage.clear();
    if (outcome.empty() || outcome == "approved") {
        t.state = State::Purchased;
    } else if (outcome == "failed") {
        t.state = State::Failed;
        t.errorMessage = "The payment was declined";
    } else if (outcome == "cancelled") {
        t.state = State::Failed;
        t.errorCode = StoreTransaction::PAYMENT_CANCELLED;
    } else if (outcome == "deferred") {
        t.state = State::Deferred;
    } else if (outcome == "restored") {
        t.state = State::Restored;
    } else {
        KaLog::warning("Local store: BRIX_STORE_OUTCOME \"%s\" is none of approved, failed, cancelled, deferred, "
                       "restored; the payment is approved",
                       outcome.c_str());
        t.state = State::Purchased;
    }
    return t;
}

std::string compactText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

std::string hexOf(const unsigned char* bytes, size_t size) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
    }
    return out;
}

// HMAC-SHA256 (RFC 2104) of text keyed with key, as 64 lower-case hexadecimal digits.
std::string hmacHex(const std::string& key, const std::string& text) {
    unsigned char block[SHA256::BLOCK_SIZE] = {};
    SHA256 sha;
    if (key.size() > SHA256::BLOCK_SIZE) {
        sha.init();
        sha.update(reinterpret_cast<const unsigned char*>(key.data()), key.size());
        sha.final(block);
    } else {
        std::copy(key.begin(), key.end(), block);
    }
    unsigned char inner[SHA256::BLOCK_SIZE];
    unsigned char outer[SHA256::BLOCK_SIZE];
    for (unsigned i = 0; i < SHA256::BLOCK_SIZE; ++i) {
        inner[i] = static_cast<unsigned char>(block[i] ^ 0x36);
        outer[i] = static_cast<unsigned char>(block[i] ^ 0x5c);
    }
    unsigned char innerDigest[SHA256::DIGEST_SIZE];
    sha.init();
    sha.update(inner, SHA256::BLOCK_SIZE);
    sha.update(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    sha.final(innerDigest);
    unsigned char digest[SHA256::DIGEST_SIZE];
    sha.init();
    sha.update(outer, SHA256::BLOCK_SIZE);
    sha.update(innerDigest, SHA256::DIGEST_SIZE);
    sha.final(digest);
    return hexOf(digest, sizeof digest);
}

// Bytes of the install's key, from the system's random source.
constexpr size_t KEY_SIZE = 32;

// Whether a key that could not be had has been logged this run.
bool toldNoKey = false;

// What installKey found.
enum class Key { Found, None, Unknown };

Key noKey(const std::string& why) {
    if (!toldNoKey) {
        toldNoKey = true;
        KaLog::error("Local store: the key of the transactions file is unknown this run (%s); the file is left as it "
                     "is, and no payment is recorded",
                     why.c_str());
    }
    return Key::Unknown;
}

// Whether the keychain is this install's: it holds the device identifier, made at the first start. One without it
// (missing, emptied, another one put in its place) may come back whole at the next start.
bool keychainHoldsDeviceIdentifier(std::string& why) {
    std::string id;
    const Keychain::Status status = Keychain::read(DeviceUUID::itemName(), id, &why);
    if (status == Keychain::Status::Found && !id.empty()) {
        return true;
    }
    if (status == Keychain::Status::NotFound) {
        const std::string file = Keychain::path();
        why = file + (::access(file.c_str(), F_OK) == 0 ? " holds no device identifier" : " is missing");
    }
    return false;
}

// The install's key of the transactions file's digest, from the keychain (Found); None when the install's keychain
// holds no key and make is not set; else, with make, one made from the system's random source and added to the
// keychain. Unknown (logged once) when the keychain cannot be read (it holds the device identifier: never written
// over then), is not the install's (no device identifier: the file may be signed with a key it held), or a key
// cannot be made or kept.
Key installKey(bool make, std::string& key) {
    std::string why;
    const Keychain::Status status = Keychain::read(LocalStore::KEY_ITEM, key, &why);
    if (status == Keychain::Status::Found) {
        return key.empty() ? noKey(Keychain::path() + " holds an empty key") : Key::Found;
    }
    if (status != Keychain::Status::NotFound) {
        return noKey(why);
    }
    if (!keychainHoldsDeviceIdentifier(why)) {
        // A key is made only in a keychain that holds the identifier, made now unless a record is signed with one.
        if (!make || DeviceUUID::getUUID().empty()) {
            return noKey(why);
        }
    }
    if (!make) {
        return Key::None;
    }
    unsigned char bytes[KEY_SIZE];
    size_t done = 0;
    while (done < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + done, sizeof bytes - done, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A key anyone could guess would be no better than a published one.
            return noKey(std::string("no random bytes from the system: ") + std::strerror(errno));
        }
        done += static_cast<size_t>(n);
    }
    key = hexOf(bytes, sizeof bytes);
    if (!Keychain::add(LocalStore::KEY_ITEM, key)) {
        return noKey("a new key could not be kept in " + Keychain::path());
    }
    return Key::Found;
}

std::string digestOf(const std::string& key, const Json::Value& content) {
    return hmacHex(key, compactText(content));
}

std::string stringOf(const Json::Value& object, const char* key) {
    const Json::Value& v = object[key];
    return v.isString() ? v.asString() : std::string();
}

std::string newTransactionId(int64_t serial) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return std::to_string(ms) + "-" + std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(serial);
}

} // namespace

LocalStore& LocalStore::defaultQueue() {
    static LocalStore queue;
    return queue;
}

bool LocalStore::canMakePayments() {
    const char* env = std::getenv("BRIX_STORE_PAYMENTS");
    return !(env && std::strcmp(env, "off") == 0);
}

std::string LocalStore::digestOfText(const std::string& contentText) {
    std::string key;
    return installKey(true, key) == Key::Found ? hmacHex(key, contentText) : std::string();
}

std::string LocalStore::digestWithKey(const std::string& key, const std::string& contentText) {
    return hmacHex(key, contentText);
}

bool LocalStore::isPlainId(const std::string& id) {
    if (id.empty() || id.size() > MAX_ID_LENGTH) {
        return false;
    }
    for (char c : id) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

void LocalStore::load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    transactions_.clear();
    approved_ = 0;
    const std::string path = Paths::dataPath(TRANSACTIONS_FILE);
    if (path.empty()) {
        return;
    }
    JsonFile::removeStaleTemporaries(path);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > MAX_FILE_SIZE) {
        const std::string aside = JsonFile::moveAside(path);
        KaLog::error("Store transactions file %s is larger than %ld bytes; moved aside as %s unread; no transaction "
                     "is waiting",
                     path.c_str(), MAX_FILE_SIZE, aside.empty() ? "(failed)" : aside.c_str());
        return;
    }
    if (!FileManager::fileExists(path)) {
        return;
    }
    // No key is made here: a file this install never signed is no record of its payments.
    std::string key;
    const Key found = installKey(false, key);
    if (found == Key::Unknown) {
        // Its payments are credited at a start that can read the keychain.
        unreadable_ = true;
        return;
    }
    Json::Value root;
    JsonFile::LoadOptions options;
    options.what = "Store transactions file";
    options.fallback = "no transaction is waiting";
    const JsonFile::Load read = JsonFile::load(path, root, options);
    if (read != JsonFile::Load::Ok) {
        // One that could not be read (no permission, no regular file) is still in place: never written over.
        unreadable_ = read == JsonFile::Load::Failed;
        return;
    }
    Json::Value content = root["content"];
    const bool shaped = content.isObject() && content["version"] == FILE_VERSION && content["transactions"].isArray() &&
                        content["approved"].isInt64() && content["approved"].asInt64() >= 0 &&
                        root["digest"].isString();
    if (shaped && found == Key::None) {
        // Signed, but the keychain holds no key yet: a copy made before the install's first payment put back in
        // place of the one that holds it. Whether it is ours cannot be told: it waits, untouched, with its payments.
        KaLog::error("Store transactions file %s cannot be checked: %s holds no key of its signature; it is left as "
                     "it is, and its payments wait for a start with the keychain that holds the key (no payment is "
                     "recorded meanwhile)",
                     path.c_str(), Keychain::path().c_str());
        unreadable_ = true;
        return;
    }
    if (!shaped || root["digest"].asString() != digestOf(key, content)) {
        const std::string aside = JsonFile::moveAside(path);
        KaLog::error("Store transactions file %s was altered (%s); moved aside as %s; it credits nothing and no "
                     "transaction is waiting",
                     path.c_str(), !shaped ? "not the expected shape" : "not signed with this install's key",
                     aside.empty() ? "(failed)" : aside.c_str());
        return;
    }
    approved_ = content["approved"].asInt64();
    std::set<std::string> seen;
    for (const Json::Value& item : content["transactions"]) {
        if (transactions_.size() >= MAX_TRANSACTIONS) {
            KaLog::warning("Store transactions file: entries beyond %zu are skipped", MAX_TRANSACTIONS);
            break;
        }
        if (!item.isObject()) {
            continue;
        }
        StoreTransaction t;
        t.transactionId = stringOf(item, "id");
        t.productId = stringOf(item, "product");
        t.errorMessage = stringOf(item, "message").substr(0, MAX_MESSAGE_LENGTH);
        t.errorCode = item["code"].isInt() ? item["code"].asInt() : 0;
        if (!isPlainId(t.transactionId) || !isPlainId(t.productId) ||
            !stateFromName(stringOf(item, "state"), t.state) || !seen.insert(t.transactionId).second) {
            KaLog::warning("Store transactions file: an entry without plain ids or a state, or a repeated one, is "
                           "skipped");
            continue;
        }
        transactions_.push_back(t);
    }
}

bool LocalStore::save() {
    const std::string path = Paths::dataPath(TRANSACTIONS_FILE);
    if (path.empty()) {
        KaLog::error("Local store: no data folder to keep the transactions in");
        return false;
    }
    // The file left unread holds payments of its own: never written over.
    std::string key;
    if (unreadable_ || installKey(true, key) != Key::Found) {
        return false;
    }
    Json::Value content(Json::objectValue);
    content["version"] = FILE_VERSION;
    content["approved"] = static_cast<Json::Int64>(approved_);
    Json::Value list(Json::arrayValue);
    for (const StoreTransaction& t : transactions_) {
        Json::Value item(Json::objectValue);
        item["id"] = t.transactionId;
        item["product"] = t.productId;
        item["state"] = stateName(t.state);
        if (t.state == State::Failed) {
            item["code"] = t.errorCode;
            item["message"] = t.errorMessage;
        }
        list.append(item);
    }
    content["transactions"] = list;
    Json::Value root(Json::objectValue);
    root["content"] = content;
    root["digest"] = digestOf(key, content);
    return JsonFile::write(path, root, 0600);
}

void LocalStore::report(std::vector<StoreTransaction> transactions) {
    if (transactions.empty()) {
        return;
    }
    // The observer is looked up at delivery: one removed meanwhile hears nothing.
    MainThreadQueue::post([this, transactions = std::move(transactions)] {
        if (observer_) {
            observer_->updatedTransactions(transactions);
        }
    });
}

void LocalStore::setObserver(LocalStoreObserver* observer) {
    observer_ = observer;
    if (!observer_) {
        return;
    }
    load();
    bool changed = false;
    for (StoreTransaction& t : transactions_) {
        if (t.state == State::Deferred) {
            t = decide(t);
            if (t.state != State::Deferred) {
                changed = true;
                if (t.state == State::Purchased || t.state == State::Restored) {
                    ++approved_;
                }
            }
        }
    }
    if (changed) {
        save();
    }
    report(transactions_);
}

bool LocalStore::readProducts(const std::set<std::string>* ids, std::vector<StoreProduct>& out) {
    const std::string path = Paths::bundlePath(PRODUCTS_FILE);
    Json::Value root;
    JsonFile::LoadOptions options;
    options.what = "Store products file";
    options.fallback = "the store has no products";
    options.keepInPlace = true;
    const JsonFile::Load loaded = JsonFile::load(path, root, options);
    const Json::Value& list = root["products"];
    if (loaded != JsonFile::Load::Ok || !list.isArray()) {
        if (loaded == JsonFile::Load::Ok) {
            KaLog::error("Store products file %s has no \"products\" list; the store has no products", path.c_str());
        }
        return false;
    }
    std::set<std::string> seen;
    for (const Json::Value& item : list) {
        if (out.size() >= MAX_PRODUCTS) {
            KaLog::warning("Store products file: products beyond %zu are left out", MAX_PRODUCTS);
            break;
        }
        StoreProduct p;
        p.productId = item.isObject() ? stringOf(item, "id") : std::string();
        if (!isPlainId(p.productId) || (ids && !ids->count(p.productId)) || !seen.insert(p.productId).second) {
            continue;
        }
        p.title = stringOf(item, "title");
        p.description = stringOf(item, "description");
        p.locale = stringOf(item, "locale");
        p.currencyCode = stringOf(item, "currency");
        p.currencySymbol = stringOf(item, "symbol");
        const Json::Value& price = item["price"];
        if (price.isNumeric() && price.asDouble() >= 0 && price.asDouble() < 1e9) {
            p.hasPrice = true;
            p.price = price.asDouble();
        } else if (!price.isNull()) {
            KaLog::warning("Store products file: the price of \"%s\" is no price; it shows none", p.productId.c_str());
        }
        out.push_back(std::move(p));
    }
    return true;
}

void LocalStore::requestProducts(const std::set<std::string>& productIds) {
    std::vector<StoreProduct> products;
    if (!readProducts(&productIds, products)) {
        MainThreadQueue::post([this] {
            if (observer_) {
                observer_->productsRequestFailed("Cannot connect to the store");
            }
        });
        return;
    }
    MainThreadQueue::post([this, products = std::move(products)] {
        if (observer_) {
            observer_->productsResponse(products);
        }
    });
}

void LocalStore::addPayment(const std::string& productId) {
    load();
    StoreTransaction t;
    t.transactionId = newTransactionId(++serial_);
    t.productId = productId;
    if (transactions_.size() >= MAX_TRANSACTIONS) {
        KaLog::error("Local store: %zu transactions wait already; the payment for \"%s\" fails", MAX_TRANSACTIONS,
                     productId.c_str());
        t.state = State::Failed;
        t.errorMessage = "Too many payments are waiting";
        report({t});
        return;
    }
    const std::set<std::string> asked{productId};
    std::vector<StoreProduct> sold;
    if (!isPlainId(productId) || !readProducts(&asked, sold) || sold.empty()) {
        KaLog::error("Local store: \"%.64s\" is no product of the products file; the payment is invalid",
                     productId.c_str());
        t.state = State::Failed;
        t.errorCode = StoreTransaction::PAYMENT_INVALID;
        t.errorMessage = "Invalid product identifier";
        report({t});
        return;
    }
    t = decide(t);
    if (t.state == State::Purchased || t.state == State::Restored) {
        ++approved_;
    }
    transactions_.push_back(t);
    if (!save()) {
        // Not kept, so not charged: the payment fails.
        transactions_.pop_back();
        if (t.state == State::Purchased || t.state == State::Restored) {
            --approved_;
        }
        t.state = State::Failed;
        t.errorCode = 0;
        t.errorMessage = "The payment could not be recorded";
    }
    report({t});
}

void LocalStore::finishTransaction(const std::string& transactionId) {
    load();
    for (auto it = transactions_.begin(); it != transactions_.end(); ++it) {
        if (it->transactionId == transactionId) {
            if (it->state == State::Deferred) {
                // Waiting for a decision: finishing is the platform's business, not the buyer's.
                return;
            }
            transactions_.erase(it);
            save();
            return;
        }
    }
}

std::vector<StoreTransaction> LocalStore::unfinished() {
    load();
    return transactions_;
}

int64_t LocalStore::approvedCount() {
    load();
    return approved_;
}

void LocalStore::reset() {
    observer_ = nullptr;
    loaded_ = false;
    unreadable_ = false;
    transactions_.clear();
    approved_ = 0;
}

} // namespace KaNative

PROCESS_HOOK_RESET(ProcessHook::LocalStore, [] {
    KaNative::LocalStore::defaultQueue().reset();
    KaNative::toldNoKey = false;
})
