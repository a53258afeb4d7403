// Untrusted catalogue answers: whatever the bytes, the playlist and bumper readers take them without a crash,
// and what they keep stays within the reader's bounds: values parsed, counts, text lengths, rule numbers and http(s)
// addresses.

#include "game/cartoons/VideoCatalogueReader.h"
#include "kaframework/ios/KaLog.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Gives the same bytes to the playlist reader twice, once for a new and once for an old user, and
// then to the bumper reader. Each result is checked from the outside in: the answer, its
// playlists, then their videos. Videos from both readers go through the same check, so they are
// held to the same limits.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    return 0;
}

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// All five texts share one length bound. The two clip addresses must also be empty or remote,
// while the still image address is checked for length only.
void checkVideo(const Video& video) {
    for (const std::string* text :
         {&video.name, &video.HLSURL, &video.FLVURL, &video.referenceId, &video.videoStillURL}) {
        check(text->size() <= VideoCatalogueReader::MAX_TEXT);
    }
    check(video.title.size() <= VideoCatalogueReader::MAX_TITLES);
    // A catalogue never names a local file to play.
    for (const std::string* url : {&video.HLSURL, &video.FLVURL}) {
        check(url->empty() || VideoCatalogueReader::isRemoteClipAddress(*url));
    }
}

// The range is symmetric, so negative rule numbers are accepted down to the same magnitude.
void checkRule(int number) {
    check(number >= -VideoCatalogueReader::MAX_RULE_NUMBER && number <= VideoCatalogueReader::MAX_RULE_NUMBER);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The view does not copy the input and has no terminating zero, so the readers must rely on
    // its length.
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    for (bool oldUser : {false, true}) {
        VideoCatalogueReader::PlaylistAnswer answer = VideoCatalogueReader::readPlaylists(body, "DE", oldUser);
        // A refused answer must come back without playlists: a reader that gives up halfway may
        // not leave partial results.
        check(answer.ok || answer.playlists.empty());
        // No answer past the bound of values is parsed.
        check(!answer.ok || VideoCatalogueReader::countValues(body, VideoCatalogueReader::MAX_VALUES + 1) <=
                                VideoCatalogueReader::MAX_VALUES);
        check(answer.playlists.size() <= VideoCatalogueReader::MAX_PLAYLISTS);
        check(answer.bumperReferences.size() <= VideoCatalogueReader::MAX_BUMPERS);
        // The preroll is optional, and an answer without one is valid.
        if (answer.preroll) {
            checkRule(answer.preroll->adsFirstVideo);
            checkRule(answer.preroll->adsFrequency);
            checkRule(answer.preroll->adsServingLimit);
            check(answer.preroll->adClip.empty() || VideoCatalogueReader::isRemoteClipAddress(answer.preroll->adClip));
        }
        // Playlists that each respect their own limit could still add up to too many videos, so
        // the total over the whole answer is bounded separately.
        size_t videos = 0;
        for (const Playlist& playlist : answer.playlists) {
            videos += playlist.videos.size();
            check(playlist.videos.size() <= VideoCatalogueReader::MAX_VIDEOS_PER_PLAYLIST);
            // Comparing the two booleans checks both directions: the featured id must set the
            // flag, and no other id may.
            check(playlist.featured == (playlist.id == Playlist::FEATURED_ID));
            for (const Video& video : playlist.videos) {
                checkVideo(video);
            }
        }
        check(videos <= VideoCatalogueReader::MAX_VIDEOS_PER_ANSWER);
    }
    VideoCatalogueReader::BumperAnswer bumpers = VideoCatalogueReader::readBumpers(body, "DE");
    // The bumpers themselves have the same limit as the bumper references in a playlist answer.
    check(bumpers.bumpers.size() <= VideoCatalogueReader::MAX_BUMPERS);
    for (const Video& video : bumpers.bumpers) {
        checkVideo(video);
    }
    return 0;
}
