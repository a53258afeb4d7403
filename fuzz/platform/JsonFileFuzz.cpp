// Untrusted bytes as a JSON file of the data folder: through the one JSON file reader, then as the user defaults'
// file, whose loader moves it aside when damaged, and whose getters then read every key it kept.

#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/ios/KaLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

volatile double sink;
std::string folder;

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, out) != size) {
        std::abort();
    }
    std::fclose(out);
}

// Every file of the scratch folder goes: the damaged copies would pile up over a run.
void emptyFolder() {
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    const char* home = std::getenv("BRIX_HOME");
    folder = std::string(home && *home ? home : "/tmp") + "/fuzz-json-file-" + std::to_string(::getpid());
    ::mkdir(folder.c_str(), 0700);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = folder + "/" + KaNative::UserDefaults::FILE_NAME;
    writeFile(path, data, size);
    Json::Value value;
    KaNative::JsonFile::LoadOptions options;
    options.what = "Fuzzed file";
    KaNative::JsonFile::Load loaded = KaNative::JsonFile::load(path, value, options);
    if (loaded != KaNative::JsonFile::Load::Ok && !value.empty()) {
        std::abort(); // a damaged file must read as empty
    }

    writeFile(path, data, size);
    KaNative::UserDefaults defaults(path);
    double total = 0;
    for (const std::string& key : defaults.allKeys()) {
        total += static_cast<double>(defaults.integerForKey(key));
        total += defaults.doubleForKey(key) + defaults.floatForKey(key);
        total += defaults.boolForKey(key) ? 1 : 0;
    }
    sink = total;
    emptyFolder();
    return 0;
}
