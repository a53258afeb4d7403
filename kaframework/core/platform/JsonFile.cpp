#include "kaframework/core/platform/JsonFile.h"

#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaLog.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace KaNative::JsonFile {

Status read(const std::string& path, Json::Value& out) {
    std::string text;
    switch (FileManager::readFile(path, text, MAX_FILE_SIZE).status) {
    case FileManager::ReadStatus::Ok:
        break;
    case FileManager::ReadStatus::Missing:
        return Status::Missing;
    case FileManager::ReadStatus::TooLarge:
        return Status::Damaged;
    default:
        return Status::Unreadable;
    }
    return parse(text.data(), text.data() + text.size(), out) ? Status::Ok : Status::Damaged;
}

bool parse(const char* begin, const char* end, Json::Value& out) {
    Json::CharReaderBuilder builder;
    builder["allowSpecialFloats"] = true;
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(begin, end, &value, &errors)) {
        return false;
    }
    out = std::move(value);
    return true;
}

bool write(const std::string& path, const Json::Value& value, unsigned mode) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = " ";
    // Doubles must read back bit for bit, infinities included.
    builder["precision"] = 17;
    builder["useSpecialFloats"] = true;
    builder["emitUTF8"] = true;
    std::string text = Json::writeString(builder, value);
    text.push_back('\n');
    bool created = false;
    if (mode != 0) {
        // The atomic write keeps the mode of the file it replaces: give it the wanted one first,
        // so the text is never readable by others, not even for a moment.
        if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno == ENOENT) {
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
            if (fd >= 0) {
                created = true;
                ::fchmod(fd, static_cast<mode_t>(mode));
                ::close(fd);
            }
        }
    }
    if (!FileManager::writeBytes(text.data(), text.size(), path)) {
        if (created) {
            ::unlink(path.c_str());
        }
        return false;
    }
    return true;
}

std::string moveAside(const std::string& path) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    struct tm parts;
    ::localtime_r(&now, &parts);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    std::string base = path + ".damaged-" + stamp;
    for (int n = 0; n < 1000; ++n) {
        std::string candidate = n == 0 ? base : base + "-" + std::to_string(n);
        struct stat st;
        if (::lstat(candidate.c_str(), &st) == 0) {
            continue;
        }
        // link + unlink never replaces an existing file, unlike rename.
        if (::link(path.c_str(), candidate.c_str()) == 0) {
            ::unlink(path.c_str());
            return candidate;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (::rename(path.c_str(), candidate.c_str()) == 0) {
            return candidate;
        }
        return std::string();
    }
    return std::string();
}

} // namespace KaNative::JsonFile
