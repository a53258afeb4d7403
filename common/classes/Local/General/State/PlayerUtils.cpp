/*
 * Splits and merges delimited id lists; the merge splits both lists and collects the ids in a set,
 * which drops repeats.
 */
#include "common/classes/Local/General/State/PlayerUtils.h"

#include <set>

namespace player_utils {

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and "a," ends with an empty piece.
std::vector<std::string> split(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    if (text.empty()) {
        return pieces;
    }
    size_t start = 0;
    for (;;) {
        size_t end = text.find(delimiter, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

// The set also sorts: "b,a" and "a,,c" give "a,b,c".
std::string mergeWatchedVideos(const std::string& a, const std::string& b) {
    std::set<std::string> ids;
    for (const std::string* list : {&a, &b}) {
        for (const std::string& id : split(*list, ',')) {
            if (!id.empty()) {
                ids.insert(id);
            }
        }
    }
    std::string out;
    for (const std::string& id : ids) {
        out += (out.empty() ? "" : ",") + id;
    }
    return out;
}

} // namespace player_utils
