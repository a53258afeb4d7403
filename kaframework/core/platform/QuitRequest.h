#pragma once
// QuitRequest: the game asks to end the way a desktop program is told to (SIGTERM, the window closed). The shell
// takes the request at its next step and leaves as it always does: resign-active, terminate, everything saved.
// A platform without a shell of ours (the tests) keeps the request until it is taken. Any thread.

namespace KaNative::QuitRequest {

void post();
// Whether a request waits.
bool pending();
// The shell's: true once for a waiting request, which it clears.
bool take();

} // namespace KaNative::QuitRequest
