// The store's questions to the sales: a product's best running sale at a fixed clock, and whether the player has
// seen it, carried across parses by the stored watched list.

#include "common/classes/Local/General/ServerConfig/SaleConfiguration.h"
#include "common/classes/Local/General/ServerConfig/ServerTime.h"
#include "common/classes/Local/General/ServerConfig/StoreConfiguration.h"

#include "tests/common/classes/Local/General/ServerConfig/ServerConfigTestSupport.h"

namespace {

// Checks how sales are chosen and remembered as seen, with the system clock fixed so that every
// window is judged at one moment. Some tests add sales straight to a local configuration, others
// parse JSON into the shared one and query its sales. The stored watched list links the two
// halves: a parse reads and rewrites it, a marking query appends to it, and the next parse finds
// the result there.
constexpr int64_t NOW = 1700000000;

class SaleQueriesTest : public brixtest::ServerConfigTest {
protected:
    void SetUp() override {
        ServerConfigTest::SetUp();
        // Runs after the base set-up and fixes only the second clock, the system one. The same NOW
        // is handed to the parse and to add, so all of them agree on the moment.
        brix::Time::setClocks({}, [] { return NOW; });
    }

    // Parses into the configuration singleton, so a second call in one test works on the same
    // object. Malformed text is only an EXPECT failure: the parse still goes on with whatever
    // value came back.
    Configuration* parse(const std::string& text) {
        bool ok = false;
        json::Value value = json::Deserialize(text, &ok);
        EXPECT_TRUE(ok) << text;
        JSONWrapper d(value);
        Configuration* c = Configuration::instance();
        c->parseSections(&d, NOW);
        return c;
    }
};

TEST_F(SaleQueriesTest, AProductsSaleIsTheRunningOneWithTheGreatestDiscount) {
    struct Case {
        const char* what;
        std::vector<Sale> sales;
        const char* expected;
    };
    // Both ends of the window are inclusive: a start or an end equal to NOW runs, while a start at
    // NOW + 1 or an end at NOW - 1 does not. The 2038 case needs 64-bit times, as 4102444800
    // exceeds 2147483647.
    const Case cases[] = {
        {"the greater discount wins", {{"a", 30, NOW - 10, NOW + 10}, {"b", 50, NOW - 10, NOW + 10}}, "b"},
        {"a tie goes to the first listed", {{"a", 50, NOW - 10, NOW + 10}, {"b", 50, NOW - 10, NOW + 10}}, "a"},
        {"an end at now is running", {{"a", 10, NOW - 10, NOW}}, "a"},
        {"a start at now is running", {{"a", 10, NOW, NOW + 10}}, "a"},
        {"not yet begun", {{"a", 10, NOW + 1, NOW + 10}}, ""},
        {"over", {{"a", 10, NOW - 10, NOW - 1}}, ""},
        {"no discount is no sale", {{"a", 0, NOW - 10, NOW + 10}, {"b", -5, NOW - 10, NOW + 10}}, ""},
        {"an end past 2038", {{"a", 10, NOW - 10, 4102444800}}, "a"},
        {"no sales", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaleConfiguration config;
        std::string watched = "/";
        for (const Sale& s : c.sales) {
            config.add("p", s, NOW, "/", watched);
        }
        const Sale& best = config.sale("p");
        EXPECT_EQ(c.expected, best.id);
        // An empty expected id marks the cases without a running sale. The address is compared
        // too, because the answer must be the shared nullSale itself and not a blank copy.
        if (*c.expected == '\0') {
            // The empty sale counts as seen, so it never shows a badge.
            EXPECT_EQ(&SaleConfiguration::nullSale, &best);
            EXPECT_TRUE(best.watched);
            EXPECT_EQ(0, best.discount);
            EXPECT_FALSE(config.isActiveUnwatched("p", true));
        }
    }
    SaleConfiguration none;
    EXPECT_EQ(&SaleConfiguration::nullSale, &none.sale("unknown"));
}

TEST_F(SaleQueriesTest, MarkingASaleSeenAppendsItToTheListTheNextParseReads) {
    const char* text = R"({"store": {"sales": [
        {"product": "p1", "id": "s1", "discount": 30, "start": 1699999000, "end": 1700001000},
        {"product": "p2", "id": "s2", "discount": 20, "start": 1699999000, "end": 1700001000}]}})";
    // The parse keeps s1, which is still on offer, and drops old, which no sale in the text
    // carries. The unseen s2 is not added.
    values().setString("COMMON_STORE_WATCHED_SALES", "/s1/old/");
    SaleConfiguration* sales = parse(text)->sales.get();
    EXPECT_EQ("/s1/", prefString("COMMON_STORE_WATCHED_SALES"));
    EXPECT_FALSE(sales->isActiveUnwatched("p1", true));
    // Asking without marking leaves it unseen.
    EXPECT_TRUE(sales->isActiveUnwatched("p2", false));
    EXPECT_EQ("/s1/", prefString("COMMON_STORE_WATCHED_SALES"));
    // The answer tells the state before the marking: true here while s2 joins the list, then false
    // on the repeat, which must not append it twice.
    EXPECT_TRUE(sales->isActiveUnwatched("p2", true));
    EXPECT_EQ("/s1/s2/", prefString("COMMON_STORE_WATCHED_SALES"));
    EXPECT_FALSE(sales->isActiveUnwatched("p2", true));
    EXPECT_EQ("/s1/s2/", prefString("COMMON_STORE_WATCHED_SALES"));
    // No running sale: nothing to see and nothing appended.
    EXPECT_FALSE(sales->isActiveUnwatched("p3", true));
    EXPECT_EQ("/s1/s2/", prefString("COMMON_STORE_WATCHED_SALES"));

    sales = parse(text)->sales.get();
    EXPECT_TRUE(sales->sale("p2").watched);
    EXPECT_FALSE(sales->isActiveUnwatched("p2", false));
}

TEST_F(SaleQueriesTest, ASaleSeenBeforeAnyParseIsStillFoundByTheNext) {
    SaleConfiguration config;
    std::string watched = "/";
    // Neither the empty stored list given here nor the local one reaches the preferences, so the
    // preference is still empty when the sale is marked.
    config.add("p", {"s", 10, NOW - 10, NOW + 10}, NOW, "", watched);
    ASSERT_EQ("", prefString("COMMON_STORE_WATCHED_SALES"));
    EXPECT_TRUE(config.isActiveUnwatched("p", true));
    // The leading slash is written although the list was empty, so the id stands between two
    // slashes as in a list left by a parse.
    EXPECT_EQ("/s/", prefString("COMMON_STORE_WATCHED_SALES"));
}

TEST_F(SaleQueriesTest, TheCatalogueQueriesMarkOnlyTheFirstUnseenItem) {
    // Sales are keyed by the item's own id, not by its purchase id.
    Configuration* c = parse(R"({"store": {
        "hints": [{"id": "h0", "inapp": "h1"}, {"id": "h1", "inapp": "x"}, {"id": "h2"}],
        "money": [{"id": "m1"}],
        "sales": [
            {"product": "h1", "id": "sh1", "discount": 30, "start": 1699999000, "end": 1700001000},
            {"product": "h2", "id": "sh2", "discount": 30, "start": 1699999000, "end": 1700001000},
            {"product": "m1", "id": "sm1", "discount": 10, "start": 1700000001, "end": 1700001000}]}})");
    SaleConfiguration* sales = c->sales.get();
    EXPECT_FALSE(sales->isUnwatchedMoneySale(true)) << "the stardust sale has not begun";
    EXPECT_TRUE(sales->isUnwatchedHintsSale(false));
    EXPECT_EQ("/", prefString("COMMON_STORE_WATCHED_SALES"));
    // h0 has no sale under its own id, so h1 is the first unseen item and only sh1 is marked. The
    // next call reaches h2, and the third finds nothing unseen.
    EXPECT_TRUE(sales->isUnwatchedHintsSale(true));
    EXPECT_EQ("/sh1/", prefString("COMMON_STORE_WATCHED_SALES"));
    EXPECT_TRUE(sales->isUnwatchedHintsSale(true));
    EXPECT_EQ("/sh1/sh2/", prefString("COMMON_STORE_WATCHED_SALES"));
    EXPECT_FALSE(sales->isUnwatchedHintsSale(true));

    SaleConfiguration withoutCatalogue;
    EXPECT_FALSE(withoutCatalogue.isUnwatchedHintsSale(true));
    EXPECT_FALSE(withoutCatalogue.isUnwatchedMoneySale(true));
}

} // namespace
