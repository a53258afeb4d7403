#pragma once
// The main thread (the one that runs the frame loop and delivers every completion) and the guards of what must never
// happen there: decoding a picture or parsing a file that came from outside (the one way in for each kind of outside
// content calls requireOffMainThread), and waiting for another thread (each place that waits for a worker or joins
// one calls requireMayWait), so that a new caller cannot slip back onto the frame's time.

namespace KaNative {

class MainThread {
public:
    // Whether the calling thread is the process's first thread.
    static bool isCurrent();
    // Off the main thread: true. On it: one error line naming what, false; and the process aborts when strict.
    static bool requireOffMainThread(const char* what);
    // Before a wait for another thread or a join of one. Off the main thread, or on it between frames (start-up,
    // the quit, a test's own steps): true. In a frame: one error line naming what, false (the caller goes on
    // without waiting where it can); and the process aborts when strict.
    static bool requireMayWait(const char* what);
    // One frame of the loop (its events, update and draw) on the main thread, for as long as the object lives;
    // frames nest. The frame's own wait for the renderer is no wait for another thread of ours.
    class Frame {
    public:
        Frame();
        ~Frame();
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;

    private:
        bool counted_;
    };
    static bool inFrame();
    // Strict: a call on the main thread aborts the process (the test main sets it once, for the whole run).
    static void setStrict(bool strict);
    static bool isStrict();
};

} // namespace KaNative
