// Fetching the remote configuration from the loopback server: the client id, the query, which answers are
// adopted and cached, the fallbacks to the cache and to the bundle's copy, the update announcement, offline.

#include "common/classes/Local/General/ServerConfig/Configuration.h"

#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/Md5.h"
#include "tests/common/classes/Local/General/ServerConfig/ServerConfigTestSupport.h"
#include "tests/kaframework/core/platform/FileText.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* CLIENT_ID_PATH = "/configuration-feeder/clientId";
constexpr const char* CONFIG_PATH = "/configuration-feeder/config";

std::string fixture(const std::string& name) {
    std::ifstream in(brixtest::fixturePath(name), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string cacheFile() {
    return KaNative::ApplicationFunctionality::internalPath(Configuration::CACHE_FILE);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A document signed with the default salt, as the service would send it.
std::string signedDocument(const std::string& objectText) {
    bool ok = false;
    std::string text = Configuration::sign(objectText, "brix-salt", &ok);
    EXPECT_TRUE(ok) << objectText.substr(0, 80);
    return text;
}

// The query's parameters by name, still encoded.
std::map<std::string, std::string> parameters(const std::string& query) {
    std::map<std::string, std::string> out;
    std::stringstream in(query);
    std::string pair;
    while (std::getline(in, pair, '&')) {
        size_t equals = pair.find('=');
        out[pair.substr(0, equals)] = equals == std::string::npos ? "" : pair.substr(equals + 1);
    }
    return out;
}

class ConfigurationFetchTest : public brixtest::ServerConfigTest {
protected:
    void SetUp() override {
        ServerConfigTest::SetUp();
        env.set("BRIX_CONFIG_SERVICE", server.baseUrl().c_str());
        server.route(CLIENT_ID_PATH, brixtest::Answer::text("client-42"));
    }

    // update, then deliver until the parse ran.
    void updateAndWait() {
        Configuration* configuration = Configuration::instance();
        size_t before = events.size();
        configuration->update();
        // A ceiling only: the huge answers of some cases take long on a loaded machine.
        ASSERT_TRUE(brixtest::deliverUntil([&] { return events.size() > before && configuration->loaded; }, 180.0));
    }

    std::vector<brixtest::Request> requestsTo(const std::string& path) {
        std::vector<brixtest::Request> found;
        for (const brixtest::Request& r : server.requests()) {
            if (r.path == path) {
                found.push_back(r);
            }
        }
        return found;
    }

    brixtest::LoopbackHttpServer server;
};

TEST_F(ConfigurationFetchTest, TheFirstUpdateAsksForAClientIdThenAdoptsAndCachesTheAnswer) {
    server.route(CONFIG_PATH, brixtest::Answer::fixture("config/good.json"));
    values().setString("COMMON_COHORT_DAY", "5.3.2015");
    updateAndWait();

    auto ids = requestsTo(CLIENT_ID_PATH);
    ASSERT_EQ(1u, ids.size());
    EXPECT_EQ("POST", ids[0].method);
    EXPECT_EQ("appId=105", ids[0].query);
    EXPECT_EQ("", ids[0].body);
    EXPECT_EQ("client-42", prefString("PREFS_CLIENT_ID"));

    auto queries = requestsTo(CONFIG_PATH);
    ASSERT_EQ(1u, queries.size());
    auto p = parameters(queries[0].query);
    EXPECT_EQ("2.0", p["protocolVersion"]);
    EXPECT_EQ("105", p["coordinate.appId"]);
    EXPECT_EQ("paid", p["coordinate.dataVersion"]);
    EXPECT_EQ("iphone", p["coordinate.platform"]);
    EXPECT_EQ("AppleAppStore", p["coordinate.store"]);
    EXPECT_EQ("2015-03-05", p["coordinate.installationDate"]);
    EXPECT_EQ("client-42", p["coordinate.clientId"]);
    EXPECT_TRUE(p.count("coordinate.appVersion") && p.count("coordinate.country") && p.count("coordinate.osVersion"));
    // Every value is encoded: nothing in the query can start another parameter.
    EXPECT_EQ(std::string::npos, queries[0].query.find(' '));

    Configuration* c = Configuration::instance();
    EXPECT_EQ("service-7", c->id);
    EXPECT_EQ(fixture("config/good.json"), readFile(cacheFile()));
    ASSERT_EQ(1u, events.size());
    EXPECT_TRUE(events[0].fromServer);
    EXPECT_TRUE(events[0].hashChanged);
    EXPECT_EQ("94ce39332b8fa2891e8831620b76451a", prefString("COMMON_CONFIG_HASH"));

    // The next update sends the stored id at once; the same hash is no change.
    updateAndWait();
    EXPECT_EQ(1u, requestsTo(CLIENT_ID_PATH).size());
    ASSERT_EQ(2u, requestsTo(CONFIG_PATH).size());
    EXPECT_EQ("client-42", parameters(requestsTo(CONFIG_PATH)[1].query)["coordinate.clientId"]);
    EXPECT_TRUE(events[1].fromServer);
    EXPECT_FALSE(events[1].hashChanged);
}

TEST_F(ConfigurationFetchTest, AClientIdThatIsNoPlainTokenIsNeitherKeptNorSent) {
    server.route(CONFIG_PATH, brixtest::Answer::fixture("config/good.json"));
    struct Case {
        const char* name;
        brixtest::Answer answer;
    };
    const Case cases[] = {
        {"spaces and ampersand", brixtest::Answer::text("a b&coordinate.store=x")},
        {"empty", brixtest::Answer::text("")},
        {"path", brixtest::Answer::text("../x/")},
        {"failed request", brixtest::Answer::text("abc", 500)},
        {"longer than any id", brixtest::Answer::text(std::string(Configuration::MAX_CLIENT_ID_LENGTH + 1, 'a'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route(CLIENT_ID_PATH, c.answer);
        size_t sent = requestsTo(CONFIG_PATH).size();
        updateAndWait();
        EXPECT_EQ("", prefString("PREFS_CLIENT_ID"));
        auto queries = requestsTo(CONFIG_PATH);
        ASSERT_EQ(sent + 1, queries.size());
        EXPECT_EQ(0u, parameters(queries.back().query).count("coordinate.clientId"));
        EXPECT_EQ("AppleAppStore", parameters(queries.back().query)["coordinate.store"]);
    }
    // A stored id that is no plain token is asked for again.
    values().setString("PREFS_CLIENT_ID", "x&y");
    server.route(CLIENT_ID_PATH, brixtest::Answer::text("fresh.id_9-Z"));
    updateAndWait();
    EXPECT_EQ("fresh.id_9-Z", prefString("PREFS_CLIENT_ID"));
    EXPECT_EQ("fresh.id_9-Z", parameters(requestsTo(CONFIG_PATH).back().query)["coordinate.clientId"]);
    // So is a stored one longer than any the service may give; an id of the longest length is kept.
    const std::string longest(Configuration::MAX_CLIENT_ID_LENGTH, 'L');
    values().setString("PREFS_CLIENT_ID", (longest + "L").c_str());
    server.route(CLIENT_ID_PATH, brixtest::Answer::text(longest));
    updateAndWait();
    EXPECT_EQ(longest, prefString("PREFS_CLIENT_ID"));
}

TEST_F(ConfigurationFetchTest, RejectedOrFailedAnswersFallBackToTheBundleWithoutCaching) {
    brixtest::Answer held = brixtest::Answer::fixture("config/good.json");
    held.hold = true;
    brixtest::Answer cut = brixtest::Answer::fixture("config/good.json");
    cut.truncateAt = 100;
    struct Case {
        const char* name;
        brixtest::Answer answer;
        bool fromServer;
    };
    const Case cases[] = {
        {"bad hash", brixtest::Answer::fixture("config/bad-hash.json"), true},
        {"upper-case hash", brixtest::Answer::fixture("config/upper-hash.json"), true},
        {"signed but no JSON object", brixtest::Answer::fixture("config/not-object.json"), true},
        {"45 bytes", brixtest::Answer::fixture("config/short.json"), true},
        {"empty 200", brixtest::Answer::text(""), false},
        {"good document with status 500", brixtest::Answer::fixture("config/good.json", 500), false},
        {"answer cut short", cut, false},
        {"time-out", held, false},
        // Signed and whole, but larger than any configuration: a failed request, never read to its end.
        {"larger than its bound",
         brixtest::Answer::text(signedDocument("{\"id\": \"huge\", \"pad\": \"" +
                                               std::string(Configuration::MAX_ANSWER_SIZE, 'p') + "\"}")),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route(CONFIG_PATH, c.answer);
        // Only the held answer should meet the clock: a loaded machine under the thread checker can take longer
        // than half a second to answer on loopback, which made a rejected answer look like a failed request.
        Configuration::requestTimeout = c.answer.hold ? 0.5f : 120.0f;
        events.clear();
        updateAndWait();
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(c.fromServer, events[0].fromServer);
        EXPECT_EQ("bundle-fixture", Configuration::instance()->id);
        EXPECT_FALSE(std::filesystem::exists(cacheFile()));
    }
    server.releaseHeld();
}

TEST_F(ConfigurationFetchTest, AFailureAfterAGoodAnswerUsesTheCacheUntilTheCacheIsDamaged) {
    server.routeSequence(CONFIG_PATH, {brixtest::Answer::fixture("config/good.json"), brixtest::Answer::text("", 500)});
    updateAndWait();
    EXPECT_EQ("service-7", Configuration::instance()->id);
    updateAndWait();
    EXPECT_EQ("service-7", Configuration::instance()->id);
    EXPECT_FALSE(events.back().fromServer);
    EXPECT_FALSE(events.back().hashChanged);

    // A new process with a damaged cache reads the bundle's copy.
    Configuration::destroyInstance();
    std::string damaged = fixture("config/good.json");
    damaged[60] = 'X';
    KaNative::FileManager::writeBytes(damaged.data(), damaged.size(), cacheFile());
    updateAndWait();
    EXPECT_EQ("bundle-fixture", Configuration::instance()->id);
    EXPECT_TRUE(events.back().hashChanged);
}

// The cache and the bundle's copy are read by the one JSON file reader: a copy nested too deep for the parser is
// damaged, never an exception. The cache is moved aside and the bundle's copy serves; the bundle's own copy is the
// installation's, left where it is, and the defaults apply.
TEST_F(ConfigurationFetchTest, ACopyTooDeepToParseIsDamagedAndTheNextSourceServes) {
    env.set("BRIX_CONFIG_SERVICE", nullptr);
    const std::string deep =
        "{\"hash\":\"" + std::string(32, '0') + "\",\n \"a\":" + std::string(3000, '[') + std::string(3000, ']') + "}";
    KaNative::FileManager::writeBytes(deep.data(), deep.size(), cacheFile());
    {
        brixtest::LogCapture log;
        updateAndWait();
        EXPECT_EQ("bundle-fixture", Configuration::instance()->id);
        EXPECT_TRUE(log.contains("Configuration: the cached copy " + cacheFile() + " is damaged: moved it to "));
        EXPECT_FALSE(std::filesystem::exists(cacheFile()));
    }

    Configuration::destroyInstance();
    const std::string bundle = brixtest::homePath("bundle");
    std::filesystem::create_directories(bundle);
    KaNative::FileManager::writeBytes(deep.data(), deep.size(), bundle + "/premium_config.json");
    env.set("BRIX_BUNDLE", bundle.c_str());
    brixtest::LogCapture log;
    updateAndWait();
    EXPECT_EQ("", Configuration::instance()->id);
    EXPECT_TRUE(log.contains("Configuration: the bundle's copy " + bundle + "/premium_config.json is damaged ("));
    EXPECT_EQ(deep, readFile(bundle + "/premium_config.json"));
}

// The service's answer is checked and parsed on the configuration's worker: the delivery that hands the answer to
// the configuration leaves it unparsed, and a later delivery adopts it.
TEST_F(ConfigurationFetchTest, TheServicesAnswerIsCheckedOffTheMainThread) {
    values().setString("PREFS_CLIENT_ID", "known");
    server.route(CONFIG_PATH, brixtest::Answer::fixture("config/good.json"));
    Configuration* c = Configuration::instance();
    c->update();
    while (KaNative::Http::inFlightCount() > 0) {
        KaNative::MainThreadQueue::waitForPost(1.0);
        KaNative::MainThreadQueue::deliver(0.0f);
    }
    EXPECT_FALSE(c->loaded);
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(brixtest::deliverUntil([&] { return c->loaded; }));
    EXPECT_EQ("service-7", c->id);
    EXPECT_EQ(fixture("config/good.json"), readFile(cacheFile()));
    EXPECT_EQ(0u, Configuration::checksInFlight());
}

// What a served document may put where the player's record keeps it is bounded: a "hash" that is no signature is
// kept as nothing, and a text longer than any the parse takes reads as missing.
TEST_F(ConfigurationFetchTest, ValuesTakenFromADocumentAreBounded) {
    values().setString("PREFS_CLIENT_ID", "known");
    const std::string salt = "brix-salt";
    // A second "hash" member: the envelope's signature covers it, the parsed document holds the later one.
    const std::string body = "\"id\": \"" + std::string(Configuration::MAX_TEXT_LENGTH + 1, 'i') + "\", \"hash\": \"" +
                             std::string(1000, 'h') + "\"}";
    const std::string duplicate =
        "{\"hash\":\"" + md5::hexDigest((salt + body).data(), salt.size() + body.size()) + "\",\n " + body;
    const std::string longestId(Configuration::MAX_TEXT_LENGTH, 'k');
    struct Case {
        const char* name;
        std::string answer;
        std::string id;
        std::string hash;
    };
    const Case cases[] = {
        {"a duplicate hash and a long id", duplicate, "", ""},
        {"the longest id", signedDocument("{\"id\": \"" + longestId + "\"}"), longestId, "<signature>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route(CONFIG_PATH, brixtest::Answer::text(c.answer));
        brixtest::LogCapture log;
        updateAndWait();
        EXPECT_EQ(c.id, Configuration::instance()->id);
        EXPECT_EQ(c.hash == "<signature>" ? c.answer.substr(9, 32) : c.hash, prefString("COMMON_CONFIG_HASH"));
        EXPECT_EQ(c.id.empty(), log.contains("is longer than"));
    }
}

// A service that answers the client-id request with 17 MiB must not cost the player anything: the id is refused
// unread past its bound, the preferences file stays small, and an ordinary start afterwards finds the progress and
// the balances as they were, with nothing moved aside and the first-run grant not paid again.
TEST_F(ConfigurationFetchTest, AHugeClientIdLeavesTheProgressAndBalancesOfTheNextStartAsTheyWere) {
    // The bound, not the clock, must end the request, however slow the machine that runs the test.
    Configuration::requestTimeout = 120.0f;
    SecureProps::SS_STARDUST.set(250);
    SecureProps::SS_HINTS.set(4);
    StateHelper::setLevelStatus(0, 3, 0b11011);
    CommonProps::COMMON_CURRENT_PAID_HARD.set(100);
    prefs->savePreferences();
    server.route(CLIENT_ID_PATH, brixtest::Answer::text(std::string(17 * 1024 * 1024, 'a')));
    server.route(CONFIG_PATH, brixtest::Answer::fixture("config/good.json"));
    {
        brixtest::LogCapture log;
        updateAndWait();
        EXPECT_TRUE(log.contains("larger than " + std::to_string(Configuration::MAX_CLIENT_ID_LENGTH) + " bytes"));
    }
    // Sizes, not texts: a failure must not print 17 MiB.
    EXPECT_EQ(0u, prefString("PREFS_CLIENT_ID").size());
    EXPECT_EQ("service-7", Configuration::instance()->id);
    prefs->savePreferences();
    const std::string file = brixtest::homePath(KaNative::UserDefaults::FILE_NAME);
    EXPECT_LT(std::filesystem::file_size(file), 64u * 1024u);

    // An ordinary start: a new process reads what reached the file, and asks the same service again.
    release(prefs);
    KaNative::UserDefaults::resetStandard();
    Device::forgetCachedIdentifier();
    SecureProps::forgetValidation();
    StateHelper::resetCache();
    Configuration::destroyInstance();
    brixtest::LogCapture log;
    prefs = kaAlloc<Preferences>()->init();
    updateAndWait();
    EXPECT_EQ(250, SecureProps::SS_STARDUST.get());
    EXPECT_EQ(4, SecureProps::SS_HINTS.get());
    EXPECT_TRUE(SecureProps::assertValidness());
    EXPECT_EQ(0b11011, StateHelper::getLevelStatus(0, 3));
    EXPECT_EQ(100, CommonProps::COMMON_CURRENT_PAID_HARD.get());
    EXPECT_EQ(2, prefs->getTimesPlayed());
    EXPECT_FALSE(log.contains("moved it to"));
    EXPECT_FALSE(log.contains("failed their check"));
    for (const std::string& name : brixtest::filesIn(brixtest::tempHome())) {
        EXPECT_EQ(std::string::npos, name.find(".damaged-")) << name;
    }
}

TEST_F(ConfigurationFetchTest, TwoQuickUpdatesSendTwoQueriesAndParseBoth) {
    values().setString("PREFS_CLIENT_ID", "known");
    server.routeSequence(
        CONFIG_PATH, {brixtest::Answer::fixture("config/good.json"), brixtest::Answer::fixture("config/good.json")});
    Configuration* c = Configuration::instance();
    c->update();
    c->update();
    ASSERT_TRUE(brixtest::deliverUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(2u, requestsTo(CONFIG_PATH).size());
    EXPECT_TRUE(events[0].hashChanged);
    EXPECT_FALSE(events[1].hashChanged);
}

TEST_F(ConfigurationFetchTest, AnUnreachableServiceFallsBackLikeAFailedAnswer) {
    env.set("BRIX_CONFIG_SERVICE",
            ("http://127.0.0.1:" + std::to_string(brixtest::LoopbackHttpServer::refusedPort())).c_str());
    updateAndWait();
    EXPECT_EQ("bundle-fixture", Configuration::instance()->id);
    EXPECT_FALSE(events.back().fromServer);
    EXPECT_EQ("", prefString("PREFS_CLIENT_ID"));
}

class OfflineConfigurationTest : public brixtest::ServerConfigTest {};

TEST_F(OfflineConfigurationTest, WithoutAnAddressTheBundlesCopyIsParsedAtOnceWithOneLogLine) {
    brixtest::LogCapture log;
    Configuration* c = Configuration::instance();
    c->update();
    EXPECT_TRUE(c->loaded);
    EXPECT_EQ("bundle-fixture", c->id);
    ASSERT_EQ(1u, events.size());
    EXPECT_FALSE(events[0].fromServer);
    EXPECT_TRUE(events[0].hashChanged);
    c->update();
    c->handleResponse(nullptr, false);
    ASSERT_EQ(3u, events.size());
    EXPECT_FALSE(events[2].hashChanged);
    int offline = 0;
    for (const std::string& line : log.lines()) {
        offline += line.find("Offline") != std::string::npos;
        EXPECT_EQ(std::string::npos, line.find("Connection failed")) << line;
        EXPECT_EQ(std::string::npos, line.find("error")) << line;
    }
    EXPECT_EQ(1, offline);
}

// The cached copy is read, checked and parsed on the configuration's worker, like a served answer: the update that
// needs it leaves the configuration unloaded, a later delivery parses it; the copy is kept, so a later update parses
// it at once without reading the file again.
TEST_F(OfflineConfigurationTest, TheCachedCopyIsReadOffTheMainThreadAndKept) {
    const std::string good = fixture("config/good.json");
    ASSERT_TRUE(KaNative::FileManager::writeBytes(good.data(), good.size(), cacheFile()));
    Configuration* c = Configuration::instance();
    c->update();
    EXPECT_FALSE(c->loaded);
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(brixtest::deliverUntil([&] { return c->loaded; }));
    EXPECT_EQ("service-7", c->id);
    ASSERT_EQ(1u, events.size());

    std::filesystem::remove(cacheFile());
    c->update();
    EXPECT_TRUE(c->loaded);
    EXPECT_EQ("service-7", c->id);
    c->handleResponse(nullptr, false);
    EXPECT_EQ("service-7", c->id);
    EXPECT_EQ(3u, events.size());
}

// A screen that needs the sections at once (in a frame) never waits for a cache read under way: the bundle's copy
// serves while the read is on its way, and the cached copy once it lands; a read already done serves at once, and
// its landing parses nothing more.
TEST_F(OfflineConfigurationTest, AParseAskedForWhileTheCacheIsReadNeverWaitsForIt) {
    const std::string good = fixture("config/good.json");
    ASSERT_TRUE(KaNative::FileManager::writeBytes(good.data(), good.size(), cacheFile()));
    Configuration* c = Configuration::instance();
    c->update();
    {
        KaNative::MainThread::Frame frame;
        c->handleResponse(nullptr, false);
    }
    EXPECT_TRUE(c->loaded);
    const bool servedMeanwhile = c->id == "bundle-fixture";
    if (!servedMeanwhile) {
        EXPECT_EQ("service-7", c->id);
    }
    KaNative::MainThreadQueue::waitForPost(1.0);
    KaNative::MainThreadQueue::deliver(0.0f);
    EXPECT_EQ("service-7", c->id);
    EXPECT_EQ(servedMeanwhile ? 2u : 1u, events.size());
}

TEST_F(OfflineConfigurationTest, ASaltOtherThanTheBundlesRefusesItsCopy) {
    env.set("BRIX_CONFIG_SALT", "another");
    brixtest::LogCapture log;
    Configuration* c = Configuration::instance();
    c->handleResponse(nullptr, false);
    EXPECT_FALSE(c->document.has_value());
    EXPECT_EQ("", c->id);
    EXPECT_TRUE(log.contains("no usable document"));
}

TEST(ConfigurationSignature, TheEnvelopeRules) {
    const std::string salt = "brix-salt";
    auto check = [&](const std::string& text) {
        return Configuration::validate(reinterpret_cast<const uint8_t*>(text.data()), text.size(), salt);
    };
    std::string good = fixture("config/good.json");
    EXPECT_TRUE(check(good));
    // Bytes 41 to 44 are free.
    std::string free = good;
    free[41] = 'x';
    free[44] = '\t';
    EXPECT_TRUE(check(free));
    EXPECT_FALSE(Configuration::documentFrom(reinterpret_cast<const uint8_t*>(free.data()), free.size(), salt));
    // 45 bytes never pass; 46 pass when the one signed byte matches.
    std::string envelope = "{\"hash\":\"" + md5::hexDigest((salt + "}").data(), salt.size() + 1) + "\",  ";
    ASSERT_EQ(45u, envelope.size());
    EXPECT_FALSE(check(envelope));
    EXPECT_TRUE(check(envelope + "}"));
    EXPECT_FALSE(check(envelope + "]"));
    EXPECT_FALSE(check(" " + good.substr(1)));
    EXPECT_FALSE(Configuration::validate(reinterpret_cast<const uint8_t*>(good.data()), good.size(), "other-salt"));

    // What the signing tool makes passes the check and keeps the members.
    bool ok = false;
    std::string signedText = Configuration::sign("{ \"id\": \"x\", \"n\": [1] }", salt, &ok);
    ASSERT_TRUE(ok);
    auto document =
        Configuration::documentFrom(reinterpret_cast<const uint8_t*>(signedText.data()), signedText.size(), salt);
    ASSERT_TRUE(document);
    EXPECT_EQ("x", document->valueOr("id", ""));
    for (const char* refused : {"[1]", "{}", "{\"hash\": \"a\"}", "not json", ""}) {
        Configuration::sign(refused, salt, &ok);
        EXPECT_FALSE(ok) << refused;
    }
}

// A document may hold any number of values; the main thread walks no more than the bound: a larger one is cut.
TEST(ConfigurationSignature, ADocumentIsCutToItsBoundOfValues) {
    const size_t bound = Configuration::MAX_DOCUMENT_VALUES;
    auto count = [](const Json::Value& v, auto& self) -> size_t {
        size_t n = 1;
        for (const Json::Value& child : v) {
            n += self(child, self);
        }
        return n;
    };
    struct Case {
        size_t items;
        bool cut;
    };
    // The object and its array take two values; each item one.
    const Case cases[] = {{0, false}, {bound - 2, false}, {bound - 1, true}, {10 * bound, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        Json::Value document(Json::objectValue);
        Json::Value& list = document["list"] = Json::Value(Json::arrayValue);
        for (size_t i = 0; i < c.items; ++i) {
            list.append(static_cast<Json::UInt64>(i));
        }
        bool cut = !c.cut;
        brixtest::LogCapture log;
        Json::Value kept = Configuration::bounded(document, &cut);
        EXPECT_EQ(c.cut, cut);
        EXPECT_EQ(c.cut, log.contains("holds more than"));
        EXPECT_EQ(std::min(c.items + 2, bound), count(kept, count));
        // What is kept is the start of the list, in order.
        if (c.items > 0) {
            EXPECT_EQ(0u, kept["list"][0].asUInt64());
            EXPECT_EQ(kept["list"].size() - 1, kept["list"][kept["list"].size() - 1].asUInt64());
        }
    }
}

TEST(ConfigurationQuery, InstallationDatesAndClientIds) {
    const std::pair<const char*, const char*> dates[] = {
        {"5.3.2015", "2015-03-05"}, {"12.11.2015", "2015-11-12"}, {"1.1.2016", "2016-01-01"}, {"", "--"}};
    for (const auto& [day, date] : dates) {
        EXPECT_EQ(date, Configuration::installationDate(day)) << day;
    }
    for (const char* id : {"a", "A.b_c-9", "0"}) {
        EXPECT_TRUE(Configuration::isValidClientId(id)) << id;
    }
    for (const char* id : {"", "a b", "a&b", "a/b", "a%20", "\xc3\xa9", "a\n"}) {
        EXPECT_FALSE(Configuration::isValidClientId(id)) << id;
    }
    EXPECT_TRUE(Configuration::isValidClientId(std::string(Configuration::MAX_CLIENT_ID_LENGTH, 'a')));
    EXPECT_FALSE(Configuration::isValidClientId(std::string(Configuration::MAX_CLIENT_ID_LENGTH + 1, 'a')));
}

} // namespace
