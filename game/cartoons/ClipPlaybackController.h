#pragma once
// ClipPlaybackController: the streaming player and its video-ads plug-in as the video view needs them, over our
// movie player. It plays one video at a time (auto-play), first the ad clip named by the video's ad tag when it
// has one (asked for before the video itself), and reports to its listener: the advance to a new playback item, the
// lifecycle events (ad event with its type code, ads loaded, ads failed, play, pause, end, ready, terminate), duration
// and progress. A video is a bundle file, an absolute path or file:// URL, or an http(s) URL streamed (bounded)
// through the engine's loader: it plays once its first picture has arrived. The ad streams beside its episode and
// has a deadline: an ad without a picture by then, or stalled that long while it plays, is passed over and the
// episode plays without it. Main thread only; the listener may give the controller new videos from inside any
// callback.

#include <memory>
#include <string>
#include <vector>

namespace media {
class MoviePlayer;
}

class ClipPlaybackController {
public:
    // The ad plug-in's event type codes the view reacts to.
    enum AdEventType { AD_ALL_COMPLETED = 1, AD_CLICKED = 2, AD_COMPLETED = 3, AD_RESUMED = 8, AD_STARTED = 10 };
    enum class Lifecycle { AdEvent, AdsLoaded, AdsFailed, Play, Pause, End, Ready, Terminate };

    struct Video {
        std::string url;
        // The plug-in's ad tag property: the ad clip to play first, or empty.
        std::string adTag;
    };
    struct Item {
        bool hasVideo = false;
        std::string source;
    };

    class Listener {
    public:
        virtual void playbackAdvanced(const Item& item) = 0;
        // adEvent: the type code of an AdEvent, else 0.
        virtual void playbackLifecycle(Lifecycle type, int adEvent) = 0;
        virtual void playbackDurationChanged(float seconds) = 0;
        virtual void playbackProgressChanged(float seconds) = 0;

    protected:
        ~Listener() = default;
    };

    ClipPlaybackController();
    ~ClipPlaybackController();
    ClipPlaybackController(const ClipPlaybackController&) = delete;
    ClipPlaybackController& operator=(const ClipPlaybackController&) = delete;

    // Replaces the list: the current video stops, the first of the list starts (an empty list plays nothing).
    void setVideos(const std::vector<Video>& videos);
    void pause();
    void play();
    void resumeAd();
    // Frame time: the movie's clock, its progress and its end.
    void update(float dt);

    // The movie on screen (the ad while one plays), or null.
    media::MoviePlayer* currentMovie() const;
    bool adPlaying() const { return ad_ != nullptr; }
    // The item's movies are still being downloaded or opened: nothing of it is on screen yet.
    bool loading() const { return opening_; }
    // The movie on screen has started but waits for pictures its download has not brought yet.
    bool buffering() const;
    bool paused() const { return paused_; }

    // Not owned; null = nobody hears.
    Listener* listener = nullptr;
    bool autoAdvance = true;
    bool autoPlay = true;

    // The largest video read over http(s), and the longest its download may take (it plays meanwhile).
    static constexpr size_t kMaxDownloadBytes = 64u << 20;
    static constexpr float kMaxDownloadSeconds = 30 * 60;
    // Frame time an ad may take to show its first picture (counted from the item's start), and to wait in a row
    // for its download once it plays; past either the episode plays without it.
    static constexpr float kAdDeadlineSeconds = 5;

private:
    void startVideo(const Video& video);
    void fetchContent();
    void contentOpened(bool ok);
    // The ad is given up: its download stops with it.
    void dropAd();
    // Waits (at the next updates) until the item's movies are opened or known to be unplayable.
    void settleOpening();
    void startContent();
    void reportDuration();
    void download(const std::string& url, bool forAd);
    // Emits and answers whether the controller is still on the same video afterwards.
    bool emit(Lifecycle type, int adEvent = 0);

    std::vector<Video> videos_;
    Video current_;
    std::unique_ptr<media::MoviePlayer> ad_;
    std::unique_ptr<media::MoviePlayer> content_;
    // Movies stopped inside a callback are freed at the next update, never under their own call.
    std::vector<std::unique_ptr<media::MoviePlayer>> retired_;
    unsigned generation_ = 0;
    bool paused_ = false;
    bool opening_ = false;
    bool endReported_ = false;
    // Frame time since the item started while its ad had no picture, and since the playing ad began to wait for
    // its download.
    float adWaited_ = 0;
    float adStalled_ = 0;
    // Cleared when the controller goes: a download that finishes later finds nobody.
    std::shared_ptr<ClipPlaybackController*> alive_;
    float reportedDuration_ = -1;
};
