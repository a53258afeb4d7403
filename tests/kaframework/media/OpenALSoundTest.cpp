// The sounds and the manager over the real OpenAL output (the null driver in CI: ALSOFT_DRIVERS=null).

#include "kaframework/core/platform/audio/AudioDevice.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/OALSound.h"
#include "kaframework/media/SoundMgr.h"
#include "tests/kaframework/media/SoundTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using KaNative::AudioDevice;
using KaNative::AudioSourceState;

namespace {

// The base gets false, so the fixture's own device stays null and source states are asked from the
// shared audio device instead.
class OpenALSoundTest : public brixtest::SoundTest {
protected:
    OpenALSoundTest() : SoundTest(false) {}

    SoundMgr* startPlaying() {
        // The categories are stored before the manager is made, because it reads them as it
        // starts: 7 is master 1, music 2 and effects 4.
        storeAudioState(7);
        SoundMgr* m = makeManager();
        // An ASSERT cannot stand in a function that returns a value, so this only records the
        // failure; a test that must not go on without an output asserts it again.
        EXPECT_FALSE(m->impl->unavailable) << "OpenAL found no output: run with ALSOFT_DRIVERS=null";
        return m;
    }
    AudioSourceState stateOf(SoundMgr* m, int channel) {
        return AudioDevice::shared()->sourceState(m->impl->channels[channel].source);
    }
};

} // namespace

TEST_F(OpenALSoundTest, AnIma4SoundPlaysAndStopsOnTheOutput) {
    SoundMgr* m = startPlaying();
    ASSERT_FALSE(m->impl->unavailable);
    OALSound* sound = brixtest::loadSound("loop.caf", brixtest::ima4File(40));
    ASSERT_NE(nullptr, sound);
    // Loading makes no buffer: the first play does, and the channel then holds that same buffer.
    EXPECT_EQ(0u, sound->buffer);
    resources->add(203, RES_TYPE_SOUND, sound);
    m->play(203, -1, 0.8f);
    EXPECT_NE(0u, sound->buffer);
    EXPECT_EQ(sound->buffer, m->impl->channels[1].buffer);
    EXPECT_EQ(AudioSourceState::Playing, stateOf(m, 1));
    m->pause();
    EXPECT_EQ(AudioSourceState::Paused, stateOf(m, 1));
    m->unpause();
    EXPECT_EQ(AudioSourceState::Playing, stateOf(m, 1));
    // A count of -1 stops the sound on whatever channels play it, and a stopped channel gives up
    // its buffer.
    m->stop(203, -1);
    EXPECT_EQ(AudioSourceState::Stopped, stateOf(m, 1));
    EXPECT_EQ(0u, m->impl->channels[1].buffer);
}

// OpenAL refuses to delete a buffer that a source holds: the sound's channels let go of it first.
TEST_F(OpenALSoundTest, ASoundFreedWhilePlayingStopsAndTheOutputDeletesItsBuffer) {
    SoundMgr* m = startPlaying();
    ASSERT_FALSE(m->impl->unavailable);
    resources->add(203, RES_TYPE_SOUND, brixtest::loadSound("loop.caf", brixtest::ima4File(40)));
    resources->add(300, RES_TYPE_MUSIC, brixtest::loadSound("music.caf", brixtest::ima4File(40, 7)));
    m->play(203, -1, 1.0f);
    m->play(300, 0, 1.0f);
    ASSERT_EQ(AudioSourceState::Playing, stateOf(m, 0));
    ASSERT_EQ(AudioSourceState::Playing, stateOf(m, 1));
    brixtest::LogCapture log;
    resources->remove(203);
    resources->remove(300);
    // Loading left an autoreleased reference, so removing the sounds from the resources does not
    // free them until the pool is cleared.
    KaAutoReleasePool::instance()->clearPool(true);
    EXPECT_FALSE(log.contains("kept buffer")) << (log.lines().empty() ? "" : log.lines()[0]);
    for (int channel : {0, 1}) {
        EXPECT_EQ(AudioSourceState::Stopped, stateOf(m, channel)) << channel;
        EXPECT_EQ(0u, m->impl->channels[channel].buffer) << channel;
    }
}

TEST_F(OpenALSoundTest, ASoundLoadedWhileSuspendedPlaysAfterResume) {
    SoundMgr* m = startPlaying();
    m->suspend();
    EXPECT_EQ(AudioDevice::State::Suspended, AudioDevice::shared()->state());
    OALSound* sound = brixtest::loadSound("late.caf", brixtest::ima4File(40));
    ASSERT_NE(nullptr, sound);
    // While suspended this gets no buffer, but the request is not lost: the resume below makes the
    // buffer without a second call.
    sound->prepareBuffer();
    EXPECT_EQ(0u, sound->buffer);
    m->resume();
    ASSERT_NE(0u, sound->buffer);
    resources->add(300, RES_TYPE_MUSIC, sound);
    m->play(300, 0, 1.0f);
    EXPECT_EQ(AudioSourceState::Playing, stateOf(m, 0));
}

TEST_F(OpenALSoundTest, SoundsLoadedOnAnotherThreadAcrossSuspendAndResumeAllGetBuffersWhenAsked) {
    SoundMgr* m = startPlaying();
    constexpr int SOUNDS = 24;
    std::vector<KaString*> paths;
    for (int i = 0; i < SOUNDS; ++i) {
        // Each path is retained for the loading thread, which reads it later; the last loop
        // releases it.
        KaString* path = KaString::createWithUtf8(
            brixtest::writeSoundFile("s" + std::to_string(i) + ".caf", brixtest::ima4File(3, uint8_t(i))).c_str());
        retain(path);
        paths.push_back(path);
    }
    std::vector<OALSound*> sounds(SOUNDS, nullptr);
    std::atomic<bool> done{false};
    // The vector has its full size beforehand and the main thread reads it only after the join, so
    // the atomic flag is all that one thread writes while the other reads it.
    std::thread loader([&] {
        for (int i = 0; i < SOUNDS; ++i) {
            sounds[i] = kaAlloc<OALSound>()->initWithPath(paths[i]);
        }
        done = true;
    });
    // The main thread goes in and out of the background while the loading thread works.
    while (!done) {
        // Each pass ends with a resume, so the device is running again when the buffers are asked
        // for below.
        m->suspend();
        m->resume();
    }
    loader.join();
    for (int i = 0; i < SOUNDS; ++i) {
        ASSERT_NE(nullptr, sounds[i]) << i;
        sounds[i]->prepareBuffer();
        EXPECT_NE(0u, sounds[i]->buffer) << i;
        // These sounds come straight from kaAlloc and not through the autoreleasing loader, so the
        // test owns them and has to release them.
        release(sounds[i]);
        release(paths[i]);
    }
}
