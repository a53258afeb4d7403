#include "kaframework/core/platform/DataFolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KaNative {
namespace {

// The holder's process id as it wrote it, or empty: the file is a few bytes at most, never trusted beyond digits.
std::string holderOf(int fd) {
    char text[24] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    std::string digits;
    for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits.push_back(text[i]);
    }
    return digits.empty() ? digits : "process " + digits;
}

} // namespace

DataFolderLock::~DataFolderLock() {
    release();
}

DataFolderLock::Outcome DataFolderLock::acquire(const std::string& folder, std::string& why) {
    why.clear();
    if (fd_ >= 0) {
        return Outcome::Held;
    }
    const std::string path = folder + "/" + FILE_NAME;
    // Not blocking on a FIFO someone put there, not following a link out of the folder, not kept by a child.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        why = path + ": " + std::strerror(errno);
        return Outcome::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = path + ": not a file";
        return Outcome::Failed;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EINTR) {
            continue;
        }
        if (err == EWOULDBLOCK) {
            why = holderOf(fd);
            ::close(fd);
            return Outcome::InUse;
        }
        ::close(fd);
        why = path + ": " + std::strerror(err);
        return Outcome::Failed;
    }
    // Who holds it, for the message of a second start; the lock does not depend on it.
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    }
    fd_ = fd;
    return Outcome::Held;
}

void DataFolderLock::release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace KaNative
