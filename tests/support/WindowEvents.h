#pragma once
// The events the window system would send to the SDL shell, posted from tests without SDL headers of their own.
// Each is queued; the shell takes it at its next step.

#include <string>

namespace brixtest::window {

enum class Change { FocusLost, FocusGained, Hidden, Shown, Minimized, Restored, Moved };
enum class Key { Escape, Backspace, Space, Return };
enum class Phase { Down, Move, Up };

void post(Change change);
void press(Key key, bool repeat = false);
// Text typed or committed by an input method: at most 31 bytes of UTF-8 (the event's buffer), cut where it is full.
void type(const std::string& utf8);
// The left mouse button (down, up) or the mouse moving, at window points.
void mouse(Phase phase, int x, int y);
// A finger of touch device 1, at fractions of the window.
void finger(Phase phase, long long id, float x, float y);
void quit();
// Resizes the shell's window (the one whose GL context is current, else the first one) to w x h points.
bool resizeCurrentWindow(int width, int height);

} // namespace brixtest::window
