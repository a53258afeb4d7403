#pragma once
// A stand-in xdg-open for one test: a script on a PATH of its own that records each call's argument count and
// arguments (one "[arg]" line each) in the test's data folder. PATH comes back when the object goes.

#include "kaframework/core/platform/net/LinkOpener.h"
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace brixtest {

class FakeXdgOpen {
public:
    FakeXdgOpen() : bin_(homePath("bin")) {
        std::filesystem::create_directories(bin_);
        std::ofstream script(bin_ + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" >> \"$BRIX_HOME/opened\"\n"
                  "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$BRIX_HOME/opened\"; done\n";
        script.close();
        std::filesystem::permissions(bin_ + "/xdg-open", std::filesystem::perms::owner_all);
        if (const char* path = std::getenv("PATH")) {
            savedPath_ = path;
        }
        ::setenv("PATH", bin_.c_str(), 1);
    }
    ~FakeXdgOpen() {
        KaNative::LinkOpener::waitForOpeners();
        if (savedPath_) {
            ::setenv("PATH", savedPath_->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }
    FakeXdgOpen(const FakeXdgOpen&) = delete;
    FakeXdgOpen& operator=(const FakeXdgOpen&) = delete;

    // Every call so far, after waiting for the openers to end.
    std::string opened() const {
        KaNative::LinkOpener::waitForOpeners();
        std::ifstream in(homePath("opened"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Takes xdg-open away, as on a machine without it.
    void remove() { std::filesystem::remove(bin_ + "/xdg-open"); }

private:
    std::string bin_;
    std::optional<std::string> savedPath_;
};

} // namespace brixtest
