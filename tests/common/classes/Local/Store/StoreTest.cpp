// The store model over the local purchase service: every outcome of a payment and what it credits, says and
// releases; the products and their prices; sales on the credited amount; ad removal; a purchase reported again
// after a restart credited once; and damaged or edited store files.

#include "common/classes/Local/Store/Store.h"
#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "kaframework/core/platform/Keychain.h"
#include "kaframework/core/platform/LocalStore.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/JSONWrapper.h"
#include "kaframework/ios/Md5.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/common/classes/Local/Store/StoreFixture.h"
#include "tests/common/classes/Local/Store/StoreTestBase.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <json/writer.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace storetest;
using KaNative::LocalStore;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A disk that is full for the preferences file while it holds.
std::atomic<bool> storeDiskFull{false};
int fullForStorePreferences(const std::string& path) {
    return storeDiskFull && path.find(KaNative::UserDefaults::FILE_NAME) != std::string::npos ? ENOSPC : 0;
}

std::string compactJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

unsigned fileMode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The key earlier builds signed the transactions file with by default, published in their documentation.
constexpr const char* PUBLISHED_KEY = "brix-store-salt";

// How a crafted transactions file is signed: with this install's key, with another key, or with an MD5 over a salt
// (the first format's).
struct Signer {
    std::string key;
    const char* md5Salt = nullptr;
    bool install = false;
};

// A transactions file holding these entries, signed as signer says.
void writeTransactions(const Json::Value& entries, const Signer& signer = Signer{"", nullptr, true}) {
    Json::Value content(Json::objectValue);
    content["version"] = 2;
    content["approved"] = static_cast<Json::Int64>(entries.size());
    content["transactions"] = entries;
    Json::Value root(Json::objectValue);
    root["content"] = content;
    const std::string text = compactJson(content);
    if (signer.md5Salt) {
        root["digest"] = md5::hexDigest((signer.md5Salt + text).data(), std::strlen(signer.md5Salt) + text.size());
    } else {
        root["digest"] = signer.install ? LocalStore::digestOfText(text) : LocalStore::digestWithKey(signer.key, text);
    }
    std::ofstream(KaNative::Paths::dataPath(LocalStore::TRANSACTIONS_FILE)) << compactJson(root);
}

Json::Value approvedEntry(const std::string& id, const std::string& product) {
    Json::Value entry(Json::objectValue);
    entry["id"] = id;
    entry["product"] = product;
    entry["state"] = "purchased";
    return entry;
}

class StoreTest : public StoreTestBase {
protected:
    void SetUp() override {
        StoreTestBase::SetUp();
        purchases = sharedEventBus().subscribe<Events::Purchase>([this](const Events::Purchase& p) {
            bought.push_back(p.source + " " + std::to_string(p.amount) + (p.saleActive ? " sale" : ""));
        });
        adsOff = sharedEventBus().subscribe<Events::AdsDisabled>([this](const Events::AdsDisabled&) { ++adsDisabled; });
    }
    // The store with the products described.
    Store* openStore() {
        Store* store = Store::instance();
        store->requestProductsData();
        drain();
        return store;
    }
    // A new process: the preferences and the queue read again from their files, a new store.
    Store* restart() {
        Store::destroyInstance();
        KaNative::MainThreadQueue::reset();
        LocalStore::defaultQueue().reset();
        relaunch();
        setCatalogue(10, 100);
        return openStore();
    }
    // The keychain made unreadable (a folder in its place): the next start has a read-only record.
    void hideKeychain() {
        keychain = KaNative::Keychain::path();
        keptKeychain = readFile(keychain);
        ASSERT_FALSE(keptKeychain.empty());
        ASSERT_EQ(0, ::unlink(keychain.c_str()));
        ASSERT_EQ(0, ::mkdir(keychain.c_str(), 0700));
    }
    void restoreKeychain() {
        ASSERT_EQ(0, ::rmdir(keychain.c_str()));
        std::ofstream(keychain) << keptKeychain;
    }
    void buy(const char* product, const char* outcome) {
        if (outcome) {
            ::setenv("BRIX_STORE_OUTCOME", outcome, 1);
        } else {
            ::unsetenv("BRIX_STORE_OUTCOME");
        }
        Store::instance()->purchase(product);
        drain();
    }

    std::string keychain;
    std::string keptKeychain;
    std::vector<std::string> bought;
    int adsDisabled = 0;
    SubscriptionHandle purchases;
    SubscriptionHandle adsOff;
};

TEST_F(StoreTest, EachOutcomeCreditsOnlyWhatWasPaidAndReleasesTheOverlay) {
    struct Case {
        const char* outcome;
        const char* product;
        int hints;
        int dust;
        int thanks;
        size_t messages;
        size_t waiting;
    };
    const Case cases[] = {
        {nullptr, HINTS_ID, 10, 0, 1, 0, 0},    {"approved", DUST_ID, 0, 100, 1, 0, 0},
        {"restored", HINTS_ID, 10, 0, 1, 0, 0}, {"failed", HINTS_ID, 0, 0, 0, 1, 0},
        {"cancelled", DUST_ID, 0, 0, 0, 0, 0},  {"deferred", HINTS_ID, 0, 0, 0, 0, 1},
    };
    Store* store = openStore();
    for (const Case& c : cases) {
        const int hints = SecureProps::SS_HINTS.get();
        const int dust = SecureProps::SS_STARDUST.get();
        const int thanks = lent.thanks;
        lent.messages.clear();
        buy(c.product, c.outcome);
        const std::string what = c.outcome ? c.outcome : "default";
        EXPECT_EQ(hints + c.hints, SecureProps::SS_HINTS.get()) << what;
        EXPECT_EQ(dust + c.dust, SecureProps::SS_STARDUST.get()) << what;
        EXPECT_EQ(thanks + c.thanks, lent.thanks) << what;
        EXPECT_EQ(c.messages, lent.messages.size()) << what;
        EXPECT_EQ(0, lent.overlay) << what << ": the busy overlay is released";
        EXPECT_FALSE(store->isPending()) << what;
        EXPECT_EQ(c.waiting, LocalStore::defaultQueue().unfinished().size()) << what;
        EXPECT_EQ("", SecureProps::SS_STORE_PENDING_INAPP.get()) << what;
    }
    EXPECT_EQ((std::vector<std::string>{"hint 10", "dust 100", "hint 10"}), bought);
    // Only the deferred payment still waits.
    EXPECT_EQ(LocalStore::defaultQueue().unfinished().front().productId, HINTS_ID);
}

TEST_F(StoreTest, ADeferredPaymentIsDecidedAtTheNextStartAndCreditedOnce) {
    openStore();
    buy(HINTS_ID, "deferred");
    EXPECT_EQ(0, SecureProps::SS_HINTS.get());
    ::setenv("BRIX_STORE_OUTCOME", "approved", 1);
    restart();
    EXPECT_EQ(10, SecureProps::SS_HINTS.get());
    EXPECT_TRUE(LocalStore::defaultQueue().unfinished().empty());
    restart();
    EXPECT_EQ(10, SecureProps::SS_HINTS.get()) << "not credited twice";
}

TEST_F(StoreTest, APaymentLeftUnreportedByAKillIsCreditedAtTheNextStart) {
    Store* store = openStore();
    store->purchase(DUST_ID);
    // The process ends before the platform's report reaches the store: the payment is in the queue's file only.
    ASSERT_EQ(1u, LocalStore::defaultQueue().unfinished().size());
    restart();
    EXPECT_EQ(100, SecureProps::SS_STARDUST.get());
    EXPECT_EQ(100, CommonProps::COMMON_CURRENT_PAID_HARD.get()) << "bought stardust counts as bought";
    EXPECT_TRUE(LocalStore::defaultQueue().unfinished().empty());
}

TEST_F(StoreTest, ATransactionReportedAgainAfterItsCreditIsOnlyFinished) {
    Store* store = openStore();
    store->provideContent(HINTS_ID, "t-1");
    store->provideContent(HINTS_ID, "t-1");
    store->provideContent(HINTS_ID, "t-2");
    EXPECT_EQ(20, SecureProps::SS_HINTS.get());
    // The credit and its transaction were saved together.
    relaunch();
    EXPECT_EQ(20, SecureProps::SS_HINTS.get());
    Store::instance()->provideContent(HINTS_ID, "t-2");
    EXPECT_EQ(20, SecureProps::SS_HINTS.get());
}

TEST_F(StoreTest, APendingProductOfAnEarlierRunIsCreditedOnTheFirstFrame) {
    SecureProps::batchUpdate([] { SecureProps::SS_STORE_PENDING_INAPP.set(std::string(HINTS_ID)); });
    Store* store = Store::instance();
    EXPECT_TRUE(store->isPending());
    store->purchase(DUST_ID);
    EXPECT_TRUE(LocalStore::defaultQueue().unfinished().empty()) << "no payment while one is pending";
    drain();
    EXPECT_EQ(10, SecureProps::SS_HINTS.get());
    EXPECT_FALSE(store->isPending());
}

TEST_F(StoreTest, APurchaseReportedBeforeTheCatalogueWaitsForItUnfinished) {
    Store* store = openStore();
    store->purchase(HINTS_ID);
    Configuration::instance()->store = std::make_unique<StoreConfiguration>();
    Configuration::instance()->store->disableAdsInapp.clear();
    drain();
    EXPECT_EQ(0, SecureProps::SS_HINTS.get());
    EXPECT_TRUE(store->isPending());
    EXPECT_EQ(0, lent.overlay) << "the player is not held up meanwhile";
    EXPECT_EQ(1u, LocalStore::defaultQueue().unfinished().size());
    setCatalogue(10, 100);
    store->catalogueRead();
    EXPECT_EQ(10, SecureProps::SS_HINTS.get());
    EXPECT_FALSE(store->isPending());
    // The next start finishes the transaction without a second credit.
    restart();
    EXPECT_EQ(10, SecureProps::SS_HINTS.get());
    EXPECT_TRUE(LocalStore::defaultQueue().unfinished().empty());
}

TEST_F(StoreTest, PricesAppearOnceThePlatformDescribedTheProducts) {
    Store* store = Store::instance();
    const StoreConfiguration& items = *Configuration::instance()->store;
    EXPECT_FALSE(store->contains(items.hints[0]));
    EXPECT_EQ("", store->price(items.hints[0]));
    store->requestProductsData();
    drain();
    EXPECT_TRUE(store->contains(items.hints[0]));
    EXPECT_EQ("$0.99", store->price(items.hints[0]));
    EXPECT_EQ("EUR 1.234,50", store->price(items.money[0]));
    // Both catalogue products are known: asking again asks the platform nothing.
    store->requestProductsData();
    EXPECT_EQ(0u, KaNative::MainThreadQueue::pendingCount());
}

TEST_F(StoreTest, DisplayPricesFollowThePriceLocale) {
    struct Case {
        double price;
        const char* locale;
        const char* code;
        const char* symbol;
        const char* lang;
        const char* shown;
    };
    const Case cases[] = {
        {0.99, "en_US", "USD", "$", "en", "$0.99"},
        {1234567.5, "en_US", "USD", "$", "en", "$1,234,567.50"},
        {75, "ru_RU", "RUB", "руб.", "ru", "75,00 руб."},
        {75, "ru_RU", "RUB", "руб.", "de", "75,00 rub"},
        {4.49, "fr_FR", "EUR", "€", "en", "EUR 4,49"},
        {120, "ja_JP", "JPY", "¥", "en", "JPY 120.00"},
        {1, "", "USD", "$", "en", ""},
    };
    for (const Case& c : cases) {
        KaNative::StoreProduct p;
        p.productId = "x";
        p.hasPrice = true;
        p.price = c.price;
        p.locale = c.locale;
        p.currencyCode = c.code;
        p.currencySymbol = c.symbol;
        prefs->setStringForKey(KaString::createWithUtf8(c.lang), Preferences::PREFS_LOCALE, false);
        ProductData data(p);
        EXPECT_EQ(c.shown, data.getPrice()) << c.locale << " in " << c.lang;
        EXPECT_EQ(c.shown, data.getPrice()) << "the same when asked again";
    }
}

TEST_F(StoreTest, ASaleAddsItsPercentTruncated) {
    Configuration* config = Configuration::instance();
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::string watched;
    config->sales->add("hints10", Sale{"s33", 33, now - 10, now + 1000, false}, now, "", watched);
    openStore();
    buy(HINTS_ID, nullptr);
    EXPECT_EQ(13, SecureProps::SS_HINTS.get());
    EXPECT_EQ((std::vector<std::string>{"hint 13 sale"}), bought);
}

TEST_F(StoreTest, AdRemovalReachesTheBannersAndIsAnnounced) {
    openStore();
    buy(NOADS_ID, nullptr);
    EXPECT_EQ(1, adsDisabled);
    EXPECT_TRUE(prefs->getBooleanForKey(Pyx2Preferences::PREFS_AD_DISABLED));
    EXPECT_TRUE(bought.empty()) << "no purchase event for ad removal";
    // Without a product id ad removal is granted at once, without a payment.
    Configuration::instance()->store->disableAdsInapp.clear();
    Store::instance()->purchaseDisableAds();
    EXPECT_EQ(2, adsDisabled);
    EXPECT_TRUE(LocalStore::defaultQueue().unfinished().empty());
}

TEST_F(StoreTest, NoConnectionOrNoPaymentsSaysSoWithoutAPayment) {
    openStore();
    struct Case {
        const char* variable;
        const char* value;
        const char* message;
    };
    const Case cases[] = {{"BRIX_OFFLINE", "1", "text 106"}, {"BRIX_STORE_PAYMENTS", "off", "text 108"}};
    for (const Case& c : cases) {
        ::setenv(c.variable, c.value, 1);
        lent.messages.clear();
        buy(HINTS_ID, nullptr);
        ::unsetenv(c.variable);
        EXPECT_EQ((std::vector<std::string>{c.message}), lent.messages);
        EXPECT_EQ(0, lent.overlay);
        EXPECT_EQ(0, SecureProps::SS_HINTS.get());
    }
}

TEST_F(StoreTest, CatalogueIdsOfTheWrongFormAreNeverAskedForOrPaid) {
    Configuration::instance()->store->hints[0].inapp = "bad id with spaces";
    Store* store = openStore();
    EXPECT_FALSE(store->contains(Configuration::instance()->store->hints[0]));
    brixtest::LogCapture log;
    store->purchase("bad id with spaces");
    drain();
    EXPECT_TRUE(LocalStore::defaultQueue().unfinished().empty());
    EXPECT_EQ(1u, lent.messages.size());
    EXPECT_TRUE(log.contains("refused"));
}

TEST_F(StoreTest, AnEditedTransactionsFileIsMovedAsideAndNothingIsGranted) {
    Store* store = openStore();
    buy(HINTS_ID, "deferred");
    const std::string path = KaNative::Paths::dataPath(LocalStore::TRANSACTIONS_FILE);
    std::string text = readFile(path);
    const size_t at = text.find("deferred");
    ASSERT_NE(std::string::npos, at);
    text.replace(at, 8, "purchased");
    std::ofstream(path) << text;
    brixtest::LogCapture log;
    ::setenv("BRIX_STORE_OUTCOME", "approved", 1);
    restart();
    EXPECT_EQ(0, SecureProps::SS_HINTS.get());
    EXPECT_TRUE(log.contains("was altered"));
    EXPECT_TRUE(LocalStore::defaultQueue().unfinished().empty());
    // The store goes on: a new purchase is credited.
    (void)store;
    buy(HINTS_ID, nullptr);
    EXPECT_EQ(10, SecureProps::SS_HINTS.get());
}

TEST_F(StoreTest, DamagedStoreFilesLeaveTheStoreWithWhatItCanShow) {
    const char* texts[] = {"{not json", R"({"products": 5})", R"({"products": [{"id": 7}, {"price": "x"}]})"};
    for (const char* text : texts) {
        ASSERT_TRUE(writeProducts(bundle, text));
        Store::destroyInstance();
        KaNative::MainThreadQueue::reset();
        brixtest::LogCapture log;
        Store* store = openStore();
        EXPECT_FALSE(store->contains(Configuration::instance()->store->hints[0])) << text;
        EXPECT_EQ("", store->price(Configuration::instance()->store->hints[0])) << text;
    }
    // A damaged transactions file: moved aside, logged once, the queue empty.
    const std::string path = KaNative::Paths::dataPath(LocalStore::TRANSACTIONS_FILE);
    std::ofstream(path) << "\x01garbage";
    brixtest::LogCapture log;
    restart();
    EXPECT_TRUE(LocalStore::defaultQueue().unfinished().empty());
    EXPECT_TRUE(log.contains("Store transactions file"));
}

} // namespace

namespace {

// A record that cannot change (an unreadable keychain) cannot hold a credit: an approved payment stays unfinished
// for a later start (its file, whose key is in that keychain, left unread and untouched), no new payment starts and
// the player is told so; the next start with the keychain back credits it once.
TEST_F(StoreTest, AnApprovedPaymentWaitsUnfinishedWhileTheRecordIsReadOnly) {
    Store* store = openStore();
    SecureProps::SS_HINTS.set(0);
    store->purchase(HINTS_ID);
    // Killed before the report: the payment waits in the queue's file, and the busy overlay ends with the run.
    ASSERT_EQ(1u, LocalStore::defaultQueue().unfinished().size());
    lent.overlay = 0;
    prefs->savePreferences();
    const std::string transactions = KaNative::Paths::dataPath(LocalStore::TRANSACTIONS_FILE);
    const std::string waiting = readFile(transactions);
    hideKeychain();
    brixtest::LogCapture log;
    store = restart();
    ASSERT_TRUE(SecureProps::isReadOnly());
    EXPECT_EQ(0, SecureProps::SS_HINTS.get());
    EXPECT_EQ(0, lent.overlay);
    EXPECT_EQ(0, lent.thanks);
    buy(DUST_ID, nullptr);
    EXPECT_EQ(waiting, readFile(transactions)) << "no new payment, and the waiting one kept";
    // The tap is answered with what is true: no payment started, purchases wait for the keychain; under a title.
    EXPECT_EQ((std::vector<std::string>{"text " + std::to_string(Store::TEXT_NO_PAYMENT_STARTED)}), lent.messages)
        << "a tap on a card is answered";
    EXPECT_EQ((std::vector<std::string>{"text " + std::to_string(Store::TEXT_PURCHASES_WAIT_TITLE)}), lent.titles);
    EXPECT_EQ(0, lent.overlay);
    EXPECT_TRUE(log.contains("while the record is read-only"));
    EXPECT_TRUE(log.contains("Local store: the key of the transactions file is unknown this run"));

    restoreKeychain();
    restart();
    EXPECT_FALSE(SecureProps::isReadOnly());
    EXPECT_EQ(10, SecureProps::SS_HINTS.get());
    EXPECT_TRUE(LocalStore::defaultQueue().unfinished().empty());
    restart();
    EXPECT_EQ(10, SecureProps::SS_HINTS.get());
}

// A keychain that is missing, empty or holds no device identifier at one start is not the install's: the key of the
// transactions file is unknown then, not absent. So is one that holds the identifier but no key, or a key that is no
// text: a copy made before the first payment, put back as the game asks. An approved payment left uncredited by a
// kill waits, its file untouched, and the next start with the whole keychain back credits it once.
TEST_F(StoreTest, APaidPaymentOutlivesAStartWithoutTheKeychain) {
    // The keychain's items without the store's key, or with it as a number.
    auto withKey = [](const std::string& kept, const Json::Value* key) {
        Json::Value items;
        EXPECT_TRUE(json::parse(kept, items, nullptr, true));
        items.removeMember(LocalStore::KEY_ITEM);
        if (key) {
            items[LocalStore::KEY_ITEM] = *key;
        }
        return compactJson(items);
    };
    const Json::Value number(5);
    struct Case {
        const char* name;
        // What stands at the keychain's path for one start, made from the whole keychain; null: nothing.
        std::function<const char*(const std::string& kept, std::string& made)> stand;
    };
    const Case cases[] = {
        {"missing", [](const std::string&, std::string&) -> const char* { return nullptr; }},
        {"empty", [](const std::string&, std::string&) { return ""; }},
        {"holding no device identifier", [](const std::string&, std::string&) { return "{}"; }},
        {"holding the identifier but no key",
         [&](const std::string& kept, std::string& made) { return (made = withKey(kept, nullptr)).c_str(); }},
        {"holding a key that is no text",
         [&](const std::string& kept, std::string& made) { return (made = withKey(kept, &number)).c_str(); }},
    };
    Store* store = openStore();
    SecureProps::SS_HINTS.set(0);
    int credited = 0;
    const std::string transactions = KaNative::Paths::dataPath(LocalStore::TRANSACTIONS_FILE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->purchase(HINTS_ID);
        // Killed between the payment and its credit.
        ASSERT_EQ(1u, LocalStore::defaultQueue().unfinished().size());
        lent.overlay = 0;
        prefs->savePreferences();
        const std::string waiting = readFile(transactions);
        keychain = KaNative::Keychain::path();
        keptKeychain = readFile(keychain);
        ASSERT_FALSE(keptKeychain.empty());
        ASSERT_EQ(0, ::unlink(keychain.c_str()));
        std::string made;
        if (const char* content = c.stand(keptKeychain, made)) {
            std::ofstream(keychain) << content;
        }
        brixtest::LogCapture log;
        restart();
        EXPECT_EQ(credited, SecureProps::SS_HINTS.get());
        EXPECT_EQ(waiting, readFile(transactions)) << "the waiting payment is kept where it is";
        EXPECT_FALSE(log.contains("was altered"));

        std::ofstream(keychain, std::ios::trunc) << keptKeychain;
        store = restart();
        credited += 10;
        EXPECT_EQ(credited, SecureProps::SS_HINTS.get());
        EXPECT_TRUE(LocalStore::defaultQueue().unfinished().empty());
        store = restart();
        EXPECT_EQ(credited, SecureProps::SS_HINTS.get());
    }
}

// A credit whose save failed (a full disk) is not reported as done: no thanks, the transaction stays open. A
// later save that works finishes it; a start after a run whose saves all failed credits it again, once.
TEST_F(StoreTest, ACreditWhoseSaveFailedKeepsItsTransactionOpenUntilASaveWorks) {
    KaNative::FileManager::setWriteFault(fullForStorePreferences);
    Store* store = openStore();
    storeDiskFull = true;
    buy(HINTS_ID, nullptr);
    EXPECT_EQ(10, SecureProps::SS_HINTS.get()) << "credited in memory";
    EXPECT_EQ(0, lent.thanks);
    EXPECT_EQ(0, lent.overlay);
    EXPECT_EQ(1u, LocalStore::defaultQueue().unfinished().size());
    // The next start credits it once, whether or not the save at the end of the run reached the file.
    storeDiskFull = false;
    store = restart();
    EXPECT_EQ(10, SecureProps::SS_HINTS.get());
    EXPECT_TRUE(LocalStore::defaultQueue().unfinished().empty());
    store = restart();
    EXPECT_EQ(10, SecureProps::SS_HINTS.get());

    // A save that works later in the same run finishes the transaction, and a restart credits nothing more.
    storeDiskFull = true;
    buy(DUST_ID, nullptr);
    EXPECT_EQ(1u, LocalStore::defaultQueue().unfinished().size());
    storeDiskFull = false;
    prefs->savePreferences();
    store->finishSavedCredits();
    EXPECT_TRUE(LocalStore::defaultQueue().unfinished().empty());
    restart();
    EXPECT_EQ(100, SecureProps::SS_STARDUST.get());
    storeDiskFull = false;
}

// Credited ids are an exact set of plain ids, not a window of the last few: a transaction reported again after
// many newer credits is still only finished; an id carrying another's text is no plain id and credits nothing;
// ids whose transactions the queue no longer holds are forgotten at the next start.
TEST_F(StoreTest, CreditedTransactionsAreAnExactSetKeptWhileTheQueueHoldsThem) {
    Store* store = openStore();
    EXPECT_TRUE(store->provideContent(HINTS_ID, "t-1"));
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(store->provideContent(HINTS_ID, "n-" + std::to_string(i)));
    }
    EXPECT_EQ(410, SecureProps::SS_HINTS.get());
    EXPECT_TRUE(store->provideContent(HINTS_ID, "t-1"));
    EXPECT_EQ(410, SecureProps::SS_HINTS.get()) << "credited once, however many came after";
    EXPECT_TRUE(Store::wasCredited("n-3"));
    EXPECT_FALSE(Store::wasCredited("n"));
    EXPECT_FALSE(Store::wasCredited("n-3/n-4"));
    brixtest::LogCapture log;
    EXPECT_FALSE(store->provideContent(HINTS_ID, "n-3/n-4")) << "no plain id: left open, not finished";
    EXPECT_FALSE(store->provideContent(HINTS_ID, std::string(LocalStore::MAX_ID_LENGTH + 1, 'x')));
    EXPECT_EQ(410, SecureProps::SS_HINTS.get());
    EXPECT_TRUE(log.contains("no plain one"));
    // None of these is in the queue: the next start forgets them.
    restart();
    EXPECT_FALSE(Store::wasCredited("t-1"));
    const std::string kept = prefs->getStringForKey(brixtest::key("COMMON_STORE_CREDITED_TRANSACTIONS"))->getUtf8();
    EXPECT_EQ("/", kept);
}

// An entry of the credited list that is no plain id is dropped where the list is read.
TEST_F(StoreTest, ACreditedListWithForeignEntriesKeepsOnlyPlainIds) {
    prefs->setStringForKey(brixtest::key("/a-1/b c/" + std::string(200, 'y') + "/a-2/"),
                           brixtest::key("COMMON_STORE_CREDITED_TRANSACTIONS"), false);
    brixtest::LogCapture log;
    EXPECT_TRUE(Store::wasCredited("a-1"));
    EXPECT_TRUE(Store::wasCredited("a-2"));
    EXPECT_FALSE(Store::wasCredited("b c"));
    EXPECT_TRUE(log.contains("no plain id was dropped"));
}

// A purchase waiting at a start before the configuration's answer is credited once the whole document is read,
// with the sale that document runs.
TEST_F(StoreTest, APurchaseWaitingForTheConfigurationIsCreditedWithItsSale) {
    Store* store = openStore();
    store->purchase(HINTS_ID);
    Store::destroyInstance();
    KaNative::MainThreadQueue::reset();
    LocalStore::defaultQueue().reset();
    relaunch();
    Configuration::destroyInstance();
    Configuration::productDataRequest() = [] { Store::instance()->catalogueRead(); };
    store = Store::instance();
    drain();
    EXPECT_EQ(0, SecureProps::SS_HINTS.get()) << "no catalogue yet";
    EXPECT_EQ(1u, LocalStore::defaultQueue().unfinished().size());
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string text =
        R"({"store": {"hints": [{"id": "hints10", "amount": 10, "inapp": "org.brixgame.test.hints", "dollars": 1}],
                      "sales": [{"product": "hints10", "id": "s50", "discount": 50, "start": )" +
        std::to_string(now - 100) + R"(, "end": )" + std::to_string(now + 100000) + "}]}}";
    bool parsed = false;
    JSONWrapper doc(json::Deserialize(text, &parsed));
    ASSERT_TRUE(parsed);
    Configuration::instance()->parseSections(&doc, now);
    EXPECT_EQ(15, SecureProps::SS_HINTS.get());
    EXPECT_EQ((std::vector<std::string>{"hint 15 sale"}), bought);
    EXPECT_FALSE(store->isPending());
    Configuration::productDataRequest() = nullptr;
}

// The local purchase service sells only what its products file lists: another product id fails as the platform's
// invalid payment, nothing is charged or kept.
TEST_F(StoreTest, APaymentForAProductTheFileDoesNotListIsInvalid) {
    openStore();
    buy("org.brixgame.test.unlisted", nullptr);
    EXPECT_EQ((std::vector<std::string>{"Invalid product identifier"}), lent.messages);
    EXPECT_EQ(0, LocalStore::defaultQueue().approvedCount());
    EXPECT_TRUE(LocalStore::defaultQueue().unfinished().empty());
    EXPECT_EQ(0, lent.overlay);
    EXPECT_TRUE(bought.empty());
}

// The transactions file is signed with a key of this install, made at random and kept in the keychain, and bounded
// where it is read. A file signed with the key earlier builds published, with any other key, or with the first
// format's MD5, is moved aside and credits nothing, and what the record already holds stays; on an install that has
// no key yet a signed file cannot be checked and waits untouched; a file the store wrote itself is credited once. An
// oversized file is moved aside unread; entries past the count, with ids that are not plain or repeated are skipped.
TEST_F(StoreTest, ForgedOrOversizedTransactionsFilesCreditNothing) {
    Json::Value one(Json::arrayValue);
    one.append(approvedEntry("f-1", HINTS_ID));
    // Credited before, by an earlier build.
    SecureProps::SS_HINTS.set(7);
    std::string key;
    ASSERT_EQ(KaNative::Keychain::Status::NotFound, KaNative::Keychain::read(LocalStore::KEY_ITEM, key));
    struct Case {
        const char* name;
        Signer signer;
    };
    // On an install whose keychain holds no key yet, a signed file cannot be checked: it waits, untouched and
    // uncredited (it may be the install's own, beside an older copy of the keychain).
    {
        writeTransactions(one, Signer{PUBLISHED_KEY});
        const std::string path = KaNative::Paths::dataPath(LocalStore::TRANSACTIONS_FILE);
        const std::string waiting = readFile(path);
        brixtest::LogCapture log;
        restart();
        EXPECT_EQ(7, SecureProps::SS_HINTS.get());
        EXPECT_TRUE(LocalStore::defaultQueue().unfinished().empty());
        EXPECT_EQ(waiting, readFile(path));
        EXPECT_TRUE(log.contains("Store transactions file " + path + " cannot be checked"));
        EXPECT_FALSE(log.contains("was altered"));
        ASSERT_EQ(KaNative::Keychain::Status::NotFound, KaNative::Keychain::read(LocalStore::KEY_ITEM, key))
            << "no key made over it";
    }
    const Case cases[] = {
        {"the published key", Signer{PUBLISHED_KEY}},
        {"another key", Signer{std::string(64, 'a')}},
        {"the first format's MD5", Signer{"", "brix-local-store-1"}},
    };
    ASSERT_FALSE(LocalStore::digestOfText("").empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeTransactions(one, c.signer);
        brixtest::LogCapture log;
        restart();
        EXPECT_EQ(7, SecureProps::SS_HINTS.get());
        EXPECT_TRUE(LocalStore::defaultQueue().unfinished().empty());
        EXPECT_TRUE(log.contains("Store transactions file " + KaNative::Paths::dataPath(LocalStore::TRANSACTIONS_FILE) +
                                 " was altered"));
        // The install's key, made once and kept.
        ASSERT_FALSE(LocalStore::digestOfText("").empty());
    }
    std::string installKey;
    ASSERT_EQ(KaNative::Keychain::Status::Found, KaNative::Keychain::read(LocalStore::KEY_ITEM, installKey));
    EXPECT_EQ(64u, installKey.size());
    EXPECT_NE(PUBLISHED_KEY, installKey);
    EXPECT_EQ(0600u, fileMode(KaNative::Keychain::path()));

    // Written by the store itself, with no one to report it to (a run killed before): credited once.
    Store::destroyInstance();
    LocalStore::defaultQueue().addPayment(HINTS_ID);
    restart();
    EXPECT_EQ(17, SecureProps::SS_HINTS.get());
    restart();
    EXPECT_EQ(17, SecureProps::SS_HINTS.get());

    // Oversized: moved aside before it is read.
    {
        std::ofstream big(KaNative::Paths::dataPath(LocalStore::TRANSACTIONS_FILE));
        big << std::string(LocalStore::MAX_FILE_SIZE + 1, ' ');
    }
    brixtest::LogCapture log;
    restart();
    EXPECT_TRUE(log.contains("is larger than"));
    EXPECT_TRUE(LocalStore::defaultQueue().unfinished().empty());

    // Entries: a long id, a foreign character, a repeated one and more than the queue holds.
    Json::Value many(Json::arrayValue);
    many.append(approvedEntry(std::string(LocalStore::MAX_ID_LENGTH + 1, 'x'), HINTS_ID));
    many.append(approvedEntry("g-1", "org.brixgame.test.hints/x"));
    many.append(approvedEntry("g-2", HINTS_ID));
    many.append(approvedEntry("g-2", HINTS_ID));
    for (size_t i = 0; i < LocalStore::MAX_TRANSACTIONS + 5; ++i) {
        many.append(approvedEntry("h-" + std::to_string(i), DUST_ID));
    }
    writeTransactions(many);
    LocalStore::defaultQueue().reset();
    const std::vector<KaNative::StoreTransaction> kept = LocalStore::defaultQueue().unfinished();
    ASSERT_EQ(LocalStore::MAX_TRANSACTIONS, kept.size());
    EXPECT_EQ("g-2", kept.front().transactionId);
    EXPECT_EQ("h-0", kept[1].transactionId);
}

} // namespace
