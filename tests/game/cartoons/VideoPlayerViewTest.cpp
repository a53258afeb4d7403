// The full-screen video view through its handle: its looping queue, the callbacks its delegate hears, the close
// button that hides during ads and bumpers, the pre-roll ad clip, pauses, unplayable videos and the video ids.

#include "game/cartoons/VideoPlayerView.h"
#include "game/cartoons/PlaybackDelegate.h"
#include "game/cartoons/VideoPlayerImpl.h"
#include "kaframework/core/platform/NotificationCenter.h"
#include "kaframework/core/platform/net/Http.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/MovieController.h"
#include "kaframework/media/MoviePlayer.h"
#include "tests/kaframework/media/IndexFirst.h"
#include "tests/kaframework/media/SoundTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Writes down every call in order; answers what the test sets.
class RecordingPlaybackDelegate : public PlaybackDelegate {
public:
    void onViewOpened() override {
        calls.push_back("opened");
        if (onOpened) {
            onOpened();
        }
    }
    void onViewClosed() override { calls.push_back("closed"); }
    void onVideoStarted(long long id) override { calls.push_back("started " + std::to_string(id)); }
    void onVideoEnded(long long id, float progress) override {
        calls.push_back("ended " + std::to_string(id));
        progresses.push_back(progress);
    }
    void onAdShown() override { calls.push_back("ad shown"); }
    void onCloseButtonClicked() override { calls.push_back("close clicked"); }
    bool shouldShowAd() override { return adWanted; }
    bool isBumper(long long id) override { return bumpers.count(id) != 0; }
    KaString* adVastLink() override { return adLink.empty() ? nullptr : KaString::createWithUtf8(adLink.c_str()); }

    std::vector<std::string> calls;
    std::vector<float> progresses;
    bool adWanted = false;
    std::string adLink;
    std::set<long long> bumpers;
    std::function<void()> onOpened;
};

Video clipVideo(const std::string& file, long long id, bool streamOnly = false) {
    Video v;
    v.id = id;
    const std::string url = file + "?videoId=" + std::to_string(id);
    (streamOnly ? v.HLSURL : v.FLVURL) = url;
    return v;
}

std::string clipBytes(const char* file) {
    std::ifstream in(std::string(BRIX_CARTOON_CLIPS) + "/" + file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class VideoPlayerViewTest : public brixtest::SoundTest {
protected:
    void SetUp() override {
        ::setenv("BRIX_BUNDLE", BRIX_CARTOON_CLIPS, 1);
        SoundTest::SetUp();
        MovieController::setThreadedPlayback(false);
    }
    void TearDown() override {
        player.close();
        SoundTest::TearDown();
        ::unsetenv("BRIX_BUNDLE");
    }
    // Frame time for the presented view, kept alive while it runs as the frame loop does.
    void frames(int n) {
        for (int i = 0; i < n && player.isOpen(); ++i) {
            BaseElement* top = app->topModal();
            retain(top);
            top->update(1.0f / 60);
            release(top);
        }
    }
    // Frames until the delegate hears the call (or a bound is reached); answers whether it came.
    bool framesUntil(const std::string& call, int bound = 1000) {
        for (int i = 0; i < bound && player.isOpen(); ++i) {
            if (std::find(delegate.calls.begin(), delegate.calls.end(), call) != delegate.calls.end()) {
                return true;
            }
            frames(1);
        }
        return std::find(delegate.calls.begin(), delegate.calls.end(), call) != delegate.calls.end();
    }

    // Frames, with the network and the movies' workers running in between, until the delegate hears the call.
    bool streamedFramesUntil(const std::string& call) {
        return brixtest::deliverUntil([&] {
            frames(1);
            return std::find(delegate.calls.begin(), delegate.calls.end(), call) != delegate.calls.end();
        });
    }

    // Threaded playback of the sample sea clip (its index first) at /clips/sea.mp4, whose server sends the first
    // half at once and the rest at releaseHeld(), cut short after cutAt of it when that is above 0: its URL.
    std::string streamHalfOfTheSea(brixtest::LoopbackHttpServer& server, double cutAt = 0) {
        MovieController::setThreadedPlayback(true);
        const std::string clip = brixtest::indexFirst(clipBytes("cartoon_sea.mp4"));
        EXPECT_GT(clip.size(), 10000u);
        brixtest::Answer slow = brixtest::Answer::text(clip);
        slow.contentType = "video/mp4";
        slow.holdAfter = static_cast<long>(clip.size() / 2);
        if (cutAt > 0) {
            slow.truncateAt = static_cast<long>(static_cast<double>(clip.size()) * cutAt);
        }
        server.route("/clips/sea.mp4", slow);
        return server.baseUrl() + "/clips/sea.mp4";
    }

    RecordingPlaybackDelegate delegate;
    VideoPlayerImpl player{&delegate};
    const Vector closeSize{120, 120};
};

TEST(VideoPlayerView, VideoIdComesFromTheQuery) {
    const struct {
        const char* url;
        long long id;
    } cases[] = {
        {"http://host/v.mp4?a=1&videoId=42", 42},
        {"http://host/v.mp4?videoId", 0},
        {"http://host/v.mp4?videoId=", 0},
        {"http://host/v.mp4", 0},
        {"http://host/v.mp4?videoid=5", 0},
        {"http://host/v.mp4?videoId=7&videoId=8", 7},
        {"http://host/v.mp4?videoId=12abc", 0},
        {"http://host/v.mp4?x=videoId=3", 0},
        {"http://host/v.mp4?videoId=4000000000001", 4000000000001},
        {"http://host/v.mp4?videoId=99#start", 99},
        {"v.mp4?&&videoId=6", 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.id, VideoPlayerView::getVideoIdFromUrl(c.url)) << c.url;
    }
}

TEST_F(VideoPlayerViewTest, OneEpisodeClosesAtItsEndAndReportsTheEndTwice) {
    player.play(closeSize, {clipVideo("cartoon_meadow.mp4", 5)});
    ASSERT_TRUE(player.isOpen());
    EXPECT_EQ(player.view(), app->topModal());
    EXPECT_TRUE(player.view()->closeButtonVisible);
    frames(2000);
    EXPECT_FALSE(player.isOpen());
    EXPECT_TRUE(app->modals.empty());
    EXPECT_EQ((std::vector<std::string>{"opened", "started 5", "ended 5", "ended 5", "closed"}), delegate.calls);
    ASSERT_EQ(2u, delegate.progresses.size());
    EXPECT_NEAR(1.0f, delegate.progresses[0], 0.02f);
}

TEST_F(VideoPlayerViewTest, BumperAndEpisodeLoopWithTheButtonHiddenDuringTheBumper) {
    delegate.bumpers = {900};
    player.play(closeSize, {clipVideo("bumper_sponsor.mp4", 900), clipVideo("cartoon_night.mp4", 2, true)});
    frames(10);
    EXPECT_FALSE(player.view()->closeButtonVisible);
    ASSERT_TRUE(framesUntil("started 2"));
    frames(1);
    EXPECT_TRUE(player.view()->closeButtonVisible);
    // The episode's end brings the bumper back: the queue loops.
    delegate.calls.clear();
    ASSERT_TRUE(framesUntil("started 900"));
    frames(1);
    EXPECT_FALSE(player.view()->closeButtonVisible);
    EXPECT_EQ((std::vector<std::string>{"ended 2", "started 900"}), delegate.calls);
    // A second play while open replaces the queue and opens nothing new.
    player.play(closeSize, {clipVideo("cartoon_sea.mp4", 3)});
    EXPECT_EQ("started 3", delegate.calls.back());
    frames(1);
    EXPECT_TRUE(player.view()->closeButtonVisible);
    delegate.calls.clear();
    player.view()->closeButtonClicked();
    EXPECT_EQ((std::vector<std::string>{"close clicked", "ended 3", "closed"}), delegate.calls);
    EXPECT_FALSE(player.isOpen());
}

TEST_F(VideoPlayerViewTest, PrerollAdPlaysFirstWithTheButtonHiddenThenTheEpisode) {
    delegate.adWanted = true;
    delegate.adLink = "ad_clip.mp4";
    player.play(closeSize, {clipVideo("cartoon_meadow.mp4", 5)});
    EXPECT_EQ((std::vector<std::string>{"opened", "started 5", "ad shown"}), delegate.calls);
    EXPECT_TRUE(player.view()->adPlaying);
    EXPECT_FALSE(player.view()->closeButtonVisible);
    frames(60);
    EXPECT_TRUE(player.view()->adPlaying);
    frames(80); // the ad lasts two seconds
    EXPECT_FALSE(player.view()->adPlaying);
    EXPECT_TRUE(player.view()->closeButtonVisible);
    EXPECT_EQ(1, std::count(delegate.calls.begin(), delegate.calls.end(), "ad shown"));
}

TEST_F(VideoPlayerViewTest, AdThatCannotBeHadIsLoggedAndTheEpisodePlays) {
    delegate.adWanted = true;
    delegate.adLink = "no_such_ad.mp4";
    brixtest::LogCapture log;
    player.play(closeSize, {clipVideo("cartoon_meadow.mp4", 5)});
    EXPECT_TRUE(log.contains("ad failed to load"));
    EXPECT_FALSE(player.view()->adPlaying);
    EXPECT_TRUE(player.view()->closeButtonVisible);
    // Without the wish for an ad the link is not used.
    delegate.adWanted = false;
    delegate.adLink = "ad_clip.mp4";
    player.play(closeSize, {clipVideo("cartoon_sea.mp4", 3)});
    EXPECT_FALSE(player.view()->adPlaying);
}

TEST_F(VideoPlayerViewTest, PauseReportsTheFractionPlayedAndTapsPlayOn) {
    player.play(closeSize, {clipVideo("cartoon_meadow.mp4", 5)});
    frames(90); // 1.5 s of 3
    KaNative::NotificationCenter::defaultCenter().post(KaNative::AppNotification::WillResignActive);
    ASSERT_EQ("ended 5", delegate.calls.back());
    EXPECT_NEAR(0.5f, delegate.progresses.back(), 0.02f);
    EXPECT_TRUE(player.isOpen());
    const float progress = player.view()->currentProgress;
    frames(30);
    EXPECT_EQ(progress, player.view()->currentProgress);
    // A tap on the picture plays on.
    player.view()->processTouchDown(0, 400, 0);
    player.view()->processTouchUp(0, 400, 0);
    frames(30);
    EXPECT_NEAR(progress + 0.5f, player.view()->currentProgress, 0.02f);
}

TEST_F(VideoPlayerViewTest, ProgressIsZeroWithoutADuration) {
    player.play(closeSize, {clipVideo("cartoon_meadow.mp4", 5)});
    player.view()->currentDuration = 0;
    player.view()->currentProgress = 2;
    EXPECT_EQ(0.0f, player.view()->percentProgress());
}

TEST_F(VideoPlayerViewTest, UnplayableVideoIsSkippedOrClosesAOneVideoQueue) {
    brixtest::LogCapture log;
    player.play(closeSize, {clipVideo("broken.mp4", 8), clipVideo("cartoon_sea.mp4", 3)});
    EXPECT_EQ((std::vector<std::string>{"opened", "started 3"}), delegate.calls);
    player.close();
    delegate.calls.clear();
    player.play(closeSize, {clipVideo("broken.mp4", 8)});
    EXPECT_EQ((std::vector<std::string>{"opened", "ended 0", "closed"}), delegate.calls);
    EXPECT_FALSE(player.isOpen());
}

// A queue none of whose videos plays closes after one round instead of trying them again for ever.
TEST_F(VideoPlayerViewTest, AQueueOfOnlyUnplayableVideosClosesAfterOneRound) {
    brixtest::LogCapture log;
    player.play(closeSize, {clipVideo("broken.mp4", 8), clipVideo("missing.mp4", 9), clipVideo("broken.mp4", 10)});
    frames(10);
    EXPECT_FALSE(player.isOpen());
    EXPECT_EQ((std::vector<std::string>{"opened", "ended 0", "closed"}), delegate.calls);
}

// A clip that opens but holds no picture (a fuzz seed) is unplayable like a broken one: it is never reported
// started, and a queue of nothing else closes after one round instead of restarting every frame.
TEST_F(VideoPlayerViewTest, AClipWithoutAPictureIsUnplayable) {
    const std::string empty = std::string(BRIX_CRAFTED_MOVIES) + "/no_picture.mp4";
    brixtest::LogCapture log;
    player.play(closeSize, {clipVideo(empty, 8), clipVideo("cartoon_sea.mp4", 3)});
    EXPECT_EQ((std::vector<std::string>{"opened", "started 3"}), delegate.calls);
    player.close();
    delegate.calls.clear();
    player.play(closeSize, {clipVideo(empty, 8), clipVideo(empty, 9)});
    frames(300);
    EXPECT_FALSE(player.isOpen());
    EXPECT_EQ((std::vector<std::string>{"opened", "ended 0", "closed"}), delegate.calls);
}

// Back under a bumper waits for the close button instead of being swallowed: the view leaves as soon as the
// episode shows it.
TEST_F(VideoPlayerViewTest, BackDuringABumperLeavesWhenTheButtonShows) {
    delegate.bumpers = {900};
    player.play(closeSize, {clipVideo("bumper_sponsor.mp4", 900), clipVideo("cartoon_night.mp4", 2)});
    frames(10);
    ASSERT_FALSE(player.view()->closeButtonVisible);
    player.view()->processButtonDown(KA_BUTTON_BACK);
    EXPECT_TRUE(player.isOpen());
    frames(200); // the bumper lasts a second
    EXPECT_FALSE(player.isOpen());
    EXPECT_EQ("closed", delegate.calls.back());
    EXPECT_NE(delegate.calls.end(), std::find(delegate.calls.begin(), delegate.calls.end(), "close clicked"));
}

// Bumpers one after another (or one that never ends) hide the close button for at most the bound: then it shows,
// with one log line, and back leaves.
TEST_F(VideoPlayerViewTest, TheCloseButtonHidesForABoundedTimeAtMost) {
    delegate.bumpers = {900, 901};
    player.play(closeSize, {clipVideo("cartoon_meadow.mp4", 900), clipVideo("cartoon_sea.mp4", 901)});
    brixtest::LogCapture log;
    frames(10);
    ASSERT_FALSE(player.view()->closeButtonVisible);
    player.view()->processButtonDown(KA_BUTTON_BACK);
    const int bound = static_cast<int>(VideoPlayerView::kMaxHiddenCloseSeconds * 60);
    frames(bound - 20);
    EXPECT_TRUE(player.isOpen()) << "the button stays hidden within the bound";
    frames(40);
    EXPECT_FALSE(player.isOpen());
    EXPECT_TRUE(log.contains("the close button was hidden for 30 s"));
}

TEST_F(VideoPlayerViewTest, ViewClosedFromItsOpeningCallbackIsGone) {
    delegate.onOpened = [this] { player.close(); };
    player.play(closeSize, {clipVideo("cartoon_sea.mp4", 3)});
    EXPECT_FALSE(player.isOpen());
    EXPECT_TRUE(app->modals.empty());
    EXPECT_EQ((std::vector<std::string>{"opened", "ended 0", "closed"}), delegate.calls);
}

// Videos on the catalogue's server are read whole first; one that cannot be had ends a one-video queue.
TEST_F(VideoPlayerViewTest, RemoteVideosAreDownloadedFirstAndBadAnswersCloseCleanly) {
    std::ifstream in(std::string(BRIX_CARTOON_CLIPS) + "/cartoon_sea.mp4", std::ios::binary);
    const std::string clip{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(clip.size(), 1000u);
    brixtest::LoopbackHttpServer server;
    brixtest::Answer whole = brixtest::Answer::text(clip);
    whole.contentType = "video/mp4";
    server.route("/clips/sea.mp4", whole);
    // Cut short inside its index (which comes first): nothing of it can be played.
    brixtest::Answer cut = whole;
    cut.truncateAt = 200;
    server.route("/clips/cut.mp4", cut);
    server.route("/clips/gone.mp4", brixtest::Answer::text("no", 404));

    player.play(closeSize, {clipVideo(server.baseUrl() + "/clips/sea.mp4", 3)});
    EXPECT_EQ(std::vector<std::string>{"opened"}, delegate.calls);
    ASSERT_TRUE(brixtest::deliverUntil([this] { return delegate.calls.size() >= 2; }));
    EXPECT_EQ("started 3", delegate.calls.back());
    frames(30);
    EXPECT_NEAR(0.5f, player.view()->currentProgress, 0.02f);
    player.close();

    for (const char* path : {"/clips/cut.mp4", "/clips/gone.mp4"}) {
        SCOPED_TRACE(path);
        delegate.calls.clear();
        brixtest::LogCapture log;
        player.play(closeSize, {clipVideo(server.baseUrl() + path, 4)});
        ASSERT_TRUE(brixtest::deliverUntil([this] { return !player.isOpen(); }));
        EXPECT_EQ((std::vector<std::string>{"opened", "ended 0", "closed"}), delegate.calls);
        EXPECT_TRUE(log.contains("could not be downloaded"));
    }
}

// A catalogue episode streams, after its bumper: while the server holds the second half of the clip back, the close
// button is reachable during the download, the first picture shows and the episode starts; the frame loop only
// ever polls (the movies open, probe and decode on their workers).
TEST_F(VideoPlayerViewTest, ARemoteEpisodeStreamsAndShowsItsFirstPictureBeforeTheDownloadEnds) {
    brixtest::LoopbackHttpServer server;
    const std::string sea = streamHalfOfTheSea(server);
    delegate.bumpers = {900};
    player.play(closeSize, {clipVideo("bumper_sponsor.mp4", 900), clipVideo(sea, 3)});
    ASSERT_TRUE(brixtest::deliverUntil([this] {
        frames(1);
        return std::count(delegate.calls.begin(), delegate.calls.end(), "started 900") == 1;
    }));
    frames(1);
    EXPECT_FALSE(player.view()->closeButtonVisible) << "the bumper hides it";
    bool reachableWhileLoading = false;
    bool loadingShown = false;
    ASSERT_TRUE(brixtest::deliverUntil([&] {
        frames(1);
        if (player.view()->playbackController.loading()) {
            reachableWhileLoading = reachableWhileLoading || player.view()->closeButtonVisible;
            loadingShown = loadingShown || player.view()->loadingSeconds >= 0;
        }
        return !delegate.calls.empty() && delegate.calls.back() == "started 3";
    }));
    EXPECT_TRUE(reachableWhileLoading);
    EXPECT_TRUE(loadingShown);
    // Half the clip has come and the rest is held back: the episode shows its first picture meanwhile.
    EXPECT_EQ(1u, server.requestCount());
    EXPECT_GT(KaNative::Http::inFlightCount(), 0u);
    ASSERT_TRUE(brixtest::deliverUntil([this] {
        frames(1);
        media::MoviePlayer* movie = player.view()->playbackController.currentMovie();
        return movie && movie->texture() && movie->clock() > 0;
    }));
    EXPECT_TRUE(player.view()->closeButtonVisible);
    EXPECT_LT(player.view()->loadingSeconds, 0.0f);
    EXPECT_GT(KaNative::Http::inFlightCount(), 0u);
    server.releaseHeld();
    ASSERT_TRUE(streamedFramesUntil("ended 3"));
    EXPECT_NEAR(1.0f, delegate.progresses.back(), 0.05f) << testing::PrintToString(delegate.calls);
}

// An episode whose download falls behind after it started waits in the loading state: its clock stands still
// (no picture is skipped or shown late in a burst), the close button shows, and it plays on to its end once the
// rest has come.
TEST_F(VideoPlayerViewTest, AnEpisodeWhoseDownloadFallsBehindWaitsForItInTheLoadingState) {
    brixtest::LoopbackHttpServer server;
    player.play(closeSize, {clipVideo(streamHalfOfTheSea(server), 3)});
    ClipPlaybackController& controller = player.view()->playbackController;
    // Buffering for the held bytes: it has lasted ten frames with no new picture (one the worker decoded just after
    // the clock stopped is the picture due then, and is shown).
    int quiet = 0;
    int last = -1;
    ASSERT_TRUE(brixtest::deliverUntil([&] {
        frames(1);
        media::MoviePlayer* m = controller.currentMovie();
        const int now = m && controller.buffering() ? m->picturesShown() : -1;
        quiet = now >= 0 && now == last ? quiet + 1 : 0;
        last = now;
        return quiet == 10;
    }));
    media::MoviePlayer* movie = controller.currentMovie();
    ASSERT_NE(nullptr, movie);
    const double stalledAt = movie->clock();
    const int shown = movie->picturesShown();
    EXPECT_GT(stalledAt, 0.0);
    int rounds = 0;
    ASSERT_TRUE(brixtest::deliverUntil([&] {
        frames(1);
        return ++rounds == 30;
    }));
    EXPECT_TRUE(controller.buffering());
    EXPECT_EQ(stalledAt, movie->clock()) << "the clock waits for the download";
    EXPECT_EQ(shown, movie->picturesShown());
    EXPECT_GE(player.view()->loadingSeconds, 0.45f);
    EXPECT_TRUE(player.view()->closeButtonVisible);
    EXPECT_EQ(std::count(delegate.calls.begin(), delegate.calls.end(), "ended 3"), 0);

    server.releaseHeld();
    ASSERT_TRUE(brixtest::deliverUntil([&] {
        frames(1);
        return !controller.buffering();
    }));
    EXPECT_LT(player.view()->loadingSeconds, 0.0f);
    EXPECT_NEAR(stalledAt, movie->clock(), 1.5 / 60) << "the clock goes on from where it stood";
    ASSERT_TRUE(streamedFramesUntil("ended 3"));
    EXPECT_NEAR(1.0f, delegate.progresses.front(), 0.05f) << testing::PrintToString(delegate.calls);
}

// A download that fails while its episode plays says so in one line; the episode ends where its bytes did.
TEST_F(VideoPlayerViewTest, ADownloadFailingMidPlayLogsOneLine) {
    brixtest::LoopbackHttpServer server;
    const std::string sea = streamHalfOfTheSea(server, 0.75);
    brixtest::LogCapture log;
    player.play(closeSize, {clipVideo(sea, 3)});
    ASSERT_TRUE(streamedFramesUntil("started 3"));
    server.releaseHeld();
    ASSERT_TRUE(brixtest::deliverUntil([this] {
        frames(1);
        return !player.isOpen();
    }));
    EXPECT_EQ(1u, log.lines().size()) << testing::PrintToString(log.lines());
    EXPECT_TRUE(log.contains("could not be downloaded")) << log.lines().front();
    EXPECT_TRUE(log.contains("it stops where the download did"));
    EXPECT_LT(delegate.progresses.front(), 0.9f);
}

// The close button covers the whole size the screen gives it (a finger's size), in the physical screen's top right
// corner; a tap just outside it reaches the picture instead.
TEST_F(VideoPlayerViewTest, TheCloseButtonTakesItsWholeSizeInTheTopRightCorner) {
    const float right = FULLSCREEN.x - SCREEN_OFFSET.x;
    const float top = -SCREEN_OFFSET.y;
    const struct {
        float across; // from the right edge, in button widths
        float down;   // from the top edge, in button heights
        bool closes;
    } cases[] = {{0.1f, 0.1f, true}, {0.9f, 0.9f, true}, {0.6f, 0.2f, true}, {1.1f, 0.5f, false}, {0.5f, 1.1f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.across << ", " << c.down);
        if (!player.isOpen()) {
            player.play(closeSize, {clipVideo("cartoon_meadow.mp4", 5)});
        }
        ASSERT_TRUE(player.view()->closeButtonVisible);
        const float x = right - c.across * closeSize.x;
        const float y = top + c.down * closeSize.y;
        player.view()->processTouchDown(x, y, 0);
        player.view()->processTouchUp(x, y, 0);
        EXPECT_EQ(c.closes, !player.isOpen());
    }
}

// The pre-roll of a video on the catalogue's server streams beside its episode and plays first; an episode that
// cannot be had plays nothing, its ad included.
TEST_F(VideoPlayerViewTest, RemotePrerollStreamsBesideItsEpisodeAndPlaysFirst) {
    auto bytesOf = [](const char* file) {
        std::ifstream in(std::string(BRIX_CARTOON_CLIPS) + "/" + file, std::ios::binary);
        brixtest::Answer a = brixtest::Answer::text({std::istreambuf_iterator<char>(in), {}});
        a.contentType = "video/mp4";
        return a;
    };
    brixtest::LoopbackHttpServer server;
    server.route("/clips/ad.mp4", bytesOf("ad_clip.mp4"));
    server.route("/clips/sea.mp4", bytesOf("cartoon_sea.mp4"));
    server.route("/clips/gone.mp4", brixtest::Answer::text("no", 404));
    delegate.adWanted = true;
    delegate.adLink = server.baseUrl() + "/clips/ad.mp4";

    player.play(closeSize, {clipVideo(server.baseUrl() + "/clips/sea.mp4", 3)});
    ASSERT_TRUE(brixtest::deliverUntil([this] { return delegate.calls.size() >= 3; }));
    EXPECT_EQ((std::vector<std::string>{"opened", "started 3", "ad shown"}), delegate.calls);
    std::vector<std::string> asked;
    for (const brixtest::Request& r : server.requests()) {
        asked.push_back(r.path);
    }
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ((std::vector<std::string>{"/clips/ad.mp4", "/clips/sea.mp4"}), asked);
    frames(60);
    EXPECT_TRUE(player.view()->adPlaying);
    EXPECT_EQ(0.0f, player.view()->currentProgress) << "the episode waits for its ad";
    frames(90); // past the two seconds of the ad
    EXPECT_FALSE(player.view()->adPlaying);
    EXPECT_GT(player.view()->currentProgress, 0.1f);
    player.close();

    delegate.calls.clear();
    brixtest::LogCapture log;
    player.play(closeSize, {clipVideo(server.baseUrl() + "/clips/gone.mp4", 4)});
    ASSERT_TRUE(brixtest::deliverUntil([this] { return !player.isOpen(); }));
    EXPECT_EQ((std::vector<std::string>{"opened", "ended 0", "closed"}), delegate.calls);
    EXPECT_TRUE(log.contains("/clips/gone.mp4 could not be downloaded (status 404)"));
}

// An ad server that stalls after 32 KiB holds nothing up: the episode is asked for meanwhile, and once the ad's
// deadline has passed in frame time without a picture of it the episode plays without it, the ad's download
// stopped. Before the deadline the view shows its loading state with the close button.
TEST_F(VideoPlayerViewTest, AStalledPrerollIsPassedOverAtItsDeadlineAndTheEpisodePlays) {
    brixtest::LoopbackHttpServer server;
    brixtest::Answer stalled = brixtest::Answer::text(clipBytes("ad_clip.mp4"));
    stalled.contentType = "video/mp4";
    stalled.holdAfter = 32 * 1024;
    ASSERT_GT(stalled.body.size(), 40u * 1024u);
    server.route("/clips/ad.mp4", stalled);
    brixtest::Answer sea = brixtest::Answer::text(clipBytes("cartoon_sea.mp4"));
    sea.contentType = "video/mp4";
    server.route("/clips/sea.mp4", sea);
    delegate.adWanted = true;
    delegate.adLink = server.baseUrl() + "/clips/ad.mp4";
    brixtest::LogCapture log;

    player.play(closeSize, {clipVideo(server.baseUrl() + "/clips/sea.mp4", 3)});
    // The episode's download is over while the ad's stands still (no frame time passes meanwhile).
    ASSERT_TRUE(brixtest::deliverUntil(
        [&] {
            player.view()->update(0);
            return server.requestCount() == 2 && KaNative::Http::inFlightCount() == 1;
        },
        10.0));
    const int deadline = static_cast<int>(ClipPlaybackController::kAdDeadlineSeconds * 60);
    frames(deadline - 2);
    EXPECT_EQ(std::vector<std::string>{"opened"}, delegate.calls) << "the ad still has its time";
    EXPECT_TRUE(player.view()->playbackController.loading());
    EXPECT_TRUE(player.view()->closeButtonVisible);
    frames(4);
    EXPECT_EQ((std::vector<std::string>{"opened", "started 3"}), delegate.calls);
    EXPECT_FALSE(player.view()->adPlaying);
    EXPECT_TRUE(player.view()->closeButtonVisible);
    EXPECT_TRUE(log.contains("ad failed to load"));
    const float startedAt = player.view()->currentProgress;
    frames(30);
    EXPECT_NEAR(startedAt + 0.5f, player.view()->currentProgress, 0.02f);
    // The ad's download goes with the ad.
    EXPECT_TRUE(brixtest::deliverUntil([] { return KaNative::Http::inFlightCount() == 0; }, 10.0));
}

// An ad whose download stalls after it has begun to play waits for it at most its deadline in frame time: then the
// episode plays without the rest of the ad, with one line saying so.
TEST_F(VideoPlayerViewTest, APrerollThatStallsWhilePlayingIsLeftAtItsDeadline) {
    MovieController::setThreadedPlayback(true);
    brixtest::LoopbackHttpServer server;
    const std::string ad = clipBytes("ad_clip.mp4");
    brixtest::Answer stalled = brixtest::Answer::text(ad);
    stalled.contentType = "video/mp4";
    stalled.holdAfter = static_cast<long>(ad.size() / 2);
    server.route("/clips/ad.mp4", stalled);
    delegate.adWanted = true;
    delegate.adLink = server.baseUrl() + "/clips/ad.mp4";
    brixtest::LogCapture log;
    player.play(closeSize, {clipVideo("cartoon_sea.mp4", 3)});
    ClipPlaybackController& controller = player.view()->playbackController;
    ASSERT_TRUE(streamedFramesUntil("ad shown"));
    ASSERT_TRUE(brixtest::deliverUntil([&] {
        frames(1);
        return controller.buffering();
    }));
    EXPECT_TRUE(controller.adPlaying());
    frames(static_cast<int>(ClipPlaybackController::kAdDeadlineSeconds * 60) + 2);
    EXPECT_FALSE(controller.adPlaying());
    EXPECT_FALSE(player.view()->adPlaying);
    EXPECT_TRUE(log.contains("waited 5 s for its download"));
    ASSERT_TRUE(brixtest::deliverUntil([&] {
        frames(1);
        return player.view()->currentProgress > 0.2f;
    }));
    // The ad's download goes with the ad.
    EXPECT_TRUE(brixtest::deliverUntil([] { return KaNative::Http::inFlightCount() == 0; }, 10.0));
}

} // namespace
