#pragma once
// For the tests of the bundle's command-line tools: run a tool in a shell and keep what it said on standard error.

#include "tests/kaframework/core/platform/FileText.h"
#include "tests/support/TempHome.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace brixtest {

// The tool's exit status (-1 when it did not exit), its error output in errors; arguments are shell words, as are
// the environment's NAME=value words the tool runs with.
inline int runTool(const std::string& tool, const std::string& arguments, std::string* errors = nullptr,
                   const std::string& environment = "") {
    const std::string errorFile = homePath("tool-errors.txt");
    const std::string command = (environment.empty() ? "" : "env " + environment + " ") + "'" + tool + "' " +
                                arguments + " 2>'" + errorFile + "'";
    const int status = std::system(command.c_str());
    if (errors) {
        *errors = readFile(errorFile);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace brixtest
