#pragma once
// One catalogue playlist, a plain value, and the reading of a localized title.

#include "game/cartoons/Video.h"

#include <string>
#include <vector>

struct Playlist {
    // The featured playlist's id: its videos are the cartoon screen's episode list; the others are collections.
    static constexpr long long FEATURED_ID = 4000000000001LL;

    long long id = 0;
    std::string name;
    bool featured = false;
    std::string thumbnailURL; // the collection tile's picture
    VideoTitle title;
    std::vector<Video> videos;
};

// The title for the chosen language ("PREFS_LOCALE", else the system's first preferred language, lower case):
// prefix + language, else prefix + "en", else "". Every caller passes "title_".
std::string getTitle(const VideoTitle& title, const char* prefix);
// The same for a given language (tests, and the call above once the language is known).
std::string getTitle(const VideoTitle& title, const char* prefix, const std::string& language);
