/*
 * Turns the catalogue service's JSON text into plain values and builds the addresses of its two
 * queries. Both readers first pass the body through parseAnswer, which checks size and value count
 * before parsing, then walk "items" with forEachElement and build each video in parseVideo. Access
 * to members goes through helpers that give an empty or zero value for a missing or mistyped
 * member, so a faulty field costs only itself. Counts of refused addresses and dropped videos
 * travel back in the answer together with the data. No mutable state is kept between calls, which
 * lets the readers run away from the main thread.
 */
#include "game/cartoons/VideoCatalogueReader.h"

#include "kaframework/core/platform/net/Http.h"
#include "kaframework/ios/JSONWrapper.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace VideoCatalogueReader {
namespace {

constexpr const char* TITLE_PREFIX = "title_";

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// never scanned.
bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// A member as text: strings as they are, numbers and booleans written out; anything else, or a text longer than
// MAX_TEXT, is "".
std::string textOf(const Json::Value& value) {
    std::string text;
    if (value.isString()) {
        text = value.asString();
    } else if (value.isBool()) {
        // The integer tests stand before isDouble because isDouble also accepts integers; tested
        // first, it would take over their formatting.
        text = value.asBool() ? "true" : "false";
    } else if (value.isInt64()) {
        text = std::to_string(value.asInt64());
    } else if (value.isUInt64()) {
        text = std::to_string(value.asUInt64());
    } else if (value.isDouble()) {
        text = value.asString();
    }
    // A text of exactly MAX_TEXT bytes is kept. A longer one is dropped whole, since a cut address
    // or key would be a different, wrong one.
    return text.size() > MAX_TEXT ? std::string() : text;
}

// Returns a shared null value when the object is not an object or lacks the name, so calls can be
// nested without checks in between. A found member is a reference into the parsed document and
// must not outlive it.
const Json::Value& member(const Json::Value& object, const char* name) {
    static const Json::Value none;
    if (!object.isObject()) {
        return none;
    }
    const Json::Value* found = object.find(name, name + std::char_traits<char>::length(name));
    return found ? *found : none;
}

// An id: an integer as 64 bits, a real truncated to an unsigned 32-bit value, a boolean as 0 or 1, else 0.
long long idOf(const Json::Value& value) {
    switch (value.type()) {
    case Json::intValue:
        return value.asInt64();
    case Json::uintValue:
        return static_cast<long long>(value.asUInt64());
    case Json::realValue: {
        double d = value.asDouble();
        // The range is tested before the cast because converting an out-of-range real to uint32_t
        // is undefined. 12.9 gives 12; -1.0, 4294967296.0 and NaN give 0.
        return d >= 0.0 && d < 4294967296.0 ? static_cast<long long>(static_cast<uint32_t>(d)) : 0;
    }
    case Json::booleanValue:
        return value.asBool() ? 1 : 0;
    default:
        return 0;
    }
}

// Calls visit(element) for the elements of an array or the members of an object, at most limit of them.
template <class F>
void forEachElement(const Json::Value& list, size_t limit, F visit) {
    if (!list.isArray() && !list.isObject()) {
        return;
    }
    size_t seen = 0;
    for (const Json::Value& element : list) {
        // Each element uses up the limit, also one the visitor then ignores. With a limit of 99
        // the loop ends on reaching the 100th.
        if (seen++ >= limit) {
            break;
        }
        visit(element);
    }
}

// Merges into the titles already there, so several entries can add languages to one playlist.
void addTitle(VideoTitle& title, const Json::Value& customFields) {
    if (!customFields.isObject()) {
        return;
    }
    for (auto it = customFields.begin(); it != customFields.end(); ++it) {
        const std::string key = it.name();
        // Once MAX_TITLES languages are held, new keys are ignored, but a key already present may
        // still be overwritten: the later text wins.
        if (startsWith(key, TITLE_PREFIX) && key.size() <= MAX_TEXT &&
            (title.size() < MAX_TITLES || title.count(key))) {
            title[key] = textOf(*it);
        }
    }
}

// A clip address of the answer, or "" (counted) when it is not one we may play.
std::string clipAddress(const Json::Value& value, size_t& refused) {
    // An absent address is simply empty and is not counted; only a text that is present and
    // refused raises the count.
    std::string url = textOf(value);
    if (!url.empty() && !isRemoteClipAddress(url)) {
        ++refused;
        url.clear();
    }
    return url;
}

Video parseVideo(const Json::Value& value, const std::string& country, size_t& refused) {
    Video video;
    video.id = idOf(member(value, "id"));
    video.name = textOf(member(value, "name"));
    video.HLSURL = clipAddress(member(value, "HLSURL"), refused);
    video.FLVURL = clipAddress(member(value, "FLVURL"), refused);
    video.referenceId = textOf(member(value, "referenceId"));
    video.videoStillURL = textOf(member(value, "videoStillURL"));
    const Json::Value& custom = member(value, "customFields");
    const Json::Value& sponsor = member(custom, "sponsor");
    // The key is built only when a sponsor member exists. Sponsor "acme" with country "us" gives
    // "acme_us", which must equal a bumper's referenceId for the two to be paired.
    if (!sponsor.isNull()) {
        video.sponsorKey = textOf(sponsor) + "_" + country;
    }
    addTitle(video.title, custom);
    return video;
}

// Reads the leading digits, then clamps: "5 videos" gives 5, a missing member 0, "99999999"
// 1000000. The bound lets the pre-roll arithmetic subtract and negate these numbers without
// overflow.
int ruleNumber(const Json::Value& customFields, const char* name) {
    return std::clamp(leadingInteger(textOf(member(customFields, name))), -MAX_RULE_NUMBER, MAX_RULE_NUMBER);
}

// Without custom fields the default rules come back, and those have pre-rolls switched off.
PrerollRules rulesOf(const Json::Value& customFields, size_t& refused) {
    PrerollRules rules;
    if (customFields.isNull()) {
        return rules;
    }
    rules.prerollEnabled = textOf(member(customFields, "ads_show")) == "Preroll";
    rules.adsServingLimit = ruleNumber(customFields, "ads_serving_limit");
    rules.adsFirstVideo = ruleNumber(customFields, "ads_first_video");
    rules.adsFrequency = ruleNumber(customFields, "ads_frequency");
    rules.adClip = clipAddress(member(customFields, "ads_clip"), refused);
    return rules;
}

// The parsed document, or a problem: too large, or not JSON.
bool parseAnswer(std::string_view body, Json::Value& root, std::string& problem) {
    // The cheap size test comes first, so an oversized body is neither scanned nor parsed.
    if (body.size() > MAX_ANSWER_SIZE) {
        problem = "an answer of " + std::to_string(body.size()) + " bytes";
        return false;
    }
    // Counted before the parse: the parsed document of a crowded answer would take many times its size.
    if (countValues(body, MAX_VALUES + 1) > MAX_VALUES) {
        problem = "an answer of more than " + std::to_string(MAX_VALUES) + " values";
        return false;
    }
    std::string reason;
    if (!json::parse(body, root, &reason)) {
        // Only the first line of the parser's reason is kept, so that the problem fits in one log
        // line; a reason without a line break is taken whole.
        problem = "not JSON (" + reason.substr(0, reason.find('\n')) + ")";
        return false;
    }
    return true;
}

// The result ends in "&", so a caller can append further terms directly. List separators are
// already percent-encoded as %2C.
std::string queryPairs(const std::string& base, const char* command, bool playlistFields) {
    std::string url = base + "/services/library?";
    url += "command=" + std::string(command) + "&";
    if (playlistFields) {
        url += "playlist_fields=id%2Cname%2Cvideos%2CthumbnailURL&";
    }
    url += "video_fields=" + std::string(VIDEO_FIELDS) + "&";
    url += "page_size=99&media_delivery=http&page_number=0&";
    url += "token=" + std::string(READ_TOKEN) + "&";
    return url;
}

// References go into the address: only the characters a reference id is made of, else the term is left out.
bool plainReference(const std::string& reference) {
    for (unsigned char c : reference) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.';
        if (!ok) {
            return false;
        }
    }
    return !reference.empty();
}

} // namespace

bool isRemoteClipAddress(const std::string& url) {
    return KaNative::Http::isWebUrl(url);
}

// Starts at 1 for the document itself. "[1,2]" counts 1 + 1 for the bracket + 1 for the comma = 3:
// the array and its two numbers. "[]" counts 2, one too many, which is why the result is an upper
// bound.
size_t countValues(std::string_view body, size_t limit) {
    size_t values = 1;
    bool inString = false;
    for (size_t i = 0; i < body.size() && values < limit; ++i) {
        const char c = body[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so an escaped quote does not end the string and
                // commas after it are still taken as text.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == ',' || c == '[' || c == '{') {
            ++values;
        }
    }
    return values;
}

int leadingInteger(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value at 2147483648 keeps the next multiplication well inside 64 bits
        // however many digits follow. The one step above INT_MAX is what lets "-2147483648" come
        // out exactly.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    value = negative ? -value : value;
    return static_cast<int>(std::min<long long>(std::max<long long>(value, INT_MIN), INT_MAX));
}

// Entries of a playlist's "videos" are of two kinds: real videos, and settings whose name starts
// with "_". Settings feed the title or the pre-roll rules and are never kept as videos.
PlaylistAnswer readPlaylists(std::string_view body, const std::string& country, bool oldUser) {
    PlaylistAnswer answer;
    Json::Value root;
    if (!parseAnswer(body, root, answer.problem)) {
        return answer;
    }
    const char* group = oldUser ? "_ad_properties_old_users" : "_ad_properties_new_users";
    size_t videosKept = 0;
    forEachElement(member(root, "items"), MAX_PLAYLISTS, [&](const Json::Value& item) {
        Playlist playlist;
        playlist.id = idOf(member(item, "id"));
        playlist.featured = playlist.id == Playlist::FEATURED_ID;
        playlist.name = textOf(member(item, "name"));
        playlist.thumbnailURL = textOf(member(item, "thumbnailURL"));
        forEachElement(member(item, "videos"), MAX_VIDEOS_PER_PLAYLIST, [&](const Json::Value& entry) {
            const std::string name = textOf(member(entry, "name"));
            if (startsWith(name, "_")) {
                if (startsWith(name, "_title_")) {
                    addTitle(playlist.title, member(entry, "customFields"));
                } else if (name == group) {
                    answer.preroll = rulesOf(member(entry, "customFields"), answer.refusedAddresses);
                }
                return;
            }
            // The count runs across all playlists. Three playlists of 400 videos keep 400, 400 and
            // 200, and 200 are counted as dropped. A dropped video is not parsed, so it adds no
            // bumper reference either.
            if (videosKept >= MAX_VIDEOS_PER_ANSWER) {
                ++answer.droppedVideos;
                return;
            }
            ++videosKept;
            Video video = parseVideo(entry, country, answer.refusedAddresses);
            // The key goes into the bumper query's address, hence the character check. A video
            // whose key is not collected is still kept; it only has no bumper requested for it.
            if (!video.sponsorKey.empty() && !country.empty() && answer.bumperReferences.size() < MAX_BUMPERS &&
                plainReference(video.sponsorKey)) {
                answer.bumperReferences.insert(video.sponsorKey);
            }
            playlist.videos.push_back(std::move(video));
        });
        answer.playlists.push_back(std::move(playlist));
    });
    answer.ok = true;
    return answer;
}

BumperAnswer readBumpers(std::string_view body, const std::string& country) {
    BumperAnswer answer;
    Json::Value root;
    if (!parseAnswer(body, root, answer.problem)) {
        return answer;
    }
    const Json::Value& items = member(root, "items");
    // An empty list is a valid answer with no bumpers; a missing "items" reads as null and fails
    // here.
    if (!items.isArray() && !items.isObject()) {
        answer.problem = "no \"items\"";
        return answer;
    }
    forEachElement(items, MAX_BUMPERS, [&](const Json::Value& item) {
        answer.bumpers.push_back(parseVideo(item, country, answer.refusedAddresses));
    });
    answer.ok = true;
    return answer;
}

std::string playlistsQuery(const std::string& base) {
    return base.empty() ? base : queryPairs(base, "find_all_playlists", true);
}

std::string bumpersQuery(const std::string& base, const std::set<std::string>& references) {
    if (base.empty()) {
        return base;
    }
    std::string url = queryPairs(base, "search_videos", false);
    // The set is sorted, so the same references give the same address. "acme_us" adds
    // "any=reference_id:acme_us&".
    for (const std::string& reference : references) {
        url += "any=reference_id:" + reference + "&";
    }
    return url;
}

} // namespace VideoCatalogueReader
