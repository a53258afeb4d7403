#pragma once
// For tests that check what was written: the whole content of a file as bytes (empty when it cannot be read),
// the files of a folder (none when it is missing), and the crash reports among them.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace brixtest {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> found;
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// The reports in a crashes folder: the note for the next start lies beside them.
inline std::vector<std::string> crashReportsIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& path : filesIn(folder)) {
        if (std::filesystem::path(path).filename().string().rfind("crash-", 0) == 0) {
            found.push_back(path);
        }
    }
    return found;
}

} // namespace brixtest
