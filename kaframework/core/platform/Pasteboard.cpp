/*
 * Stores each pasteboard as one small file in a folder outside the app's own data folder, so that
 * several apps can share it. write and find both check the name before building a path from it,
 * and read is find without the existence answer.
 */
#include "kaframework/core/platform/Pasteboard.h"

#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaLog.h"

#include <cstdlib>

namespace KaNative::Pasteboard {

namespace {

// Pasteboard names come from other apps' keys: they must stay inside the folder.
bool plainName(const std::string& name) {
    // The length 3 is needed because the literal holds a zero byte, where a plain C string would
    // end.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Small texts only: a version, a key.
constexpr size_t kMaxSize = 4096;

} // namespace

std::string folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base;
    if (runtime && *runtime) {
        base = runtime;
    } else {
        base = Paths::dataFolder();
        size_t slash = base.find_last_of('/');
        // A data folder of /home/u/app gives /home/u, and a path with no parent to cut to falls
        // back to the root.
        base = slash == std::string::npos || slash == 0 ? std::string("/") : base.substr(0, slash);
    }
    return base + "/brix-pasteboards";
}

bool write(const std::string& name, const std::string& text) {
    if (!plainName(name)) {
        KaLog::error("Pasteboard: the name \"%s\" is refused", name.c_str());
        return false;
    }
    const std::string dir = folder();
    if (!Paths::makeFolders(dir) || !FileManager::writeBytes(text.data(), text.size(), dir + "/" + name)) {
        KaLog::error("Pasteboard: %s/%s could not be written", dir.c_str(), name.c_str());
        return false;
    }
    return true;
}

std::string read(const std::string& name) {
    std::string text;
    find(name, text);
    return text;
}

bool find(const std::string& name, std::string& text) {
    text.clear();
    if (!plainName(name)) {
        return false;
    }
    FileManager::ReadResult result = FileManager::readFile(folder() + "/" + name, text, kMaxSize);
    if (!result) {
        text.clear();
    }
    // A file that is there but too large or unreadable still counts as existing, with its text
    // left empty.
    return result.status != FileManager::ReadStatus::Missing && result.status != FileManager::ReadStatus::NotAFile;
}

} // namespace KaNative::Pasteboard
