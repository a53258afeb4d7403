#pragma once
// Fire-and-forget threads for one long task each (loading the queued resources, a terrain job, a banner
// refresh). The task owns its argument and, when it touches engine objects, drains its own autorelease pool.
// A thread that was told to stop is joined later, on a thread of its own (joinLater): the main thread never waits
// for it, and the process's end still does.

#include <thread>

namespace KaNative {

class Threads {
public:
    // Starts a thread running fn(arg) and detaches it; the result of fn is dropped and nothing can wait for it.
    // False (and a log line) when the platform refuses the thread: fn does not run.
    static bool launchTask(void* (*fn)(void*), void* arg);
    // Joins thread (told to stop, holding whatever it still uses) on the joiner's thread, without waiting for it
    // here. The joiner finishes every join handed over at the process's end.
    static void joinLater(std::thread thread);
    // Waits until every thread handed to joinLater so far has ended (tests; never in a frame).
    static void waitForLateJoins();
};

} // namespace KaNative
