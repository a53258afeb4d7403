#pragma once
// Loader: the program's one HTTP client. A loader sends one request at a time, synchronously on the caller's
// thread or asynchronously with its completion on the main thread, and reports through LoaderDelegate with an ok
// flag that is true exactly for status 200. It never throws and never retries.
// LoaderEx hands the answer to a function object and frees itself afterwards.
// The optional answer cache keeps the last status-200 answer of each URL in the "loader" folder under the caches
// folder and falls back on it when the network fails; nobody turns it on by default.
// Every answer is bounded (maxAnswerSize): a longer one is a failed request, read no further than the bound.
// Loaders are created, sent and released on the main thread. A loader keeps itself alive while a request runs.

#include "kaframework/ios/KaObject.h"

#include <cstddef>
#include <functional>
#include <string>

class KaData;
class KaDictionary;
class KaString;
class Loader;

namespace KaNative {
struct HttpRequest;
struct HttpResponse;
} // namespace KaNative

// The loader's callbacks. No virtual destructor: a loader never owns its delegate.
class LoaderDelegate {
public:
    // The first callback after a request ends.
    virtual void loaderFinishedWithLoader(Loader* loader) {}
    // The answer: data is the loader's data (answer bytes, cached bytes, or null), url the request's URL, ok true
    // exactly for status 200.
    virtual void loaderFinished(KaData* data, KaString* url, bool ok) {}

protected:
    ~LoaderDelegate() = default;
};

class Loader : public KaObject {
public:
    // Zeroed, count 1, timeout 60; the caller sets async, timeout and delegate, then sends.
    static Loader* newLoader();

    void dealloc() override;
    const char* className() const override { return "Loader"; }

    // GET; a null URL does nothing at all (no request, no callback).
    virtual void loadUrl(const KaString* url);
    // POST of body's bytes; a null URL or body does nothing.
    virtual void postUrlWithData(const KaString* url, KaData* body);
    // Does nothing.
    virtual void postUrlWithParams(const KaString* url, KaDictionary* params);
    // GET with "Authorization: Basic" of user ":" password.
    virtual void loadAuth(const KaString* url, const KaString* user, const KaString* password);
    virtual void turnOnCache();
    // Deletes the cached answer of the last requested URL.
    virtual void deleteCache();

    // The cache file of a URL: "<caches>/loader/<64-bit hash of the URL as signed decimal>.tmp".
    static std::string cachePath(const std::string& url);

    // Not retained; null = nobody is told.
    LoaderDelegate* delegate = nullptr;
    bool async = false;
    float timeout = 60.0f;
    // Owned: the last requested URL.
    KaString* url = nullptr;
    // Owned: the last answer's bytes (or the cached bytes after a failure).
    KaData* data = nullptr;
    // The last answer's status; 0 without an HTTP answer.
    int32_t statusCode = 0;
    bool cacheEnabled = false;
    // The largest answer the caller takes, in bytes; callers that know their answer set it before sending.
    static constexpr size_t DEFAULT_MAX_ANSWER_SIZE = 32u * 1024u * 1024u;
    size_t maxAnswerSize = DEFAULT_MAX_ANSWER_SIZE;
    // Why the last request failed (no whole answer came); empty after a whole answer.
    std::string error;
    // Streaming (both optional, called on the network thread): a status-200 body is handed to onBody as it
    // arrives instead of being kept (data stays null); false from it, or true from cancelled, fails the request.
    // A streamed request that fails is not logged when a delegate hears of it: its owner knows what was lost.
    std::function<bool(const char* bytes, size_t size)> onBody;
    std::function<bool()> cancelled;

protected:
    // The common send step of loadUrl, postUrlWithData and loadAuth.
    void sendRequest(KaNative::HttpRequest& request);
    void complete(const KaNative::HttpResponse& response, KaString* requestUrl);

private:
    // Requests sent and not yet completed.
    int inFlight_ = 0;
};

// A loader that answers a function object and frees itself at the next pool drain after it.
class LoaderEx : public Loader, public LoaderDelegate {
public:
    using Completion = std::function<void(KaData* data, KaString* url, bool ok)>;

    // Count 1, async, timeout 60, its own delegate. The caller sends once and keeps no reference.
    static LoaderEx* newWithCompletion(Completion completion);

    const char* className() const override { return "LoaderEx"; }
    void loaderFinished(KaData* data, KaString* url, bool ok) override;

    Completion completion;
    bool autoreleaseWhenFinished = true;
};
