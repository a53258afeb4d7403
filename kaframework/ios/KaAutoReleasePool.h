#pragma once
// KaAutoReleasePool: one last-in first-out list of pending releases per thread.
// The main thread drains after every update and every draw; workers after every task.

class KaObject;

class KaAutoReleasePool {
public:
    // The process-wide pool; the first call (from any thread) sets it up and registers the exit drain.
    static KaAutoReleasePool* instance();

    // Pushes obj on the calling thread's list; a null obj is accepted and skipped by the drain.
    static void addToAutorelease(const KaObject* obj);

    // Empties the calling thread's list, most recent first; with release, each entry gets one release.
    void clearPool(bool release);

    // Entries pending on the calling thread (diagnostics and tests).
    int pendingCount();

private:
    KaAutoReleasePool() = default;
};
