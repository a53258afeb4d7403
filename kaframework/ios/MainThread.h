#pragma once
// The main thread (the one that runs the frame loop and delivers every completion) and the guard of work that must
// never run there: decoding a picture or parsing a file that came from outside. The one way in for each kind of
// outside content calls requireOffMainThread, so that a new caller cannot slip back onto the frame's time.

namespace KaNative {

class MainThread {
public:
    // Whether the calling thread is the process's first thread.
    static bool isCurrent();
    // Off the main thread: true. On it: one error line naming what, false; and the process aborts when strict.
    static bool requireOffMainThread(const char* what);
    // Strict: a call on the main thread aborts the process (the test main sets it once, for the whole run).
    static void setStrict(bool strict);
    static bool isStrict();
};

} // namespace KaNative
