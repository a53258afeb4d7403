#pragma once
// The program's command line: --help, --version, --window WxH, --bundle DIR, --data DIR, a link of the game's own
// scheme (how the desktop opens such a link with the game), and the checks of the folders it names.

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
    std::string link;         // a link of the game's own scheme as given, unchecked; empty: none
    std::string error;        // what was wrong, for Action::Error

    static CommandLine parse(int argc, const char* const* argv);
    static std::string usage();

    // Puts the chosen folders into the environment (BRIX_HOME, BRIX_BUNDLE), where every part reads them, and
    // checks them. The bundle folder must exist, the default one beside the program too. A data folder that was
    // named (--data, BRIX_HOME) must be one that can be made and written in; the default one may fail, and the
    // game then runs without saving (said once in the log). Empty when all is well, else the one-line reason.
    std::string prepareFolders() const;

    // Writes text to standard output: 0, or 1 with a line on standard error when it could not be written
    // (a full disk, a closed pipe): the exit status of --help and --version.
    static int print(const std::string& text);
};
