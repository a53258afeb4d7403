// Untrusted bytes as a JSON file of the data folder: through the one JSON file reader, then as the user defaults'
// file, whose loader moves it aside when damaged, and whose getters then read every key it kept.

#include "fuzz/platform/ScratchFiles.h"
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
    fuzzscratch::writeFile(path, data, size);
    Json::Value value;
    KaNative::JsonFile::LoadOptions options;
    options.what = "Fuzzed file";
    KaNative::JsonFile::Load loaded = KaNative::JsonFile::load(path, value, options);
    if (loaded != KaNative::JsonFile::Load::Ok && !value.empty()) {
        std::abort(); // a damaged file must read as empty
    }

    fuzzscratch::writeFile(path, data, size);
    KaNative::UserDefaults defaults(path);
    double total = 0;
    for (const std::string& key : defaults.allKeys()) {
        total += static_cast<double>(defaults.integerForKey(key));
        total += defaults.doubleForKey(key) + defaults.floatForKey(key);
        total += defaults.boolForKey(key) ? 1 : 0;
    }
    sink = total;
    fuzzscratch::emptyFolder(folder);
    return 0;
}
