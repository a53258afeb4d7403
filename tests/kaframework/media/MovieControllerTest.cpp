// The movie manager's controller over a sample clip: a tap fades the movie out and reports it once, a movie ends
// by itself at its length, sound effects off keep it silent unless other audio plays, the sounds of the game
// stop when it starts, and leaving the application pauses it.

#include "kaframework/media/MovieController.h"
#include "kaframework/core/MovieMgr.h"
#include "kaframework/core/platform/NotificationCenter.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/MoviePlayer.h"
#include "kaframework/media/OALSound.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/media/SoundMgrImpl.h"
#include "tests/kaframework/media/SoundTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kMovieTestMusic = 300;

class RecordingMovieDelegate : public MovieMgrDelegate {
public:
    void moviePlaybackFinished(KaString* url) override { finished.push_back(url ? url->getUtf8() : "(null)"); }
    std::vector<std::string> finished;
};

class MovieManagerTest : public brixtest::SoundTest {
protected:
    void SetUp() override {
        ::setenv("BRIX_BUNDLE", BRIX_CARTOON_CLIPS, 1);
        SoundTest::SetUp();
        MovieController::setThreadedPlayback(false);
        movies()->delegate = &delegate;
    }
    void TearDown() override {
        SoundTest::TearDown();
        ::unsetenv("BRIX_BUNDLE");
    }
    MovieMgr* movies() { return app->movieManager; }
    MovieController* controller() { return static_cast<MovieController*>(movies()->movieView); }
    void play(const char* name) { controller()->playURL(KaString::createWithUtf8(name)); }
    // Frame time through the presented element, as the frame loop gives it.
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) {
            if (BaseElement* top = app->topModal()) {
                top->update(dt);
            }
        }
    }
    void tap() { app->topModal()->processTouchDown(100, 100, 0); }

    RecordingMovieDelegate delegate;
};

TEST_F(MovieManagerTest, TapFadesTheMovieOutThenReportsItOnceAndTheBackdropGoes) {
    ASSERT_NE(nullptr, controller());
    play("ad_clip.mp4");
    ASSERT_EQ(1u, app->modals.size());
    frames(6);
    EXPECT_TRUE(controller()->overlay);
    ASSERT_NE(nullptr, controller()->moviePlayer);
    EXPECT_GT(controller()->moviePlayer->picturesShown(), 1);
    tap();
    frames(12); // 0.2 s of the 0.4 s fade
    EXPECT_TRUE(delegate.finished.empty());
    EXPECT_NEAR(0.5f, controller()->blackView->movieAlpha, 0.05f);
    tap(); // a second tap during the fade does nothing more
    frames(13);
    EXPECT_EQ(std::vector<std::string>{"ad_clip.mp4"}, delegate.finished);
    EXPECT_EQ(nullptr, controller()->moviePlayer);
    EXPECT_FALSE(controller()->hasUrl);
    // The backdrop fades to clear over 0.4 s and is taken away.
    EXPECT_EQ(1u, app->modals.size());
    frames(30);
    EXPECT_TRUE(app->modals.empty());
    EXPECT_EQ(1u, delegate.finished.size());
}

TEST_F(MovieManagerTest, WithoutTheFadeATapEndsAtOnceAndStopBeforeTheEndReportsOnce) {
    controller()->setFadeOnDismiss(false);
    play("ad_clip.mp4");
    frames(2);
    tap();
    EXPECT_EQ(1u, delegate.finished.size());

    play("ad_clip.mp4");
    frames(2);
    controller()->stop();
    // The platform's own end notice after an explicit stop finds the player gone.
    controller()->moviePlayBackDidFinish();
    EXPECT_EQ(2u, delegate.finished.size());
}

TEST_F(MovieManagerTest, MovieEndsByItselfAtItsLength) {
    play("bumper_sponsor.mp4");
    int n = 0;
    while (delegate.finished.empty() && n < 600) {
        frames(1);
        ++n;
    }
    EXPECT_EQ(std::vector<std::string>{"bumper_sponsor.mp4"}, delegate.finished);
    EXPECT_NEAR(60, n, 2); // one second at 60 frames a second
    ASSERT_NE(nullptr, controller()->moviePlayerOld);
    EXPECT_EQ(24, controller()->moviePlayerOld->picturesShown());
    // The ended player and its decoder's buffers go at the next frame, not at the next play.
    frames(1);
    EXPECT_EQ(nullptr, controller()->moviePlayerOld);
}

TEST_F(MovieManagerTest, UnplayableMovieIsReportedAtTheFirstFrame) {
    brixtest::LogCapture log;
    play("no_such_movie.mp4");
    frames(1);
    EXPECT_EQ(std::vector<std::string>{"no_such_movie.mp4"}, delegate.finished);
    EXPECT_EQ(1u, log.lines().size());
}

// What the output mixes during the movie: its sound track unless sound effects are off and no other audio plays;
// the volume saved before a muted movie is back afterwards.
TEST_F(MovieManagerTest, SoundEffectsOffSilenceTheMovieUnlessOtherAudioPlays) {
    makeManager(); // the game's sound manager opens the output
    device->queues = true;
    const struct {
        bool muted;
        bool otherAudio;
        bool heard;
    } cases[] = {{true, false, false}, {false, false, true}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "muted " << c.muted << " other audio " << c.otherAudio);
        movies()->muted = c.muted;
        device->otherAudioPlaying = c.otherAudio;
        play("bumper_sponsor.mp4");
        frames(6);
        EXPECT_EQ(c.heard, device->audibleQueuedBytes() > 0);
        controller()->stop();
        EXPECT_EQ(0u, device->audibleQueuedBytes());
        EXPECT_EQ(1.0f, controller()->volume);
    }
}

TEST_F(MovieManagerTest, GameSoundsStopWhenAMovieStarts) {
    storeAudioState(7);
    SoundMgr* manager = makeManager();
    resources->add(kMovieTestMusic, RES_TYPE_MUSIC,
                   brixtest::loadSound("movie_music.caf", brixtest::ima4File(2, uint8_t(7))));
    manager->play(kMovieTestMusic, 1, 1.0f);
    const uint32_t source = manager->impl->channels[0].source;
    ASSERT_EQ(KaNative::AudioSourceState::Playing, device->sourceState(source));
    play("bumper_sponsor.mp4");
    EXPECT_NE(KaNative::AudioSourceState::Playing, device->sourceState(source));
}

TEST_F(MovieManagerTest, LeavingTheApplicationPausesTheMovieAndComingBackPlaysOn) {
    play("ad_clip.mp4");
    frames(6);
    auto& center = KaNative::NotificationCenter::defaultCenter();
    center.post(KaNative::AppNotification::WillResignActive);
    const double clock = controller()->moviePlayer->clock();
    frames(30);
    EXPECT_EQ(clock, controller()->moviePlayer->clock());
    center.post(KaNative::AppNotification::DidBecomeActive);
    frames(30);
    EXPECT_NEAR(clock + 0.5, controller()->moviePlayer->clock(), 0.01);
}

} // namespace
