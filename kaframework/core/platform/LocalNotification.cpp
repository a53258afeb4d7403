/*
 * Keeps a badge number and a list of pending notifications in one JSON file, with no copy in
 * memory. Changes go through update, which loads the record, lets a lambda edit it and writes the
 * whole of it back; the queries load it afresh and only pick values out. One mutex covers each
 * load and the write that follows it. With no data folder, changes are dropped silently and
 * queries answer empty or zero.
 */
#include "kaframework/core/platform/LocalNotification.h"

#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"

#include <mutex>
#include <sys/time.h>

namespace KaNative {
namespace {

std::mutex& listMutex() {
    static std::mutex m;
    return m;
}

// The whole record: {"badge": n, "scheduled": [...]}. A damaged file is moved aside and the list starts empty;
// *writable false when it could not be moved and must stay as it is.
Json::Value load(const std::string& path, bool* writable = nullptr) {
    Json::Value record;
    JsonFile::LoadOptions options;
    options.what = "Notification list";
    options.fallback = "the list starts empty";
    options.unreadableIsDamaged = true;
    const JsonFile::Load loaded = JsonFile::load(path, record, options);
    if (writable) {
        *writable = loaded != JsonFile::Load::Failed;
    }
    // Callers append to and loop over this member without checking it, so a missing or wrongly
    // typed one becomes an empty array here, in memory only.
    if (!record["scheduled"].isArray()) {
        record["scheduled"] = Json::Value(Json::arrayValue);
    }
    return record;
}

template <class Change>
void update(Change change) {
    std::string path = Paths::dataPath(LocalNotification::FILE_NAME);
    if (path.empty()) {
        return;
    }
    // Held from load to write: two threads starting from the same old record would otherwise lose
    // one change. The mutex is not recursive, so change must not call back into this class's file
    // methods.
    std::lock_guard<std::mutex> lock(listMutex());
    bool writable = true;
    Json::Value record = load(path, &writable);
    if (!writable) {
        return;
    }
    change(record);
    JsonFile::write(path, record);
}

double now() {
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 0.000001;
}

} // namespace

void LocalNotification::schedule(int id, const KaString* text, int secondsFromNow, bool withSound) {
    Json::Value item(Json::objectValue);
    // Stored as an absolute time: 60 seconds asked at 1000.25 gives 1060.25.
    item["fireDate"] = now() + secondsFromNow;
    // The id travels as the user-info's one key, in decimal, as cancel looks for it.
    Json::Value userInfo(Json::objectValue);
    userInfo[std::to_string(id)] = "";
    item["userInfo"] = userInfo;
    item["alertBody"] = text ? text->getUtf8() : std::string();
    item["alertAction"] = "";
    if (withSound) {
        item["soundName"] = "default";
    }
    item["applicationIconBadgeNumber"] = 1;
    update([&](Json::Value& record) { record["scheduled"].append(item); });
}

void LocalNotification::cancel(int id) {
    std::string key = std::to_string(id);
    update([&](Json::Value& record) {
        Json::Value kept(Json::arrayValue);
        for (const Json::Value& item : record["scheduled"]) {
            // The whole key must match, so cancelling 7 keeps 70. Entries without a user-info
            // object are kept too.
            if (!item["userInfo"].isObject() || !item["userInfo"].isMember(key)) {
                kept.append(item);
            }
        }
        record["scheduled"] = kept;
    });
}

std::vector<LocalNotification::Scheduled> LocalNotification::scheduled() {
    std::vector<Scheduled> list;
    std::string path = Paths::dataPath(FILE_NAME);
    if (path.empty()) {
        return list;
    }
    std::lock_guard<std::mutex> lock(listMutex());
    Json::Value record = load(path);
    for (const Json::Value& item : record["scheduled"]) {
        Scheduled s{0, item["fireDate"].isNumeric() ? item["fireDate"].asDouble() : 0.0,
                    item["alertBody"].isString() ? item["alertBody"].asString() : std::string(),
                    item.isMember("soundName"),
                    item["applicationIconBadgeNumber"].isInt() ? item["applicationIconBadgeNumber"].asInt() : 0};
        // The id can be told only when there is exactly one key; otherwise it stays 0.
        if (item["userInfo"].isObject() && item["userInfo"].size() == 1) {
            s.id = std::atoi(item["userInfo"].getMemberNames()[0].c_str());
        }
        list.push_back(std::move(s));
    }
    return list;
}

void LocalNotification::setApplicationIconBadgeNumber(int number) {
    // This is the record's own badge, apart from the badge number inside each scheduled item;
    // neither changes the other.
    update([&](Json::Value& record) { record["badge"] = number; });
}

int LocalNotification::applicationIconBadgeNumber() {
    std::string path = Paths::dataPath(FILE_NAME);
    if (path.empty()) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(listMutex());
    Json::Value record = load(path);
    return record["badge"].isInt() ? record["badge"].asInt() : 0;
}

} // namespace KaNative
