#pragma once
// LinkOpener: hands a link to the desktop (xdg-open), the stand-in for the platform's URL opening. Only http,
// https and mailto links go out, as one argument of xdg-open started with posix_spawnp: no shell ever reads the
// link. The opener runs on its own; its exit is collected later, so opening never blocks the frame loop.

#include <string>

namespace KaNative {

class LinkOpener {
public:
    // True for an http, https or mailto link without spaces or control characters.
    static bool canOpen(const std::string& link);
    // Starts the opener for the link; false (with a log line naming only the link's host and path) when the link
    // is refused or xdg-open cannot be started.
    static bool open(const std::string& link);
    // Waits for every opener started so far (tests; exit).
    static void waitForOpeners();
};

} // namespace KaNative
