#pragma once
// Http: the HTTP client under the engine's loaders, over libcurl. Only http and https URLs are fetched; redirects
// are followed within the scheme's trust (an https request never goes on over plain http). Every answer has a
// bound: the bytes beyond it are never read, and the request fails. A request runs either on the calling thread
// (sendSync) or on the one network thread (send), whose completion is handed to the main thread through
// MainThreadQueue. Nothing here retries or caches.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace KaNative {

// The largest answer a caller takes when it names no bound of its own.
constexpr size_t DEFAULT_MAX_ANSWER_BYTES = 32u * 1024u * 1024u;

struct HttpRequest {
    std::string url;
    // False: GET; true: POST with body.
    bool post = false;
    std::string body;
    // Extra header lines, "Name: value".
    std::vector<std::string> headers;
    // Whole request time-out; 0 or less means the default of 60 s.
    double timeoutSeconds = 60.0;
    // The largest body the caller takes; a longer answer is a failed request (0 means the default).
    size_t maxAnswerBytes = DEFAULT_MAX_ANSWER_BYTES;
    // Streaming: the body of a status-200 answer goes here piece by piece as it arrives, on the network thread,
    // instead of into the response (the bound still holds). False from it stops the transfer: a failed request.
    std::function<bool(const char* bytes, size_t size)> onBody;
    // Asked on the network thread while the transfer runs, also while nothing arrives: true stops it (failed).
    std::function<bool()> cancelled;
};

struct HttpResponse {
    // True when a whole HTTP answer arrived. False for no connection, a time-out, an answer cut short, an answer
    // over the request's bound, a URL that is not http or https, a redirect to a plain http URL from an https one,
    // or a certificate that does not verify.
    bool complete = false;
    // The final answer's status; 0 when no HTTP answer arrived.
    int statusCode = 0;
    // The bytes that arrived (after a failure, whatever came before it; nothing of an answer over its bound).
    std::string body;
    // Why the request failed; never holds the URL.
    std::string error;
};

class Http {
public:
    using Completion = std::function<void(HttpResponse& response)>;

    // Sends on the network thread; done runs on the main thread at a delivery of MainThreadQueue.
    static void send(HttpRequest request, Completion done);
    // Sends on the calling thread and returns when the request has ended.
    static HttpResponse sendSync(const HttpRequest& request);

    // What a log line may say about a URL: scheme, host, port and path, never the query, the fragment or a
    // user name. "(invalid URL)" when it does not parse.
    static std::string describe(const std::string& url);
    // True for an absolute http or https URL.
    static bool isWebUrl(const std::string& url);
    // Whether text begins with prefix, letters compared without case (prefix in lower case).
    static bool startsWithNoCase(const std::string& text, const char* prefix);
    // Percent-encodes a query value: the unreserved characters of RFC 3986 stay, every other byte is %XX.
    static std::string encodeQueryValue(const std::string& value);

    // Trust this PEM file of certificate authorities instead of the system's ("" = the system's again).
    // For tests that serve HTTPS with an authority of their own.
    static void setCertificateAuthorityFile(const std::string& path);

    // Asynchronous requests sent and not yet delivered.
    static size_t inFlightCount();
};

} // namespace KaNative
