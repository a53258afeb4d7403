#pragma once
// LinkOpener: hands a link to the desktop (xdg-open), the stand-in for the platform's URL opening. Only http,
// https and mailto links go out, as one argument of xdg-open started with posix_spawnp: no shell ever reads the
// link. The opener runs on its own; its exit is collected later, so opening never blocks the frame loop.

#include <string>

namespace KaNative {

class LinkOpener {
public:
    // What became of a link: handed to the opener, refused (not an http, https or mailto link), or no opener to
    // hand it to (xdg-open missing or not startable).
    enum class Result { OPENED, REFUSED, NO_OPENER };

    // True for an http, https or mailto link without spaces or control characters.
    static bool canOpen(const std::string& link);
    // Starts the opener for the link; a failure logs one line naming only the link's host and path.
    static Result openLink(const std::string& link);
    // openLink answered OPENED.
    static bool open(const std::string& link) { return openLink(link) == Result::OPENED; }
    // Opens a page the program wrote itself: an absolute path of an existing regular file, handed over as a
    // file:// link (the only non-web link that goes out). False, with a log line, otherwise.
    static bool openLocalPage(const std::string& path);
    // Waits for every opener started so far (tests; exit).
    static void waitForOpeners();

private:
    static Result spawnOpener(const std::string& link, const std::string& described);
};

} // namespace KaNative
