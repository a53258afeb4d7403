#include "kaframework/core/platform/Keychain.h"

#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaLog.h"

#include <mutex>
#include <sys/stat.h>

namespace KaNative::Keychain {
namespace {

constexpr unsigned FILE_MODE = 0600;

std::mutex& keychainMutex() {
    static std::mutex m;
    return m;
}

// Loads the items; Failed when the file exists but cannot be used (and must not be written over).
Status load(const std::string& path, Json::Value& items) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        KaLog::warning("Keychain file %s was readable by others; made it private", path.c_str());
        ::chmod(path.c_str(), FILE_MODE);
    }
    Json::Value parsed;
    switch (JsonFile::read(path, parsed)) {
    case JsonFile::Status::Missing:
        items = Json::Value(Json::objectValue);
        return Status::NotFound;
    case JsonFile::Status::Unreadable:
        KaLog::error("Keychain file %s cannot be read", path.c_str());
        return Status::Failed;
    case JsonFile::Status::Damaged:
        break;
    case JsonFile::Status::Ok:
        if (parsed.isObject()) {
            items = std::move(parsed);
            return Status::Found;
        }
        break;
    }
    std::string aside = JsonFile::moveAside(path);
    if (aside.empty()) {
        KaLog::error("Keychain file %s is damaged and could not be moved aside", path.c_str());
        return Status::Failed;
    }
    KaLog::error("Keychain file %s is damaged: moved it to %s", path.c_str(), aside.c_str());
    items = Json::Value(Json::objectValue);
    return Status::NotFound;
}

} // namespace

Status read(const std::string& item, std::string& value) {
    std::string path = Paths::dataPath(FILE_NAME);
    if (path.empty()) {
        return Status::Failed;
    }
    std::lock_guard<std::mutex> lock(keychainMutex());
    Json::Value items;
    if (load(path, items) == Status::Failed) {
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
    std::string path = Paths::dataPath(FILE_NAME);
    if (path.empty()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(keychainMutex());
    Json::Value items;
    if (load(path, items) == Status::Failed || items.isMember(item)) {
        return false;
    }
    items[item] = value;
    return JsonFile::write(path, items, FILE_MODE);
}

} // namespace KaNative::Keychain
