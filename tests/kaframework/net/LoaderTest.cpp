// The loader against the loopback server: the callbacks and their order, the ok flag, the optional answer cache,
// the self-freeing LoaderEx and the XML loader.

#include "kaframework/net/Loader.h"
#include "kaframework/net/XMLDomLoader.h"

#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNode.h"
#include "tests/kaframework/net/NetTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace {

// Runs the loaders against a loopback server, and the XML loader also against files on disk. A
// test sets its routes, sends through a loader and compares the whole list of text entries a
// recorder gathered, so a missing, extra or reordered callback shows. Synchronous sends can be
// checked as soon as they return, while asynchronous ones first need a delivery. The fixture
// releases the loaders made by its own helper; a test that creates an XML or self-freeing loader
// releases its reference itself.
KaString* loaderText(const std::string& s) {
    return KaString::fromNSString(s);
}

// Records every callback as text: "loader" for the first, then "<url>|<data or null>|<ok>".
class Recorder : public LoaderDelegate {
public:
    // Runs before loaderFinished for the same answer. With clearOnFirst set it drops the delegate
    // in between, so the loader has to read the field again before its second call.
    void loaderFinishedWithLoader(Loader* loader) override {
        calls.push_back("loader");
        if (clearOnFirst) {
            loader->delegate = nullptr;
        }
    }
    void loaderFinished(KaData* data, KaString* url, bool ok) override {
        // Null data and data of length zero give different text, "null" and "", so a test can tell
        // a request without an answer from an answer with an empty body.
        std::string bytes = data ? std::string(reinterpret_cast<char*>(data->bytes), data->length) : "null";
        calls.push_back((url ? url->getUtf8() : "") + "|" + bytes + "|" + (ok ? "ok" : "failed"));
    }

    std::vector<std::string> calls;
    bool clearOnFirst = false;
};

class LoaderTest : public brixtest::NetTest {
protected:
    void TearDown() override {
        // The loaders go before the base fixture is torn down.
        for (Loader* loader : loaders_) {
            release(loader);
        }
        NetTest::TearDown();
    }

    // The fixture keeps the reference that newLoader() gave, and TearDown releases it, so a test
    // must not release the result. The delegate may be null.
    Loader* loader(bool async, LoaderDelegate* delegate) {
        Loader* l = Loader::newLoader();
        l->async = async;
        l->delegate = delegate;
        l->timeout = 10.0f;
        loaders_.push_back(l);
        return l;
    }

    // Delivers until the recorder holds n calls.
    static bool waitFor(const Recorder& r, size_t n) {
        // Counts with "at least", so surplus calls don't stop the wait; they fail the comparison
        // of the full list that follows.
        return brixtest::deliverUntil([&] { return r.calls.size() >= n; });
    }

    brixtest::LoopbackHttpServer server;
    std::vector<Loader*> loaders_;
};

TEST_F(LoaderTest, ANullUrlSendsNothingAndCallsNobody) {
    Recorder recorder;
    for (bool async : {false, true}) {
        Loader* l = loader(async, &recorder);
        l->loadUrl(nullptr);
        l->postUrlWithData(nullptr, KaData::data());
        // Here the URL is good and the parameters are null, which must also stop the request.
        l->postUrlWithParams(loaderText(server.baseUrl() + "/x"), nullptr);
    }
    // Gives a callback that was wrongly queued the chance to arrive; without this delivery the
    // asynchronous half would pass even if one were waiting.
    KaNative::MainThreadQueue::deliver(0.0f);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(0u, server.requestCount());
    EXPECT_EQ(0u, KaNative::Http::inFlightCount());
}

TEST_F(LoaderTest, OkIsTrueExactlyForStatus200AndTheBodyComesEitherWay) {
    server.route("/ok", brixtest::Answer::text("fine"));
    server.route("/missing", brixtest::Answer::text("not here", 404));
    server.route("/created", brixtest::Answer::text("made", 201));
    server.route("/empty", brixtest::Answer::text(""));
    // The second text is what follows "<url>|" in the recorded entry. Status 201 counts as failed
    // although it is a success code in HTTP, and the empty body arrives as data of length zero,
    // giving "|ok" and not "null|ok".
    const std::pair<const char*, const char*> cases[] = {
        {"/ok", "fine|ok"}, {"/missing", "not here|failed"}, {"/created", "made|failed"}, {"/empty", "|ok"}};
    for (const auto& [path, expected] : cases) {
        Recorder recorder;
        const std::string url = server.baseUrl() + path;
        loader(false, &recorder)->loadUrl(loaderText(url));
        EXPECT_EQ((std::vector<std::string>{"loader", url + "|" + expected}), recorder.calls);
    }
}

TEST_F(LoaderTest, SynchronousAnswersBeforeReturningAsynchronousOnALaterDelivery) {
    server.route("/ok", brixtest::Answer::text("fine"));
    const std::string url = server.baseUrl() + "/ok";
    Recorder sync;
    loader(false, &sync)->loadUrl(loaderText(url));
    EXPECT_EQ(2u, sync.calls.size());

    Recorder async;
    Loader* l = loader(true, &async);
    l->loadUrl(loaderText(url));
    // Nothing has been delivered since the send, so the list must be empty even if the server has
    // already answered.
    EXPECT_TRUE(async.calls.empty());
    ASSERT_TRUE(waitFor(async, 2));
    EXPECT_EQ((std::vector<std::string>{"loader", url + "|fine|ok"}), async.calls);
    EXPECT_EQ(200, l->statusCode);
    EXPECT_TRUE(l->url->isEqualToString(loaderText(url)));
}

TEST_F(LoaderTest, ClearingTheDelegateInTheFirstCallbackSuppressesTheSecond) {
    server.route("/ok", brixtest::Answer::text("fine"));
    Recorder recorder;
    recorder.clearOnFirst = true;
    loader(false, &recorder)->loadUrl(loaderText(server.baseUrl() + "/ok"));
    EXPECT_EQ((std::vector<std::string>{"loader"}), recorder.calls);
}

TEST_F(LoaderTest, ASecondSendWhileTheFirstRunsKeepsEachAnswerWithItsOwnRequest) {
    brixtest::Answer slow = brixtest::Answer::text("first");
    // The server holds this answer back until releaseHeld(), which makes the second request finish
    // first on every run.
    slow.hold = true;
    server.route("/first", slow);
    server.route("/second", brixtest::Answer::text("second"));
    Recorder recorder;
    Loader* l = loader(true, &recorder);
    const std::string first = server.baseUrl() + "/first";
    const std::string second = server.baseUrl() + "/second";
    l->loadUrl(loaderText(first));
    // Waits until the first request has reached the server, so both are truly under way together
    // when the same loader sends again.
    ASSERT_TRUE(brixtest::deliverUntil([&] { return server.requestCount() == 1; }));
    l->loadUrl(loaderText(second));
    // Two calls make one complete answer, and it has to be the second one, as the first is still
    // held. Releasing it then brings the total to four.
    ASSERT_TRUE(waitFor(recorder, 2));
    server.releaseHeld();
    ASSERT_TRUE(waitFor(recorder, 4));
    EXPECT_EQ((std::vector<std::string>{"loader", second + "|second|ok", "loader", first + "|first|ok"}),
              recorder.calls);
    // The URL field names the last request sent.
    EXPECT_TRUE(l->url->isEqualToString(loaderText(second)));
}

TEST_F(LoaderTest, PostAndBasicAuthorisationReachTheServer) {
    server.route("/post", brixtest::Answer::text("posted"));
    server.route("/auth", brixtest::Answer::text("in"));
    Recorder recorder;
    Loader* l = loader(false, &recorder);
    KaData* body = KaData::dataWithBytes("x=1", 3);
    // Both sends are synchronous, so the two requests are already recorded, in this order, when
    // the list is fetched below.
    l->postUrlWithData(loaderText(server.baseUrl() + "/post"), body);
    l->loadAuth(loaderText(server.baseUrl() + "/auth"), loaderText("user"), loaderText("p\xC3\xA4ss"));
    auto requests = server.requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
    EXPECT_EQ("x=1", requests[0].body);
    EXPECT_EQ("GET", requests[1].method);
    // Base64 of the UTF-8 text "user:päss".
    EXPECT_EQ("Basic dXNlcjpww6Rzcw==", requests[1].headers["authorization"]);
}

TEST_F(LoaderTest, TheCacheKeepsTheLastGoodAnswerForAFailureOfTheSameUrl) {
    brixtest::Answer silent;
    silent.closeWithoutAnswer = true;
    // Answers are used up in order, one for each request. The test makes six requests in all and
    // counts on the last answer, a closed connection, repeating from the third one on.
    server.routeSequence("/news", {brixtest::Answer::text("good news"), brixtest::Answer::text("oops", 500), silent});
    const std::string url = server.baseUrl() + "/news";

    Recorder cached;
    Loader* withCache = loader(false, &cached);
    withCache->turnOnCache();
    withCache->loadUrl(loaderText(url)); // 200: kept
    withCache->loadUrl(loaderText(url)); // 500: delivered, never kept
    withCache->loadUrl(loaderText(url)); // no answer: the kept one, with ok false
    // The third entry proves two rules at once: the kept text is "good news", so the 500 body did
    // not replace it, and the flag is still false, so a receiver can tell old data from a fresh
    // answer.
    EXPECT_EQ((std::vector<std::string>{"loader", url + "|good news|ok", "loader", url + "|oops|failed", "loader",
                                        url + "|good news|failed"}),
              cached.calls);

    // The file lies in its own folder under the caches folder, and one URL is one file for every loader.
    std::string path = Loader::cachePath(url);
    EXPECT_EQ(0u, path.find(KaNative::Paths::dataFolder() + "/Caches/loader/"));
    EXPECT_TRUE(std::filesystem::exists(path));
    Recorder other;
    // This loader has had no good answer of its own, so the text it delivers can only come from
    // what the first loader stored.
    Loader* second = loader(false, &other);
    second->turnOnCache();
    second->loadUrl(loaderText(url));
    EXPECT_EQ(url + "|good news|failed", other.calls.back());

    // Without the cache a failure delivers null.
    Recorder plain;
    loader(false, &plain)->loadUrl(loaderText(url));
    EXPECT_EQ(url + "|null|failed", plain.calls.back());

    // The cache stays turned on for this loader; only the stored answer goes, so the next failure
    // has nothing to fall back on and delivers null.
    second->deleteCache();
    EXPECT_FALSE(std::filesystem::exists(path));
    second->loadUrl(loaderText(url));
    EXPECT_EQ(url + "|null|failed", other.calls.back());
}

TEST_F(LoaderTest, AFailureIsLoggedWithHostAndPathOnly) {
    brixtest::LogCapture log;
    const std::string url =
        "http://127.0.0.1:" + std::to_string(brixtest::LoopbackHttpServer::refusedPort()) + "/path?clientId=secret";
    Recorder recorder;
    loader(false, &recorder)->loadUrl(loaderText(url));
    // The delegate still receives the full URL with its query; only the log line is cut down.
    EXPECT_EQ(url + "|null|failed", recorder.calls.back());
    // With a delegate and no bytes, and without a delegate: both log.
    loader(false, nullptr)->loadUrl(loaderText(url));
    std::vector<std::string> lines = log.lines();
    ASSERT_EQ(2u, lines.size());
    for (const std::string& line : lines) {
        EXPECT_NE(std::string::npos, line.find("Connection failed! ")) << line;
        EXPECT_NE(std::string::npos, line.find("/path")) << line;
        EXPECT_EQ(std::string::npos, line.find("secret")) << line;
    }
}

TEST_F(LoaderTest, ALoaderExNobodyHoldsLivesUntilItsCompletionAndGoesAtTheNextDrain) {
    server.route("/ok", brixtest::Answer::text("fine"));
    std::optional<std::string> answer;
    // The completion reads data without a null check, which holds here because the route answers
    // with a body.
    LoaderEx* l = LoaderEx::newWithCompletion([&](KaData* data, KaString*, bool ok) {
        answer = std::string(reinterpret_cast<char*>(data->bytes), data->length) + (ok ? "|ok" : "|failed");
    });
    EXPECT_TRUE(l->async);
    EXPECT_EQ(60.0f, l->timeout);
    EXPECT_STREQ("LoaderEx", l->className());
    // A watcher's reference, to see the loader's own ones go.
    retain(l);
    l->loadUrl(loaderText(server.baseUrl() + "/ok"));
    ASSERT_TRUE(brixtest::deliverUntil([&] { return answer.has_value(); }));
    EXPECT_EQ("fine|ok", *answer);
    // One reference is the watcher's; the other is still pending in the autorelease pool. The
    // completion therefore runs while the loader is alive, and clearing the pool takes the count
    // from 2 to 1.
    EXPECT_EQ(2u, l->retainCount);
    KaAutoReleasePool::instance()->clearPool(true);
    EXPECT_EQ(1u, l->retainCount);
    release(l);
}

// Notes the name of the root element, or "null" without a tree, so one entry shows both whether
// parsing gave a result and which document it was.
class XmlRecorder : public XMLDomLoaderDelegate {
public:
    void xmlLoaderFinished(XMLNode* root, KaString* url, bool ok) override {
        calls.push_back((url ? url->getUtf8() : "") + "|" + (root ? root->name->getUtf8() : "null") + "|" +
                        (ok ? "ok" : "failed"));
    }
    std::vector<std::string> calls;
};

TEST_F(LoaderTest, TheXmlLoaderParsesGoodAnswersAndKeepsTheTreeOverFailures) {
    server.routeSequence("/banners.xml", {brixtest::Answer::text("<config><banner/></config>"),
                                          brixtest::Answer::text("<config>", 500)});
    XmlRecorder recorder;
    XMLDomLoader* l = XMLDomLoader::newLoader();
    l->xmlDelegate = &recorder;
    const std::string url = server.baseUrl() + "/banners.xml";
    l->load(loaderText(url));
    ASSERT_TRUE(brixtest::deliverUntil([&] { return recorder.calls.size() == 1; }));
    // Only the pointer is kept, to compare after the failed load: the delegate is then told of a
    // null root, while the loader must still hold this same document.
    XMLDocument* kept = l->document;
    l->async = true;
    l->load(loaderText(url));
    ASSERT_TRUE(brixtest::deliverUntil([&] { return recorder.calls.size() == 2; }));
    EXPECT_EQ((std::vector<std::string>{url + "|config|ok", url + "|null|failed"}), recorder.calls);
    EXPECT_EQ(kept, l->document);
    // This loader was not made by the fixture's helper, so TearDown doesn't know it and the test
    // has to release it.
    release(l);
}

TEST_F(LoaderTest, TheXmlLoaderReadsFilesAndTheBundleAtOnce) {
    const std::string bundle = brixtest::homePath("bundle");
    std::filesystem::create_directories(bundle);
    std::ofstream(bundle + "/banner_config.xml") << "<banners count=\"2\"/>";
    // Must be set before loadFromBundle, which looks up the bare file name in this folder.
    env.set("BRIX_BUNDLE", bundle.c_str());

    XmlRecorder recorder;
    XMLDomLoader* l = XMLDomLoader::newLoader();
    l->xmlDelegate = &recorder;
    l->loadFromBundle(loaderText("banner_config.xml"));
    l->loadFromBundle(loaderText("missing.xml"));
    l->loadFile(loaderText(bundle + "/banner_config.xml"));
    l->loadFile(loaderText(bundle + "/missing.xml"));
    // No delivery took place before this check, so all four callbacks must have come from within
    // the load calls. The reported URL is the text that was passed in: the bare name for the
    // bundle, the full path for a file.
    EXPECT_EQ((std::vector<std::string>{"banner_config.xml|banners|ok", "missing.xml|null|failed",
                                        bundle + "/banner_config.xml|banners|ok", bundle + "/missing.xml|null|failed"}),
              recorder.calls);
    // No request was made: the request fields stay untouched.
    EXPECT_EQ(nullptr, l->url);
    EXPECT_EQ(0, l->statusCode);
    release(l);
}

} // namespace
