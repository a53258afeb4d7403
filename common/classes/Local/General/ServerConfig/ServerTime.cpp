/*
 * Carries the server's time forward between answers and runs countdowns on it. The last server
 * time is stored beside the steady and wall clock readings taken with it, and serverTime advances
 * it by the elapsed wall time while both clocks agree. Timer holds anchors of its own and counts
 * by server time when it can, else by the clocks alone. ServerTimeRefresher asks the service again
 * after each period, screens the answer and writes new anchors. Times are whole seconds
 * throughout.
 */
#include "common/classes/Local/General/ServerConfig/ServerTime.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/PlayerValues.h"
#include "kaframework/core/platform/net/ServiceSettings.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/net/Loader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <time.h>

namespace {

constexpr const char* SERVER_TIME = "SS_TIMER_SERVER_TIME";
constexpr const char* STEADY_TIME = "SS_TIMER_STEADY_TIME";
constexpr const char* SYSTEM_TIME = "SS_TIMER_SYSTEM_TIME";
// Bytes of an answer that are read.
constexpr size_t ANSWER_DIGITS = 19;
// Whether an answer far from the clocks has been logged this run (main thread).
bool toldImplausible = false;

// An empty function means the device's own clock is read. The function-local static is built on
// first use, so it exists however early it is asked for.
std::function<int64_t()>& steadyClock() {
    static std::function<int64_t()> clock;
    return clock;
}
std::function<int64_t()>& systemClock() {
    static std::function<int64_t()> clock;
    return clock;
}

int64_t readClock(clockid_t id) {
    // If clock_gettime fails, the zeroed timespec gives 0. Fractions of a second are dropped.
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}

// Differences and sums of stored values saturate: a damaged record must not overflow.
int64_t clampWide(__int128 v) {
    // The 128-bit input holds the sum or difference of any two 64-bit values, so the limits are
    // compared before anything can wrap.
    if (v > std::numeric_limits<int64_t>::max()) {
        return std::numeric_limits<int64_t>::max();
    }
    if (v < std::numeric_limits<int64_t>::min()) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(v);
}
int64_t sub(int64_t a, int64_t b) {
    return clampWide(static_cast<__int128>(a) - b);
}
int64_t add(int64_t a, int64_t b) {
    return clampWide(static_cast<__int128>(a) + b);
}
int64_t drift(int64_t steadyElapsed, int64_t systemElapsed) {
    // Taken in 128 bits so that neither the difference nor its negation can overflow. Spans of 100
    // and 130 seconds give 30.
    __int128 d = static_cast<__int128>(steadyElapsed) - systemElapsed;
    return clampWide(d < 0 ? -d : d);
}

void putLE(std::string& out, int64_t value) {
    // Shifting fixes the byte order whatever the machine: 258 becomes the bytes 2, 1 and six
    // zeros.
    uint64_t v = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>(v >> (8 * i)));
    }
}

int64_t getLE(const std::string& in, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        // Without the unsigned cast a byte above 127 would be sign-extended and spoil the bytes
        // already read. The caller makes sure that eight bytes exist from at.
        v = v << 8 | static_cast<unsigned char>(in[at + static_cast<size_t>(i)]);
    }
    return static_cast<int64_t>(v);
}

} // namespace

namespace brix {

int64_t Time::steadyNow() {
    // The boot clock runs on through sleep and ignores changes of date, but starts again after a
    // reboot.
    return steadyClock() ? steadyClock()() : readClock(CLOCK_BOOTTIME);
}

int64_t Time::systemNow() {
    return systemClock() ? systemClock()() : readClock(CLOCK_REALTIME);
}

void Time::setClocks(std::function<int64_t()> steady, std::function<int64_t()> system) {
    steadyClock() = std::move(steady);
    systemClock() = std::move(system);
}

bool Time::serverTime(long long* out) {
    PlayerValues& values = PlayerValues::instance();
    int64_t server = values.getSecure(SERVER_TIME);
    int64_t steadyAnchor = values.getSecure(STEADY_TIME);
    int64_t systemAnchor = values.getSecure(SYSTEM_TIME);
    // A missing record reads 0, so 0 stands for no server time yet.
    if (server == 0) {
        *out = -1;
        return false;
    }
    int64_t steady = steadyNow();
    int64_t system = systemNow();
    int64_t steadyElapsed = sub(steady, steadyAnchor);
    int64_t systemElapsed = sub(system, systemAnchor);
    // Setting the wall clock by hand or rebooting makes the two spans differ: 60 steady seconds
    // against 3660 on the wall clock is a drift of 3600.
    bool valid = drift(steadyElapsed, systemElapsed) < MAX_DRIFT;
    // Anchors move only once a full second has passed on both clocks, so repeated calls within a
    // second do not rewrite the record. The three values go in one batch because each has meaning
    // only beside the others. A server time of 1000 with 60 seconds elapsed is stored as 1060.
    if (systemElapsed >= 1 && steadyElapsed >= 1 && valid) {
        int64_t moved = add(server, systemElapsed);
        values.writeBatch({{SERVER_TIME, moved, true}, {STEADY_TIME, steady, true}, {SYSTEM_TIME, system, true}});
        *out = moved;
    } else {
        *out = server;
    }
    // When this is false, out still holds the last stored server time rather than -1.
    return valid;
}

Timer::Timer(long long seconds) {
    steadyAnchor = Time::steadyNow();
    systemAnchor = Time::systemNow();
    remaining = seconds;
    long long now = -1;
    // Without a valid server time the anchor is left alone; secondsLeft takes -1 as having none.
    if (Time::serverTime(&now)) {
        serverAnchor = now;
    }
}

// Although const, a call may move the anchors and the remaining time together, so that the next
// one subtracts only the time since this one.
long long Timer::secondsLeft() const {
    long long now = -1;
    bool valid = Time::serverTime(&now);
    int64_t steady = Time::steadyNow();
    int64_t system = Time::systemNow();
    int64_t result = 0;
    if (valid && serverAnchor != -1) {
        // With 100 left, an anchor of 1000 and a server time of 1030, 70 remain and the anchor
        // becomes 1030.
        remaining = sub(remaining, sub(now, serverAnchor));
        serverAnchor = now;
        steadyAnchor = steady;
        systemAnchor = system;
        result = remaining;
    } else {
        int64_t systemElapsed = sub(system, systemAnchor);
        int64_t steadyElapsed = sub(steady, steadyAnchor);
        if (drift(steadyElapsed, systemElapsed) >= Time::MAX_DRIFT) {
            // The clocks disagree: answer from the wall clock, keep what is stored.
            result = sub(remaining, systemElapsed);
        } else {
            if (serverAnchor != -1) {
                // The server anchor advances by the span taken off remaining; otherwise the next
                // valid server time would subtract that span again.
                serverAnchor = add(serverAnchor, systemElapsed);
            }
            remaining = sub(remaining, systemElapsed);
            steadyAnchor = steady;
            systemAnchor = system;
            result = remaining;
        }
        // With valid set, this branch is reached only by a timer that had no server anchor; from
        // the next call on it counts by server time.
        if (valid) {
            serverAnchor = now;
        }
    }
    // Zero already counts as finished, and a later positive result does not clear the flag here.
    if (result <= 0) {
        finished = true;
    }
    return result;
}

bool Timer::deserialize(const std::string& bytes) {
    // The size is checked before any field is touched, so refused bytes leave the timer as it was.
    if (bytes.size() != STORED_SIZE) {
        return false;
    }
    serverAnchor = getLE(bytes, 0);
    steadyAnchor = getLE(bytes, 8);
    systemAnchor = getLE(bytes, 16);
    remaining = getLE(bytes, 24);
    reserved = getLE(bytes, 32);
    finished = bytes[40] != 0;
    return true;
}

// Five 64-bit values at offsets 0 to 32 and a flag byte at 40 make 41 bytes; the order must match
// deserialize.
std::string Timer::serialize() const {
    std::string out;
    out.reserve(STORED_SIZE);
    putLE(out, serverAnchor);
    putLE(out, steadyAnchor);
    putLE(out, systemAnchor);
    putLE(out, remaining);
    putLE(out, reserved);
    out.push_back(finished ? 1 : 0);
    return out;
}

} // namespace brix

int64_t ServerTimeRefresher::parseAnswer(const unsigned char* bytes, size_t length) {
    // The spare zero byte ends the text for strtoll, since the answer need not be terminated. Text
    // that does not start with a number gives 0, which trustedTime refuses, while "120x" gives
    // 120.
    char buffer[ANSWER_DIGITS + 1] = {};
    if (bytes) {
        std::memcpy(buffer, bytes, std::min(length, ANSWER_DIGITS));
    }
    // Saturates instead of wrapping when the digits exceed 64 bits.
    return static_cast<int64_t>(std::strtoll(buffer, nullptr, 10));
}

int64_t ServerTimeRefresher::trustedTime(int64_t answer) {
    if (answer <= 0) {
        return 0;
    }
    // The wall clock is not moved by answers: near it, an answer is taken as it is.
    if (drift(answer, brix::Time::systemNow()) <= MAX_CLOCK_DISTANCE) {
        return answer;
    }
    // A wall clock set by hand: the last server time, carried forward by the steady clock, still vouches for the
    // answer, and stays what is anchored.
    PlayerValues& values = PlayerValues::instance();
    const int64_t server = values.getSecure(SERVER_TIME);
    const int64_t steadyElapsed = sub(brix::Time::steadyNow(), values.getSecure(STEADY_TIME));
    // A negative span means the steady clock has restarted since the anchor, so nothing can be
    // carried forward.
    if (server == 0 || steadyElapsed < 0) {
        return 0;
    }
    const int64_t carried = add(server, steadyElapsed);
    // A server time of 1000 and 60 steady seconds carry to 1060, and an answer close enough
    // returns 1060 rather than itself. Answers that are each slightly off therefore cannot shift
    // the anchor step by step.
    return drift(answer, carried) <= MAX_CLOCK_DISTANCE ? carried : 0;
}

void ServerTimeRefresher::anchor(int64_t serverTime) {
    // Stored before the event is posted, so a subscriber that asks for the server time gets the
    // new anchors.
    PlayerValues::instance().writeBatch({{SERVER_TIME, serverTime, true},
                                         {STEADY_TIME, brix::Time::steadyNow(), true},
                                         {SYSTEM_TIME, brix::Time::systemNow(), true}});
    Events::ServerTimeUpdated event;
    event.serverTime = serverTime;
    sharedEventBus().post(event);
}

bool ServerTimeRefresher::takeAnswer(int64_t answer) {
    const int64_t trusted = trustedTime(answer);
    if (trusted == 0) {
        // Later refusals stay silent, as a wrong device clock would repeat the line at each
        // refresh.
        if (!toldImplausible) {
            toldImplausible = true;
            KaLog::warning("Server time %lld is more than %lld s from the device's clocks: not taken, the countdowns "
                           "keep their anchors",
                           static_cast<long long>(answer), static_cast<long long>(MAX_CLOCK_DISTANCE));
        }
        return false;
    }
    anchor(trusted);
    return true;
}

void ServerTimeRefresher::requestServerTime() {
    // Reset before anything can fail, so a missing address or a failed request waits a whole
    // period before the next try.
    elapsed = 0.0f;
    std::string address = KaNative::ServiceSettings::endpoint(KaNative::ServiceSettings::Service::ConfigurationSecure,
                                                              "configuration-feeder/time");
    if (address.empty()) {
        return;
    }
    // The completion captures nothing, so it does not depend on the refresher still existing when
    // the answer comes.
    LoaderEx* loader = LoaderEx::newWithCompletion([](KaData* data, KaString*, bool ok) {
        if (!data || !ok) {
            return;
        }
        takeAnswer(parseAnswer(data->bytes, static_cast<size_t>(data->length)));
    });
    loader->maxAnswerSize = MAX_ANSWER_SIZE;
    loader->loadUrl(KaString::fromNSString(address));
}

void ServerTimeRefresher::update(float dt, bool paused) {
    if (paused) {
        return;
    }
    // Paused time does not count towards the period, and the call that finds it full sends the
    // request without adding its own dt.
    if (elapsed >= REFRESH_PERIOD) {
        requestServerTime();
    } else {
        elapsed += dt;
    }
}

PROCESS_HOOK_RESET(ProcessHook::ServerClocks, [] {
    // Empty functions bring the device's clocks back.
    brix::Time::setClocks(nullptr, nullptr);
    toldImplausible = false;
})
