#pragma once
// Fire-and-forget threads for one long task each (loading the queued resources, a terrain job, a banner
// refresh). The task owns its argument and, when it touches engine objects, drains its own autorelease pool.

namespace KaNative {

class Threads {
public:
    // Starts a thread running fn(arg) and detaches it; the result of fn is dropped and nothing can wait for it.
    // False (and a log line) when the platform refuses the thread: fn does not run.
    static bool launchTask(void* (*fn)(void*), void* arg);
};

} // namespace KaNative
