/*
 * Runs HTTP requests through libcurl, either on the calling thread or on one network thread that
 * drives many at once. Both ways build a Transfer, which holds the request, the curl handle and
 * the response: configure sets the handle up, callbacks take the body while libcurl runs, and
 * finish turns libcurl's result into a status or an error text. send queues the Transfer on the
 * Worker, whose loop takes it through these steps and posts the completion to MainThreadQueue. The
 * certificate authority path and the in-flight counter are shared between threads.
 */
#include "kaframework/core/platform/net/Http.h"

#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/ProcessHooks.h"

#include <curl/curl.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace KaNative {
namespace {

// Raised by send on the caller's thread and lowered in the posted delivery, so a finished request
// still counts until the main thread reaches it.
std::atomic<size_t> inFlight{0};

// Function-local statics are built on first use, so the mutex and the path are ready even for a
// call made during static initialisation.
std::mutex& authorityMutex() {
    static std::mutex m;
    return m;
}
std::string& authorityFile() {
    static std::string path;
    return path;
}

// libcurl's global state: set up once, before the first handle of any thread.
void globalInit() {
    // The Worker and a sendSync on another thread may arrive together; call_once holds the later
    // one until the set-up has ended.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One request with everything libcurl points into while it runs.
struct Transfer {
    // Must stay unchanged while the transfer runs: libcurl reads a POST body straight from here.
    HttpRequest request;
    HttpResponse response;
    Http::Completion done;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string authority;
    // The request's bound with 0 already replaced by the default; finish names it in the error
    // text.
    size_t bound = DEFAULT_MAX_ANSWER_BYTES;
    // Set when the answer passed its bound: the transfer was stopped there.
    bool overBound = false;
    // Body bytes taken so far (kept or streamed), and whether the streaming reader stopped the transfer.
    size_t received = 0;
    bool stoppedByReader = false;

    // The handle goes first because it still refers to the header list. Freeing a null list does
    // nothing.
    ~Transfer() {
        if (easy) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headers);
    }

    // Needs globalInit to have run, and is called once per Transfer, on the thread that will run
    // it. On false the response already holds its error and there is nothing to finish.
    bool configure() {
        easy = curl_easy_init();
        if (!easy) {
            response.error = "no transfer handle";
            return false;
        }
        const HttpRequest& r = request;
        // Seconds to milliseconds: 2.5 gives 2500, while 0 or a negative value gives 60000.
        long ms = static_cast<long>((r.timeoutSeconds > 0.0 ? r.timeoutSeconds : 60.0) * 1000.0);
        bound = r.maxAnswerBytes > 0 ? r.maxAnswerBytes : DEFAULT_MAX_ANSWER_BYTES;
        // libcurl copies string options such as the URL, but keeps bare pointers to the POST body,
        // the header list and this Transfer, so all three must outlive the run.
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // What an https request was sent over must hold for the whole way: no redirect down to plain http.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                         Http::startsWithNoCase(r.url, "https:") ? "https" : "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        // A sixth redirect in a row ends the transfer with an error.
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        // Worker threads must not get the alarm signal of the resolver's time-out.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ms);
        // An announced length over the bound fails before the body; an unannounced one at the bound.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bound));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        if (r.cancelled) {
            curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, askCancelled);
            curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
            // libcurl leaves its progress callback uncalled by default; without this line
            // cancelled would never be asked.
            curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        }
        if (r.post) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // The explicit size lets a body contain zero bytes; without it libcurl would measure
            // the body as a C string.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
        }
        for (const std::string& line : r.headers) {
            headers = curl_slist_append(headers, line.c_str());
        }
        if (headers) {
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        }
        {
            // The path is copied under the lock, so a later change touches only transfers
            // configured after it.
            std::lock_guard<std::mutex> lock(authorityMutex());
            authority = authorityFile();
        }
        if (!authority.empty()) {
            curl_easy_setopt(easy, CURLOPT_CAINFO, authority.c_str());
        }
        return true;
    }

    static size_t appendBody(char* bytes, size_t size, size_t count, void* target) {
        Transfer* t = static_cast<Transfer*>(target);
        size_t n = size * count;
        // received never exceeds bound, so the subtraction cannot wrap. With a bound of 10 and 8
        // bytes taken, a piece of 2 still fits and a piece of 3 stops the transfer.
        if (n > t->bound - t->received) {
            // Returning less than was given stops the transfer: the rest is never read.
            t->overBound = true;
            return 0;
        }
        t->received += n;
        // Only a 200 is streamed. The body of any other status, an error page for instance, is
        // kept in the response, so the reader never mistakes it for the content it asked for.
        if (t->request.onBody && t->status() == 200) {
            if (!t->request.onBody(bytes, n)) {
                t->stoppedByReader = true;
                return 0;
            }
            return n;
        }
        t->response.body.append(bytes, n);
        return n;
    }

    // Installed only when the request has a cancelled function, so the call below never meets an
    // empty one.
    static int askCancelled(void* target, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        Transfer* t = static_cast<Transfer*>(target);
        // Non-zero aborts the transfer.
        return t->request.cancelled() ? 1 : 0;
    }

    long status() const {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    void finish(CURLcode result) {
        // The flags are tested before the result code: a callback that refuses bytes makes libcurl
        // report a mere write error, which would hide the real reason. The result code covers an
        // announced length over the bound, where appendBody may never have run.
        if (overBound || result == CURLE_FILESIZE_EXCEEDED) {
            response.statusCode = 0;
            response.complete = false;
            response.body.clear();
            response.body.shrink_to_fit();
            response.error = "the answer is larger than ";
            response.error += std::to_string(bound);
            response.error += " bytes";
            return;
        }
        if (stoppedByReader || result == CURLE_ABORTED_BY_CALLBACK) {
            response.statusCode = 0;
            response.complete = false;
            response.error = "stopped by its reader";
            return;
        }
        if (result == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            response.statusCode = static_cast<int>(status);
            // Any status counts as complete, a 404 too; callers must look at statusCode to tell
            // success.
            response.complete = status > 0;
            if (!response.complete) {
                response.error = "no HTTP answer";
            }
        } else {
            response.statusCode = 0;
            response.complete = false;
            response.error = curl_easy_strerror(result);
        }
    }
};

// The network thread: one libcurl multi handle running every asynchronous request side by side.
class Worker {
public:
    Worker() {
        globalInit();
        multi_ = curl_multi_init();
        // Started in the constructor's body, when every member, also those declared after thread_,
        // is already built.
        thread_ = std::thread([this] { run(); });
    }

    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        // Only at the process's end (the worker is a static), after the main loop.
        MainThread::requireMayWait("Joining the network thread");
        // The thread must have left run before the multi handle it works on is freed.
        thread_.join();
        curl_multi_cleanup(multi_);
    }

    void add(std::unique_ptr<Transfer> transfer) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            incoming_.push_back(std::move(transfer));
        }
        // Wakes the loop out of its poll. A wake-up sent while the loop is not polling is
        // remembered, so the next poll returns at once and the new transfer does not wait.
        curl_multi_wakeup(multi_);
    }

private:
    void run() {
        // Keyed by handle because libcurl names a finished transfer by its handle alone. The map
        // owns the Transfers, whose addresses stay fixed while the pointers move, as the callbacks
        // require.
        std::map<CURL*, std::unique_ptr<Transfer>> running;
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> fresh;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_) {
                    break;
                }
                // Taking the whole queue in one swap keeps the lock short: configuring and
                // transferring run without it, so send is not held up by the network.
                fresh.swap(incoming_);
            }
            for (std::unique_ptr<Transfer>& t : fresh) {
                // A transfer that could not be set up is delivered like any other, so its
                // completion still runs and the counter still drops.
                if (!t->configure()) {
                    deliver(std::move(t));
                    continue;
                }
                curl_multi_add_handle(multi_, t->easy);
                running.emplace(t->easy, std::move(t));
            }
            int active = 0;
            curl_multi_perform(multi_, &active);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) {
                    continue;
                }
                auto found = running.find(msg->easy_handle);
                if (found == running.end()) {
                    continue;
                }
                std::unique_ptr<Transfer> t = std::move(found->second);
                running.erase(found);
                curl_multi_remove_handle(multi_, t->easy);
                t->finish(msg->data.result);
                deliver(std::move(t));
            }
            // Sleeps until there is socket activity, a libcurl timer, a wake-up or one second has
            // passed. The limit keeps the loop turning, so cancelled is also asked while nothing
            // arrives.
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        // The process is ending: requests still running are dropped without a completion.
        for (auto& entry : running) {
            curl_multi_remove_handle(multi_, entry.first);
        }
    }

    static void deliver(std::unique_ptr<Transfer> t) {
        auto response = std::make_shared<HttpResponse>(std::move(t->response));
        Http::Completion done = std::move(t->done);
        // Frees the handle and the request's callbacks before the completion is queued, so onBody
        // and cancelled are gone by the time done runs.
        t.reset();
        MainThreadQueue::post([response, done = std::move(done)] {
            // Lowered before done, so a completion that reads inFlightCount no longer counts its
            // own request.
            --inFlight;
            if (done) {
                done(*response);
            }
        });
    }

    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    // Guarded by mutex_, as stopping_ is; the Transfers already running belong to the network
    // thread alone and need no lock.
    std::deque<std::unique_ptr<Transfer>> incoming_;
    bool stopping_ = false;
};

// The first send starts the network thread; a process that uses only sendSync never has one.
Worker& worker() {
    static Worker w;
    return w;
}

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

} // namespace

void Http::send(HttpRequest request, Completion done) {
    auto t = std::make_unique<Transfer>();
    t->request = std::move(request);
    t->done = std::move(done);
    // Must come before add: the delivery could otherwise lower the counter first and wrap it below
    // zero.
    ++inFlight;
    worker().add(std::move(t));
}

// Uses neither the Worker nor the counter. The request's onBody and cancelled run on the calling
// thread here.
HttpResponse Http::sendSync(const HttpRequest& request) {
    globalInit();
    Transfer t;
    t.request = request;
    if (!t.configure()) {
        return t.response;
    }
    t.finish(curl_easy_perform(t.easy));
    return std::move(t.response);
}

// Builds the text only from the parts it asks for, so a user name, query or fragment cannot slip
// in. A port appears only when the URL spells one out; freeing the parts left null does nothing.
std::string Http::describe(const std::string& url) {
    CURLU* u = curl_url();
    std::string out = "(invalid URL)";
    if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        char* path = nullptr;
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(u, CURLUPART_HOST, &host, 0);
        curl_url_get(u, CURLUPART_PORT, &port, 0);
        curl_url_get(u, CURLUPART_PATH, &path, 0);
        if (scheme && host) {
            out = scheme;
            out += "://";
            out += host;
            if (port) {
                out += ':';
                out += port;
            }
            out += path ? path : "/";
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
        curl_free(path);
    }
    curl_url_cleanup(u);
    return out;
}

// Only text is lowered, so a prefix with a capital letter never matches. The length test keeps the
// loop inside text.
bool Http::startsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    if (text.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Checks the scheme and the length only; a URL that passes may still fail to parse.
bool Http::isWebUrl(const std::string& url) {
    // Something must follow the scheme's slashes.
    return (startsWithNoCase(url, "http://") && url.size() > 7) ||
           (startsWithNoCase(url, "https://") && url.size() > 8);
}

std::string Http::encodeQueryValue(const std::string& value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // Unsigned, so bytes above 0x7F give valid digit indexes: a space (0x20) becomes %20, and the
    // two UTF-8 bytes C3 A9 become %C3%A9.
    for (unsigned char c : value) {
        if (unreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

// With send, the path is read on the network thread, so a change made right after send may still
// apply to that request.
void Http::setCertificateAuthorityFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(authorityMutex());
    authorityFile() = path;
}

size_t Http::inFlightCount() {
    return inFlight.load();
}

} // namespace KaNative

PROCESS_HOOK_RESET(ProcessHook::CertificateAuthority, [] { KaNative::Http::setCertificateAuthorityFile(""); })
