/*
 * Turns a video link into a small local HTML page with an embedded player, and has that page
 * opened outside the game. showThumbnail takes the id from the link, converts the rectangle to
 * points, writes the page and opens it, then reports through pageLoaded or pageFailed. The page
 * reports back by navigating to callback addresses, which shouldStartLoad turns into listener
 * calls. The frame, the episode and the shown flag are set before the listener hears of the page,
 * so it can read them in its callbacks.
 */
#include "kaframework/core/services/YouTubeProxy.h"

#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/net/LinkOpener.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

// The page's one variable part is the video id: anything that could end the script's string is left out.
std::string scriptSafe(const std::string& id) {
    std::string out;
    // Characters outside the list are skipped and the rest are kept: "ab'c-1" becomes "abc-1".
    for (char c : id) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            out += c;
        }
    }
    return out;
}

// Writes to a side file and renames it over the page, so a failed write leaves an earlier page as
// it was. The inner block closes the stream before the rename.
bool writePage(const std::string& path, const std::string& page) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << page;
        if (!out.flush()) {
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

YouTubeProxy* YouTubeProxy::sharedYouTubeProxy() {
    // Kept for the process, as the other engine singletons.
    static YouTubeProxy* proxy = [] {
        YouTubeProxy* made = kaAlloc<YouTubeProxy>();
        made->init();
        return made;
    }();
    return proxy;
}

std::string YouTubeProxy::videoIdOf(const std::string& url) {
    if (url.find(VIDEO_SITE_DOMAIN) == std::string::npos) {
        return url;
    }
    size_t equals = url.find('=');
    return equals == std::string::npos ? std::string() : url.substr(equals + 1);
}

std::string YouTubeProxy::pagePath() {
    return KaNative::ApplicationFunctionality::internalPath("temp_video.html");
}

std::string YouTubeProxy::pageFor(const std::string& videoId, float w, float h) {
    char size[64];
    // Rounded to whole numbers: a width of 320.4 is written as 320.
    std::snprintf(size, sizeof size, "width: '%.0f', height: '%.0f'", w, h);
    std::string page;
    page += "<html><head><meta name=\"viewport\" content=\"initial-scale=1.0\"/></head>\n";
    page += "<body style=\"margin:0; background:#000000;\">\n";
    page += "<p style=\"color:#FFFFFF; position:absolute; left:50%; top:50%; margin-left:-60px; margin-top:-10px;\">"
            "Loading video...</p>\n";
    page += "<div id=\"player\" style=\"position:absolute; left:0; top:0;\"></div>\n";
    page += "<script>\n";
    page += "var tag = document.createElement('script');\n";
    page += std::string("tag.src = '") + PLAYER_API_SCRIPT + "';\n";
    page += "document.getElementsByTagName('head')[0].appendChild(tag);\n";
    page += "var player;\n";
    // The player script calls this function by its name once it has loaded, so the name must stay
    // as it is.
    page += "function onYouTubeIframeAPIReady() {\n";
    page += "  player = new YT.Player('player', { " + std::string(size) + ", videoId: '" + scriptSafe(videoId) + "',\n";
    page += "    playerVars: { modestbranding: 1, rel: 0, showinfo: 0 },\n";
    page += "    events: { onStateChange: onPlayerStateChange } });\n";
    page += "}\n";
    page += "function onPlayerStateChange(event) {\n";
    // These two words must match the ones shouldStartLoad compares with.
    page += "  if (event.data == YT.PlayerState.PLAYING) { window.location = 'callback://playing'; }\n";
    page += "  if (event.data == YT.PlayerState.ENDED) { window.location = 'callback://ended'; }\n";
    page += "}\n";
    page += "</script>\n</body></html>\n";
    return page;
}

void YouTubeProxy::showThumbnail(float x, float y, float width, float height, KaString* url, int episodeNumber) {
    const std::string link = url ? url->getUtf8() : std::string();
    // Such a link leaves the frame, the episode and the listener untouched.
    if (link.find("youku") != std::string::npos) {
        KaNative::LinkOpener::open(link);
        return;
    }
    const std::string videoId = videoIdOf(link);
    if (videoId.empty()) {
        return;
    }
    // A density of 128 gives a scale of 2, so a width of 640 pixels becomes 320 points.
    float scale = Device::getDensity() / 64.0f;
    // Written as a negation so that a NaN, like zero or a negative scale, falls back to 1 before
    // the divisions.
    if (!(scale > 0.0f)) {
        scale = 1.0f;
    }
    frameX = x / scale;
    frameY = y / scale;
    frameWidth = width / scale;
    frameHeight = height / scale;
    episode = episodeNumber;
    const std::string path = pagePath();
    if (path.empty() || !writePage(path, pageFor(videoId, frameWidth, frameHeight))) {
        KaLog::warning("The video page could not be written");
        // Set even on this path, so that the listener sees the same state in either kind of
        // failure; pageFailed then clears it through hideThumbnail.
        shown = true;
        pageFailed();
        return;
    }
    shown = true;
    // No web view here: the desktop's browser shows the page.
    if (KaNative::LinkOpener::openLocalPage(path)) {
        pageLoaded();
    } else {
        pageFailed();
    }
}

void YouTubeProxy::hideThumbnail() {
    shown = false;
}

bool YouTubeProxy::shouldStartLoad(const std::string& url) {
    // Looking backwards from position 0 can match only at the start, so this tests for the prefix.
    if (url.rfind(CALLBACK_SCHEME, 0) != 0) {
        return true;
    }
    const std::string what = url.substr(std::char_traits<char>::length(CALLBACK_SCHEME));
    if (listener && what == "playing") {
        listener->onPlaying();
    } else if (listener && what == "ended") {
        listener->onEnded();
    }
    // Also reached for an unknown word or without a listener: a callback address is not a page to
    // load.
    return false;
}

void YouTubeProxy::pageLoaded() {
    if (listener) {
        listener->onLoaded(episode);
    }
}

void YouTubeProxy::pageFailed() {
    if (listener) {
        listener->onLoadFailed();
    }
    // Comes after the listener's call, so the shown flag is still set while the listener runs.
    hideThumbnail();
}
