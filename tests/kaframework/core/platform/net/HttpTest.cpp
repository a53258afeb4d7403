// The HTTP client against the tests' loopback server: answers, failures, threads and what may be logged.

#include "kaframework/core/platform/net/Http.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using KaNative::Http;
using KaNative::HttpRequest;
using KaNative::HttpResponse;

namespace {

class HttpTest : public ::testing::Test {
protected:
    void TearDown() override {
        ASSERT_TRUE(brixtest::deliverUntil([] { return Http::inFlightCount() == 0; }));
    }

    // Sends asynchronously and delivers until the completion ran.
    HttpResponse fetch(HttpRequest request) {
        std::optional<HttpResponse> got;
        Http::send(std::move(request), [&](HttpResponse& response) { got = response; });
        EXPECT_TRUE(brixtest::deliverUntil([&] { return got.has_value(); }));
        return got.value_or(HttpResponse{});
    }

    static HttpRequest get(const std::string& url, double timeout = 10.0) {
        HttpRequest request;
        request.url = url;
        request.timeoutSeconds = timeout;
        return request;
    }
};

TEST_F(HttpTest, AnswersKeepTheirStatusAndBody) {
    brixtest::LoopbackHttpServer server;
    struct Case {
        const char* path;
        int status;
        const char* body;
    };
    const Case cases[] = {
        {"/ok", 200, "fine"}, {"/missing", 404, "not here"}, {"/broken", 500, "oops"}, {"/empty", 200, ""}};
    for (const Case& c : cases) {
        server.route(c.path, brixtest::Answer::text(c.body, c.status));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HttpResponse response = fetch(get(server.baseUrl() + c.path));
        EXPECT_TRUE(response.complete);
        EXPECT_EQ(c.status, response.statusCode);
        EXPECT_EQ(c.body, response.body);
    }
    // The same through the synchronous path.
    HttpResponse direct = Http::sendSync(get(server.baseUrl() + "/missing"));
    EXPECT_TRUE(direct.complete);
    EXPECT_EQ(404, direct.statusCode);
    EXPECT_EQ("not here", direct.body);
}

TEST_F(HttpTest, ACompletionWaitsForTheMainThreadsDelivery) {
    brixtest::LoopbackHttpServer server;
    server.route("/ok", brixtest::Answer::text("fine"));
    int calls = 0;
    std::thread::id ranOn;
    Http::send(get(server.baseUrl() + "/ok"), [&](HttpResponse&) {
        ++calls;
        ranOn = std::this_thread::get_id();
    });
    // Whatever the network does meanwhile, nothing runs until the queue is delivered.
    ASSERT_TRUE(KaNative::MainThreadQueue::waitForPost(20.0));
    EXPECT_EQ(0, calls);
    EXPECT_EQ(1u, Http::inFlightCount());
    KaNative::MainThreadQueue::deliver(0.0f);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(std::this_thread::get_id(), ranOn);
    EXPECT_EQ(0u, Http::inFlightCount());
}

TEST_F(HttpTest, PostSendsItsBodyAndHeaders) {
    brixtest::LoopbackHttpServer server;
    server.route("/id", brixtest::Answer::text("abc"));
    HttpRequest request = get(server.baseUrl() + "/id?appId=105");
    request.post = true;
    request.body = std::string("a\0b", 3);
    request.headers.push_back("Authorization: Basic dTpw");
    HttpResponse response = fetch(request);
    EXPECT_EQ(200, response.statusCode);
    auto requests = server.requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
    EXPECT_EQ("/id", requests[0].path);
    EXPECT_EQ("appId=105", requests[0].query);
    EXPECT_EQ(std::string("a\0b", 3), requests[0].body);
    EXPECT_EQ("Basic dTpw", requests[0].headers["authorization"]);

    // An empty POST still says it has no body.
    request.body.clear();
    fetch(request);
    EXPECT_EQ("0", server.requests().back().headers["content-length"]);
}

TEST_F(HttpTest, FailuresCarryNoStatusAndSayWhy) {
    brixtest::LoopbackHttpServer server;
    brixtest::Answer cut = brixtest::Answer::text("0123456789");
    cut.truncateAt = 4;
    server.route("/cut", cut);
    brixtest::Answer silent;
    silent.closeWithoutAnswer = true;
    server.route("/silent", silent);
    brixtest::Answer held = brixtest::Answer::text("late");
    held.hold = true;
    server.route("/held", held);

    struct Case {
        const char* name;
        std::string url;
        double timeout;
    };
    const Case cases[] = {
        {"answer cut short", server.baseUrl() + "/cut", 10.0},
        {"connection closed without answer", server.baseUrl() + "/silent", 10.0},
        {"connection refused", "http://127.0.0.1:" + std::to_string(brixtest::LoopbackHttpServer::refusedPort()) + "/x",
         10.0},
        {"time-out", server.baseUrl() + "/held", 0.3},
        {"not a web URL", "file:///etc/passwd", 10.0},
        {"another scheme", "ftp://127.0.0.1/x", 10.0},
        {"no URL at all", "", 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpResponse response = fetch(get(c.url, c.timeout));
        EXPECT_FALSE(response.complete);
        EXPECT_EQ(0, response.statusCode);
        EXPECT_FALSE(response.error.empty());
        EXPECT_EQ(std::string::npos, response.error.find("/held"));
    }
    server.releaseHeld();
}

TEST_F(HttpTest, HttpsVerifiesTheServerAgainstTheTrustedAuthority) {
    brixtest::TestCertificateAuthority authority;
    ASSERT_TRUE(authority.ok());
    brixtest::LoopbackHttpServer server(authority);
    server.route("/configuration-feeder/time", brixtest::Answer::text("1700000000"));
    const std::string url = server.baseUrl() + "/configuration-feeder/time";

    // The system's authorities do not know ours: the certificate is refused.
    HttpResponse untrusted = fetch(get(url));
    EXPECT_FALSE(untrusted.complete);

    Http::setCertificateAuthorityFile(authority.caFile());
    HttpResponse trusted = fetch(get(url));
    EXPECT_TRUE(trusted.complete);
    EXPECT_EQ(200, trusted.statusCode);
    EXPECT_EQ("1700000000", trusted.body);
    EXPECT_TRUE(server.requests().back().secure);

    // Another authority's certificate is refused even with ours trusted.
    brixtest::TestCertificateAuthority stranger;
    brixtest::LoopbackHttpServer impostor(stranger);
    impostor.route("/configuration-feeder/time", brixtest::Answer::text("1"));
    EXPECT_FALSE(fetch(get(impostor.baseUrl() + "/configuration-feeder/time")).complete);
}

// An answer longer than its caller takes is a failed request, whether or not the server announced its length, and
// nothing of it is kept; an answer of exactly the bound is whole.
TEST_F(HttpTest, AnAnswerOverItsBoundFailsAndKeepsNothing) {
    brixtest::LoopbackHttpServer server;
    const std::string big(4 * 1024 * 1024, 'x');
    brixtest::Answer unannounced = brixtest::Answer::text(big);
    unannounced.unannouncedLength = true;
    server.route("/announced", brixtest::Answer::text(big));
    server.route("/unannounced", unannounced);
    server.route("/exact", brixtest::Answer::text(std::string(1000, 'y')));
    struct Case {
        const char* path;
        size_t bound;
        bool complete;
        size_t bodySize;
    };
    const Case cases[] = {
        {"/announced", 1000, false, 0}, {"/unannounced", 1000, false, 0},    {"/exact", 1000, true, 1000},
        {"/exact", 999, false, 0},      {"/announced", 0, true, big.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " within " + std::to_string(c.bound));
        // A ceiling only: four mebibytes through the loopback can take long on a loaded machine.
        HttpRequest request = get(server.baseUrl() + c.path, 120.0);
        request.maxAnswerBytes = c.bound;
        for (const HttpResponse& response : {fetch(request), Http::sendSync(request)}) {
            EXPECT_EQ(c.complete, response.complete);
            EXPECT_EQ(c.bodySize, response.body.size());
            if (!c.complete) {
                EXPECT_EQ(0, response.statusCode);
                EXPECT_NE(std::string::npos, response.error.find("larger than " + std::to_string(c.bound) + " bytes"))
                    << response.error;
            }
        }
    }
}

// A redirect is followed within the trust of the scheme the request was sent over: https goes on over https only.
// A streamed answer goes to its reader piece by piece on the network thread, never into the response; an error
// page stays in the response; the reader, or the cancel question while the server holds the rest back, stops it.
TEST_F(HttpTest, AStreamedBodyGoesToItsReaderWhoCanStopIt) {
    brixtest::LoopbackHttpServer server;
    const std::string body(200000, 'x');
    server.route("/clip", brixtest::Answer::text(body));
    server.route("/gone", brixtest::Answer::text("no such clip", 404));
    brixtest::Answer slow = brixtest::Answer::text(body);
    slow.holdAfter = 1000;
    server.route("/slow", slow);

    std::atomic<size_t> streamed{0};
    HttpRequest request = get(server.baseUrl() + "/clip");
    request.onBody = [&](const char*, size_t size) {
        streamed += size;
        return true;
    };
    HttpResponse whole = fetch(request);
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(200, whole.statusCode);
    EXPECT_TRUE(whole.body.empty());
    EXPECT_EQ(body.size(), streamed.load());

    streamed = 0;
    request.url = server.baseUrl() + "/gone";
    HttpResponse missing = fetch(request);
    EXPECT_EQ(404, missing.statusCode);
    EXPECT_EQ("no such clip", missing.body);
    EXPECT_EQ(0u, streamed.load());

    request.url = server.baseUrl() + "/clip";
    request.onBody = [](const char*, size_t) { return false; };
    HttpResponse refused = fetch(request);
    EXPECT_FALSE(refused.complete);
    EXPECT_EQ("stopped by its reader", refused.error);

    std::atomic<bool> stop{false};
    request.url = server.baseUrl() + "/slow";
    request.onBody = [&](const char*, size_t) {
        stop = true;
        return true;
    };
    request.cancelled = [&] { return stop.load(); };
    HttpResponse cancelled = fetch(request);
    EXPECT_FALSE(cancelled.complete);
    EXPECT_EQ("stopped by its reader", cancelled.error);
    server.releaseHeld();
}

TEST_F(HttpTest, HttpsFollowsRedirectsOnlyToHttps) {
    brixtest::TestCertificateAuthority authority;
    ASSERT_TRUE(authority.ok());
    Http::setCertificateAuthorityFile(authority.caFile());
    brixtest::LoopbackHttpServer secure(authority);
    brixtest::LoopbackHttpServer plain;
    secure.route("/time", brixtest::Answer::text("1700000000"));
    plain.route("/time", brixtest::Answer::text("1"));
    secure.route("/to-https", brixtest::Answer::redirect(secure.baseUrl() + "/time"));
    secure.route("/to-http", brixtest::Answer::redirect(plain.baseUrl() + "/time"));
    plain.route("/to-http", brixtest::Answer::redirect(plain.baseUrl() + "/time"));
    plain.route("/to-https", brixtest::Answer::redirect(secure.baseUrl() + "/time"));
    struct Case {
        std::string url;
        bool complete;
        const char* body;
        size_t plainRequests;
    };
    const Case cases[] = {
        {secure.baseUrl() + "/to-https", true, "1700000000", 0},
        {secure.baseUrl() + "/to-http", false, "", 0},
        {plain.baseUrl() + "/to-http", true, "1", 2},
        {plain.baseUrl() + "/to-https", true, "1700000000", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HttpResponse response = fetch(get(c.url));
        EXPECT_EQ(c.complete, response.complete);
        EXPECT_EQ(c.body, response.body);
        // The plain server never hears from a request sent over https.
        EXPECT_EQ(c.plainRequests, plain.requestCount());
    }
}

TEST(HttpText, DescribeKeepsOnlySchemeHostPortAndPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8080/configuration-feeder/config?coordinate.clientId=secret",
         "http://127.0.0.1:8080/configuration-feeder/config"},
        {"https://user:password@example.org/a/b#frag", "https://example.org/a/b"},
        {"http://example.org", "http://example.org/"},
        {"not a url", "(invalid URL)"},
        {"", "(invalid URL)"},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(expected, Http::describe(url)) << url;
    }
}

TEST(HttpText, QueryValuesKeepOnlyUnreservedCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"AZaz09-._~", "AZaz09-._~"}, {"a&b=c d", "a%26b%3Dc%20d"},      {"#1 SMP", "%231%20SMP"},
        {"\xc3\xa9", "%C3%A9"},       {std::string("\0/", 2), "%00%2F"}, {"", ""},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(expected, Http::encodeQueryValue(value)) << value;
    }
}

TEST(HttpText, OnlyAbsoluteHttpAndHttpsAreWebUrls) {
    EXPECT_TRUE(Http::isWebUrl("http://a"));
    EXPECT_TRUE(Http::isWebUrl("HTTPS://a/b"));
    EXPECT_FALSE(Http::isWebUrl("http://"));
    EXPECT_FALSE(Http::isWebUrl("file:///x"));
    EXPECT_FALSE(Http::isWebUrl("javascript:alert(1)"));
    EXPECT_FALSE(Http::isWebUrl("//example.org/x"));
}

} // namespace
