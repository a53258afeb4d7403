/*
 * Finds an unused file name for a rejected record from its stem and the local time, then writes
 * the JSON there once. An unavailable folder, a failed write or a thousand taken names all end in
 * an empty path.
 */
#include "common/classes/Local/General/State/RejectedRecords.h"

#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/FileManager.h"

#include <ctime>

namespace RejectedRecords {

std::string keep(const std::string& stem, const Json::Value& record) {
    std::string folder = KaNative::Paths::dataSubfolder("rejected");
    if (folder.empty()) {
        return std::string();
    }
    char stamp[32];
    std::time_t now = std::time(nullptr);
    struct tm parts;
    ::localtime_r(&now, &parts);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    for (int n = 0; n < 1000; ++n) {
        std::string path = folder + "/" + stem + "-" + stamp;
        if (n > 0) {
            path += '-';
            path += std::to_string(n);
        }
        path += ".json";
        if (KaNative::FileManager::fileExists(path)) {
            // A second rejection with the same stem in the same second moves on to "-1", so the
            // earlier record is not overwritten.
            continue;
        }
        return KaNative::JsonFile::write(path, record, 0600) ? path : std::string();
    }
    return std::string();
}

} // namespace RejectedRecords
