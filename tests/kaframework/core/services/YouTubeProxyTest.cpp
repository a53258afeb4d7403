// The web video thumbnail: which id a link gives, the page it writes (player size in points), the page's
// callback links, and the page going out through the desktop's browser (there is no web view here).

#include "kaframework/core/services/YouTubeProxy.h"

#include "kaframework/core/platform/Device.h"
#include "kaframework/ios/KaString.h"
#include "tests/support/FakeXdgOpen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Follows a video link through the shared proxy: the id is taken from the link, a page with the
// player is written to a file, and the desktop is asked to open that file, after which the
// listener hears "loaded" or "failed". Links called by the page arrive at shouldStartLoad, which
// turns them into listener calls. The listener here records each call as text, so order can be
// compared too. Since the proxy outlives each test, the fixture has to put its state back.
struct RecordingListener : YouTubeProxyListener {
    std::vector<std::string> calls;
    void onLoadFailed() override { calls.push_back("failed"); }
    void onLoaded(int episode) override { calls.push_back("loaded " + std::to_string(episode)); }
    void onPlaying() override { calls.push_back("playing"); }
    void onEnded() override { calls.push_back("ended"); }
};

// A missing page gives an empty string, so the searches in it fail instead of reading something
// stale.
std::string readPage() {
    std::ifstream in(YouTubeProxy::pagePath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class YouTubeProxyTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The listener is a local of the test and already gone here, so the pointer is cleared
        // before the proxy is asked to do anything more.
        proxy->listener = nullptr;
        proxy->hideThumbnail();
        // The scale belongs to the device, not the proxy, and would otherwise stay at 2 for later
        // tests.
        Device::setScreenScale(1.0f);
    }
    YouTubeProxy* proxy = YouTubeProxy::sharedYouTubeProxy();
};

TEST_F(YouTubeProxyTest, VideoIdsOfLinks) {
    struct Case {
        const char* url;
        const char* id;
    } cases[] = {
        {"dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://www.youtube.com/watch?v=abc123", "abc123"},
        {"https://www.youtube.com/embed/abc123", ""},
        {"", ""},
    };
    // Text that is not a link counts as the id itself; a link must carry it in "v=", so the embed
    // form gives an empty id.
    for (const Case& c : cases) {
        EXPECT_EQ(c.id, YouTubeProxy::videoIdOf(c.url)) << c.url;
    }
}

TEST_F(YouTubeProxyTest, ThePageAsksForAPlayerInPointsAndGoesToTheBrowser) {
    brixtest::FakeXdgOpen xdgOpen;
    RecordingListener listener;
    proxy->listener = &listener;
    // Set before showing, because the size is divided by it: 640 by 360 pixels become 320 by 180
    // points, in the frame and in the page.
    Device::setScreenScale(2.0f);
    proxy->showThumbnail(0, 0, 640, 360, KaString::fromNSString("https://www.youtube.com/watch?v=abc123"), 7);
    EXPECT_FLOAT_EQ(320.0f, proxy->frameWidth);
    EXPECT_FLOAT_EQ(180.0f, proxy->frameHeight);
    const std::string page = readPage();
    EXPECT_NE(std::string::npos, page.find("width: '320', height: '180', videoId: 'abc123'"));
    EXPECT_NE(std::string::npos, page.find("modestbranding: 1, rel: 0, showinfo: 0"));
    EXPECT_NE(std::string::npos, page.find("background:#000000"));
    EXPECT_EQ("1\n[file://" + YouTubeProxy::pagePath() + "]\n", xdgOpen.opened());
    // The 7 given to showThumbnail comes back as the listener's episode.
    EXPECT_EQ(std::vector<std::string>{"loaded 7"}, listener.calls);
}

TEST_F(YouTubeProxyTest, AnIdThatCouldBreakOutOfThePageScriptIsCutDown) {
    // The quote would end the script's string early; it is dropped with the other punctuation, and
    // the letters "abc" remain.
    EXPECT_NE(std::string::npos, YouTubeProxy::pageFor("a'b;<c>", 10, 10).find("videoId: 'abc'"));
}

TEST_F(YouTubeProxyTest, WithoutABrowserTheListenerHearsOfTheFailure) {
    brixtest::FakeXdgOpen xdgOpen;
    xdgOpen.remove();
    RecordingListener listener;
    proxy->listener = &listener;
    // A bare id is valid, so the failure can only come from the missing opener.
    proxy->showThumbnail(0, 0, 64, 36, KaString::fromNSString("abc"), 1);
    EXPECT_EQ(std::vector<std::string>{"failed"}, listener.calls);
    EXPECT_FALSE(proxy->shown);
}

TEST_F(YouTubeProxyTest, ASiteLinkWithoutAnIdShowsAndReportsNothing) {
    brixtest::FakeXdgOpen xdgOpen;
    RecordingListener listener;
    proxy->listener = &listener;
    // With an empty id the proxy stops before the browser, and the listener hears neither "loaded"
    // nor "failed".
    proxy->showThumbnail(0, 0, 64, 36, KaString::fromNSString("https://www.youtube.com/embed/abc"), 1);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ("", xdgOpen.opened());
}

TEST_F(YouTubeProxyTest, CallbackLinksAreNeverLoadedWithOrWithoutAListener) {
    // No listener is set yet, so these calls must cope with a null one.
    EXPECT_FALSE(proxy->shouldStartLoad("callback://playing"));
    EXPECT_FALSE(proxy->shouldStartLoad("callback://ended"));
    RecordingListener listener;
    proxy->listener = &listener;
    EXPECT_FALSE(proxy->shouldStartLoad("callback://playing"));
    EXPECT_FALSE(proxy->shouldStartLoad("callback://ended"));
    // An unknown callback is refused like the others but reported to nobody, which is why only two
    // calls are recorded below.
    EXPECT_FALSE(proxy->shouldStartLoad("callback://other"));
    EXPECT_TRUE(proxy->shouldStartLoad("https://www.youtube.com/iframe_api"));
    EXPECT_EQ((std::vector<std::string>{"playing", "ended"}), listener.calls);
}

} // namespace
