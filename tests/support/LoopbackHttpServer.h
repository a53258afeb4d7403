#pragma once
// The tests' own HTTP server: 127.0.0.1 on a free port, plain or HTTPS (with a test certificate authority),
// answering each path from a table of answers (fixture files or texts) with switches for the status, holding the
// answer back (for time-outs), sending part of the body and the rest later (a slow download), cutting the body
// short, and closing without an answer. Unknown paths get 404.
// Every request is recorded. One connection per request; each served on its own thread.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brixtest {

class TestCertificateAuthority;

struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
    // The answer waits until releaseHeld() or the server stops: the client's time-out runs out first.
    bool hold = false;
    // Only this many bytes of the body are sent, though Content-Length names all of it; then the connection
    // closes. -1 sends the whole body.
    long truncateAt = -1;
    // This many bytes of the body are sent at once, the rest only at releaseHeld() (a slow download). -1: none.
    long holdAfter = -1;
    // The connection closes without any answer.
    bool closeWithoutAnswer = false;
    // Further header lines, "Name: value" (a redirect's Location).
    std::vector<std::string> headers;
    // The body is sent without a Content-Length (the end of the connection ends it).
    bool unannouncedLength = false;

    static Answer text(std::string body, int status = 200);
    // A 302 answer sending the client on to location.
    static Answer redirect(const std::string& location);
    // The bytes of a file under tests/fixtures; a missing fixture fails the current test.
    static Answer fixture(const std::string& name, int status = 200);
};

struct Request {
    std::string method;
    std::string path;
    // After "?", as sent (still percent-encoded); "" without one.
    std::string query;
    std::string body;
    // Header names in lower case.
    std::map<std::string, std::string> headers;
    bool secure = false;
};

class LoopbackHttpServer {
public:
    // Plain HTTP.
    LoopbackHttpServer();
    // HTTPS with a certificate for 127.0.0.1 and localhost signed by the authority.
    explicit LoopbackHttpServer(const TestCertificateAuthority& authority);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    std::string baseUrl() const;

    // The answer for a path (without the query).
    void route(const std::string& path, Answer answer);
    // Answers for a path, one per request in order; the last one repeats.
    void routeSequence(const std::string& path, std::vector<Answer> answers);

    std::vector<Request> requests() const;
    size_t requestCount() const;
    // Lets every held answer go.
    void releaseHeld();

    // A port on 127.0.0.1 where nothing listens: connections are refused.
    static int refusedPort();

private:
    void start();
    void acceptLoop();
    void serve(int fd);
    Answer answerFor(const std::string& path);

    struct Tls;
    std::unique_ptr<Tls> tls_;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    unsigned releaseCount_ = 0;
    std::map<std::string, std::vector<Answer>> routes_;
    std::map<std::string, size_t> served_;
    std::vector<Request> requests_;
    std::vector<std::thread> workers_;
    std::vector<int> openFds_;
};

// Delivers the main thread's queue (with frame time dt per round) until done() holds; waits for workers and the
// network in between, at most maxSeconds in all. False when done() never held.
bool deliverUntil(const std::function<bool()>& done, double maxSeconds = 30.0, float dt = 0.0f);

} // namespace brixtest
