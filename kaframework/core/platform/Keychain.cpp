#include "kaframework/core/platform/Keychain.h"

#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaLog.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace KaNative::Keychain {
namespace {

constexpr unsigned FILE_MODE = 0600;

std::mutex& keychainMutex() {
    static std::mutex m;
    return m;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Moves an earlier build's file out of the data folder to path. A file already at path wins; the old one is then
// left where it is (said once per process), never deleted.
void moveOldFile(const std::string& folder, const std::string& path) {
    const std::string old = folder + "/" + OLD_FILE_NAME;
    if (!exists(old)) {
        return;
    }
    if (exists(path)) {
        static std::string told;
        if (told != old) {
            told = old;
            KaLog::warning("Keychain file %s is left where it is: %s is the one in use", old.c_str(), path.c_str());
        }
        return;
    }
    if (::rename(old.c_str(), path.c_str()) == 0) {
        KaLog::info("Keychain file moved out of the data folder to %s", path.c_str());
        return;
    }
    const int err = errno;
    // The data folder may be another file system: a copy, then the old one goes once the copy is whole.
    Json::Value items;
    if (err == EXDEV && JsonFile::read(old, items) == JsonFile::Status::Ok && items.isObject() &&
        JsonFile::write(path, items, FILE_MODE) && ::unlink(old.c_str()) == 0) {
        KaLog::info("Keychain file copied out of the data folder to %s", path.c_str());
        return;
    }
    KaLog::error("Keychain file %s could not be moved to %s (%s): it is used where it is", old.c_str(), path.c_str(),
                 std::strerror(err));
}

// The path to use now: the file beside the data folder, or the old one when it could not be moved.
std::string currentPath() {
    const std::string folder = Paths::dataFolder();
    if (folder.empty()) {
        return folder;
    }
    const std::string path = folder + FILE_SUFFIX;
    moveOldFile(folder, path);
    const std::string old = folder + "/" + OLD_FILE_NAME;
    return !exists(path) && exists(old) ? old : path;
}

// Makes a file that others may read private again.
void tighten(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
        KaLog::warning("Keychain file %s was readable by others; made it private", path.c_str());
        ::chmod(path.c_str(), FILE_MODE);
    }
}

// Reads the items without changing the file; why says what is wrong with a damaged or unreadable one.
Status load(const std::string& path, Json::Value& items, std::string* why) {
    JsonFile::removeStaleTemporaries(path, JsonFile::STALE_TEMPORARY_SECONDS);
    tighten(path);
    std::string reason;
    JsonFile::Status status = JsonFile::read(path, items, &reason);
    if (status == JsonFile::Status::Ok && !items.isObject()) {
        status = JsonFile::Status::Damaged;
        reason = "not a JSON object";
    }
    if (status == JsonFile::Status::Ok) {
        return Status::Found;
    }
    items = Json::Value(Json::objectValue);
    if (status == JsonFile::Status::Missing) {
        return Status::NotFound;
    }
    if (why) {
        *why = path + (status == JsonFile::Status::Damaged ? " is damaged" : " cannot be read");
        if (!reason.empty()) {
            *why += " (" + reason + ")";
        }
    }
    return status == JsonFile::Status::Damaged ? Status::Damaged : Status::Failed;
}

} // namespace

std::string path() {
    std::lock_guard<std::mutex> lock(keychainMutex());
    return currentPath();
}

Status read(const std::string& item, std::string& value, std::string* why) {
    std::lock_guard<std::mutex> lock(keychainMutex());
    const std::string file = currentPath();
    if (file.empty()) {
        if (why) {
            *why = "there is no data folder to keep it beside";
        }
        return Status::Failed;
    }
    Json::Value items;
    const Status loaded = load(file, items, why);
    if (loaded == Status::Failed || loaded == Status::Damaged) {
        return loaded;
    }
    const Json::Value& found = items[item];
    if (found.isNull()) {
        return Status::NotFound;
    }
    if (!found.isString()) {
        // Not absent: what it held may come back with a good copy, and a new item would be made over it.
        if (why) {
            *why = file + " holds \"" + item + "\" as no text";
        }
        return Status::Failed;
    }
    value = found.asString();
    return Status::Found;
}

bool add(const std::string& item, const std::string& value) {
    std::lock_guard<std::mutex> lock(keychainMutex());
    const std::string file = currentPath();
    if (file.empty()) {
        return false;
    }
    tighten(file);
    JsonFile::LoadOptions options;
    options.what = "Keychain file";
    options.fallback = "its items start empty";
    Json::Value items;
    if (JsonFile::load(file, items, options) == JsonFile::Load::Failed || items.isMember(item)) {
        return false;
    }
    items[item] = value;
    return JsonFile::write(file, items, FILE_MODE);
}

} // namespace KaNative::Keychain
