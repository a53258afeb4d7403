// Level files from the level-editor server: the requests it is sent (paths, encoding, credentials, HTTPS only),
// answers that arrive later on the main thread, and every way a request can fail.

#include "game/world/level/KaNetMapLoader.h"
#include "kaframework/core/platform/net/Http.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNode.h"
#include "tests/game/world/level/LoaderTestSupport.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using leveltest::names;
using leveltest::RecordingDelegate;
using leveltest::text;

constexpr const char* kSortedList =
    R"(<packs><pack id="1"><level short="first.xml"/><level short="dev.xml" desktop="1"/>
<level short="second one.xml"/></pack><pack id="100"/></packs>)";
constexpr const char* kAllMaps = R"(<maps><map short="first.xml"/><map short="second one.xml"/></maps>)";

class NetMapLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(authority.ok());
        KaNative::Http::setCertificateAuthorityFile(authority.caFile());
        env.set("BRIX_LEVEL_EDITOR", server.baseUrl().c_str());
        env.set("BRIX_LEVEL_EDITOR_USER", "editor");
        env.set("BRIX_LEVEL_EDITOR_PASSWORD", "s3cret:pw");
        server.route("/editor/pyx3/maps/first.xml", brixtest::Answer::text("<level><design/></level>"));
        server.route("/editor/pyx3/images/SortedList.xml", brixtest::Answer::text(kSortedList));
        server.route("/editor/filelist.php", brixtest::Answer::text(kAllMaps));
    }
    void TearDown() override {
        EXPECT_TRUE(brixtest::deliverUntil([] { return KaNative::Http::inFlightCount() == 0; }));
    }

    // A loader of project "pyx3" switched to a new network source (made now, so it reads the settings now).
    KaMapLoader* netLoader() {
        KaMapLoader* loader = KaMapLoader::create(text("pyx3"), &delegate);
        loader->setLocation(Pyx3NetMapLoader::create());
        return loader;
    }
    void waitForDelivery() {
        ASSERT_TRUE(brixtest::deliverUntil([this] { return !delegate.deliveries.empty(); }));
    }

    brixtest::TestCertificateAuthority authority;
    brixtest::LoopbackHttpServer server{authority};
    brixtest::EnvGuard env;
    RecordingDelegate delegate;
};

} // namespace

TEST_F(NetMapLoaderTest, ALevelArrivesLaterOnTheMainThreadWithTheEditorsCredentials) {
    KaMapLoader* loader = netLoader();
    loader->loadMap(text("first.xml"));
    EXPECT_TRUE(delegate.deliveries.empty()) << "the frame loop never waits for the server";
    waitForDelivery();
    ASSERT_EQ(delegate.deliveries.size(), 1u);
    EXPECT_TRUE(delegate.deliveries[0].ok);
    EXPECT_EQ(delegate.deliveries[0].name, "first.xml");
    EXPECT_EQ(delegate.deliveries[0].rootTag, "level");
    ASSERT_EQ(server.requestCount(), 1u);
    brixtest::Request request = server.requests()[0];
    EXPECT_TRUE(request.secure);
    EXPECT_EQ(request.method, "GET");
    // "editor:s3cret:pw" in base64.
    EXPECT_EQ(request.headers["authorization"], "Basic ZWRpdG9yOnMzY3JldDpwdw==");
}

TEST_F(NetMapLoaderTest, TheListsComeFromTheirOwnRequestsWithEncodedNames) {
    KaMapLoader* loader = netLoader();
    auto* source = static_cast<KaNetMapLoader*>(loader->source);
    EXPECT_EQ(loader->getPacksCount(), 0) << "nothing is known before the lists are fetched";
    bool done = false;
    bool ok = false;
    source->fetchLists([&](bool allOk) {
        done = true;
        ok = allOk;
    });
    ASSERT_TRUE(brixtest::deliverUntil([&] { return done; }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(loader->getPacksCount(), 1);
    EXPECT_EQ(names(loader->getMapListForPack(1)), (std::vector<std::string>{"first.xml", "second one.xml"}));
    EXPECT_EQ(names(loader->getMapListForAllMaps()), (std::vector<std::string>{"first.xml", "second one.xml"}));
    bool listAsked = false;
    for (const brixtest::Request& r : server.requests()) {
        if (r.path == "/editor/filelist.php") {
            listAsked = true;
            EXPECT_EQ(r.query, "dir=pyx3%2Fmaps");
        }
    }
    EXPECT_TRUE(listAsked);

    // A name with a space goes out encoded.
    server.route("/editor/pyx3/maps/second%20one.xml", brixtest::Answer::text("<level/>"));
    loader->loadMap(1, 1);
    waitForDelivery();
    EXPECT_TRUE(delegate.deliveries.back().ok);
    EXPECT_EQ(delegate.deliveries.back().name, "second one.xml");
    EXPECT_EQ(server.requests().back().path, "/editor/pyx3/maps/second%20one.xml");
}

// Every failure: the delegate hears (name, false) and no bytes of an error become a level.
TEST_F(NetMapLoaderTest, EveryFailureReachesTheDelegateAsNoLevel) {
    struct Case {
        const char* what;
        const char* name;
        std::function<void(brixtest::EnvGuard&, brixtest::LoopbackHttpServer&)> arrange;
        bool requested;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"a 404 whose page is well-formed", "gone.xml",
         [](brixtest::EnvGuard&, brixtest::LoopbackHttpServer& s) {
             s.route("/editor/pyx3/maps/gone.xml", brixtest::Answer::text("<html/>", 404));
         },
         true, ""},
        {"a body cut short", "cut.xml",
         [](brixtest::EnvGuard&, brixtest::LoopbackHttpServer& s) {
             brixtest::Answer a = brixtest::Answer::text("<level><design/></level>");
             a.truncateAt = 6;
             s.route("/editor/pyx3/maps/cut.xml", a);
         },
         true, ""},
        {"an answer over the level bound", "huge.xml",
         [](brixtest::EnvGuard&, brixtest::LoopbackHttpServer& s) {
             s.route("/editor/pyx3/maps/huge.xml",
                     brixtest::Answer::text("<level>" + std::string(kMaxLevelFileBytes, ' ') + "</level>"));
         },
         true, ""},
        {"a malformed level", "broken.xml",
         [](brixtest::EnvGuard&, brixtest::LoopbackHttpServer& s) {
             s.route("/editor/pyx3/maps/broken.xml", brixtest::Answer::text("<level><design></level>"));
         },
         true, "is not a well-formed XML document"},
        {"a name climbing out of the maps", "../secret.xml", nullptr, false, "is no plain file name"},
        {"a name with a separator", "a/b.xml", nullptr, false, "is no plain file name"},
        {"no address: the source is off", "first.xml",
         [](brixtest::EnvGuard& e, brixtest::LoopbackHttpServer&) { e.set("BRIX_LEVEL_EDITOR", nullptr); }, false,
         "the source is off"},
        {"a plain-HTTP address never gets the credentials", "first.xml",
         [](brixtest::EnvGuard& e, brixtest::LoopbackHttpServer& s) {
             e.set("BRIX_LEVEL_EDITOR", ("http://127.0.0.1:" + std::to_string(s.port())).c_str());
         },
         false, "BRIX_LEVEL_EDITOR must start with https://"},
    };
    for (const Case& c : cases) {
        brixtest::EnvGuard caseEnv;
        if (c.arrange) {
            c.arrange(caseEnv, server);
        }
        delegate.deliveries.clear();
        const size_t before = server.requestCount();
        brixtest::LogCapture log;
        KaMapLoader* loader = netLoader();
        loader->loadMap(text(c.name));
        waitForDelivery();
        ASSERT_EQ(delegate.deliveries.size(), 1u) << c.what;
        EXPECT_FALSE(delegate.deliveries[0].ok) << c.what;
        EXPECT_EQ(delegate.deliveries[0].name, c.name) << c.what;
        EXPECT_EQ(server.requestCount() > before, c.requested) << c.what;
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.what;
        }
    }
}

TEST_F(NetMapLoaderTest, ALaterLoadSupersedesOneStillOnItsWay) {
    brixtest::Answer slow = brixtest::Answer::text("<slow/>");
    slow.hold = true;
    server.route("/editor/pyx3/maps/slow.xml", slow);
    KaMapLoader* loader = netLoader();
    loader->loadMap(text("slow.xml"));
    loader->loadMap(text("first.xml"));
    waitForDelivery();
    // The slow request can reach the server after the other's answer: a release before it is held lets nothing go,
    // and the request then waits for the client's time-out.
    ASSERT_TRUE(brixtest::deliverUntil([this] { return server.requestCount() == 2; }));
    server.releaseHeld();
    ASSERT_TRUE(brixtest::deliverUntil([] { return KaNative::Http::inFlightCount() == 0; }));
    ASSERT_EQ(delegate.deliveries.size(), 1u);
    EXPECT_EQ(delegate.deliveries[0].name, "first.xml");
    EXPECT_EQ(delegate.deliveries[0].rootTag, "level");
}

// What the server sends comes from outside: the level and both lists are parsed on the level worker (a parse on the
// main thread stops the test run), the lists once when they arrive rather than at every question.
TEST_F(NetMapLoaderTest, TheServersFilesAreParsedOffTheFrame) {
    KaMapLoader* loader = netLoader();
    auto* source = static_cast<KaNetMapLoader*>(loader->source);
    bool done = false;
    source->fetchLists([&](bool) { done = true; });
    ASSERT_TRUE(brixtest::deliverUntil([&] { return done; }));
    ASSERT_NE(nullptr, source->sortedMapsParsed);
    EXPECT_EQ(loader->getLevelsCount(1), 2);
    EXPECT_EQ(loader->getMapName(1, 0)->getUtf8(), "first.xml");
    loader->loadMap(1, 0);
    waitForDelivery();
    EXPECT_TRUE(delegate.deliveries[0].ok);
    EXPECT_EQ(delegate.deliveries[0].rootTag, "level");

    // A malformed index leaves no packs and says so.
    server.route("/editor/pyx3/images/SortedList.xml", brixtest::Answer::text("<packs><pack id=\"1\">"));
    bool ok = true;
    done = false;
    source->fetchLists([&](bool allOk) {
        done = true;
        ok = allOk;
    });
    ASSERT_TRUE(brixtest::deliverUntil([&] { return done; }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(loader->getPacksCount(), 0);
}
