#pragma once
// The trusted clock: the server's Unix time from the configuration service's time endpoint, anchored to the steady
// (monotonic, counting from boot) and system (wall) clocks read at the same moment. ServerTimeRefresher fetches
// and stores the anchors; brix::Time::serverTime derives the current server time and says whether the device's
// two clocks still agree; brix::Timer is a countdown that advances by server time when it can and by the system
// clock otherwise, and is stored as 41 bytes. All times are 64-bit seconds. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace brix {

class Time {
public:
    // Clocks disagreeing by this many seconds or more make the server time invalid.
    static constexpr int64_t MAX_DRIFT = 100;

    // Writes a server time to out and answers whether the device clocks agree; -1 and false with no server time.
    // When both clocks advanced by a second or more and agree, the anchors move forward to now.
    static bool serverTime(long long* out);

    // Whole seconds of the clocks: steady counts from boot (suspend included), system is Unix time.
    static int64_t steadyNow();
    static int64_t systemNow();
    // Replaces the clock sources (tests); an empty function restores the device's clock.
    static void setClocks(std::function<int64_t()> steady, std::function<int64_t()> system);
};

class Timer {
public:
    static constexpr size_t STORED_SIZE = 41;

    // A countdown of seconds starting now.
    explicit Timer(long long seconds);

    // Advances the countdown and answers the seconds left (negative once overdue); sets finished at 0 or less.
    long long secondsLeft() const;
    // Loads the 41-byte stored form; false, and the timer unchanged, for any other size.
    bool deserialize(const std::string& bytes);
    // The 41-byte stored form: the five 64-bit fields little-endian, then finished as 0 or 1.
    std::string serialize() const;

    // Server time when last advanced; -1 = none.
    mutable int64_t serverAnchor = -1;
    mutable int64_t steadyAnchor = 0;
    mutable int64_t systemAnchor = 0;
    mutable int64_t remaining = 0;
    // Set once the countdown reached zero; never cleared by the timer.
    mutable bool finished = false;
    int64_t reserved = 0;
};

} // namespace brix

class ServerTimeRefresher {
public:
    // Frame time between refreshes.
    static constexpr float REFRESH_PERIOD = 20.0f;
    // The longest time answer taken: a number and a little room around it. A longer one is a failed request.
    static constexpr size_t MAX_ANSWER_SIZE = 64;
    // The farthest an answer may lie from the device's wall clock, or from the last server time carried forward by
    // the steady clock, to be taken: a day covers any clock kept by hand, and a time beyond it would end (or
    // stretch) every running countdown at once.
    static constexpr int64_t MAX_CLOCK_DISTANCE = 24 * 60 * 60;

    // Starts one time request; its answer re-anchors the clock and posts Events::ServerTimeUpdated.
    void requestServerTime();
    // The per-frame schedule: unless paused, a request once REFRESH_PERIOD seconds of frame time have gathered.
    void update(float dt, bool paused);

    // The server time of an answer: its first 19 bytes read as a decimal number (leading space and a sign
    // allowed, digits up to the first other byte); 0 without digits.
    static int64_t parseAnswer(const unsigned char* bytes, size_t length);
    // The server time an answer anchors, 0 when it is not taken. Near the wall clock (MAX_CLOCK_DISTANCE) the answer
    // itself. Farther from it (a wall clock set by hand), an answer near the last server time carried forward by the
    // steady clock only confirms that time, which is anchored instead: each anchor would otherwise vouch for the
    // next answer, and answers a day ahead each would walk the clock on without end.
    static int64_t trustedTime(int64_t answer);
    // Stores v with the clocks of now as the three anchors, in one batch, and posts Events::ServerTimeUpdated.
    static void anchor(int64_t serverTime);
    // What a good answer does: anchors its trusted time, or logs (once a run) that it was not taken; whether it was.
    static bool takeAnswer(int64_t answer);

    float elapsed = 0.0f;
};
