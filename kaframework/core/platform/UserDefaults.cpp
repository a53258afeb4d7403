#include "kaframework/core/platform/UserDefaults.h"

#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace KaNative {
namespace {

std::mutex& standardMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<UserDefaults>& standardDefaults() {
    static std::shared_ptr<UserDefaults> defaults;
    return defaults;
}

double numberOf(const Json::Value& v) {
    if (v.isBool()) {
        return v.asBool() ? 1.0 : 0.0;
    }
    if (v.isNumeric()) {
        return v.asDouble();
    }
    if (v.isString()) {
        return std::strtod(v.asCString(), nullptr);
    }
    return 0.0;
}

} // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    std::string path = Paths::dataPath(FILE_NAME);
    std::lock_guard<std::mutex> lock(standardMutex());
    std::shared_ptr<UserDefaults>& defaults = standardDefaults();
    if (!defaults || defaults->path() != path) {
        defaults = std::make_shared<UserDefaults>(path);
    }
    return defaults;
}

void UserDefaults::resetStandard() {
    std::lock_guard<std::mutex> lock(standardMutex());
    standardDefaults().reset();
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {
    load();
}

void UserDefaults::load() {
    if (path_.empty()) {
        // No data folder: the paths have said so once; the preferences live in memory.
        return;
    }
    // A write cut short by a kill leaves its temporary file; the file itself is whole (the rename never happened).
    JsonFile::removeStaleTemporaries(path_);
    const std::string previous = path_ + PREVIOUS_SUFFIX;
    const bool hasPrevious = FileManager::fileExists(previous);
    JsonFile::LoadOptions options;
    options.what = "Preferences file";
    options.fallback = hasPrevious ? "going back to its previous generation" : "started from defaults";
    options.unreadableIsDamaged = true;
    const JsonFile::Load loaded = JsonFile::load(path_, values_, options);
    // Failed: the file is still there and must not be written over.
    writable_ = loaded != JsonFile::Load::Failed;
    if (!writable_) {
        KaLog::error("Preferences are kept in memory only this run");
        return;
    }
    if (loaded == JsonFile::Load::Missing && hasPrevious) {
        // Writes never leave the file missing: it was moved aside as damaged by a run that died before its next
        // save, or removed by hand. Starting empty would make a new record and then write over the good one.
        KaLog::error("Preferences file %s is missing beside its previous generation; going back to it", path_.c_str());
    }
    if (loaded == JsonFile::Load::MovedAside || (loaded == JsonFile::Load::Missing && hasPrevious)) {
        restorePrevious(previous);
    }
}

bool UserDefaults::restorePrevious(const std::string& previous) {
    JsonFile::LoadOptions options;
    options.what = "Previous preferences file";
    options.fallback = "started from defaults";
    options.unreadableIsDamaged = true;
    std::string text;
    options.text = &text;
    Json::Value values;
    if (JsonFile::load(previous, values, options) != JsonFile::Load::Ok) {
        return false;
    }
    values_ = std::move(values);
    // Put back on disk at once, so that a kill before the next save still finds it there; the previous
    // generation is left as it is. Should that fail, the next synchronize writes it.
    dirty_ = !JsonFile::writeText(path_, text);
    KaLog::warning("Preferences taken from the previous generation %s%s: only the last save's changes are lost",
                   previous.c_str(), dirty_ ? "" : " and put back in place");
    return true;
}

void UserDefaults::keepPrevious() {
    const std::string previous = path_ + PREVIOUS_SUFFIX;
    // No file (moved aside as damaged, or never written): the previous generation kept so far stays.
    if (!FileManager::fileExists(path_)) {
        return;
    }
    // A hard link keeps the replaced file whole without copying it; the file itself is never missing meanwhile.
    ::unlink(previous.c_str());
    if (::link(path_.c_str(), previous.c_str()) != 0 && !toldNoPrevious_) {
        toldNoPrevious_ = true;
        KaLog::warning("Preferences: the previous generation %s could not be kept (%s)", previous.c_str(),
                       std::strerror(errno));
    }
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Json::Value& v = values_[key];
    if (v.isInt64()) {
        return v.asInt64();
    }
    if (v.isUInt64()) {
        return static_cast<int64_t>(v.asUInt64());
    }
    double d = numberOf(v);
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) {
        return std::isnan(d) ? 0 : (d > 0 ? INT64_MAX : INT64_MIN);
    }
    return static_cast<int64_t>(d);
}

float UserDefaults::floatForKey(const std::string& key) const {
    const double d = doubleForKey(key);
    // Beyond float's range the cast is undefined: it is the infinity the value rounds to.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) {
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(d);
}

double UserDefaults::doubleForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return numberOf(values_[key]);
}

bool UserDefaults::boolForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Json::Value& v = values_[key];
    if (v.isString()) {
        std::string s = v.asString();
        return s == "YES" || s == "yes" || s == "true" || std::strtol(s.c_str(), nullptr, 10) != 0;
    }
    return numberOf(v) != 0.0;
}

Json::Value UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.isMember(key) ? values_[key] : Json::Value();
}

void UserDefaults::store(const std::string& key, Json::Value value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (values_.isMember(key) && values_[key] == value && values_[key].type() == value.type()) {
        return;
    }
    values_[key] = std::move(value);
    dirty_ = true;
}

void UserDefaults::setInteger(int64_t value, const std::string& key) {
    store(key, Json::Value(static_cast<Json::Int64>(value)));
}

void UserDefaults::setFloat(float value, const std::string& key) {
    store(key, Json::Value(static_cast<double>(value)));
}

void UserDefaults::setDouble(double value, const std::string& key) {
    store(key, Json::Value(value));
}

void UserDefaults::setBool(bool value, const std::string& key) {
    store(key, Json::Value(value));
}

void UserDefaults::setObject(const Json::Value& value, const std::string& key) {
    if (value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    store(key, value);
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (values_.isMember(key)) {
        values_.removeMember(key);
        dirty_ = true;
    }
}

std::vector<std::string> UserDefaults::allKeys() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.getMemberNames();
}

Json::Value UserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!dirty_) {
        return true;
    }
    if (path_.empty() || !writable_) {
        return false;
    }
    const std::string text = JsonFile::text(values_);
    if (text.size() > static_cast<size_t>(JsonFile::MAX_FILE_SIZE)) {
        // Written, it would be read back as damaged and every value lost: the good file stays.
        if (!toldTooLarge_) {
            toldTooLarge_ = true;
            KaLog::error("Preferences of %zu bytes are more than the file may hold (%ld): %s keeps its last values",
                         text.size(), JsonFile::MAX_FILE_SIZE, path_.c_str());
        }
        return false;
    }
    toldTooLarge_ = false;
    keepPrevious();
    if (!JsonFile::writeText(path_, text)) {
        return false;
    }
    dirty_ = false;
    return true;
}

} // namespace KaNative

PROCESS_HOOK_RESET(ProcessHook::UserDefaults, [] { KaNative::UserDefaults::resetStandard(); })
