/*
 * A small HTTP or HTTPS server on the loopback address that answers from a table of routes and
 * records each request it could read. One thread accepts connections and starts a worker for each,
 * which reads one request, sends the answer and closes. One mutex guards the routes, the requests,
 * the open descriptors and the release counter. Held answers wait on a condition variable until a
 * release or the destructor wakes them. A separate helper delivers main-thread calls until a
 * test's condition holds.
 */
#include "tests/support/LoopbackHttpServer.h"

#include "kaframework/core/platform/MainThreadQueue.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestCertificateAuthority.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace brixtest {

// Owns the OpenSSL context. Whether the server has one of these decides between https and http.
struct LoopbackHttpServer::Tls {
    SSL_CTX* context = nullptr;
    ~Tls() {
        if (context) {
            SSL_CTX_free(context);
        }
    }
};

namespace {

// Checked before each read, so a head can pass the limit by at most one buffer before it is
// refused.
constexpr size_t MAX_HEAD = 64 * 1024;

int bindLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back. Servers
    // running side by side therefore do not clash.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// One connection, plain or TLS.
struct Connection {
    // The descriptor is only borrowed here: serve() closes it.
    int fd;
    SSL* ssl = nullptr;

    long read(char* buffer, size_t size) {
        if (ssl) {
            int n = SSL_read(ssl, buffer, static_cast<int>(size));
            // A closed TLS connection and a TLS error both become -1, while recv gives 0 for a
            // plain close. Callers treat anything not above 0 as the end.
            return n > 0 ? n : -1;
        }
        return ::recv(fd, buffer, size, 0);
    }

    bool write(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            // One call may take only part of the bytes, so the loop goes on from where the last
            // one stopped. MSG_NOSIGNAL turns a client's hang-up into an error instead of SIGPIPE.
            long n = ssl ? SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done))
                         : ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }
};

// Header names do not depend on case, so they are stored in lower case and looked up that way.
// Only ASCII letters change.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Reads the head and the body that Content-Length announces; false when the client went away first.
bool readRequest(Connection& c, Request& request) {
    std::string data;
    char buffer[4096];
    size_t headEnd = std::string::npos;
    // The whole buffer is searched after each read, because the blank line that ends the head may
    // be split between two reads.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > MAX_HEAD) {
            return false;
        }
        long n = c.read(buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    std::istringstream head(data.substr(0, headEnd));
    std::string line;
    std::getline(head, line);
    std::istringstream first(line);
    std::string target;
    first >> request.method >> target;
    size_t question = target.find('?');
    // Without a question mark the whole target is the path. "/a?b=1" gives the path "/a" and the
    // query "b=1".
    request.path = target.substr(0, question);
    request.query = question == std::string::npos ? std::string() : target.substr(question + 1);
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        size_t start = line.find_first_not_of(' ', colon + 1);
        // "Content-Length: 5" is stored as "content-length" with "5". A value that is empty or
        // only spaces becomes an empty string, and a repeated header keeps its last value.
        request.headers[lower(line.substr(0, colon))] = start == std::string::npos ? "" : line.substr(start);
    }
    size_t length = 0;
    auto found = request.headers.find("content-length");
    if (found != request.headers.end()) {
        length = std::stoul(found->second);
    }
    // The last read may have brought the start of the body along; 4 is the length of the blank
    // line's "\r\n\r\n". The loop below fetches only what is still lacking.
    request.body = data.substr(headEnd + 4);
    while (request.body.size() < length) {
        long n = c.read(buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        request.body.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

} // namespace

Answer Answer::text(std::string body, int status) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

Answer Answer::redirect(const std::string& location) {
    Answer answer = text("", 302);
    answer.headers.push_back("Location: " + location);
    return answer;
}

Answer Answer::fixture(const std::string& name, int status) {
    std::ifstream in(fixturePath(name), std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "missing fixture " << name;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    Answer answer = text(bytes.str(), status);
    answer.contentType = "application/octet-stream";
    return answer;
}

LoopbackHttpServer::LoopbackHttpServer() {
    start();
}

LoopbackHttpServer::LoopbackHttpServer(const TestCertificateAuthority& authority) : tls_(std::make_unique<Tls>()) {
    tls_->context = SSL_CTX_new(TLS_server_method());
    BIO* certificate = BIO_new_mem_buf(authority.serverCertificatePem().data(),
                                       static_cast<int>(authority.serverCertificatePem().size()));
    BIO* key = BIO_new_mem_buf(authority.serverKeyPem().data(), static_cast<int>(authority.serverKeyPem().size()));
    X509* x509 = PEM_read_bio_X509(certificate, nullptr, nullptr, nullptr);
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
    bool loaded = x509 && pkey && SSL_CTX_use_certificate(tls_->context, x509) == 1 &&
                  SSL_CTX_use_PrivateKey(tls_->context, pkey) == 1;
    // The context holds its own references to the certificate and key, so these are dropped at
    // once. The free calls accept null, which covers a PEM that did not parse.
    X509_free(x509);
    EVP_PKEY_free(pkey);
    BIO_free(certificate);
    BIO_free(key);
    EXPECT_TRUE(loaded) << "the test server's certificate did not load";
    start();
}

void LoopbackHttpServer::start() {
    // A client that hangs up must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // The port is known and listening before the constructor returns, so a client may connect at
    // once: the kernel queues it until the accept thread gets there.
    listenFd_ = bindLoopback(port_);
    if (listenFd_ < 0 || ::listen(listenFd_, 16) != 0) {
        ADD_FAILURE() << "the loopback server could not listen";
        return;
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that a waiting worker cannot miss it. Shutting the sockets down
        // wakes workers blocked in a read or write, and the notification below wakes those holding
        // an answer.
        stopping_ = true;
        for (int fd : openFds_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    released_.notify_all();
    // Shutting the listening socket down makes the blocked accept return. It is closed only after
    // the join, so the thread never calls accept on a descriptor number that has been reused.
    if (listenFd_ >= 0) {
        ::shutdown(listenFd_, SHUT_RDWR);
    }
    if (acceptThread_.joinable()) {
        acceptThread_.join();
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With the accept thread gone, no worker can be added. The joins run without the mutex,
        // because each worker needs it to finish.
        workers.swap(workers_);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
}

std::string LoopbackHttpServer::baseUrl() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void LoopbackHttpServer::route(const std::string& path, Answer answer) {
    routeSequence(path, {std::move(answer)});
}

void LoopbackHttpServer::routeSequence(const std::string& path, std::vector<Answer> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(answers);
    // Setting a path again starts its answers from the first one.
    served_[path] = 0;
}

std::vector<Request> LoopbackHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

size_t LoopbackHttpServer::requestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

void LoopbackHttpServer::releaseHeld() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A counter rather than a flag: each waiter compares it with the value it saw, so one
        // release frees all answers held at that moment and none held later.
        ++releaseCount_;
    }
    released_.notify_all();
}

int LoopbackHttpServer::refusedPort() {
    int port = 0;
    int fd = bindLoopback(port);
    // Bound but never listening: a connection to it is refused.
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

// The caller must hold the mutex. Answers are given in order and the last one repeats: with two
// answers, requests one, two and three get the first, the second and the second again.
Answer LoopbackHttpServer::answerFor(const std::string& path) {
    auto found = routes_.find(path);
    if (found == routes_.end() || found->second.empty()) {
        return Answer::text("no such path", 404);
    }
    size_t& index = served_[path];
    const Answer& answer = found->second[std::min(index, found->second.size() - 1)];
    ++index;
    return answer;
}

void LoopbackHttpServer::acceptLoop() {
    for (;;) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        // The stop flag is checked and the descriptor listed under one lock. A new connection is
        // therefore either seen and shut down by the destructor, or closed here.
        std::lock_guard<std::mutex> lock(mutex_);
        if (fd < 0 || stopping_) {
            if (fd >= 0) {
                ::close(fd);
            }
            if (stopping_) {
                return;
            }
            continue;
        }
        openFds_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackHttpServer::serve(int fd) {
    Connection c{fd};
    if (tls_) {
        c.ssl = SSL_new(tls_->context);
        SSL_set_fd(c.ssl, fd);
        if (SSL_accept(c.ssl) != 1) {
            SSL_free(c.ssl);
            c.ssl = nullptr;
        }
    }
    Request request;
    // After a failed handshake nothing is read or recorded, and the connection is just closed.
    bool ready = (!tls_ || c.ssl) && readRequest(c, request);
    if (ready) {
        request.secure = static_cast<bool>(tls_);
        Answer answer;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Recorded before any holding, so a test can wait for the request to show up and then
            // release its answer.
            requests_.push_back(request);
            answer = answerFor(request.path);
            if (answer.hold) {
                unsigned seen = releaseCount_;
                // The wait gives up the mutex, so other connections are served meanwhile. The
                // counter was read under the same lock, so no release can slip in between.
                released_.wait(lock, [&] { return stopping_ || releaseCount_ != seen; });
            }
        }
        if (!answer.closeWithoutAnswer) {
            std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) +
                               "\r\nContent-Type: " + answer.contentType;
            if (!answer.unannouncedLength) {
                // The full length is announced even when the body is cut: 10 bytes with truncateAt
                // 4 announce 10 and send 4, which the client sees as a broken transfer.
                head += "\r\nContent-Length: " + std::to_string(answer.body.size());
            }
            for (const std::string& line : answer.headers) {
                head += "\r\n" + line;
            }
            head += "\r\nConnection: close\r\n\r\n";
            std::string body =
                answer.truncateAt >= 0 ? answer.body.substr(0, static_cast<size_t>(answer.truncateAt)) : answer.body;
            // With holdAfter 0 only the head goes out before the wait. A value at or past the end
            // of the body sends everything at once.
            if (answer.holdAfter >= 0 && static_cast<size_t>(answer.holdAfter) < body.size()) {
                const size_t first = static_cast<size_t>(answer.holdAfter);
                // Counted before the first part goes: a release right after it is not missed.
                unsigned seen = 0;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    seen = releaseCount_;
                }
                c.write(head + body.substr(0, first));
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    released_.wait(lock, [&] { return stopping_ || releaseCount_ != seen; });
                }
                c.write(body.substr(first));
            } else {
                c.write(head + body);
            }
        }
    }
    if (c.ssl) {
        SSL_shutdown(c.ssl);
        SSL_free(c.ssl);
    }
    // The descriptor leaves the list and is closed under one lock, so the destructor cannot shut
    // down a number that already belongs to another socket.
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < openFds_.size(); ++i) {
        if (openFds_[i] == fd) {
            openFds_.erase(openFds_.begin() + static_cast<long>(i));
            break;
        }
    }
    ::close(fd);
}

bool deliverUntil(const std::function<bool()>& done, double maxSeconds, float dt) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    for (;;) {
        KaNative::MainThreadQueue::deliver(dt);
        // Checked after each delivery and before the deadline, so the condition is tried at least
        // once even with a limit of 0 seconds.
        if (done()) {
            return true;
        }
        double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            return false;
        }
        // Waits for the next posted call, a frame's time at most: what done() watches may change without a post (a
        // picture a worker decoded ahead), and a test that drives frames from done() then plays at the game loop's
        // pace, which a movie's decoder keeps up with (a longer wait made such a test sleep through every frame).
        KaNative::MainThreadQueue::waitForPost(std::min(left, 1.0 / 60));
    }
}

} // namespace brixtest
