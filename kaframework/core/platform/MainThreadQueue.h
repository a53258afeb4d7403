#pragma once
// MainThreadQueue: calls handed to the main thread. Any thread posts; the frame loop delivers once per update,
// so network completions and worker results reach engine objects on the thread that owns them. Delayed calls
// count frame time, not the wall clock: they wait while the loop stands still.

#include <cstddef>
#include <functional>

namespace KaNative {

class MainThreadQueue {
public:
    using Call = std::function<void()>;

    // Any thread: call runs at the next delivery.
    static void post(Call call);
    // Main thread: call runs at the first delivery after seconds of frame time have been delivered.
    static void postAfter(float seconds, Call call);
    // The frame loop's step (main thread): advances the delayed calls by dt, then runs the calls due, in posting
    // order. Calls posted while it runs wait for the next delivery. Answers how many ran.
    static int deliver(float dt);

    // Blocks until some call is waiting to be delivered, or maxSeconds have passed; true when one waits.
    // For code that must wait for a worker (tests, the shutdown of a synchronous tool); never the frame loop.
    static bool waitForPost(double maxSeconds);
    // Calls waiting, delayed ones included.
    static size_t pendingCount();
    // Drops every waiting call without running it (tests).
    static void reset();
};

} // namespace KaNative
