#include "kaframework/ios/FileManager.h"

#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KaNative {

bool FileManager::fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

namespace {

template <class Bytes>
FileManager::ReadResult readWhole(const std::string& path, Bytes& out, size_t maxSize) {
    using Status = FileManager::ReadStatus;
    out.clear();
    // Opened without waiting: a FIFO or a device put in a file's place would hold the open (and the start or
    // the quit behind it) until someone writes to it. What it is is known only after the open, and anything
    // but a regular file is refused before a byte is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        return {err == ENOENT || err == ENOTDIR ? Status::Missing : Status::Unreadable, err};
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {Status::NotAFile, 0};
    }
    // A regular file reads the same either way; blocking reads keep the loop below plain.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    if (static_cast<uintmax_t>(st.st_size) > maxSize) {
        ::close(fd);
        return {Status::TooLarge, 0};
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    int err = 0;
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A short file (it shrank under us) leaves errno untouched: name that instead of a stale reason.
            err = n < 0 ? errno : EIO;
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != out.size()) {
        out.clear();
        return {Status::Unreadable, err};
    }
    return {};
}

} // namespace

std::string FileManager::ReadResult::reason(size_t maxSize) const {
    switch (status) {
    case ReadStatus::Ok:
        return "read";
    case ReadStatus::Missing:
        return "no such file";
    case ReadStatus::NotAFile:
        return "not a file";
    case ReadStatus::TooLarge:
        return "larger than " + std::to_string(maxSize) + " bytes";
    case ReadStatus::Unreadable:
        break;
    }
    return std::strerror(error);
}

FileManager::ReadResult FileManager::readFile(const std::string& path, std::string& out, size_t maxSize) {
    return readWhole(path, out, maxSize);
}

FileManager::ReadResult FileManager::readFile(const std::string& path, std::vector<uint8_t>& out, size_t maxSize) {
    return readWhole(path, out, maxSize);
}

void FileManager::read(KaData* data, const KaString* path) {
    data->length = 0;
    const std::string name = path->getUtf8();
    std::vector<uint8_t> bytes;
    const ReadResult result = readFile(name, bytes, INT32_MAX);
    if (result.status == ReadStatus::Unreadable) {
        KaLog::error("Could not read %s: %s", name.c_str(), result.reason(INT32_MAX).c_str());
    }
    if (!result || bytes.empty()) {
        return;
    }
    auto* block = static_cast<uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    std::free(data->bytes);
    data->bytes = block;
    data->length = static_cast<int>(bytes.size());
}

bool FileManager::write(KaData* data, const KaString* path, bool /*backup*/) {
    return writeBytes(data->bytes, static_cast<size_t>(data->length), path->getUtf8());
}

namespace {

std::atomic<FileManager::WriteFault> writeFault{nullptr};

} // namespace

void FileManager::setWriteFault(WriteFault fault) {
    writeFault = fault;
}

bool FileManager::writeBytes(const void* bytes, size_t size, const std::string& path, unsigned mode) {
    auto fail = [&](const char* step, int err, const std::string& temp) {
        if (!temp.empty()) {
            ::unlink(temp.c_str());
        }
        KaLog::error("Could not write %s (%s): %s", path.c_str(), step, std::strerror(err));
        return false;
    };
    std::string temp = path + ".tmpXXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return fail("create", errno, "");
    }
    // The wanted mode, else an existing file's; a new one gets the usual 0644.
    struct stat st;
    const mode_t kept = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(fd, mode != 0 ? static_cast<mode_t>(mode) : kept);
    const auto* p = static_cast<const uint8_t*>(bytes);
    const WriteFault fault = writeFault.load();
    const int injected = fault ? fault(path) : 0;
    // A fault lets half the bytes through first, as a disk that fills up does.
    const size_t until = injected != 0 ? size / 2 : size;
    size_t done = 0;
    while (done < until) {
        ssize_t n = ::write(fd, p + done, until - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return fail("write", err, temp);
        }
        done += static_cast<size_t>(n);
    }
    if (injected != 0) {
        ::close(fd);
        return fail("write", injected, temp);
    }
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        return fail("sync", err, temp);
    }
    if (::close(fd) != 0) {
        return fail("close", errno, temp);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        return fail("rename", errno, temp);
    }
    // Make the rename itself durable.
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace KaNative

PROCESS_HOOK_RESET(ProcessHook::FileWriteFault, [] { KaNative::FileManager::setWriteFault(nullptr); })
