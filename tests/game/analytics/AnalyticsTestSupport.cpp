/*
 * Lets a test compare what the game sent to its two analytics services, under a time the test
 * controls. The services write JSON lines to files in the test's data folder; ServiceLines flushes
 * them and reads the files back, and ownParams and names reduce the lines to what a table of
 * expectations holds. ScriptedClock is a member of the fixture, so the time is set before SetUp
 * opens the preferences. A test then calls startServices itself before it reports a launch.
 */
#include "tests/game/analytics/AnalyticsTestSupport.h"

#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/analytics/AnalyticsSupervisor.h"
#include "game/analytics/GameAnalytics.h"
#include "kaframework/core/platform/CloudKeyValueStore.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/helpers/Analytics/InstallAttribution.h"
#include "tests/support/JsonLines.h"
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <ctime>
#include <set>

namespace analyticstest {

int64_t ScriptedClock::now = 0;

int64_t utc(int year, int month, int day, int hour, int minute, int second) {
    // The structure counts months from 0 and years from 1900, so 5 March 2015 goes in as month 2
    // and year 115. timegm reads it as UTC whatever the zone is, which matters because the fixture
    // calls utc before ScriptedClock has changed the zone.
    std::tm t{second, minute, hour, day, month - 1, year - 1900, 0, 0, 0, 0, nullptr};
    return static_cast<int64_t>(timegm(&t));
}

ScriptedClock::ScriptedClock(int64_t start) {
    now = start;
    if (const char* zone = std::getenv("TZ")) {
        // Copied into a string, because the setenv below may invalidate the pointer getenv
        // returned.
        previousZone_ = zone;
        hadZone_ = true;
    }
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The time is static because this function captures nothing; advance takes effect at the next
    // reading.
    StateHelper::clock = [] { return now; };
}

ScriptedClock::~ScriptedClock() {
    // A zone that wasn't set is removed again, not left as an empty text, which would mean
    // something else to the C library.
    if (hadZone_) {
        ::setenv("TZ", previousZone_.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

std::vector<Json::Value> ServiceLines::all(Service service) const {
    AnalyticsServices::flush();
    return brixtest::readJsonLines(
        brixtest::homePath(service == FIRST ? "analytics-first.jsonl" : "analytics-second.jsonl"));
}

std::vector<Json::Value> ServiceLines::fresh(Service service) {
    std::vector<Json::Value> lines = all(service);
    size_t& seen = seen_[service];
    // Limited to the lines there are: if 5 were seen and the file now has 3, the result is empty
    // instead of a range past the end, and counting goes on from 3.
    std::vector<Json::Value> since(lines.begin() + static_cast<std::ptrdiff_t>(std::min(seen, lines.size())),
                                   lines.end());
    seen = lines.size();
    return since;
}

Json::Value ownParams(const Json::Value& line, Service service) {
    std::set<std::string> added;
    if (service == FIRST) {
        added.insert("levels_won");
    } else {
        added.insert(std::begin(AnalyticsSupervisor::GLOBAL_PARAMETERS),
                     std::end(AnalyticsSupervisor::GLOBAL_PARAMETERS));
        added.insert("packs_unlocked");
        added.insert("tablet");
    }
    Json::Value own(Json::objectValue);
    for (const std::string& key : line["params"].getMemberNames()) {
        // Goes by name alone, so a parameter an event sets itself is dropped too if it shares a
        // name with an added one.
        if (!added.count(key)) {
            own[key] = line["params"][key];
        }
    }
    return own;
}

std::vector<std::string> names(const std::vector<Json::Value>& lines) {
    std::vector<std::string> out;
    for (const Json::Value& line : lines) {
        out.push_back(line["event"].asString());
    }
    return out;
}

Json::Value object(std::initializer_list<std::pair<const char*, Json::Value>> entries) {
    Json::Value out(Json::objectValue);
    for (const auto& [key, value] : entries) {
        out[key] = value;
    }
    return out;
}

void AnalyticsTest::SetUp() {
    // Cloud changes are looked for on request only.
    KaNative::CloudKeyValueStore::defaultStore().setPollInterval(0);
    prefs = kaAlloc<BrixPreferences>()->init();
}

void AnalyticsTest::TearDown() {
    release(prefs);
    prefs = nullptr;
}

void AnalyticsTest::startServices() {
    GameAnalytics::startServices("1.2.3", "key", "token");
}

void reportAppLaunchAndLand() {
    GameAnalytics::reportAppLaunch();
    // The queue may be delivered only after the reader is done; before that the answer wouldn't be
    // in it yet.
    InstallAttributionImpl::waitForReader();
    KaNative::MainThreadQueue::deliver(0);
}

} // namespace analyticstest
