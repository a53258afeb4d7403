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
    JsonFile::LoadOptions options;
    options.what = "Keychain file";
    options.fallback = "its items start empty";
    switch (JsonFile::load(path, items, options)) {
    case JsonFile::Load::Ok:
        return Status::Found;
    case JsonFile::Load::Failed:
        return Status::Failed;
    default:
        return Status::NotFound;
    }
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
