/*
 * Carries one link from a later start to the running game over a Unix stream socket. Both sides
 * derive the same name with socketPath; the sender calls handOver once, while the receiver calls
 * listen and then poll again and again. poll accepts connections into pending_, and read gathers
 * the bytes of each until the sender's end of stream marks the message as complete. A socket file
 * outlives a process that did not close its listener, so the file alone does not prove that a game
 * runs.
 */
#include "app/LinkHandOver.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/Sha256.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Sockets are found by path: the data folder's digest keeps the name short and free of its characters.
constexpr size_t NAME_DIGITS = 16;

bool addressOf(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The size must stay below that of sun_path so that a zero byte from memset ends the path:
    // with Linux's 108 bytes, 107 characters fit and 108 do not.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// A connected socket to path, or -1 with errno of the failed step.
int connectTo(const std::string& path) {
    sockaddr_un address;
    if (!addressOf(path, address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close may change errno, and handOver tells a missing game from a failure by it.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

namespace LinkHandOver {

std::string socketPath(const char* runtimeFolder, const std::string& dataFolder, std::string& why) {
    if (!runtimeFolder || runtimeFolder[0] != '/') {
        why = "XDG_RUNTIME_DIR is not set to a folder";
        return {};
    }
    struct stat st;
    if (::stat(runtimeFolder, &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = std::string("the runtime folder ") + runtimeFolder + " is not a folder";
        return {};
    }
    // 077 covers the bits of the group and of others: 0700 leaves 0 and passes, 0750 leaves 050
    // and is refused.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        why = std::string("the runtime folder ") + runtimeFolder + " is not this user's alone";
        return {};
    }
    // Equal strings give equal names, so both starts must spell the data folder alike. The name
    // adds 27 characters to the runtime folder, however long the data folder's path is.
    const std::string path = std::string(runtimeFolder) + "/brix-" +
                             sha256Hex(dataFolder.data(), dataFolder.size()).substr(0, NAME_DIGITS) + ".sock";
    sockaddr_un address;
    if (!addressOf(path, address)) {
        why = "the socket's path " + path + " is too long";
        return {};
    }
    return path;
}

Delivery handOver(const std::string& path, const std::string& message, std::string& why) {
    if (message.size() > MAX_MESSAGE_BYTES) {
        why = "the link is longer than " + std::to_string(MAX_MESSAGE_BYTES) + " bytes";
        return Delivery::Failed;
    }
    const int fd = connectTo(path);
    if (fd < 0) {
        // No socket, or one that a game which ended left behind.
        if (errno == ENOENT || errno == ECONNREFUSED) {
            return Delivery::NoGame;
        }
        why = std::string("cannot reach the game: ") + std::strerror(errno);
        return Delivery::Failed;
    }
    // A game that hangs must not hang this one too.
    timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // send may take only part of the message, so sent marks where the next call goes on. An empty
    // message skips the loop, and the connection alone counts as delivered.
    size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A send that times out also ends here, with EAGAIN, and a peer that has gone gives EPIPE
        // instead of a signal because of MSG_NOSIGNAL.
        if (n <= 0) {
            why = std::string("the game did not take the link: ") + std::strerror(errno);
            ::close(fd);
            return Delivery::Failed;
        }
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
    // The kernel holds the bytes until the game's next poll; this result does not tell whether the
    // game acted on them.
    return Delivery::Delivered;
}

} // namespace LinkHandOver

LinkListener::~LinkListener() {
    close();
}

bool LinkListener::listen(const std::string& path, std::string& why) {
    close();
    sockaddr_un address;
    if (!addressOf(path, address)) {
        why = "the socket's path is too long";
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::string("no socket: ") + std::strerror(errno);
        return false;
    }
    // At most two rounds: the first may find an old socket file and remove it, and the second ends
    // in success or an error.
    for (int attempt = 0;; ++attempt) {
        // The socket is the user's alone from the moment it exists.
        const mode_t mask = ::umask(0177);
        const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        const int error = errno;
        ::umask(mask);
        if (bound == 0) {
            break;
        }
        if (error != EADDRINUSE || attempt > 0) {
            why = "cannot listen on " + path + ": " + std::strerror(error);
            ::close(fd);
            return false;
        }
        // The path is taken, so a connection decides whether someone still listens. The other game
        // sees it as an empty message and drops it.
        const int other = connectTo(path);
        if (other >= 0) {
            ::close(other);
            why = "another game listens on " + path;
            ::close(fd);
            return false;
        }
        // Left behind by a game that ended: taken over only when it is a socket of this user.
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid() ||
            ::unlink(path.c_str()) != 0) {
            why = "cannot take over " + path;
            ::close(fd);
            return false;
        }
    }
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, static_cast<int>(MAX_PENDING)) != 0) {
        why = "cannot listen on " + path + ": " + std::strerror(errno);
        ::unlink(path.c_str());
        ::close(fd);
        return false;
    }
    socket_ = fd;
    path_ = path;
    return true;
}

void LinkListener::poll(std::vector<std::string>& messages) {
    if (socket_ < 0) {
        return;
    }
    while (pending_.size() < MAX_PENDING) {
        const int fd = ::accept4(socket_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            break;
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
            KaLog::warning("link: a connection of another user was refused");
            ::close(fd);
            continue;
        }
        pending_.push_back(Pending{fd, {}, 0});
    }
    // erase moves the next entry to index i, so i goes forward only past entries that stay.
    for (size_t i = 0; i < pending_.size();) {
        if (read(pending_[i], messages)) {
            ++i;
        } else {
            ::close(pending_[i].fd);
            pending_.erase(pending_.begin() + static_cast<long>(i));
        }
    }
}

bool LinkListener::read(Pending& p, std::vector<std::string>& messages) {
    char buffer[256];
    for (;;) {
        const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            p.bytes.append(buffer, static_cast<size_t>(n));
            if (p.bytes.size() > LinkHandOver::MAX_MESSAGE_BYTES) {
                KaLog::warning("link: a message longer than %zu bytes was dropped", LinkHandOver::MAX_MESSAGE_BYTES);
                return false;
            }
            continue;
        }
        if (n == 0) {
            if (!p.bytes.empty()) {
                messages.push_back(p.bytes);
            }
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        // Counts the polls that ended with nothing more to read. New bytes do not set it back, so
        // a slow sender has 300 such polls in all, and the 300th drops it.
        if (++p.polls >= LinkListener::MAX_POLLS) {
            KaLog::warning("link: a message that did not end was dropped");
            return false;
        }
        return true;
    }
}

void LinkListener::close() {
    for (Pending& p : pending_) {
        ::close(p.fd);
    }
    pending_.clear();
    // The file is removed only while this object holds the socket: after a failed listen it may
    // belong to another game. A second call finds nothing to do, so the destructor may follow an
    // explicit close.
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
        ::unlink(path_.c_str());
    }
    path_.clear();
}
