#pragma once
// VideoCatalogueReader: the catalogue service's answers read into playlists, pre-roll rules, bumper references
// and bumper videos, and the two queries' addresses. Outside input: every answer is bounded in size, count and
// text length; anything that is not the expected JSON is a failed read with a reason, never a partial one.

#include "game/cartoons/Playlist.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace VideoCatalogueReader {

// The largest answer read (a full page of playlists with their videos takes some hundred KiB).
constexpr size_t MAX_ANSWER_SIZE = 4u * 1024u * 1024u;
// One page of the query: at most this many playlists, videos per playlist and bumpers are taken.
constexpr size_t MAX_PLAYLISTS = 99;
constexpr size_t MAX_VIDEOS_PER_PLAYLIST = 500;
constexpr size_t MAX_BUMPERS = 99;
// Videos kept from one answer, over all its playlists: the rest are left out.
constexpr size_t MAX_VIDEOS_PER_ANSWER = 1000;
// The pre-roll numbers are read into this range either side of 0: arithmetic on them never overflows.
constexpr int MAX_RULE_NUMBER = 1000000;
// The most JSON values an answer may hold (counted in its text before it is parsed): a full page of playlists is a
// few ten thousand; 4 MiB of small values would be two million, a quarter of a gigabyte once parsed.
constexpr size_t MAX_VALUES = 200000;
// A text member longer than this reads as empty; titles keep at most MAX_TITLES languages.
constexpr size_t MAX_TEXT = 4096;
constexpr size_t MAX_TITLES = 64;

// The catalogue's read token.
constexpr const char* READ_TOKEN = "Wq8vR2pLx6TnB0cZy4KmH7sJd1fGa9QeU5tXo3VbN2iE6wAr8YkP4u..";
constexpr const char* VIDEO_FIELDS =
    "id%2Cname%2ClinkURL%2CcustomFields%2CvideoStillURL%2CFLVURL%2CHLSURL%2CFLVFullLength%2CvideoFullLength%2C"
    "referenceId";

// The pre-roll rules of one "_ad_properties_" entry.
struct PrerollRules {
    bool prerollEnabled = false;
    int adsServingLimit = 0;
    int adsFirstVideo = 0;
    int adsFrequency = 0;
    // "ads_clip": the http(s) address of the ad clip the video view plays as the pre-roll; "" = none.
    std::string adClip;
};

struct PlaylistAnswer {
    bool ok = false;
    std::string problem; // why not ok
    std::vector<Playlist> playlists;
    // The last entry of the player's group ("_ad_properties_old_users" for an old user, else "_new_users").
    std::optional<PrerollRules> preroll;
    // Distinct bumper references in ascending byte order (only with a country).
    std::set<std::string> bumperReferences;
    // Clip addresses left out because they are not http(s), and videos left out over MAX_VIDEOS_PER_ANSWER.
    size_t refusedAddresses = 0;
    size_t droppedVideos = 0;
};

struct BumperAnswer {
    bool ok = false;
    std::string problem;
    std::vector<Video> bumpers;
    size_t refusedAddresses = 0;
};

// Whether a catalogue's clip address may be played: an http or https URL (what the loader fetches), never a
// local file.
bool isRemoteClipAddress(const std::string& url);

// The answer of "find_all_playlists" for a player of that country ("" = unknown) and group.
PlaylistAnswer readPlaylists(std::string_view body, const std::string& country, bool oldUser);
// The answer of "search_videos".
BumperAnswer readBumpers(std::string_view body, const std::string& country);

// The query addresses below the service's base address ("" offline gives "").
std::string playlistsQuery(const std::string& base);
std::string bumpersQuery(const std::string& base, const std::set<std::string>& references);

// An upper bound of the JSON values in a text, counting no further than limit: one for the document, one per comma
// and one per opening bracket outside strings (exact for a document without empty containers).
size_t countValues(std::string_view body, size_t limit);

// The decimal integer at the start of a text (optional sign), 0 when there is none; clamped to 32 bits.
int leadingInteger(const std::string& text);

} // namespace VideoCatalogueReader
