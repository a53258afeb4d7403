#pragma once
// YouTubeProxy: shows one web video in a rectangle of the screen through a small local page that embeds the video
// site's player, and passes the page's "callback://" navigations on to an optional listener. A link of the second
// video site goes to the desktop as it is. Process-wide singleton of the engine, main thread only.
// This platform has no web view to lay over the game: the page is written as always and handed to the desktop's
// browser through the link opener; "shown" then means the page went out, and the navigation hook
// (shouldStartLoad) is what a web view would call for each request of the page.

#include "kaframework/ios/KaObject.h"

#include <string>

class KaString;

// The listener's operations, in order; the proxy never calls the first.
class YouTubeProxyListener {
public:
    virtual void onReady() {}
    virtual void onLoadFailed() {}
    virtual void onLoaded(int episode) {}
    virtual void onPlaying() {}
    virtual void onEnded() {}

protected:
    ~YouTubeProxyListener() = default;
};

class YouTubeProxy : public KaObject {
public:
    // The domain that marks a link of the video-sharing site, and its IFrame player script.
    static constexpr const char* VIDEO_SITE_DOMAIN = "youtube.com";
    static constexpr const char* PLAYER_API_SCRIPT = "https://www.youtube.com/iframe_api";
    // The private scheme through which the page reports.
    static constexpr const char* CALLBACK_SCHEME = "callback://";

    // Made on first use, with no listener; kept for the process.
    static YouTubeProxy* sharedYouTubeProxy();

    const char* className() const override { return "YouTubeProxy"; }

    // The rectangle is in pixels (divided by the screen scale); episode is handed back with "loaded".
    virtual void showThumbnail(float x, float y, float width, float height, KaString* url, int episode);
    virtual void hideThumbnail();

    // What the web view's delegate does for a request of the page: false for "callback://" links (never loaded),
    // which report playing or ended; true for anything else.
    bool shouldStartLoad(const std::string& url);
    // The page finished or failed to load.
    void pageLoaded();
    void pageFailed();

    // The video id of a link: the text after the site link's first "=", "" when it has none; any other text is
    // the id itself.
    static std::string videoIdOf(const std::string& url);
    // The page for a video id and a player of w x h points (written without decimals).
    static std::string pageFor(const std::string& videoId, float w, float h);
    // Where the page is written: "temp_video.html" in the caches folder.
    static std::string pagePath();

    // Not owned; null = nobody is told.
    YouTubeProxyListener* listener = nullptr;
    // The shown page's rectangle in points and episode (meaningful while shown).
    bool shown = false;
    float frameX = 0, frameY = 0, frameWidth = 0, frameHeight = 0;
    int episode = 0;
};
