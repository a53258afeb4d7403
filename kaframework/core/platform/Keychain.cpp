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

// Loads the items; Failed when the file exists but cannot be used (and must not be written over).
Status load(const std::string& path, Json::Value& items, std::string* why) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
        KaLog::warning("Keychain file %s was readable by others; made it private", path.c_str());
        ::chmod(path.c_str(), FILE_MODE);
    }
    JsonFile::LoadOptions options;
    options.what = "Keychain file";
    options.fallback = "its items start empty";
    switch (JsonFile::load(path, items, options)) {
    case JsonFile::Load::Ok:
        return Status::Found;
    case JsonFile::Load::Failed: {
        if (why) {
            std::string reason;
            JsonFile::read(path, items, &reason);
            items = Json::Value(Json::objectValue);
            *why = path + " cannot be read";
            if (!reason.empty()) {
                *why += " (";
                *why += reason;
                *why += ")";
            }
        }
        return Status::Failed;
    }
    default:
        return Status::NotFound;
    }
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
    if (load(file, items, why) == Status::Failed) {
        return Status::Failed;
    }
    const Json::Value& found = items[item];
    if (!found.isString()) {
        return Status::NotFound;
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
    Json::Value items;
    if (load(file, items, nullptr) == Status::Failed || items.isMember(item)) {
        return false;
    }
    items[item] = value;
    return JsonFile::write(file, items, FILE_MODE);
}

} // namespace KaNative::Keychain
