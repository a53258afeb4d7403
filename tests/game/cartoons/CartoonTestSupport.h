/*
 * Turns short tables of playlists, videos, pre-roll rules and bumpers into the JSON text that the
 * catalogue service would answer, and serves it to a real VideoPlayer over loopback HTTP. The row
 * structs feed the JSON builders, whose string a test either hands straight to the reader or
 * routes on the fixture's server. The fixture points the service addresses at that server before a
 * player exists, so a test sets its route first and then calls load(). load() pumps the main queue
 * until the country, playlist, reading and bumper steps have all ended, after which the player's
 * fields can be checked.
 */
#pragma once
// What the cartoon tests share: a small catalogue answer written from a table of playlists, and a fixture with
// the preferences store in the test's data folder and the catalogue service on a loopback server.

#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/cartoons/VideoPlayer.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaString.h"
#include "tests/kaframework/net/NetTestSupport.h"

#include <json/value.h>
#include <json/writer.h>

#include <string>
#include <vector>

namespace brixtest {

// Tests fill this by position, as in {1, "acme"}, so the order of the members is part of its use
// and new ones belong at the end with a default.
struct VideoRow {
    long long id;
    std::string sponsor = ""; // "" = no sponsor field
    std::string still = "";
};

struct PlaylistRow {
    long long id;
    std::vector<VideoRow> videos;
    std::string titleEn = "";
    std::string thumbnail = "";
};

// Derives each text from the id, so a test can predict it: id 3 gives the title "Episode 3", the
// German "Folge 3" and a clip address ending in "3.mkv?videoId=3".
inline Json::Value videoJson(const VideoRow& v) {
    Json::Value video;
    video["id"] = Json::Int64(v.id);
    video["name"] = "video " + std::to_string(v.id);
    video["FLVURL"] = "http://127.0.0.1/clips/" + std::to_string(v.id) + ".mkv?videoId=" + std::to_string(v.id);
    video["referenceId"] = "ref" + std::to_string(v.id);
    video["videoStillURL"] = v.still;
    Json::Value custom(Json::objectValue);
    custom["title_en"] = "Episode " + std::to_string(v.id);
    custom["title_de"] = "Folge " + std::to_string(v.id);
    // The field is left out rather than written empty, so a video without a sponsor looks like one
    // that never had the field.
    if (!v.sponsor.empty()) {
        custom["sponsor"] = v.sponsor;
    }
    video["customFields"] = custom;
    return video;
}

// A "find_all_playlists" answer; extra entries (settings) go into the first playlist's videos first.
inline std::string catalogueJson(const std::vector<PlaylistRow>& rows, const std::vector<Json::Value>& settings = {}) {
    Json::Value root;
    // Set as an array up front so that an empty table still yields "items":[] and not a missing
    // member.
    root["items"] = Json::Value(Json::arrayValue);
    for (size_t i = 0; i < rows.size(); ++i) {
        Json::Value playlist;
        playlist["id"] = Json::Int64(rows[i].id);
        playlist["name"] = "list " + std::to_string(rows[i].id);
        playlist["thumbnailURL"] = rows[i].thumbnail;
        playlist["videos"] = Json::Value(Json::arrayValue);
        // Settings need at least one row to travel in; with an empty table they are dropped.
        if (i == 0) {
            for (const Json::Value& s : settings) {
                playlist["videos"].append(s);
            }
        }
        // A playlist's title travels as a pseudo video named "_title_" with no id, placed after
        // the settings and before the real videos.
        if (!rows[i].titleEn.empty()) {
            Json::Value title;
            title["name"] = "_title_";
            title["customFields"]["title_en"] = rows[i].titleEn;
            playlist["videos"].append(title);
        }
        for (const VideoRow& v : rows[i].videos) {
            playlist["videos"].append(videoJson(v));
        }
        root["items"].append(playlist);
    }
    return Json::writeString(Json::StreamWriterBuilder(), root);
}

// A settings entry of the pre-roll rules.
inline Json::Value adProperties(const std::string& group, const std::string& show, const std::string& limit,
                                const std::string& first, const std::string& frequency, const std::string& clip = "") {
    Json::Value entry;
    entry["name"] = "_ad_properties_" + group;
    // The rule numbers stay text, which lets a test send malformed ones such as "9x" or "junk".
    entry["customFields"]["ads_show"] = show;
    entry["customFields"]["ads_serving_limit"] = limit;
    entry["customFields"]["ads_first_video"] = first;
    entry["customFields"]["ads_frequency"] = frequency;
    if (!clip.empty()) {
        entry["customFields"]["ads_clip"] = clip;
    }
    return entry;
}

// A "search_videos" answer of bumpers, each named by its reference id.
inline std::string bumpersJson(const std::vector<std::pair<long long, std::string>>& bumpers) {
    Json::Value root;
    root["items"] = Json::Value(Json::arrayValue);
    for (const auto& [id, reference] : bumpers) {
        Json::Value video;
        video["id"] = Json::Int64(id);
        video["name"] = "bumper";
        video["referenceId"] = reference;
        // The bumpers share one clip path and differ by the id in the query.
        video["FLVURL"] = "http://127.0.0.1/clips/ad.mkv?videoId=" + std::to_string(id);
        root["items"].append(video);
    }
    return Json::writeString(Json::StreamWriterBuilder(), root);
}

inline KaString* prefKey(const std::string& text) {
    return KaString::fromNSString(text);
}

class CatalogueTest : public NetTest {
protected:
    void SetUp() override {
        prefs = kaAlloc<Preferences>()->init();
        env.set("BRIX_VIDEO_SERVICE", (server.baseUrl() + "/").c_str());
        env.set("BRIX_BANNER_SERVICE", (server.baseUrl() + "/").c_str());
        env.set("BRIX_OFFLINE", nullptr);
        server.route("/feeder/geo", Answer::text("de"));
    }
    void TearDown() override {
        // The player goes first and the preferences last, the reverse of their creation, because
        // the player writes its watched marks and user state into that store.
        VideoPlayer::destroyInstance();
        NetTest::TearDown();
        release(prefs);
    }
    // Requests the playlists and waits until nothing is in flight.
    VideoPlayer* load() {
        VideoPlayer* player = VideoPlayer::instance();
        player->requestAllPlaylists();
        // The flags cover successive steps, so waiting for one alone could return between two of
        // them. EXPECT is used because ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE(deliverUntil([player] {
            return !player->geoInFlight && !player->pendingRequest && !player->answerInFlight &&
                   !player->bumperSearchInFlight;
        }));
        return player;
    }
    // The bumper search uses the same path and would get this same body, so tests that need
    // bumpers route a sequence of answers instead.
    void serveCatalogue(const std::string& body) { server.route("/services/library", Answer::text(body)); }

    LoopbackHttpServer server;
    Preferences* prefs = nullptr;
};

} // namespace brixtest
