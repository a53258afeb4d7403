// The banner system manager against the loopback banner server: the request it sends, what a configuration with a
// change does (cache file, pictures fetched one by one, systems fed, old pictures removed a start later), what
// offline and every kind of failed answer leave behind (nothing lost, nothing stuck but the one documented case),
// and that a configuration (an answer or the cached copy) is parsed off the main thread and lands as plain values.

#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/CurtainBannerSystem.h"
#include "kaframework/helpers/Banners/InterstitialBannerSystem.h"
#include "kaframework/helpers/Banners/MoreGamesBannerSystem.h"
#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/MainThread.h"
#include "tests/kaframework/helpers/Banners/BannerTestSupport.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <map>
#include <thread>

namespace {

using brixtest::Answer;
using brixtest::BannerTest;
namespace BC = BannerConfiguration;

// A provider that reports a fixed list, whatever it is asked.
class FixedApps : public KaNative::ApplicationFunctionality::InstalledAppsProvider {
public:
    explicit FixedApps(std::vector<std::string> list) : apps(std::move(list)) {}
    KaArray<KaString>* getInstalledApps(KaArray<KaString>* keys) override {
        asked.clear();
        for (int i = 0; keys && i < keys->count(); ++i) {
            asked.push_back(keys->objectAt(i)->getUtf8());
        }
        KaArray<KaString>* out = KaArray<KaString>::create();
        for (const std::string& a : apps) {
            out->addObject(KaString::createWithUtf8(a.c_str()));
        }
        return out;
    }
    std::vector<std::string> apps;
    std::vector<std::string> asked;
};

// Decodes %XX of a query value.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::map<std::string, std::string> queryOf(const std::string& query) {
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        std::string pair = query.substr(start, end - start);
        size_t eq = pair.find('=');
        fields[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
        start = end + 1;
    }
    return fields;
}

const std::string CONFIG_A = BannerTest::changed(
    "<hash>hash-a</hash>"
    "<banner id=\"1\" type=\"curtain\" location=\"between_levels\" image_id=\"7\" weight=\"1\"><url>u1</url></banner>"
    "<banner id=\"2\" type=\"curtain\" location=\"between_levels\" image_id=\"12\" weight=\"1\"><url>u2</url></banner>"
    "<bms_game_parameter_show_cross_promo_after>9</bms_game_parameter_show_cross_promo_after>");
// Keeps picture 7, drops 12, adds 15.
const std::string CONFIG_B = BannerTest::changed(
    "<hash>hash-b</hash>"
    "<banner id=\"1\" type=\"curtain\" location=\"between_levels\" image_id=\"7\" weight=\"1\"><url>u1</url></banner>"
    "<banner id=\"3\" type=\"curtain\" location=\"between_levels\" image_id=\"15\" "
    "weight=\"1\"><url>u3</url></banner>");

// A configuration of exactly size bytes that fills every named place with banners (pictures 500 to 503), as a
// generous server's answer does; spaces make up the rest.
std::string bigConfiguration(size_t size) {
    std::string body = "<hash>big</hash><bms_game_parameter_show_cross_promo_after>4"
                       "</bms_game_parameter_show_cross_promo_after>";
    std::string places;
    for (int l = 0; BannerConfiguration::locationName(l); ++l) {
        places += std::string(places.empty() ? "" : ",") + BannerConfiguration::locationName(l);
    }
    const std::string end = "</config>";
    for (int id = 1;; ++id) {
        const char* type = BannerConfiguration::typeName(id % BannerConfiguration::NAMED_TYPES);
        std::string banner = "<banner id=\"" + std::to_string(id) + "\" type=\"" + type + "\" location=\"" + places +
                             "\" image_id=\"" + std::to_string(500 + id % 4) + "\" weight=\"" + std::to_string(id % 7) +
                             "\"><url>https://brixgame.org/b/" + std::to_string(id) + "</url><text><en>Banner number " +
                             std::to_string(id) + "</en><de>Werbung Nummer " + std::to_string(id) +
                             "</de><fr>Annonce " + std::to_string(id) + "</fr></text></banner>";
        if (BannerTest::changed("").size() + body.size() + banner.size() > size) {
            break;
        }
        body += banner;
    }
    std::string whole = BannerTest::changed(body);
    whole.insert(whole.size() - end.size(), size - whole.size(), ' ');
    return whole;
}

class BannerSystemManagerTest : public BannerTest {
protected:
    void SetUp() override {
        BannerTest::SetUp();
        env.set("BRIX_OFFLINE", nullptr);
        useServer();
        server.route("/feeder/images", Answer::text(pictureBytes()));
    }
    void TearDown() override {
        for (BannerSystemManager* m : managers) {
            release(m);
        }
        BannerTest::TearDown();
    }
    void useServer() { env.set("BRIX_BANNER_SERVICE", (server.baseUrl() + "/").c_str()); }

    // A manager as a new start makes it, with a curtain system registered at the result screen.
    BannerSystemManager* start() {
        BannerSystemManager* m = kaAlloc<BannerSystemManager>()->init();
        managers.push_back(m);
        m->installedApps = std::make_unique<FixedApps>(std::vector<std::string>{"sister_one", "two:1.2"});
        m->requestTimeout = 5.0f;
        CurtainBannerSystem* curtain = kaAlloc<CurtainBannerSystem>()->initWithLocation(BANNER_LOCATION_BETWEEN_LEVELS);
        m->addBannerSystem(curtain);
        release(curtain);
        // The cached copy lands through the main-thread queue once the worker has read it.
        EXPECT_TRUE(brixtest::deliverUntil([m] { return !m->isReading(); }));
        // The cached pictures are checked on a worker, long before a screen asks for a banner; a loaded machine's
        // worker could still be at it when the test asked.
        BaseBanner::waitForPictureChecks();
        return m;
    }
    static BaseBannerSystem* curtainOf(BannerSystemManager* m) {
        return m->getBannerSystemWithTypeLocation(BANNER_TYPE_CURTAIN, BANNER_LOCATION_BETWEEN_LEVELS);
    }
    // Sends a fetch and delivers until nothing is on its way. The bound only stops a hang: a fetch of many large
    // pictures under ThreadSanitizer on a busy machine took more than the default 30 s.
    void fetch(BannerSystemManager* m) {
        m->fetchXml();
        ASSERT_TRUE(
            brixtest::deliverUntil([m] { return KaNative::Http::inFlightCount() == 0 && !m->isReading(); }, 180.0));
    }
    static size_t linesWith(const brixtest::LogCapture& log, const std::string& text) {
        size_t n = 0;
        for (const std::string& line : log.lines()) {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    // The copy a start finds (in the current storage version, so that the start keeps it).
    void putCachedConfig(const std::string& bytes) {
        prefs->setIntForKey(BannerSystemManager::STORAGE_VERSION,
                            KaString::createWithAscii("PREFS_BANNERSYSTEM_VERSION"), false);
        KaNative::FileManager::writeBytes(
            bytes.data(), bytes.size(),
            KaNative::ApplicationFunctionality::internalPath(BannerSystemManager::CONFIG_FILE));
    }
    static std::string cachedConfig() {
        std::string bytes;
        KaNative::FileManager::readFile(
            KaNative::ApplicationFunctionality::internalPath(BannerSystemManager::CONFIG_FILE), bytes);
        return bytes;
    }
    size_t requestsTo(const std::string& path) const {
        size_t n = 0;
        for (const brixtest::Request& r : server.requests()) {
            n += r.path == path ? 1 : 0;
        }
        return n;
    }

    brixtest::LoopbackHttpServer server;
    std::vector<BannerSystemManager*> managers;
};

TEST_F(BannerSystemManagerTest, OfflineSendsNothingAndServesDefaults) {
    for (const char* offline : {"unset", "BRIX_OFFLINE"}) {
        if (std::string(offline) == "unset") {
            env.set("BRIX_BANNER_SERVICE", nullptr);
        } else {
            useServer();
            env.set("BRIX_OFFLINE", "1");
        }
        BannerSystemManager* m = start();
        fetch(m);
        EXPECT_EQ(0u, server.requestCount()) << offline;
        EXPECT_FALSE(m->isBusy());
        EXPECT_EQ(nullptr, m->configuration());
        for (int p = 0; p < BC::SHOW_OFFLINE_CROSSPROMO; ++p) {
            EXPECT_EQ(-1, m->gameParameter(static_cast<BC::GameParameter>(p)));
        }
        EXPECT_TRUE(m->showOfflineCrossPromo());
        EXPECT_FALSE(m->coppaAnswerReceived);
        EXPECT_FALSE(curtainOf(m)->hasBannersToShow());
    }
}

// The banner server set and answering beside an unset configuration service: the log names the unset service alone
// and never calls the game offline; only with no service set at all does it say so.
TEST_F(BannerSystemManagerTest, AnAnsweringBannerServerIsNeverCalledOffline) {
    using KaNative::ServiceSettings;
    for (const char* unset : {"BRIX_CONFIG_SERVICE", "BRIX_CONFIG_SERVICE_HTTPS", "BRIX_VIDEO_SERVICE"}) {
        env.set(unset, nullptr);
    }
    ServiceSettings::resetOfflineNotice();
    server.route("/feeder/csp", Answer::text(CONFIG_A));
    brixtest::LogCapture log;
    // What the root controller asks at activation: the configuration first, then the banners.
    EXPECT_EQ("", ServiceSettings::baseAddress(ServiceSettings::Service::Configuration));
    BannerSystemManager* m = start();
    fetch(m);
    EXPECT_EQ(1u, requestsTo("/feeder/csp"));
    EXPECT_FALSE(log.contains("Offline:"));
    EXPECT_TRUE(log.contains("BRIX_CONFIG_SERVICE is not set"));

    env.set("BRIX_BANNER_SERVICE", nullptr);
    EXPECT_EQ("", ServiceSettings::baseAddress(ServiceSettings::Service::Banner));
    EXPECT_TRUE(log.contains("Offline: no address set"));
    ServiceSettings::resetOfflineNotice();
}

TEST_F(BannerSystemManagerTest, RequestCarriesTheQueryAndTheLastHash) {
    server.route("/feeder/csp", Answer::text(CONFIG_A));
    prefs->setStringForKey(KaString::createWithAscii("fr"), Preferences::PREFS_LOCALE, false);
    BannerSystemManager* m = start();
    m->appName = "pyx_m_hd";
    fetch(m);
    ASSERT_GE(server.requestCount(), 1u);
    brixtest::Request first = server.requests().front();
    EXPECT_EQ("/feeder/csp", first.path);
    EXPECT_EQ("GET", first.method);
    std::map<std::string, std::string> q = queryOf(first.query);
    const char* order[] = {"app",     "platform", "d",   "fv",    "locale",  "lang", "store",      "osversion",
                           "version", "tz",       "net", "model", "carrier", "hash", "sister_apps"};
    std::string expectedOrder;
    for (const char* name : order) {
        expectedOrder += std::string(name) + "=";
        EXPECT_TRUE(q.count(name)) << name;
    }
    std::string sentOrder;
    for (size_t at = 0; at < first.query.size();) {
        size_t eq = first.query.find('=', at);
        sentOrder += first.query.substr(at, eq - at + 1);
        size_t amp = first.query.find('&', eq);
        at = amp == std::string::npos ? first.query.size() : amp + 1;
    }
    EXPECT_EQ(expectedOrder, sentOrder);
    EXPECT_EQ("pyx%5Fm%5Fhd", q["app"]) << "every text value is percent-encoded";
    EXPECT_EQ("3", q["fv"]);
    EXPECT_EQ("1", q["net"]);
    EXPECT_EQ("fr", q["lang"]);
    EXPECT_EQ("AppleAppStore", q["store"]);
    EXPECT_EQ("0", q["hash"]);
    EXPECT_EQ("sister_one,two:1.2", q["sister_apps"]) << "sent as they are";
    EXPECT_NE(std::string::npos, q["d"].find("%2C")) << "the size list is encoded as a whole";
    EXPECT_EQ("curtain:320x200,interstitial:768x1024,more_games:60x60,daily_gift:320x480,sponsorship:320x480,"
              "mission:320x480",
              unescape(q["d"]));
    ASSERT_EQ(5u, unescape(q["tz"]).size());
    EXPECT_TRUE(unescape(q["tz"])[0] == '+' || unescape(q["tz"])[0] == '-');
    // The next request sends back the configuration's hash and asks about the server's own app list.
    server.route("/feeder/csp", Answer::text(BannerTest::changed("<app_list><a>x</a><a>y</a></app_list>")));
    fetch(m);
    fetch(m);
    std::vector<brixtest::Request> all = server.requests();
    std::vector<std::string> hashes;
    for (const brixtest::Request& r : all) {
        if (r.path == "/feeder/csp") {
            hashes.push_back(unescape(queryOf(r.query)["hash"]));
        }
    }
    EXPECT_EQ((std::vector<std::string>{"0", "hash-a", "hash-a"}), hashes) << "a configuration without a hash keeps it";
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), static_cast<FixedApps*>(m->installedApps.get())->asked);
}

TEST_F(BannerSystemManagerTest, AChangeIsCachedItsPicturesFetchedAndItsSystemsFed) {
    server.route("/feeder/csp", Answer::text(CONFIG_A));
    BannerSystemManager* m = start();
    fetch(m);
    EXPECT_FALSE(m->isBusy());
    EXPECT_EQ(CONFIG_A, cachedConfig()) << "kept as it came";
    EXPECT_TRUE(hasPicture(7));
    EXPECT_TRUE(hasPicture(12));
    EXPECT_EQ(2u, requestsTo("/feeder/images"));
    EXPECT_EQ("id=12", server.requests().back().query);
    EXPECT_EQ((std::vector<int>{7, 12}), m->storedImages());
    EXPECT_EQ((std::vector<int>{1, 2}), ids(curtainOf(m)));
    EXPECT_EQ(9, m->gameParameter(BC::SHOW_CROSS_PROMO_AFTER));
    // A system registered later gets the configuration at once.
    CurtainBannerSystem* late = kaAlloc<CurtainBannerSystem>()->initWithLocation(BANNER_LOCATION_BETWEEN_LEVELS);
    m->addBannerSystem(late);
    release(late);
    EXPECT_EQ(late, curtainOf(m)) << "the second registration replaces the first";
    EXPECT_EQ((std::vector<int>{1, 2}), ids(late));
    // An answer without a change leaves the file, the pictures and the systems.
    server.route("/feeder/csp", Answer::text("<config><response>nochange</response><hash>zzz</hash></config>"));
    fetch(m);
    EXPECT_EQ(CONFIG_A, cachedConfig());
    EXPECT_EQ((std::vector<int>{1, 2}), ids(curtainOf(m)));
    EXPECT_EQ(2u, requestsTo("/feeder/images"));
}

TEST_F(BannerSystemManagerTest, TheNextStartServesTheCacheAndDroppedPicturesGoAtOnce) {
    server.route("/feeder/csp", Answer::text(CONFIG_A));
    fetch(start());
    // A new configuration keeps picture 7 (not fetched again), drops 12 and adds 15.
    server.route("/feeder/csp", Answer::text(CONFIG_B));
    BannerSystemManager* second = start();
    EXPECT_EQ((std::vector<int>{1, 2}), ids(curtainOf(second))) << "the cache is served before any answer";
    EXPECT_EQ(9, second->gameParameter(BC::SHOW_CROSS_PROMO_AFTER));
    fetch(second);
    EXPECT_EQ(3u, requestsTo("/feeder/images"));
    EXPECT_EQ("id=15", server.requests().back().query);
    EXPECT_EQ("", prefs->getStringForKey(KaString::createWithAscii("PREFS_PENDING_REMOVING_IMAGES"))->getUtf8())
        << "nothing waits for the next start";
    EXPECT_FALSE(hasPicture(12)) << "a dropped picture goes at once";
    EXPECT_EQ((std::vector<int>{1, 3}), ids(curtainOf(second)));
    // Offline on the next start: the cache serves, nothing is asked.
    env.set("BRIX_BANNER_SERVICE", nullptr);
    size_t asked = server.requestCount();
    BannerSystemManager* third = start();
    fetch(third);
    EXPECT_EQ(asked, server.requestCount());
    EXPECT_FALSE(hasPicture(12));
    EXPECT_TRUE(hasPicture(7));
    EXPECT_TRUE(hasPicture(15));
    EXPECT_EQ("", prefs->getStringForKey(KaString::createWithAscii("PREFS_PENDING_REMOVING_IMAGES"))->getUtf8());
    EXPECT_EQ((std::vector<int>{1, 3}), ids(curtainOf(third)));
    EXPECT_TRUE(curtainOf(third)->hasBannersToShow());
}

// A hostile server: every answer names 64 new pictures of nearly the largest size, three answers in a row. The
// pictures on disk stay under the cache's bound, the old answer's go with it, and past the bound nothing more is
// asked for.
TEST_F(BannerSystemManagerTest, AHostileServersPicturesStayUnderTheCachesBound) {
    server.route("/feeder/images", Answer::text(std::string(BC::MAX_IMAGE_SIZE - 4096, 'p')));
    BannerSystemManager* m = start();
    size_t asked = 0;
    for (int answer = 0; answer < 3; ++answer) {
        std::string body = "<hash>h" + std::to_string(answer) + "</hash>";
        for (int i = 0; i < static_cast<int>(BC::MAX_IMAGES); ++i) {
            const int image = 1000 * (answer + 1) + i;
            body += "<banner id=\"" + std::to_string(image) +
                    "\" type=\"curtain\" location=\"between_levels\" "
                    "image_id=\"" +
                    std::to_string(image) + "\"><url>u</url></banner>";
        }
        server.route("/feeder/csp", Answer::text(changed(body)));
        fetch(m);
        EXPECT_FALSE(m->isBusy()) << "answer " << answer << ": the fetch ends";
        EXPECT_LE(m->cacheBytes(), BC::MAX_CACHE_BYTES) << "answer " << answer;
        const size_t now = requestsTo("/feeder/images");
        EXPECT_LE(now - asked, BC::MAX_CACHE_BYTES / (BC::MAX_IMAGE_SIZE - 4096) + 1) << "answer " << answer;
        asked = now;
        size_t onDisk = 0;
        for (int a = 0; a <= answer; ++a) {
            for (int i = 0; i < static_cast<int>(BC::MAX_IMAGES); ++i) {
                onDisk += hasPicture(1000 * (a + 1) + i) ? 1 : 0;
                EXPECT_FALSE(a < answer && hasPicture(1000 * (a + 1) + i)) << "an older answer's picture stays";
            }
        }
        EXPECT_EQ(m->storedImages().size(), onDisk) << "answer " << answer;
        EXPECT_GT(onDisk, 0u);
    }
}

TEST_F(BannerSystemManagerTest, AnotherStorageVersionClearsEveryBannerFile) {
    server.route("/feeder/csp", Answer::text(CONFIG_A));
    fetch(start());
    std::string other = KaNative::ApplicationFunctionality::internalPath("unrelated.txt");
    KaNative::FileManager::writeBytes("x", 1, other);
    prefs->setIntForKey(3, KaString::createWithAscii("PREFS_BANNERSYSTEM_VERSION"), false);
    env.set("BRIX_BANNER_SERVICE", nullptr);
    BannerSystemManager* m = start();
    EXPECT_EQ(BannerSystemManager::STORAGE_VERSION,
              prefs->getIntForKey(KaString::createWithAscii("PREFS_BANNERSYSTEM_VERSION")));
    EXPECT_EQ("", cachedConfig());
    EXPECT_FALSE(hasPicture(7));
    EXPECT_TRUE(KaNative::FileManager::fileExists(other));
    EXPECT_EQ(nullptr, m->configuration());
    EXPECT_TRUE(ids(curtainOf(m)).empty());
}

// Whatever goes wrong with the configuration request, the configuration in force stays, the fetch ends, and the
// next good answer is taken.
TEST_F(BannerSystemManagerTest, FailedConfigurationAnswersLoseNothing) {
    server.route("/feeder/csp", Answer::text(CONFIG_A));
    fetch(start());
    std::string huge = BannerTest::changed(std::string(BC::MAX_ANSWER_SIZE, ' ') + "<banner/>");
    Answer held = Answer::text(CONFIG_B);
    held.hold = true;
    Answer truncated = Answer::text(CONFIG_B);
    truncated.truncateAt = 40;
    Answer dropped;
    dropped.closeWithoutAnswer = true;
    struct Case {
        const char* name;
        Answer answer;
        bool refused;
    };
    const Case cases[] = {
        {"refused", Answer::text(CONFIG_B), true},
        {"time-out", held, false},
        {"500", Answer::text(CONFIG_B, 500), false},
        {"404", Answer::text(CONFIG_B, 404), false},
        {"truncated", truncated, false},
        {"dropped", dropped, false},
        {"garbage", Answer::text(std::string("\x00\xff<config><response>change", 26)), false},
        {"not XML", Answer::text("change"), false},
        {"oversized", Answer::text(huge), false},
        {"redirect elsewhere", Answer::redirect("/missing"), false},
    };
    brixtest::LogCapture log;
    for (const Case& c : cases) {
        BannerSystemManager* m = start();
        ASSERT_EQ((std::vector<int>{1, 2}), ids(curtainOf(m))) << c.name;
        server.route("/feeder/csp", c.answer);
        if (c.refused) {
            env.set("BRIX_BANNER_SERVICE",
                    ("http://127.0.0.1:" + std::to_string(brixtest::LoopbackHttpServer::refusedPort())).c_str());
        }
        m->requestTimeout = c.answer.hold ? 0.3f : 5.0f;
        size_t pictures = requestsTo("/feeder/images");
        fetch(m);
        server.releaseHeld();
        EXPECT_FALSE(m->isBusy()) << c.name;
        EXPECT_EQ(CONFIG_A, cachedConfig()) << c.name;
        EXPECT_EQ((std::vector<int>{1, 2}), ids(curtainOf(m))) << c.name;
        EXPECT_EQ(9, m->gameParameter(BC::SHOW_CROSS_PROMO_AFTER)) << c.name;
        EXPECT_EQ(pictures, requestsTo("/feeder/images")) << c.name;
        useServer();
        // The next good answer is taken by the same manager.
        server.route("/feeder/csp", Answer::text(CONFIG_A));
        fetch(m);
        EXPECT_FALSE(m->isBusy()) << c.name;
    }
    // A redirect to a good answer is followed.
    server.route("/elsewhere", Answer::text(CONFIG_B));
    server.route("/feeder/csp", Answer::redirect("/elsewhere"));
    BannerSystemManager* m = start();
    fetch(m);
    EXPECT_EQ(CONFIG_B, cachedConfig());
    EXPECT_EQ((std::vector<int>{1, 3}), ids(curtainOf(m)));
}

// A picture that fails keeps the fetch open for the rest of the run (no further request, the systems keep what
// they had); the next start serves the new configuration from the cache, without the missing picture.
TEST_F(BannerSystemManagerTest, FailedPicturesWaitForTheNextStart) {
    Answer truncatedPicture = Answer::text(pictureBytes());
    truncatedPicture.truncateAt = 10;
    Answer hugePicture = Answer::text(std::string(BC::MAX_IMAGE_SIZE + 1, 'x'));
    Answer dropped;
    dropped.closeWithoutAnswer = true;
    struct Case {
        const char* name;
        Answer picture;
        bool failed;
    };
    const Case cases[] = {
        {"500", Answer::text("no", 500), true},
        {"truncated", truncatedPicture, true},
        {"dropped", dropped, true},
        {"oversized", hugePicture, true},
        {"garbage", Answer::text("not a picture"), false},
    };
    for (const Case& c : cases) {
        env.set("BRIX_BANNER_SERVICE", nullptr);
        // Each case starts from nothing.
        prefs->setIntForKey(0, KaString::createWithAscii("PREFS_BANNERSYSTEM_VERSION"), false);
        start();
        useServer();
        server.route("/feeder/csp", Answer::text(CONFIG_A));
        server.routeSequence("/feeder/images", {Answer::text(pictureBytes()), c.picture});
        BannerSystemManager* m = start();
        fetch(m);
        EXPECT_EQ(c.failed, m->isBusy()) << c.name;
        EXPECT_EQ(CONFIG_A, cachedConfig()) << c.name;
        if (c.failed) {
            EXPECT_TRUE(ids(curtainOf(m)).empty()) << c.name << ": systems keep what they had";
            size_t asked = server.requestCount();
            fetch(m);
            EXPECT_EQ(asked, server.requestCount()) << c.name << ": no request until the next start";
        }
        BannerSystemManager* next = start();
        EXPECT_EQ((std::vector<int>{1, 2}), ids(curtainOf(next))) << c.name;
        auto* curtain = static_cast<CurtainBannerSystem*>(curtainOf(next));
        EXPECT_TRUE(curtain->hasBannersToShow()) << c.name;
        EXPECT_FALSE(curtain->canChangeBanner()) << c.name << ": the second picture is not valid";
    }
}

// The answer's frame only hands its bytes to the configuration worker; the configuration lands through the
// main-thread queue in a later frame. (The test run is strict: a parse on the main thread would stop it.)
TEST_F(BannerSystemManagerTest, AnAnswerIsParsedOffTheMainThreadAndLandsLater) {
    server.route("/feeder/csp", Answer::text(CONFIG_A));
    BannerSystemManager* m = start();
    m->fetchXml();
    ASSERT_TRUE(brixtest::deliverUntil([m] { return m->isReading(); }));
    EXPECT_EQ(nullptr, m->configuration()) << "the answer's frame applies nothing";
    EXPECT_TRUE(ids(curtainOf(m)).empty());
    EXPECT_TRUE(m->isBusy());
    ASSERT_TRUE(brixtest::deliverUntil([m] { return KaNative::Http::inFlightCount() == 0 && !m->isReading(); }));
    ASSERT_NE(nullptr, m->configuration());
    EXPECT_EQ((std::vector<int>{1, 2}), ids(curtainOf(m)));
    EXPECT_EQ(CONFIG_A, cachedConfig()) << "cached as it came, by the worker";
    EXPECT_FALSE(m->isBusy());
}

// The one way in for a configuration's bytes refuses the main thread, and a document past the bound before parsing.
TEST_F(BannerSystemManagerTest, TheConfigurationsWayInRefusesTheMainThreadAndOversizedBytes) {
    ASSERT_TRUE(KaNative::MainThread::isStrict());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(BC::parse(CONFIG_A, "A banner configuration"), "A banner configuration on the main thread");
    std::shared_ptr<const BC::Document> atBound;
    std::shared_ptr<const BC::Document> pastBound;
    brixtest::LogCapture log;
    std::thread worker([&] {
        atBound = BC::parse(bigConfiguration(BC::MAX_ANSWER_SIZE), "A banner configuration");
        pastBound = BC::parse(bigConfiguration(BC::MAX_ANSWER_SIZE + 1), "A banner configuration");
        // What the parse autoreleased goes with this thread's pool, as the worker's does after each task.
        KaAutoReleasePool::instance()->clearPool(true);
    });
    worker.join();
    ASSERT_NE(nullptr, atBound);
    EXPECT_EQ(nullptr, pastBound);
    EXPECT_EQ(1u, linesWith(log, "A banner configuration: 262145 bytes, more than 262144"));
}

// A generous answer of exactly the bound is taken whole; one byte more is refused with one log line and the
// configuration in force stays.
TEST_F(BannerSystemManagerTest, AnAnswerAtTheBoundIsTakenAndOnePastItRefused) {
    const std::string atBound = bigConfiguration(BC::MAX_ANSWER_SIZE);
    ASSERT_EQ(BC::MAX_ANSWER_SIZE, atBound.size());
    server.route("/feeder/csp", Answer::text(atBound));
    BannerSystemManager* m = start();
    fetch(m);
    EXPECT_FALSE(m->isBusy());
    EXPECT_EQ(atBound, cachedConfig());
    EXPECT_EQ(BC::MAX_BANNERS, static_cast<size_t>(curtainOf(m)->banners->count()));
    EXPECT_EQ(4, m->gameParameter(BC::SHOW_CROSS_PROMO_AFTER));
    std::vector<int> pictures = m->storedImages();
    std::sort(pictures.begin(), pictures.end());
    EXPECT_EQ((std::vector<int>{500, 501, 502, 503}), pictures);
    const std::vector<int> before = ids(curtainOf(m));

    server.route("/feeder/csp", Answer::text(bigConfiguration(BC::MAX_ANSWER_SIZE + 1)));
    brixtest::LogCapture log;
    fetch(m);
    EXPECT_FALSE(m->isBusy());
    EXPECT_EQ(1u, linesWith(log, "larger than 262144")) << "one line says why";
    EXPECT_EQ(atBound, cachedConfig());
    EXPECT_EQ(before, ids(curtainOf(m)));
}

// The cached copy is read and parsed on the worker at start: the start applies nothing itself, the copy lands through
// the main-thread queue; a copy at the bound is taken, one past it left with one log line, and a damaged one too.
TEST_F(BannerSystemManagerTest, TheCachedCopyIsParsedOffTheMainThreadAtStart) {
    env.set("BRIX_BANNER_SERVICE", nullptr);
    struct Case {
        const char* name;
        std::string bytes;
        size_t curtains;
        const char* line;
    };
    const Case cases[] = {
        {"small", CONFIG_A, 2, nullptr},
        {"at the bound", bigConfiguration(BC::MAX_ANSWER_SIZE), BC::MAX_BANNERS, nullptr},
        {"past the bound", bigConfiguration(BC::MAX_ANSWER_SIZE + 1), 0, "Cached banner configuration not used"},
        {"not XML", "<config><response>change", 0, "Cached banner configuration is not readable XML"},
    };
    for (const Case& c : cases) {
        putCachedConfig(c.bytes);
        brixtest::LogCapture log;
        BannerSystemManager* m = kaAlloc<BannerSystemManager>()->init();
        managers.push_back(m);
        CurtainBannerSystem* curtain = kaAlloc<CurtainBannerSystem>()->initWithLocation(BANNER_LOCATION_BETWEEN_LEVELS);
        m->addBannerSystem(curtain);
        release(curtain);
        EXPECT_TRUE(m->isReading()) << c.name;
        EXPECT_EQ(nullptr, m->configuration()) << c.name << ": the start parses nothing itself";
        ASSERT_TRUE(brixtest::deliverUntil([m] { return !m->isReading(); })) << c.name;
        EXPECT_EQ(c.curtains, static_cast<size_t>(curtainOf(m)->banners->count())) << c.name;
        EXPECT_EQ(c.curtains > 0, m->configuration() != nullptr) << c.name;
        EXPECT_FALSE(m->isBusy()) << c.name;
        if (c.line) {
            EXPECT_EQ(1u, linesWith(log, c.line)) << c.name;
            EXPECT_EQ(1u, linesWith(log, "banner configuration")) << c.name << ": one line";
        }
    }
}

// The cached copy lands while a fetch runs: the fetch stays busy until its own answer lands.
TEST_F(BannerSystemManagerTest, TheCachedCopyLandingDoesNotEndAFetch) {
    putCachedConfig("<config><response>nochange</response></config>");
    Answer held = Answer::text(CONFIG_A);
    held.hold = true;
    server.route("/feeder/csp", held);
    BannerSystemManager* m = kaAlloc<BannerSystemManager>()->init();
    managers.push_back(m);
    m->requestTimeout = 5.0f;
    m->fetchXml();
    ASSERT_TRUE(brixtest::deliverUntil([&] { return !m->isReading() && requestsTo("/feeder/csp") == 1; }));
    EXPECT_TRUE(m->isBusy());
    m->fetchXml();
    server.releaseHeld();
    ASSERT_TRUE(brixtest::deliverUntil([m] { return !m->isBusy() && !m->isReading(); }));
    EXPECT_EQ(1u, requestsTo("/feeder/csp")) << "no second request while the first ran";
    EXPECT_NE(nullptr, m->configuration());
}

// The sample server's configuration, applied through the worker, gives every system what the configuration says:
// the same as the tree once gave them. The next start applies the cached copy the same way.
TEST_F(BannerSystemManagerTest, TheSampleConfigurationFeedsEverySystemAsItSays) {
    std::string sample;
    ASSERT_TRUE(KaNative::FileManager::readFile(
        brixtest::fixturePath() + "/../../tools/banner-server/sample_config.xml", sample));
    server.route("/feeder/csp", Answer::text(sample));
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            env.set("BRIX_BANNER_SERVICE", nullptr);
        }
        BannerSystemManager* m = kaAlloc<BannerSystemManager>()->init();
        managers.push_back(m);
        std::vector<std::string> heard;
        for (int location : {BANNER_LOCATION_BETWEEN_LEVELS, BANNER_LOCATION_PAUSE_MENU, BANNER_LOCATION_MAP_POP_UP}) {
            CurtainBannerSystem* s = kaAlloc<CurtainBannerSystem>()->initWithLocation(location);
            m->addBannerSystem(s);
            release(s);
        }
        Pyx2BannerSystemListener* listener =
            kaAlloc<Pyx2BannerSystemListener>()->initWithListener([&heard](const BC::Document& config) {
                heard.push_back(config.noMediaBanners.empty() ? "" : config.noMediaBanners[0].code);
            });
        m->addBannerSystem(listener);
        release(listener);
        for (int location : {BANNER_LOCATION_BETWEEN_LEVELS, BANNER_LOCATION_AFTER_LOAD}) {
            InterstitialBannerSystem* s =
                kaAlloc<InterstitialBannerSystem>()->initWithLocationCaps(location, {2, 4, -1, -1, -1, 1});
            m->addBannerSystem(s);
            release(s);
        }
        MoreGamesBannerSystem* shelf = kaAlloc<MoreGamesBannerSystem>()->initWithLocation(BANNER_LOCATION_MAIN_MENU);
        m->addBannerSystem(shelf);
        release(shelf);
        fetch(m);
        ASSERT_NE(nullptr, m->configuration()) << round;
        for (int location : {BANNER_LOCATION_BETWEEN_LEVELS, BANNER_LOCATION_PAUSE_MENU, BANNER_LOCATION_MAP_POP_UP}) {
            auto* curtain =
                static_cast<CurtainBannerSystem*>(m->getBannerSystemWithTypeLocation(BANNER_TYPE_CURTAIN, location));
            EXPECT_EQ((std::vector<int>{11, 12}), ids(curtain)) << round << "/" << location;
            EXPECT_EQ(1, curtain->curtainSessions);
            EXPECT_EQ(12, curtain->forcedBannerId);
            EXPECT_EQ(1, curtain->forcedCampaignId);
            BaseBanner* sky = curtain->banners->objectAt(0);
            EXPECT_EQ(101, sky->imageId);
            EXPECT_EQ(1, sky->weight);
            EXPECT_EQ("https://brixgame.org/sample/sky", sky->url);
            EXPECT_EQ((std::map<std::string, std::string>{{"de", "Himmelsinseln"}, {"en", "Sky islands"}}), sky->texts);
        }
        for (int location : {BANNER_LOCATION_BETWEEN_LEVELS, BANNER_LOCATION_AFTER_LOAD}) {
            auto* interstitials = static_cast<InterstitialBannerSystem*>(
                m->getBannerSystemWithTypeLocation(BANNER_TYPE_INTERSTITIAL, location));
            EXPECT_EQ((std::vector<int>{21, 22}), ids(interstitials)) << round;
            EXPECT_EQ(3, interstitials->caps.perSession);
            EXPECT_EQ(10, interstitials->caps.perDay);
            EXPECT_EQ(-1, interstitials->caps.perWeek) << "a cap the configuration leaves out stays";
            EXPECT_EQ(1, interstitials->caps.sessions);
        }
        EXPECT_EQ((std::vector<int>{31, 32, 33, 34}),
                  ids(m->getBannerSystemWithTypeLocation(BANNER_TYPE_MORE_GAMES, BANNER_LOCATION_MAIN_MENU)));
        EXPECT_EQ(std::vector<std::string>{"sahel"}, heard) << round << ": the listener hears it once";
        const BC::NoMediaBanner& sponsorship = m->configuration()->noMediaBanners.at(0);
        EXPECT_EQ("41", sponsorship.id);
        EXPECT_EQ(0u, sponsorship.url.value_or("").find("terms::https://brixgame.org/sample/terms,bonus::"));
        EXPECT_EQ(1, m->gameParameter(BC::SHOW_CROSS_PROMO_AFTER));
        EXPECT_EQ(2, m->gameParameter(BC::SHOW_CROSS_PROMO_INTERVAL));
        EXPECT_EQ(-1, m->gameParameter(BC::INTERSTITIAL_FREQUENCY));
        EXPECT_TRUE(m->showOfflineCrossPromo());
        EXPECT_TRUE(m->coppaAnswerReceived);
        EXPECT_FALSE(m->hideCoppaPopup);
        std::vector<int> stored = m->storedImages();
        EXPECT_EQ((std::vector<int>{101, 102, 201, 202, 301, 302, 303, 304}), stored) << round;
    }
}

} // namespace
