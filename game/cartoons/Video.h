#pragma once
// One catalogue video and its localized titles, plain values copied freely between the catalogue, the screens and
// the player.

#include <string>
#include <unordered_map>

// Localized titles: keys "title_" followed by a language code.
using VideoTitle = std::unordered_map<std::string, std::string>;

struct Video {
    long long id = 0;        // the catalogue's numeric "id"
    std::string name;        // "name"
    std::string HLSURL;      // streaming URL
    std::string FLVURL;      // progressive URL; the player prefers it when not empty
    std::string sponsorKey;  // "<sponsor>_<country>": the reference id of the bumper played before it, or empty
    std::string referenceId; // "referenceId"
    VideoTitle title;
    std::string videoStillURL; // the episode tile's picture
};
