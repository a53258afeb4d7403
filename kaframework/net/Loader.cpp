/*
 * Turns a URL, with an optional body or login, into an HTTP request and delivers the outcome to a
 * delegate. The public send methods fill in an HttpRequest and end in sendRequest, which adds the
 * loader's settings and sends it; both the synchronous and the asynchronous path then finish in
 * complete. That step settles data, statusCode and error, reads or writes the cache, and only then
 * calls the delegate. LoaderEx is its own delegate and passes the answer on to a function object.
 */
#include "kaframework/net/Loader.h"

#include "kaframework/core/platform/Paths.h"
#include "kaframework/core/platform/net/Http.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/utility/shared.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr const char* CACHE_FOLDER = "loader";

// FNV-1a over the URL's UTF-8 bytes: stable across runs, so one URL always names one file.
int64_t urlHash(const std::string& text) {
    uint64_t h = 14695981039346656037ull;
    // Unsigned bytes matter: a UTF-8 byte such as 0xC3 must enter as 195, not as a sign-extended
    // negative number.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // The value wraps modulo 2^64 above; here hashes with the top bit set turn negative, so a file
    // name may start with a minus sign.
    return static_cast<int64_t>(h);
}

} // namespace

Loader* Loader::newLoader() {
    Loader* loader = kaAlloc<Loader>();
    loader->init();
    return loader;
}

void Loader::dealloc() {
    releaseAndNull(url);
    releaseAndNull(data);
    KaObject::dealloc();
}

std::string Loader::cachePath(const std::string& requestUrl) {
    std::string folder = KaNative::ApplicationFunctionality::internalPath(CACHE_FOLDER);
    // An empty path tells callers there is no cache; appending to it would name a file in the root
    // folder.
    if (folder.empty()) {
        return folder;
    }
    return folder + "/" + std::to_string(urlHash(requestUrl)) + ".tmp";
}

void Loader::loadUrl(const KaString* requestUrl) {
    if (!requestUrl) {
        return;
    }
    retainInto(url, const_cast<KaString*>(requestUrl));
    KaNative::HttpRequest request;
    request.url = requestUrl->getUtf8();
    sendRequest(request);
}

void Loader::postUrlWithData(const KaString* requestUrl, KaData* body) {
    if (!requestUrl || !body) {
        return;
    }
    retainInto(url, const_cast<KaString*>(requestUrl));
    KaNative::HttpRequest request;
    request.url = requestUrl->getUtf8();
    request.post = true;
    // Copied by length, so zero bytes in the body survive and the request does not depend on body
    // after this.
    request.body.assign(reinterpret_cast<const char*>(body->bytes), static_cast<size_t>(body->length));
    sendRequest(request);
}

void Loader::postUrlWithParams(const KaString*, KaDictionary*) {}

void Loader::loadAuth(const KaString* requestUrl, const KaString* user, const KaString* password) {
    if (!requestUrl || !user || !password) {
        return;
    }
    retainInto(url, const_cast<KaString*>(requestUrl));
    // Basic authentication encodes both parts joined by a colon: "ann" and "pw" give "ann:pw",
    // sent as "YW5uOnB3".
    std::string credentials = user->getUtf8() + ":" + password->getUtf8();
    KaNative::HttpRequest request;
    request.url = requestUrl->getUtf8();
    std::string header = "Authorization: Basic ";
    header += KaData::base64encode(std::vector<uint8_t>(credentials.begin(), credentials.end()));
    request.headers.push_back(std::move(header));
    sendRequest(request);
}

void Loader::turnOnCache() {
    cacheEnabled = true;
}

// Works from the URL kept by the last send, whether or not the cache is on. Before the first
// request there is no URL and nothing happens; a file that does not exist is no error.
void Loader::deleteCache() {
    if (!url) {
        return;
    }
    std::string path = cachePath(url->getUtf8());
    if (!path.empty()) {
        std::remove(path.c_str());
    }
}

void Loader::sendRequest(KaNative::HttpRequest& request) {
    // Released at the end of the completion: the caller may let go right after sending.
    retain(this);
    // A request still running keeps the data it may deliver: only an idle loader starts from nothing.
    if (inFlight_ == 0) {
        releaseAndNull(data);
        statusCode = 0;
    }
    ++inFlight_;
    request.timeoutSeconds = timeout;
    request.maxAnswerBytes = maxAnswerSize;
    request.onBody = onBody;
    request.cancelled = cancelled;
    // A later send replaces url while this request runs, so the completion holds its own count on
    // the URL it answers for.
    utility::shared<KaString> requestUrl(url);
    if (async) {
        KaNative::Http::send(std::move(request), [this, requestUrl](KaNative::HttpResponse& response) {
            complete(response, requestUrl.get());
        });
    } else {
        // Here the callbacks run before the send method returns, so the delegate must be set
        // beforehand.
        complete(KaNative::Http::sendSync(request), requestUrl.get());
    }
}

void Loader::complete(const KaNative::HttpResponse& response, KaString* requestUrl) {
    // Counted down before the callbacks: a delegate that sends from one finds the loader idle
    // unless another request still runs.
    --inFlight_;
    std::string text = requestUrl ? requestUrl->getUtf8() : std::string();
    error = response.complete ? std::string() : response.error;
    if (!response.complete) {
        releaseAndNull(data);
        statusCode = 0;
        if (cacheEnabled) {
            std::string path = cachePath(text);
            KaData* cached = path.empty() ? nullptr : KaData::dataWithContentsOfFile(KaString::fromNSString(path));
            // Cached bytes do not turn the failure into a success: statusCode stays 0, so the
            // delegate gets data with ok false.
            retainInto(data, cached);
        }
        if ((response.body.empty() && !onBody) || !delegate) {
            KaLog::warning("Connection failed! %s, %s", response.error.c_str(), KaNative::Http::describe(text).c_str());
        }
    } else {
        KaData* answer = kaAlloc<KaData>()->initWithBytes(response.body.data(), static_cast<int>(response.body.size()));
        releaseAndNull(data);
        // The count from kaAlloc passes to data, so no retain is needed. Any complete answer lands
        // here: a 404 leaves its body in data, with ok false.
        data = answer;
        statusCode = response.statusCode;
        // Only a good answer is worth falling back on.
        if (cacheEnabled && statusCode == 200) {
            std::string path = cachePath(text);
            // The folder is the path up to its last slash, and must exist before the file can be
            // written.
            if (!path.empty() && KaNative::Paths::makeFolders(path.substr(0, path.find_last_of('/')))) {
                KaNative::FileManager::writeBytes(response.body.data(), response.body.size(), path);
            }
        }
    }
    if (delegate) {
        delegate->loaderFinishedWithLoader(this);
        // Read again: the first callback may change or clear it.
        if (LoaderDelegate* d = delegate) {
            d->loaderFinished(data, requestUrl, statusCode == 200);
        }
    }
    // Pairs with the retain in sendRequest and may free the loader, so nothing may touch a member
    // after it.
    release(this);
}

LoaderEx* LoaderEx::newWithCompletion(Completion completion) {
    LoaderEx* loader = kaAlloc<LoaderEx>();
    loader->init();
    loader->completion = std::move(completion);
    loader->async = true;
    loader->autoreleaseWhenFinished = true;
    loader->delegate = loader;
    loader->timeout = 60.0f;
    return loader;
}

void LoaderEx::loaderFinished(KaData* answer, KaString* answerUrl, bool ok) {
    if (completion) {
        completion(answer, answerUrl, ok);
    }
    // The creation count goes only after the completion has run, and complete still holds its own
    // count here. Each finished request drops one, hence the single send.
    if (autoreleaseWhenFinished) {
        autorelease(static_cast<Loader*>(this));
    }
}
