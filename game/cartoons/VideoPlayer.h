#pragma once
// VideoPlayer: the process-wide catalogue of cartoon videos. It asks the banner server for the country, fetches
// the playlists (with their titles and pre-roll rules) from the catalogue service, finds the sponsor bumpers some
// videos name, keeps the watched videos in the preferences (the comma list is also the video-player cloud slot's
// payload) and relays the video view's reports to its listener, the cartoon screen. Made on first use, main thread
// only; the loaders complete on the main thread. The answers (up to 4 MiB each) are read on the catalogue's worker and
// what it read comes back through the main thread's queue, so a large answer never holds up a frame.
// The service's address is the BRIX_VIDEO_SERVICE setting: unset, the catalogue stays empty and nothing is sent.

#include "game/cartoons/PlaybackDelegate.h"
#include "game/cartoons/Playlist.h"
#include "game/cartoons/VideoCatalogueReader.h"
#include "kaframework/net/Loader.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class VideoPlayerImpl;

// The cartoon screen's side of the catalogue.
class VideoPlayerDelegate {
public:
    virtual void onViewOpened() = 0;
    virtual void onViewClosed() = 0;
    virtual void onPlaylistReceived(Playlist const& playlist) = 0;
    virtual void onVideoStarted(long long videoId) = 0;
    virtual void onVideoEnded(long long videoId, float progress) = 0;
    virtual void onAdShown() = 0;
    virtual void onCloseButtonClicked() = 0;

protected:
    ~VideoPlayerDelegate() = default;
};

class VideoPlayer : public LoaderDelegate, public PlaybackDelegate {
public:
    static VideoPlayer* instance();
    // Gone with its lists and loaders; the next instance() makes a new one (tests, through the process hooks).
    static void destroyInstance();

    VideoPlayer();
    ~VideoPlayer() override;
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // The country (once per run, retried after a failure), then the playlists.
    void requestAllPlaylists();
    // Announces held playlists to the listener, else sends the playlist query (once at a time: not while a query, the
    // reading of its answer or its bumper search runs, whose playlists reach the listener when they come).
    void requestAllPlaylists_();
    void loaderFinished(KaData* data, KaString* url, bool ok) override;
    // The two main-thread halves of an answer: the bytes handed to the worker, and what the worker read kept and
    // announced (or the bumper search sent first).
    void takePlaylistsAnswer(std::string body);
    void applyPlaylistsAnswer(VideoCatalogueReader::PlaylistAnswer&& answer);
    // Appends and announces.
    void addPlaylist(Playlist&& playlist);

    // PlaybackDelegate.
    void onViewOpened() override;
    void onViewClosed() override;
    void onVideoStarted(long long videoId) override;
    void onVideoEnded(long long videoId, float progress) override;
    void onAdShown() override;
    void onCloseButtonClicked() override;
    bool shouldShowAd() override;
    bool isBumper(long long videoId) override;
    // Autoreleased: the ad clip the catalogue names for the player's group ("ads_clip"), or null.
    KaString* adVastLink() override;

    // The first video with that id in the playlists, or null.
    const Video* findVideo(long long videoId) const;
    // The playlist with that id, or null.
    const Playlist* findPlaylist(long long playlistId) const;

    // Whether the catalogue can be asked at all: a service address is set and BRIX_OFFLINE is not 1. It asks
    // nothing of the network, so an offline screen shows at once.
    static bool isCatalogueReachable();
    // The watched flag of a video ("PREFS_PLAYER_WATCHED__<id>").
    static bool isWatched(long long videoId);

    VideoPlayerImpl* impl() const { return impl_.get(); }

    // Not owned: the cartoon screen while it is active.
    VideoPlayerDelegate* listener = nullptr;
    Loader* pendingRequest = nullptr; // retained
    bool geoInFlight = false;
    bool countryKnown = false;
    std::string country;
    std::vector<Playlist> playlists;
    std::vector<Video> bumpers;
    int adsFirstVideo = 0;
    int adsServingLimit = 0;
    int adsFrequency = 0;
    bool prerollEnabled = false;
    int videosStarted = 0;
    int adsShown = 0;
    bool adDue = false;
    bool adsDisabled = false;
    std::string adClip;
    // The playlists answer is being read on the worker.
    bool answerInFlight = false;
    // A bumper search is running (or its answer is being read): the playlists of its answer wait for it.
    bool bumperSearchInFlight = false;

private:
    void rebuildWatchedList();
    void searchBumpers(std::vector<Playlist> parsed, const std::set<std::string>& references);
    void applyBumperAnswer(VideoCatalogueReader::BumperAnswer&& answer, std::vector<Playlist>& held);

    std::unique_ptr<VideoPlayerImpl> impl_;
    // Cleared when the catalogue goes, so that a late bumper answer finds nobody.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The play list from a range of videos: each video preceded by the first bumper whose reference id is its sponsor
// key, when it has one.
void copyWithBumpers(std::vector<Video>::const_iterator first, std::vector<Video>::const_iterator last,
                     const std::vector<Video>& bumpers, std::vector<Video>& out);
