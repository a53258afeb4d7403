// A separate program for the core tests: it does what a test process cannot do to itself.
//   prefs-save-and-wait   sets and saves preferences, says "saved", then waits to be killed
//   log-and-crash         sets up the launch services, logs a line, then aborts

#include "common/classes/Local/Helpers/iphone/ThirdPartyHelper.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/ios/KaString.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void say(const char* line) {
    ssize_t ignored = ::write(1, line, std::strlen(line));
    (void)ignored;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    if (std::strcmp(argv[1], "prefs-save-and-wait") == 0) {
        Preferences* prefs = kaAlloc<Preferences>()->init();
        prefs->setIntForKey(42, KaString::createWithAscii("KILL_INT"), false);
        prefs->setDoubleForKey(0.25, KaString::createWithAscii("KILL_DOUBLE"), false);
        prefs->setStringForKey(KaString::createWithUtf8("kept \xE2\x9C\x93"), KaString::createWithAscii("KILL_STRING"),
                               true);
        // Set after the save: must not survive the kill.
        prefs->setIntForKey(7, KaString::createWithAscii("KILL_LATE"), false);
        say("saved\n");
        for (;;) {
            ::pause();
        }
    }
    if (std::strcmp(argv[1], "log-and-crash") == 0) {
        ThirdPartyHelper helper;
        helper.applicationDidFinishLaunching();
        helper.applicationDidBecomeActive();
        FileLogger::log("the last words");
        std::abort();
    }
    return 2;
}
