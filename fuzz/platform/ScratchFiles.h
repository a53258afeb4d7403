#pragma once
// The platform fuzz targets' scratch folder: each input written as a file there, and everything the code under test
// left (moved-aside copies) cleared between inputs so that nothing piles up over a run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace fuzzscratch {

inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, out) != size) {
        std::abort();
    }
    std::fclose(out);
}

inline void emptyFolder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return;
    }
    while (struct dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ::unlink((folder + "/" + entry->d_name).c_str());
        }
    }
    ::closedir(dir);
}

} // namespace fuzzscratch
