#include "kaframework/core/platform/JsonFile.h"

#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/JSONWrapper.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"

#include <json/writer.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace KaNative::JsonFile {
namespace {

// jsoncpp's report runs over several indented lines ("* Line 1, Column 2\n  Missing ..."): one line for the log.
std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool space = c == '\n' || c == '\r' || c == ' ' || c == '\t';
        if (space || (c == '*' && (out.empty() || out.back() == ' '))) {
            if (!out.empty() && out.back() != ' ') {
                out.push_back(' ');
            }
            continue;
        }
        out.push_back(c);
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

// What a damaged file was when it was read: a file rewritten in place or replaced since is another file, and may be
// good.
struct Seen {
    bool exists = false;
    struct stat st {};
};

Seen seenAt(const std::string& path) {
    Seen seen;
    seen.exists = ::stat(path.c_str(), &seen.st) == 0;
    return seen;
}

bool sameFile(const Seen& a, const Seen& b) {
    return a.exists && b.exists && a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino &&
           a.st.st_size == b.st.st_size && a.st.st_mtim.tv_sec == b.st.st_mtim.tv_sec &&
           a.st.st_mtim.tv_nsec == b.st.st_mtim.tv_nsec;
}

// Still the file whose bytes were read: same identity, size and time, and (when bytes were read) the same bytes;
// a writer in the same clock tick changes the bytes if not the time.
bool stillTheOneRead(const std::string& path, const Seen& before, const std::string& bytes, long maxBytes) {
    if (!sameFile(before, seenAt(path))) {
        return false;
    }
    if (bytes.empty()) {
        return true;
    }
    std::string now;
    return FileManager::readFile(path, now, static_cast<size_t>(maxBytes)) && now == bytes;
}

// Atomic: the cloud store's thread reads files while a test sets or resets the hook between its steps.
std::atomic<ReadHook> readHook{nullptr};

} // namespace

void setReadHook(ReadHook hook) {
    readHook.store(hook);
}

Status read(const std::string& path, Json::Value& out, std::string* reason, std::string* text, long maxBytes) {
    std::string bytes;
    const FileManager::ReadResult result = FileManager::readFile(path, bytes, static_cast<size_t>(maxBytes));
    if (result.status == FileManager::ReadStatus::Missing) {
        return Status::Missing;
    }
    if (!result) {
        if (reason) {
            *reason = result.reason(static_cast<size_t>(maxBytes));
        }
        return result.status == FileManager::ReadStatus::TooLarge ? Status::Damaged : Status::Unreadable;
    }
    std::string errors;
    const bool parsed = json::parse(bytes, out, &errors, true);
    if (text) {
        *text = std::move(bytes);
    }
    if (!parsed) {
        if (reason) {
            *reason = oneLine(errors);
        }
        return Status::Damaged;
    }
    return Status::Ok;
}

bool parse(const char* begin, const char* end, Json::Value& out) {
    return json::parse(std::string_view(begin, static_cast<size_t>(end - begin)), out, nullptr, true);
}

Load load(const std::string& path, Json::Value& out, const LoadOptions& options) {
    out = Json::Value(Json::objectValue);
    if (!options.keepInPlace) {
        removeStaleTemporaries(path, STALE_TEMPORARY_SECONDS);
    }
    Json::Value parsed;
    std::string reason;
    std::string bytes;
    const Seen before = seenAt(path);
    Status status = read(path, parsed, &reason, &bytes, options.maxBytes);
    if (const ReadHook hook = readHook.load()) {
        hook(path);
    }
    if (options.text) {
        *options.text = bytes;
    }
    if (status == Status::Missing) {
        return Load::Missing;
    }
    if (status == Status::Ok) {
        if (parsed.isObject()) {
            out = std::move(parsed);
            return Load::Ok;
        }
        status = Status::Damaged;
        reason = "not a JSON object";
    }
    const std::string after = *options.fallback ? std::string("; ") + options.fallback : std::string();
    if (status == Status::Unreadable && !options.unreadableIsDamaged) {
        KaLog::error("%s %s cannot be read (%s)%s", options.what, path.c_str(), reason.c_str(), after.c_str());
        return Load::Failed;
    }
    const char* state = status == Status::Unreadable ? "cannot be read" : "is damaged";
    if (options.keepInPlace) {
        KaLog::error("%s %s %s (%s)%s", options.what, path.c_str(), state, reason.c_str(), after.c_str());
        return Load::MovedAside;
    }
    if (!stillTheOneRead(path, before, bytes, options.maxBytes)) {
        // Another program writes the file now: what was read is gone, and what stands there may be good.
        KaLog::error("%s %s changed while it was read (%s): left in place, it is read again later%s", options.what,
                     path.c_str(), reason.c_str(), after.c_str());
        return Load::Failed;
    }
    const std::string aside = moveAside(path);
    if (aside.empty()) {
        KaLog::error("%s %s %s (%s) and could not be moved aside: it is left alone", options.what, path.c_str(), state,
                     reason.c_str());
        return Load::Failed;
    }
    KaLog::error("%s %s %s: moved it to %s (%s)%s", options.what, path.c_str(), state, aside.c_str(), reason.c_str(),
                 after.c_str());
    return Load::MovedAside;
}

namespace {

std::string textIndented(const Json::Value& value, const char* indentation) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = indentation;
    // Doubles must read back bit for bit, infinities included.
    builder["precision"] = 17;
    builder["useSpecialFloats"] = true;
    builder["emitUTF8"] = true;
    std::string out = Json::writeString(builder, value);
    out.push_back('\n');
    return out;
}

} // namespace

std::string text(const Json::Value& value) {
    return textIndented(value, " ");
}

std::string compactText(const Json::Value& value) {
    return textIndented(value, "");
}

bool write(const std::string& path, const Json::Value& value, unsigned mode) {
    const std::string content = text(value);
    if (content.size() > static_cast<size_t>(MAX_FILE_SIZE)) {
        KaLog::error(
            "Could not write %s: its %zu bytes are more than a file may hold (%ld); the file is left as it was",
            path.c_str(), content.size(), MAX_FILE_SIZE);
        return false;
    }
    return writeText(path, content, mode);
}

bool writeText(const std::string& path, const std::string& text, unsigned mode) {
    if (text.size() > static_cast<size_t>(MAX_FILE_SIZE)) {
        return false;
    }
    // The temporary file gets the mode before it holds a byte, so the text is never readable by others, and the
    // file itself is not touched before the rename.
    return FileManager::writeBytes(text.data(), text.size(), path, mode);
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

int removeStaleTemporaries(const std::string& path, int minAgeSeconds) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    // The atomic write's temporary files: the name, ".tmp" and mkstemp's six characters.
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return 0;
    }
    const std::time_t before = std::time(nullptr) - minAgeSeconds;
    int removed = 0;
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string temp = folder + "/" + name;
        struct stat st;
        if (minAgeSeconds > 0 && (::lstat(temp.c_str(), &st) != 0 || st.st_mtime > before)) {
            continue;
        }
        if (::unlink(temp.c_str()) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    if (removed > 0) {
        KaLog::warning("Removed %d unfinished temporary file%s of %s left by an earlier run", removed,
                       removed == 1 ? "" : "s", path.c_str());
    }
    return removed;
}

} // namespace KaNative::JsonFile

PROCESS_HOOK_RESET(ProcessHook::JsonFileRead, [] { KaNative::JsonFile::setReadHook(nullptr); })
