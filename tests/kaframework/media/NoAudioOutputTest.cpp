// The sound manager in a process whose OpenAL has no driver that can open: nothing crashes, every call that
// would reach the output does nothing and says so once, and the player's choices are still kept.

#include "kaframework/core/platform/audio/AudioDevice.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/media/OALSound.h"
#include "kaframework/media/SoundMgr.h"
#include "tests/kaframework/media/SoundTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Before any OpenAL call of the process: OpenAL reads its drivers once.
const bool noDriver = ::setenv("ALSOFT_DRIVERS", "brix-no-such-driver", 1) == 0;

class NoAudioOutputTest : public brixtest::SoundTest {
protected:
    NoAudioOutputTest() : SoundTest(false) {}
};

} // namespace

TEST_F(NoAudioOutputTest, EveryCallIsANoOpThatTheDebugLogTellsOnce) {
    ASSERT_TRUE(noDriver);
    KaLog::setLevel(KaLog::Level::Debug);
    storeAudioState(7);
    OALSound* early = brixtest::loadSound("early.caf", brixtest::ima4File(2));
    brixtest::LogCapture log;
    SoundMgr* m = makeManager();
    ASSERT_NE(nullptr, m);
    EXPECT_TRUE(m->impl->unavailable);
    EXPECT_EQ(KaNative::AudioDevice::State::Failed, KaNative::AudioDevice::shared()->state());
    EXPECT_TRUE(log.contains("No audio output could be opened"));

    // Sounds still load, without a buffer.
    ASSERT_NE(nullptr, early);
    EXPECT_EQ(0u, early->buffer);
    OALSound* click = brixtest::loadSound("click.caf", brixtest::ima4File(2));
    ASSERT_NE(nullptr, click);
    EXPECT_EQ(0u, click->buffer);
    resources->add(290, RES_TYPE_SOUND, click);
    resources->add(300, RES_TYPE_MUSIC, early);

    m->play(290, 0, 1.0f);
    m->play(300, 0, 1.0f);
    m->stop(290, -1);
    m->setVolume(290, 0.5f);
    m->pause();
    m->unpause();
    m->suspend();
    m->resume();
    m->stopAllSounds();
    m->stopAllEffects();
    m->stopMusic();
    m->play(290, 0, 1.0f);
    for (const char* operation : {"play", "stop", "setVolume", "pause", "unpause", "suspend", "resume", "stopAllSounds",
                                  "stopAllEffects", "stopMusic"}) {
        SCOPED_TRACE(operation);
        EXPECT_TRUE(log.contains(std::string("SoundMgr::") + operation + " does nothing"));
    }
    // Once per operation, not per call.
    int playLines = 0;
    for (const std::string& line : log.lines()) {
        playLines += line.find("SoundMgr::play does nothing") != std::string::npos;
    }
    EXPECT_EQ(1, playLines);
    for (const SoundMgrImpl::Channel& c : m->impl->channels) {
        EXPECT_EQ(0u, c.source);
        EXPECT_EQ(0u, c.buffer);
    }
    EXPECT_FALSE(m->isSuspended());

    // The categories are the player's: they change and are kept as ever.
    EXPECT_EQ(300, m->musicId);
    m->toggle(AUDIO_MUSIC);
    EXPECT_EQ(5, m->state);
    EXPECT_EQ(5, storedAudioState());
    m->toggle(AUDIO_MASTER);
    EXPECT_EQ(0x50000, storedAudioState());
    EXPECT_TRUE(app->movieManager->muted);
}

// Without debugging, a game without sound says so in one line, whatever it then asks of the sound manager.
TEST_F(NoAudioOutputTest, AtTheUsualLevelOneLineSaysTheGameRunsSilent) {
    ASSERT_TRUE(noDriver);
    storeAudioState(7);
    brixtest::LogCapture log;
    SoundMgr* m = makeManager();
    resources->add(290, RES_TYPE_SOUND, brixtest::loadSound("click.caf", brixtest::ima4File(2)));
    m->play(290, 0, 1.0f);
    m->pause();
    m->unpause();
    m->suspend();
    m->resume();
    m->stopAllSounds();
    EXPECT_TRUE(brixtest::saysOnceItRunsSilent(log.lines()));
}
