#pragma once
// The watched-videos list helpers that the cartoon player shares with the cloud's video slot: lists are
// video ids joined by ",".

#include <string>
#include <vector>

namespace player_utils {

// The pieces between delimiters, in order (an empty text gives none).
std::vector<std::string> split(const std::string& text, char delimiter);
// The union of the ids of two lists, each id once, joined by ","; the order is not fixed.
std::string mergeWatchedVideos(const std::string& a, const std::string& b);

} // namespace player_utils
