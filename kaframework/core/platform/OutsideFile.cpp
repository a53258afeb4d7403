/*
 * Reads JSON files from outside the install, using a stat stamp to skip the read when nothing
 * changed. loadJson refuses the main thread first, then compares stamps, and only then lets
 * JsonFile parse; callers keep the returned stamp and pass it as known next time.
 */
#include "kaframework/core/platform/OutsideFile.h"

#include "kaframework/ios/MainThread.h"

#include <sys/stat.h>

namespace KaNative::OutsideFile {

Stamp stampOf(const std::string& path) {
    struct stat st {};
    Stamp stamp;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return stamp;
    }
    stamp.exists = true;
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    return stamp;
}

Result loadJson(const std::string& path, Json::Value& out, const JsonFile::LoadOptions& options, const Stamp* known) {
    Result result;
    out = Json::Value(Json::objectValue);
    if (!MainThread::requireOffMainThread(options.what)) {
        return result;
    }
    // Taken before the read, so a file replaced during it still differs from this stamp at the
    // next call and is read again.
    result.stamp = stampOf(path);
    if (known && *known == result.stamp) {
        result.load = Load::Unchanged;
        return result;
    }
    switch (JsonFile::load(path, out, options)) {
    case JsonFile::Load::Ok:
        result.load = Load::Ok;
        break;
    case JsonFile::Load::Missing:
        result.load = Load::Missing;
        break;
    case JsonFile::Load::MovedAside:
        result.load = Load::MovedAside;
        if (!options.keepInPlace) {
            // The first stamp describes the file that was moved away, so what is at the path now
            // is stamped instead.
            result.stamp = stampOf(path);
        }
        break;
    case JsonFile::Load::Failed:
        result.load = Load::Failed;
        break;
    }
    return result;
}

} // namespace KaNative::OutsideFile
