// The country lookup: only an answer of exactly two ASCII letters with status 200 gives a code.

#include "kaframework/net/GeoLocation.h"

#include "tests/kaframework/net/NetTestSupport.h"

#include <optional>

namespace {

// Checks the country lookup at two levels: whole requests through a loopback server whose address
// comes from an environment variable, and the answer parser called directly on raw bytes. The
// helper lookup() starts a request, delivers until the callback has stored a string, and returns
// it as an optional. That keeps an empty code, where the callback ran with nothing, distinct from
// no callback at all. The variable has to be set before lookup() is called.
class GeoLocationTest : public brixtest::NetTest {
protected:
    std::optional<std::string> lookup() {
        std::optional<std::string> code;
        GeoLocation::request([&](const std::string& country) { code = country; });
        EXPECT_TRUE(brixtest::deliverUntil([&] { return code.has_value(); }));
        return code;
    }
};

TEST_F(GeoLocationTest, AnswersBecomeCodesOrNothing) {
    brixtest::LoopbackHttpServer server;
    // The base ends in a slash here, yet the path checked at the end must hold a single one:
    // "/feeder/geo".
    env.set("BRIX_BANNER_SERVICE", (server.baseUrl() + "/").c_str());
    struct Case {
        const char* body;
        int status;
        const char* code;
    };
    const Case cases[] = {
        {"de", 200, "DE"}, {"Fr", 200, "FR"}, {"de\n", 200, ""}, {"12", 200, ""},       {"d1", 200, ""},
        {"DE", 404, ""},   {"", 200, ""},     {"D", 200, ""},    {"\xc3\xa9", 200, ""},
    };
    for (const Case& c : cases) {
        server.route("/feeder/geo", brixtest::Answer::text(c.body, c.status));
        // A callback that didn't come reads as "?", which no case expects, so it can't pass for
        // the empty code.
        EXPECT_EQ(c.code, lookup().value_or("?")) << c.body << " " << c.status;
    }
    EXPECT_EQ("/feeder/geo", server.requests().back().path);
    EXPECT_EQ("GET", server.requests().back().method);
}

TEST_F(GeoLocationTest, OfflineOrUnreachableStillCallsBackWithNothing) {
    env.set("BRIX_BANNER_SERVICE", nullptr);
    EXPECT_EQ("", lookup().value_or("?"));
    std::string refused = "http://127.0.0.1:" + std::to_string(brixtest::LoopbackHttpServer::refusedPort());
    env.set("BRIX_BANNER_SERVICE", refused.c_str());
    EXPECT_EQ("", lookup().value_or("?"));
}

TEST(GeoLocationAnswer, NeedsOkAndExactlyTwoLetters) {
    const unsigned char de[] = {'d', 'e'};
    EXPECT_EQ("DE", GeoLocation::countryFromAnswer(de, 2, true));
    EXPECT_EQ("", GeoLocation::countryFromAnswer(de, 2, false));
    EXPECT_EQ("", GeoLocation::countryFromAnswer(nullptr, 0, true));
    // Each pair joins a letter with the ASCII neighbour just outside its range, such as '@' (0x40)
    // before 'A' (0x41), so a range check that is off by one would let the pair through.
    const unsigned char edges[][2] = {{'@', 'A'}, {'Z', '['}, {'`', 'a'}, {'z', '{'}};
    for (const auto& pair : edges) {
        EXPECT_EQ("", GeoLocation::countryFromAnswer(pair, 2, true)) << pair[0] << pair[1];
    }
    const unsigned char bounds[] = {'A', 'z'};
    EXPECT_EQ("AZ", GeoLocation::countryFromAnswer(bounds, 2, true));
}

} // namespace
