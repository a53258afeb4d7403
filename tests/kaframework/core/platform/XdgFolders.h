#pragma once
// The desktop's XDG folders (configuration, data and runtime) pointed into the test's data folder, so that no
// test reads the user's or the system's association lists or pasteboards; write() puts a file under one of them.

#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace brixtest {

class XdgFolders {
public:
    XdgFolders() {
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_RUNTIME_DIR"}) {
            const std::string folder = folderOf(name);
            std::filesystem::create_directories(folder);
            env.set(name, folder.c_str());
        }
    }

    // The folder a variable names.
    static std::string folderOf(const std::string& variable) { return homePath("xdg/" + variable); }

    // Writes text to relative inside the variable's folder, making the folders on the way.
    static void write(const std::string& variable, const std::string& relative, const std::string& text) {
        const std::filesystem::path path = folderOf(variable) + "/" + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    EnvGuard env;
};

} // namespace brixtest
