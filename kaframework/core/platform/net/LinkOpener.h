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
    // Opens a page the program wrote itself: an absolute path of an existing regular file, handed over as a
    // file:// link (the only non-web link that goes out). False, with a log line, otherwise.
    static bool openLocalPage(const std::string& path);
    // Waits for every opener started so far (tests; exit).
    static void waitForOpeners();

private:
    static bool spawnOpener(const std::string& link, const std::string& described);
};

} // namespace KaNative
