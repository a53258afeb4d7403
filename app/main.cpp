// The game's entry: the command line, then the platform's application loop.

#include "BrixVersion.h"
#include "app/CommandLine.h"

#include <cstdio>

int main(int argc, char** argv) {
    CommandLine line = CommandLine::parse(argc, argv);
    switch (line.action) {
    case CommandLine::Action::Help:
        std::printf("%s", CommandLine::usage().c_str());
        return 0;
    case CommandLine::Action::Version:
        std::printf("%s %s\n", BRIX_NAME, BRIX_VERSION);
        return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "brix: %s\nTry 'brix --help'.\n", line.error.c_str());
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    return 0;
}
