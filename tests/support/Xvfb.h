#pragma once
// An X server of the test's own (Xvfb, Debian's xvfb package) on a display number it picks itself, for the tests
// that need a real X connection: a server without vsync, and one that goes away under the game. A machine
// without Xvfb fails the test that asked for it, loudly.

#include "tests/kaframework/core/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace brixtest {

class Xvfb {
public:
    static constexpr const char* PROGRAM = "/usr/bin/Xvfb";

    // Starts the server and waits until it takes connections; false (with a test failure saying why) otherwise.
    bool start() {
        if (::access(PROGRAM, X_OK) != 0) {
            ADD_FAILURE() << PROGRAM << " is missing: the xvfb package (debian-packages.txt) must be installed";
            return false;
        }
        // -displayfd: the server picks a free display and writes its number once it listens.
        if (!server_.start(PROGRAM, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x1000x24"})) {
            ADD_FAILURE() << "Xvfb could not be started";
            return false;
        }
        std::string number;
        if (!server_.readLine(number) || number.empty()) {
            ADD_FAILURE() << "Xvfb did not say which display it took: " << server_.readAll();
            return false;
        }
        display_ = ":" + number;
        return true;
    }

    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

    // Ends the server now, as a crash or a closed session would: its clients lose their connection.
    void kill() {
        server_.kill(SIGKILL);
        server_.wait();
    }

private:
    ChildProcess server_;
    std::string display_;
};

} // namespace brixtest
