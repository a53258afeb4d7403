#pragma once
// Completions of the platform stand-ins that the phone platform would deliver on the main thread: any thread
// posts them here; the shell runs them once per turn of its loop, on the main thread, in the order posted.
// Tests run them with drain().

#include <functional>

namespace KaNative::MainThreadQueue {

void post(std::function<void()> call);
// Runs what was posted before the call began; what those calls post waits for the next drain.
// Answers how many ran.
int drain();
// Calls waiting (tests and diagnostics).
int pendingCount();

} // namespace KaNative::MainThreadQueue
