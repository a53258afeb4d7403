#include "kaframework/ios/KaData.h"

#include "kaframework/ios/KaLog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encodeBase64(const uint8_t* bytes, size_t n) {
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < n; i += 3) {
        uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back(kBase64Alphabet[v & 63]);
    }
    if (n - i == 1) {
        uint32_t v = bytes[i] << 16;
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out += "==";
    } else if (n - i == 2) {
        uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

} // namespace

KaData* KaData::create() {
    return kaAllocAndAutorelease<KaData>();
}

KaData* KaData::allocAndAutorelease() {
    return kaAllocAndAutorelease<KaData>();
}

KaData* KaData::data() {
    return autorelease(kaAlloc<KaData>()->initWithBytes(nullptr, 0));
}

KaData* KaData::dataWithBytes(const void* bytes, int n) {
    return autorelease(kaAlloc<KaData>()->initWithBytes(bytes, n));
}

KaData* KaData::dataWithContentsOfFile(const KaString* path) {
    return autorelease(kaAlloc<KaData>()->initWithContentsOfFile(path));
}

KaData* KaData::dataWithNSData(const std::vector<uint8_t>* platformData) {
    return platformData ? autorelease(kaAlloc<KaData>()->initWithNSData(*platformData)) : nullptr;
}

std::string KaData::base64encode(const std::vector<uint8_t>& platformData) {
    return encodeBase64(platformData.data(), platformData.size());
}

KaData* KaData::dataWithBase64String(const KaString* text) {
    if (!text || text->length() % 4 != 0 || text->length() == 0) {
        return data();
    }
    const std::u32string& t = text->text();
    int outLength = text->length() / 4 * 3;
    if (t[t.size() - 1] == U'=') {
        --outLength;
        if (t[t.size() - 2] == U'=') {
            --outLength;
        }
    }
    KaData* out = autorelease(kaAlloc<KaData>()->initWithSize(outLength));
    std::memset(out->bytes, 0, outLength);
    int written = 0;
    auto put = [&](uint32_t byte) {
        if (written < outLength) {
            out->bytes[written++] = static_cast<uint8_t>(byte);
        }
    };
    int group[4];
    int filled = 0;
    for (char32_t unit : t) {
        unsigned char c = static_cast<unsigned char>(unit & 0xFF);
        if (c == '=') {
            if (filled == 1 || filled == 2) {
                put((group[0] << 2) | (filled == 2 ? group[1] >> 4 : 0));
            } else if (filled == 3) {
                put((group[0] << 2) | (group[1] >> 4));
                put(((group[1] & 15) << 4) | (group[2] >> 2));
            }
            break;
        }
        int v = base64Value(c);
        if (v < 0) {
            continue;
        }
        group[filled++] = v;
        if (filled == 4) {
            put((group[0] << 2) | (group[1] >> 4));
            put(((group[1] & 15) << 4) | (group[2] >> 2));
            put(((group[2] & 3) << 6) | group[3]);
            filled = 0;
        }
    }
    return out;
}

KaData* KaData::initWithSize(int size) {
    init();
    length = size > 0 ? size : 0;
    std::free(bytes);
    bytes = static_cast<uint8_t*>(std::malloc(length > 0 ? length : 1));
    return this;
}

KaData* KaData::initWithData(KaData* other) {
    initWithSize(other->length);
    other->getByteslength(bytes, static_cast<unsigned>(length));
    return this;
}

KaData* KaData::initWithBytes(const void* source, int n) {
    initWithSize(n);
    if (length > 0) {
        std::memcpy(bytes, source, length);
    }
    return this;
}

KaData* KaData::initWithContentsOfFile(const KaString* path) {
    init();
    if (KaNative::FileManager::fileExists(path->getUtf8())) {
        KaNative::FileManager::read(this, path);
    }
    if (length == 0) {
        release(this);
        return nullptr;
    }
    return this;
}

KaData* KaData::initWithNSData(const std::vector<uint8_t>& platformData) {
    return initWithBytes(platformData.data(), static_cast<int>(platformData.size()));
}

bool KaData::isEqualToData(KaData* other) {
    return other == this;
}

void KaData::getBytesrange(void* destination, KaRange range) {
    if (range.length > 0) {
        std::memcpy(destination, bytes + range.location, static_cast<size_t>(range.length));
    }
}

void KaData::getByteslength(void* destination, unsigned n) {
    getBytesrange(destination, {0, static_cast<int32_t>(n)});
}

void KaData::getBytes(void* destination) {
    getByteslength(destination, static_cast<unsigned>(length));
}

KaString* KaData::getBase64String() {
    std::string text = encodeBase64(bytes, static_cast<size_t>(length));
    return KaString::createWithAscii(text.data(), static_cast<int>(text.size()));
}

std::vector<uint8_t> KaData::getNSSData() {
    return std::vector<uint8_t>(bytes, bytes + length);
}

bool KaData::doWriteToFile(const KaString* path, bool backup) {
    return KaNative::FileManager::write(this, path, backup);
}

void KaData::dealloc() {
    std::free(bytes);
    bytes = nullptr;
    KaObject::dealloc();
}

namespace KaNative {

bool FileManager::fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void FileManager::read(KaData* data, const KaString* path) {
    data->length = 0;
    int fd = ::open(path->getUtf8().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > INT32_MAX) {
        ::close(fd);
        return;
    }
    size_t size = static_cast<size_t>(st.st_size);
    auto* block = static_cast<uint8_t*>(std::malloc(size));
    size_t got = 0;
    int err = 0;
    while (got < size) {
        ssize_t n = ::read(fd, block + got, size - got);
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
    if (got != size) {
        KaLog::error("Could not read %s: %s", path->getUtf8().c_str(), std::strerror(err));
        std::free(block);
        return;
    }
    std::free(data->bytes);
    data->bytes = block;
    data->length = static_cast<int>(size);
}

bool FileManager::write(KaData* data, const KaString* path, bool /*backup*/) {
    return writeBytes(data->bytes, static_cast<size_t>(data->length), path->getUtf8());
}

bool FileManager::writeBytes(const void* bytes, size_t size, const std::string& path) {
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
    // Keep an existing file's mode; a new one gets the usual 0644.
    struct stat st;
    ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    const auto* p = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, p + done, size - done);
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
