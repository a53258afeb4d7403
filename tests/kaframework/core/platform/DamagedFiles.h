#pragma once
// The ways a JSON file the program keeps can be damaged, for tables of cases: each makes the file at a path.

#include "kaframework/core/platform/JsonFile.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace brixtest {

struct FileDamage {
    const char* name;
    std::function<void(const std::string& path)> make;
};

inline std::vector<FileDamage> fileDamages() {
    return {
        {"not JSON",
         [](const std::string& path) { std::ofstream(path, std::ios::trunc) << "\x01{\"com.brix.id\": \"AB"; }},
        {"empty", [](const std::string& path) { std::ofstream(path, std::ios::trunc); }},
        // Sparse: over the reader's bound without filling the disk.
        {"over the bound",
         [](const std::string& path) {
             std::ofstream(path, std::ios::trunc);
             std::filesystem::resize_file(path, KaNative::JsonFile::MAX_FILE_SIZE + 1);
         }},
        {"no object", [](const std::string& path) { std::ofstream(path, std::ios::trunc) << "[\"AB\"]"; }},
    };
}

} // namespace brixtest
