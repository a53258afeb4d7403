/*
 * Turns the argument vector into a plain CommandLine value and later makes its folders take
 * effect. parse walks the arguments once from left to right and returns at the first help, version
 * or error, so what stands after that point is not looked at. The environment stays as it is until
 * prepareFolders, which copies the folders into it and then checks what it names. That call
 * therefore has to come before other code asks for those folders.
 */
#include "app/CommandLine.h"

#include "kaframework/core/platform/Paths.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// A whole positive decimal number of at most five digits.
bool parseSide(const std::string& text, int& side) {
    // Five digits keep value at 99999 or less, so the loop cannot overflow an int. Leading zeros
    // count as digits: 00800 gives 800, while 000800 is refused.
    if (text.empty() || text.size() > 5) {
        return false;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > CommandLine::MAX_WINDOW_SIDE) {
        return false;
    }
    side = value;
    return true;
}

// Splits at the first x: 1280x720 gives 1280 and 720. In 1x2x3 the height part is 2x3, which
// parseSide refuses. width is already written when only the height is bad, so the caller must give
// up on false.
bool parseWindow(const std::string& text, int& width, int& height) {
    size_t x = text.find('x');
    return x != std::string::npos && parseSide(text.substr(0, x), width) && parseSide(text.substr(x + 1), height);
}

// The desktop hands a link of the game's scheme over as it is; whether it is one the game takes is checked later.
bool isOwnLink(const std::string& arg) {
    const std::string scheme = "brix:";
    if (arg.size() < scheme.size()) {
        return false;
    }
    for (size_t i = 0; i < scheme.size(); ++i) {
        // Only the argument is lowered, so scheme must stay in lower case; BRIX: matches too. The
        // cast is needed because tolower is undefined for most negative char values.
        if (std::tolower(static_cast<unsigned char>(arg[i])) != scheme[i]) {
            return false;
        }
    }
    return true;
}

CommandLine failed(CommandLine line, const std::string& error) {
    line.action = CommandLine::Action::Error;
    line.error = error;
    return line;
}

} // namespace

CommandLine CommandLine::parse(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            line.action = Action::Help;
            return line;
        }
        if (arg == "--version") {
            line.action = Action::Version;
            return line;
        }
        // Options with a value take it as the next argument or after "=".
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        size_t equals = arg.find('=');
        // Only the first = splits, so --data=/tmp/a=b gives the name --data and the value
        // /tmp/a=b. Arguments without the leading -- stay whole, since a link may hold a = of its
        // own.
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        if (isOwnLink(arg)) {
            if (!line.link.empty()) {
                return failed(line, "more than one link");
            }
            line.link = arg;
            continue;
        }
        if (name != "--window" && name != "--bundle" && name != "--data") {
            return failed(line, arg.rfind("-", 0) == 0 ? "unknown option '" + arg + "'"
                                                       : "unexpected argument '" + arg + "'");
        }
        // The next argument is taken whatever it looks like: --data --help names a folder called
        // --help. Stepping i past it keeps the loop from reading it again as an option.
        if (!hasValue) {
            if (i + 1 >= argc) {
                return failed(line, name + " needs a value");
            }
            value = argv[++i];
        }
        if (name == "--window") {
            if (!parseWindow(value, line.windowWidth, line.windowHeight)) {
                return failed(line, "--window wants WIDTHxHEIGHT with sides from 1 to " +
                                        std::to_string(MAX_WINDOW_SIDE) + ", not '" + value + "'");
            }
        } else if (value.empty()) {
            // Catches --data= as well as an empty next argument. prepareFolders reads an empty
            // folder as an option that was not given.
            return failed(line, name + " needs a folder");
        } else if (name == "--bundle") {
            line.bundleFolder = value;
        } else {
            line.dataFolder = value;
        }
    }
    return line;
}

std::string CommandLine::usage() {
    return "Usage: brix [options] [LINK]\n"
           "\n"
           "Options:\n"
           "  --window WxH    window size in pixels (default " +
           std::to_string(KaNative::DEFAULT_WINDOW_WIDTH) + "x" + std::to_string(KaNative::DEFAULT_WINDOW_HEIGHT) +
           ")\n"
           "  --bundle DIR    application bundle folder (default: $BRIX_BUNDLE, else bundle/ beside brix)\n"
           "  --data DIR      data folder for preferences, logs and crash reports\n"
           "                  (default: $BRIX_HOME, else $XDG_DATA_HOME/brix, else ~/.local/share/brix)\n"
           "  --version       print the version and exit\n"
           "  --help          print this help and exit\n"
           "\n"
           "LINK, a link of the game's own scheme (brix://...), goes to the game that runs already with the same\n"
           "data folder, else to the game this starts.\n";
}

std::string CommandLine::prepareFolders() const {
    using KaNative::Paths::absolute;
    if (!dataFolder.empty()) {
        ::setenv("BRIX_HOME", absolute(dataFolder).c_str(), 1);
    }
    if (!bundleFolder.empty()) {
        ::setenv("BRIX_BUNDLE", absolute(bundleFolder).c_str(), 1);
    }
    // Read after the option was applied, so it is set for --bundle as well; the message below
    // therefore tests bundleFolder first to name the right source.
    const char* namedBundle = std::getenv("BRIX_BUNDLE");
    const std::string bundle = KaNative::Paths::bundleFolder();
    struct stat st;
    if (::stat(bundle.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        const std::string what = !bundleFolder.empty()                 ? "the bundle folder given with --bundle"
                                 : namedBundle && *namedBundle != '\0' ? "the bundle folder named by BRIX_BUNDLE"
                                                                       : "the bundle folder beside the program";
        return "no bundle: " + what + ", " + bundle + ", " +
               (::stat(bundle.c_str(), &st) != 0 ? "does not exist" : "is not a folder");
    }
    // Holds the folder from --data or the inherited one, so one check serves both. An empty
    // variable counts as unset.
    const char* namedHome = std::getenv("BRIX_HOME");
    if (namedHome && *namedHome != '\0') {
        const std::string folder = absolute(namedHome);
        const std::string problem = KaNative::Paths::prepareFolder(folder);
        if (!problem.empty()) {
            return "cannot use the data folder " + folder + " (given with " +
                   (dataFolder.empty() ? "BRIX_HOME" : "--data") + "): " + problem;
        }
    } else {
        // The default folder: a failure is logged once, and the game runs on without saving.
        KaNative::Paths::dataFolder();
    }
    return std::string();
}

int CommandLine::print(const std::string& text) {
    // fwrite may only fill the stream's buffer, and a full disk can show first at fflush, so both
    // must succeed for status 0.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (written && std::fflush(stdout) == 0) {
        return 0;
    }
    const int error = errno;
    std::fprintf(stderr, "brix: could not write to standard output: %s\n", std::strerror(error));
    return 1;
}
