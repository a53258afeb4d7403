#pragma once
// The program's command line: --help, --version, --window WxH, --bundle DIR, --data DIR.

#include "kaframework/core/platform/ViewHost.h"

#include <string>

struct CommandLine {
    enum class Action { Run, Help, Version, Error };

    // Window sizes outside this range are refused.
    static constexpr int MAX_WINDOW_SIDE = 16384;

    Action action = Action::Run;
    int windowWidth = KaNative::DEFAULT_WINDOW_WIDTH;
    int windowHeight = KaNative::DEFAULT_WINDOW_HEIGHT;
    std::string bundleFolder; // empty: BRIX_BUNDLE, else bundle/ beside the executable
    std::string dataFolder;   // empty: BRIX_HOME, else the XDG data folder
    std::string error;        // what was wrong, for Action::Error

    static CommandLine parse(int argc, const char* const* argv);
    static std::string usage();
};
