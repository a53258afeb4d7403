/*
 * Checks the sound manager's rules against an in-memory mixer: which categories are on, which
 * channel a sound gets, and what pausing, suspending and freeing do to it. A test usually stores a
 * category state, makes the manager through start, plays sounds by id, and then compares the
 * channels with the mixer's sources. Channel 0 belongs to music and the channels from 1 up to
 * effects, so the expected channel numbers follow from the order of the play calls. A channel
 * whose buffer is 0 holds no sound, while a finished one keeps its buffer. Tests that loop over
 * cases release the manager after each case, so the next one starts with fresh channels.
 */
#include "kaframework/media/SoundMgr.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/media/OALSound.h"
#include "tests/kaframework/media/SoundTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using KaNative::AudioSourceState;

namespace {

constexpr int MUSIC_A = 300;
constexpr int MUSIC_B = 301;
constexpr int CLICK = 290;
constexpr int SPLASH = 262;
// Registered as an image, to show that an id of another resource type plays nothing.
constexpr int PICTURE = 91;

class SoundMgrTest : public brixtest::SoundTest {
protected:
    // A manager over the stored categories, with two music tracks and two effects loaded.
    SoundMgr* start(int audioState) {
        // The state has to be stored first, because the manager reads it while it is being made.
        storeAudioState(audioState);
        SoundMgr* m = makeManager();
        add(MUSIC_A, RES_TYPE_MUSIC);
        add(MUSIC_B, RES_TYPE_MUSIC);
        add(CLICK, RES_TYPE_SOUND);
        add(SPLASH, RES_TYPE_SOUND_ALT);
        return m;
    }
    OALSound* add(int id, ResType type) {
        // The id also seeds the audio bytes, cut to 8 bits: 300 gives 44, 301 gives 45, 290 gives
        // 34 and 262 gives 6, so the four sounds differ.
        OALSound* sound =
            brixtest::loadSound("sound" + std::to_string(id) + ".caf", brixtest::ima4File(2, uint8_t(id)));
        resources->add(id, type, sound);
        return sound;
    }
    // The id must have a loaded sound, since the result is dereferenced unchecked. The buffer is 0
    // until the sound is first played or prepared.
    uint32_t bufferOf(int id) { return static_cast<OALSound*>(resources->getResource(id))->buffer; }
    // Goes through the application's current manager, so the reference ends with that manager.
    SoundMgrImpl::Channel& channel(int i) { return manager()->impl->channels[i]; }
    AudioSourceState stateOf(int i) { return device->sourceState(channel(i).source); }
    brixtest::MemoryAudioDevice::Source sourceOf(int i) { return device->source(channel(i).source); }
    SoundMgr* manager() { return app->soundManager; }
    // Asks the device for each state rather than the manager, so paused, finished and stopped
    // channels do not count.
    int playingChannels() {
        int n = 0;
        for (int i = 0; i < manager()->impl->channelCount(); ++i) {
            n += stateOf(i) == AudioSourceState::Playing;
        }
        return n;
    }
    bool movieMuted() { return app->movieManager->muted; }
    // The resource manager lets go of the sound, and the autorelease pool of its loading: it is freed.
    void freeSound(int id) {
        resources->remove(id);
        KaAutoReleasePool::instance()->clearPool(true);
    }
};

} // namespace

// Bits 1, 2 and 4 are master, music and effects. Turning master off moves the choices 16 bits up,
// 7 becoming 0x70000, and turning it on brings them back. In the last case 0x70000 becomes 0x70003
// when music is toggled; master off then saves just the 3, so master on gives 3 and the older 7 is
// gone.
TEST_F(SoundMgrTest, CategoryTogglesFollowTheMasterRulesAndAreSavedAtOnce) {
    struct Case {
        const char* name;
        int initial;
        std::vector<int> toggles;
        int expected;
    };
    const Case cases[] = {
        {"master off keeps the choices in the high half", 7, {1}, 0x70000},
        {"master on again restores them", 7, {1, 1}, 7},
        {"master on from nothing brings music and effects", 0, {1}, 7},
        {"the last category takes master with it", 5, {4}, 0},
        {"a category alone brings master back", 5, {4, 2}, 3},
        {"a category while master is off keeps the saved half", 0x70000, {2}, 0x70003},
        {"master off and on again keeps only the categories that were on", 0x70000, {2, 1, 1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundMgr* m = start(c.initial);
        for (int bits : c.toggles) {
            m->toggle(bits);
        }
        EXPECT_EQ(c.expected, m->state);
        // Read back from the preferences file and not from memory, which shows that each toggle
        // has been written out.
        EXPECT_EQ(c.expected, storedAudioState());
        // The next case needs a manager that reads its own initial state; start also replaces the
        // sounds under the same ids.
        releaseAndNull(app->soundManager);
    }
}

TEST_F(SoundMgrTest, TurnOnAndOffToggleOnlyWhenNeeded) {
    SoundMgr* m = start(7);
    m->turnOn(AUDIO_EFFECTS);
    EXPECT_EQ(7, m->state);
    m->turnOff(AUDIO_EFFECTS);
    EXPECT_EQ(3, m->state);
    // A second turnOff must leave 3 alone; a plain toggle here would bring the effects back and
    // give 7.
    m->turnOff(AUDIO_EFFECTS);
    EXPECT_EQ(3, m->state);
    EXPECT_FALSE(m->isEnabled(AUDIO_EFFECTS));
    EXPECT_TRUE(m->isEnabled(AUDIO_MASTER | AUDIO_MUSIC));
    m->turnOn(AUDIO_EFFECTS);
    EXPECT_EQ(7, m->state);
}

TEST_F(SoundMgrTest, LoadStateReadsTheStoredCategoriesAndMutesMoviesWithoutEffects) {
    SoundMgr* m = start(7);
    EXPECT_EQ(7, m->state);
    EXPECT_FALSE(movieMuted());
    releaseAndNull(app->soundManager);
    app->preferences->deleteKey(Preferences::AUDIO_STATE, true);
    // Made directly and not through start, which would store a state again. Without a stored key
    // the state is 0, so effects are off and movies are muted.
    m = makeManager();
    EXPECT_EQ(0, m->state);
    EXPECT_TRUE(movieMuted());
    EXPECT_EQ(-1, m->musicId);
}

// The small set has 20 channels and the full one 36. The flag decides how many are made when the
// manager is created, and channelCount looks at it again later.
TEST_F(SoundMgrTest, ChannelsAreMadeOnceAtTheirPosition) {
    start(7);
    ASSERT_EQ(20u, manager()->impl->channels.size());
    EXPECT_EQ(20u, device->sourceCount());
    brixtest::MemoryAudioDevice::Source s = sourceOf(7);
    EXPECT_EQ(0.0f, s.position[0]);
    EXPECT_EQ(-70.0f, s.position[1]);
    EXPECT_EQ(25.0f, s.position[2]);
    EXPECT_EQ(50.0f, s.referenceDistance);
    releaseAndNull(app->soundManager);
    // The manager owns its sources: releasing it gives them all back to the device.
    EXPECT_EQ(0u, device->sourceCount());
    FEW_SOUND_SOURCES = false;
    makeManager();
    EXPECT_EQ(36u, manager()->impl->channels.size());
    // A flag changed after the channels were made never runs past them.
    EXPECT_EQ(36, manager()->impl->channelCount());
    // All 36 channels still exist, but with the flag set again only the first 20 are counted.
    FEW_SOUND_SOURCES = true;
    EXPECT_EQ(20, manager()->impl->channelCount());
}

TEST_F(SoundMgrTest, MasterOffStopsEverythingAndMasterOnRestartsTheRememberedMusic) {
    SoundMgr* m = start(7);
    m->play(MUSIC_A, 0, 0.3f);
    m->play(CLICK, 0, 1.0f);
    ASSERT_EQ(2, playingChannels());
    m->toggle(AUDIO_MASTER);
    EXPECT_EQ(0, playingChannels());
    // Stopping also lets go of the buffers, so the music below has to be bound again and does not
    // merely continue.
    EXPECT_EQ(0u, channel(0).buffer);
    EXPECT_EQ(0u, channel(1).buffer);
    EXPECT_TRUE(movieMuted());
    m->toggle(AUDIO_MASTER);
    EXPECT_FALSE(movieMuted());
    EXPECT_EQ(AudioSourceState::Playing, stateOf(0));
    EXPECT_EQ(bufferOf(MUSIC_A), channel(0).buffer);
    // The click is not remembered.
    EXPECT_EQ(1, playingChannels());
}

TEST_F(SoundMgrTest, MusicIsRememberedWhileOffAndPlaysLoopingAtFullVolume) {
    SoundMgr* m = start(AUDIO_MASTER | AUDIO_EFFECTS);
    // With music off the call only records the id; the toggle below is what starts the track.
    m->play(MUSIC_A, 0, 0.2f);
    EXPECT_EQ(MUSIC_A, m->musicId);
    EXPECT_EQ(0, playingChannels());
    m->toggle(AUDIO_MUSIC);
    EXPECT_EQ(AudioSourceState::Playing, stateOf(0));
    EXPECT_EQ(bufferOf(MUSIC_A), channel(0).buffer);
    // The call passed loop 0 and volume 0.2, yet the track loops at gain 1: neither value applies
    // to music.
    EXPECT_TRUE(sourceOf(0).looping);
    EXPECT_EQ(1.0f, sourceOf(0).gain);
    EXPECT_TRUE(static_cast<OALSound*>(resources->getResource(MUSIC_A))->looping);
    m->toggle(AUDIO_MUSIC);
    EXPECT_EQ(0u, channel(0).buffer);
    EXPECT_EQ(MUSIC_A, m->musicId);
}

TEST_F(SoundMgrTest, ASecondTrackWaitsUntilTheMusicWasStopped) {
    SoundMgr* m = start(7);
    m->play(MUSIC_A, 0, 1.0f);
    m->play(MUSIC_B, 0, 1.0f);
    // The second call changes the remembered id at once but leaves channel 0 alone, so for now
    // musicId and the playing track differ.
    EXPECT_EQ(bufferOf(MUSIC_A), channel(0).buffer);
    EXPECT_EQ(MUSIC_B, m->musicId);
    m->stopMusic();
    EXPECT_EQ(AudioSourceState::Stopped, stateOf(0));
    // Stopping does not move on to the remembered track by itself; it takes another play call.
    m->play(MUSIC_B, 0, 1.0f);
    EXPECT_EQ(bufferOf(MUSIC_B), channel(0).buffer);
    EXPECT_EQ(AudioSourceState::Playing, stateOf(0));
    // stop with a music id stops channel 0 whatever it plays.
    m->stop(MUSIC_A, 1);
    EXPECT_EQ(0u, channel(0).buffer);
    EXPECT_EQ(MUSIC_B, m->musicId);
}

TEST_F(SoundMgrTest, EffectsTakeAFinishedChannelOfTheSameSoundThenAFreeOneThenAnyFinishedOne) {
    SoundMgr* m = start(7);
    m->play(CLICK, 0, 1.0f);
    m->play(SPLASH, 0, 1.0f);
    ASSERT_EQ(bufferOf(CLICK), channel(1).buffer);
    ASSERT_EQ(bufferOf(SPLASH), channel(2).buffer);
    // Lets the source reach its end as a short sound would; the channel keeps its buffer, which is
    // how the next play recognises it.
    device->finish(channel(2).source);
    // The splash played to its end on channel 2: the next splash takes that channel again, not free channel 3.
    m->play(SPLASH, 0, 0.5f);
    EXPECT_EQ(AudioSourceState::Playing, stateOf(2));
    EXPECT_EQ(0.5f, channel(2).volume);
    EXPECT_EQ(0.5f, sourceOf(2).gain);
    EXPECT_EQ(0u, channel(3).buffer);

    // With every effect channel taken, a finished channel of another sound is rebound.
    for (int i = 0; i < 17; ++i) {
        m->play(CLICK, 0, 1.0f);
    }
    ASSERT_EQ(19, playingChannels());
    // The splash on channel 2 is still playing, so the only channel to take is 5, whose click has
    // ended.
    device->finish(channel(5).source);
    m->play(SPLASH, 0, 1.0f);
    EXPECT_EQ(bufferOf(SPLASH), channel(5).buffer);
    EXPECT_EQ(AudioSourceState::Playing, stateOf(5));
}

// Dropped means not queued: the splash does not start later by itself, and only a call made after
// a channel has finished gets through.
TEST_F(SoundMgrTest, WithEveryEffectChannelBusyTheNextEffectIsDroppedUntilOneFinishes) {
    SoundMgr* m = start(AUDIO_MASTER | AUDIO_EFFECTS);
    for (int i = 0; i < 19; ++i) {
        m->play(CLICK, 0, 1.0f);
    }
    ASSERT_EQ(19, playingChannels());
    m->play(SPLASH, 0, 1.0f);
    // A paused sound is never cut off either.
    m->pause();
    // Paused channels are not playing either, so a search for channels that merely do not play
    // would wrongly take one here.
    m->play(SPLASH, 0, 1.0f);
    m->unpause();
    EXPECT_EQ(19, playingChannels());
    for (int i = 1; i < 20; ++i) {
        EXPECT_EQ(bufferOf(CLICK), channel(i).buffer);
    }
    // Any effect channel would do; after the splash takes over 11 the count is 19 again.
    device->finish(channel(11).source);
    m->play(SPLASH, 0, 1.0f);
    EXPECT_EQ(bufferOf(SPLASH), channel(11).buffer);
    EXPECT_EQ(19, playingChannels());
    // Channel 0 is never used for effects.
    EXPECT_EQ(0u, channel(0).buffer);
}

TEST_F(SoundMgrTest, LoopCountsSetTheSoundsLooping) {
    SoundMgr* m = start(7);
    const struct {
        int loop;
        // Positive counts and -1 loop, while 0 and -2 play once. The source has only an on or off
        // loop, so 1 and 3 give the same result.
        bool looping;
    } cases[] = {{0, false}, {1, true}, {3, true}, {-1, true}, {-2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loop);
        // Frees channel 1 for the next case; otherwise the new click could land on channel 2 while
        // the check still read the old one.
        m->stopAllEffects();
        m->play(CLICK, c.loop, 1.0f);
        EXPECT_EQ(c.looping, sourceOf(1).looping);
    }
}

TEST_F(SoundMgrTest, StopCountsChannelsInOrder) {
    SoundMgr* m = start(7);
    // The splash takes channel 1 and the clicks 2, 3 and 4. A count of 1 therefore stops only
    // channel 2, the lowest one with a click, and -1 stops the rest.
    m->play(SPLASH, 0, 1.0f);
    for (int i = 0; i < 3; ++i) {
        m->play(CLICK, -1, 1.0f);
    }
    m->stop(CLICK, 1);
    EXPECT_EQ(0u, channel(2).buffer);
    EXPECT_EQ(bufferOf(CLICK), channel(3).buffer);
    EXPECT_EQ(bufferOf(CLICK), channel(4).buffer);
    m->stop(CLICK, -1);
    EXPECT_EQ(0u, channel(3).buffer);
    EXPECT_EQ(0u, channel(4).buffer);
    EXPECT_EQ(AudioSourceState::Playing, stateOf(1));
    m->stopAllEffects();
    EXPECT_EQ(0, playingChannels());
}

TEST_F(SoundMgrTest, SetVolumeChangesTheChannelsPlayingThatSound) {
    SoundMgr* m = start(7);
    m->play(CLICK, -1, 1.0f);
    m->play(SPLASH, -1, 1.0f);
    m->play(CLICK, -1, 1.0f);
    // The clicks are on channels 1 and 3 with the splash between them, so the change must go past
    // the first match and skip channel 2.
    m->setVolume(CLICK, 0.25f);
    EXPECT_EQ(0.25f, sourceOf(1).gain);
    EXPECT_EQ(0.25f, channel(3).volume);
    EXPECT_EQ(1.0f, sourceOf(2).gain);
}

TEST_F(SoundMgrTest, EffectsOffStopsTheEffectsAndMutesTheMovie) {
    SoundMgr* m = start(7);
    m->play(MUSIC_A, 0, 1.0f);
    m->play(CLICK, -1, 1.0f);
    m->toggle(AUDIO_EFFECTS);
    EXPECT_TRUE(movieMuted());
    EXPECT_EQ(0u, channel(1).buffer);
    EXPECT_EQ(AudioSourceState::Playing, stateOf(0));
    // With effects off the click is not started, so the one playing channel is the music.
    m->play(CLICK, 0, 1.0f);
    EXPECT_EQ(1, playingChannels());
    // Turning them on plays nothing by itself.
    m->toggle(AUDIO_EFFECTS);
    EXPECT_FALSE(movieMuted());
    EXPECT_EQ(1, playingChannels());
}

TEST_F(SoundMgrTest, PausedChannelsWaitForUnpauseWhileNewSoundsStillPlay) {
    SoundMgr* m = start(7);
    m->play(MUSIC_A, 0, 1.0f);
    m->play(CLICK, -1, 1.0f);
    m->pause();
    EXPECT_TRUE(m->paused);
    EXPECT_EQ(AudioSourceState::Paused, stateOf(0));
    EXPECT_EQ(AudioSourceState::Paused, stateOf(1));
    // Pausing holds the channels that were playing at that moment; it does not block later
    // effects, which start on a free channel.
    m->play(SPLASH, 0, 1.0f);
    EXPECT_EQ(AudioSourceState::Playing, stateOf(2));
    // While paused a music toggle does not restart the remembered track.
    m->toggle(AUDIO_MUSIC);
    m->toggle(AUDIO_MUSIC);
    EXPECT_EQ(0u, channel(0).buffer);
    m->unpause();
    EXPECT_FALSE(m->paused);
    // Unpausing continues only sources that are paused. Channel 0 was emptied meanwhile, so it
    // stays stopped although the music category is on.
    EXPECT_EQ(AudioSourceState::Playing, stateOf(1));
    EXPECT_EQ(AudioSourceState::Stopped, stateOf(0));
}

TEST_F(SoundMgrTest, WhileSuspendedNoChannelStartsOrStops) {
    SoundMgr* m = start(7);
    m->play(CLICK, -1, 1.0f);
    m->play(MUSIC_A, 0, 1.0f);
    m->suspend();
    EXPECT_TRUE(m->isSuspended());
    EXPECT_EQ(KaNative::AudioDevice::State::Suspended, device->state());
    // Calls made while suspended are dropped, not kept for the resume: neither the splash nor the
    // stops take effect later. Only the remembered music id still changes, to MUSIC_B.
    m->play(SPLASH, 0, 1.0f);
    m->play(MUSIC_B, 0, 1.0f);
    m->stop(CLICK, -1);
    m->stopAllSounds();
    m->pause();
    m->unpause();
    EXPECT_EQ(MUSIC_B, m->musicId);
    m->resume();
    EXPECT_FALSE(m->isSuspended());
    // The sources go on from where they were.
    EXPECT_EQ(AudioSourceState::Playing, stateOf(0));
    EXPECT_EQ(AudioSourceState::Playing, stateOf(1));
    // The first track plays on although the second is now the remembered one.
    EXPECT_EQ(bufferOf(MUSIC_A), channel(0).buffer);
    EXPECT_EQ(bufferOf(CLICK), channel(1).buffer);
    EXPECT_EQ(0u, channel(2).buffer);
}

TEST_F(SoundMgrTest, ResumeWhileOtherAudioPlaysLeavesTheMusicStopped) {
    SoundMgr* m = start(7);
    m->play(MUSIC_A, 0, 1.0f);
    m->suspend();
    // Set while suspended, because the resume is where the manager finds out and stops the music.
    device->otherAudioPlaying = true;
    m->resume();
    EXPECT_EQ(0u, channel(0).buffer);
    EXPECT_EQ(AudioSourceState::Stopped, stateOf(0));
    // Music stays silent while it plays; effects do not.
    m->play(MUSIC_A, 0, 1.0f);
    EXPECT_EQ(0u, channel(0).buffer);
    m->play(CLICK, 0, 1.0f);
    EXPECT_EQ(AudioSourceState::Playing, stateOf(1));
    device->otherAudioPlaying = false;
    // Once the other audio has ended, a new play call starts the music again.
    m->play(MUSIC_A, 0, 1.0f);
    EXPECT_EQ(AudioSourceState::Playing, stateOf(0));
}

TEST_F(SoundMgrTest, IdsThatAreNoLoadedSoundChangeNothing) {
    SoundMgr* m = start(7);
    resources->add(PICTURE, RES_TYPE_IMAGE, nullptr);
    resources->add(205, RES_TYPE_SOUND, nullptr);
    resources->add(302, RES_TYPE_MUSIC, nullptr);
    // An image, an effect and a track that are in the catalogue without a sound, and an id that is
    // not there at all. 9999 comes after 302, so the last check also shows that an unknown id does
    // not replace the remembered one.
    for (int id : {PICTURE, 205, 302, 9999}) {
        SCOPED_TRACE(id);
        m->play(id, 0, 1.0f);
        m->setVolume(id, 0.5f);
        m->stop(id, -1);
        EXPECT_EQ(0, playingChannels());
    }
    // A music id is remembered even when its sound is not loaded; other ids are not.
    EXPECT_EQ(302, m->musicId);
}

// Code that plays a sound goes through the application's manager with its loop and volume; before the application
// has one (tests, a headless start) it says nothing and plays nothing.
TEST_F(SoundMgrTest, PlaySoundGoesThroughTheApplicationsManagerAndIsSilentWithoutOne) {
    {
        // The capture ends with this block, before the manager is made, so it covers only the call
        // without a manager.
        brixtest::LogCapture log;
        EXPECT_EQ(nullptr, SoundMgr::current());
        playSound(CLICK);
        EXPECT_TRUE(log.lines().empty());
    }
    start(7);
    EXPECT_EQ(manager(), SoundMgr::current());
    playSound(CLICK, -1, 0.5f);
    EXPECT_EQ(1, playingChannels());
    EXPECT_TRUE(sourceOf(1).looping);
    EXPECT_FLOAT_EQ(0.5f, sourceOf(1).gain);
}

TEST_F(SoundMgrTest, ASoundFreedWhilePlayingStopsAndItsBufferGoes) {
    struct Case {
        const char* name;
        int id;
        int loop;
        bool suspendFirst;
    };
    const Case cases[] = {
        {"a looping effect", CLICK, -1, false},
        {"the music", MUSIC_A, 0, false},
        {"an effect freed while suspended, deleted at the resume", SPLASH, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundMgr* m = start(7);
        m->play(c.id, c.loop, 1.0f);
        // A second effect takes a second channel, so two channels hold the buffer and both must
        // let go; a second call for the music leaves it on channel 0 alone.
        m->play(c.id, c.loop, 1.0f);
        // Kept as a number, because after the free there is no sound left to ask.
        const uint32_t buffer = bufferOf(c.id);
        std::vector<int> holding;
        for (int i = 0; i < m->impl->channelCount(); ++i) {
            if (channel(i).buffer == buffer) {
                holding.push_back(i);
            }
        }
        ASSERT_FALSE(holding.empty());
        const size_t buffers = device->bufferCount();
        brixtest::LogCapture log;
        if (c.suspendFirst) {
            m->suspend();
            // The channels cannot be changed while suspended, so the buffer outlives its sound and
            // the resume deletes it.
            freeSound(c.id);
            EXPECT_NE(nullptr, device->buffer(buffer)) << "no context: the buffer waits";
            m->resume();
        } else {
            freeSound(c.id);
        }
        EXPECT_EQ(nullptr, device->buffer(buffer));
        EXPECT_EQ(buffers - 1, device->bufferCount());
        for (int i : holding) {
            EXPECT_EQ(0u, channel(i).buffer) << i;
            EXPECT_EQ(0u, sourceOf(i).buffer) << i;
            EXPECT_EQ(AudioSourceState::Stopped, stateOf(i)) << i;
        }
        EXPECT_FALSE(log.contains("kept buffer"));
        // The freed channels serve the next effect.
        m->play(CLICK == c.id ? SPLASH : CLICK, 0, 1.0f);
        EXPECT_EQ(1, playingChannels());
        releaseAndNull(app->soundManager);
    }
}

TEST_F(SoundMgrTest, ABufferTheDeviceKeepsIsLogged) {
    start(7);
    // Makes the buffer without playing, so no channel of the manager holds it.
    static_cast<OALSound*>(resources->getResource(CLICK))->prepareBuffer();
    const uint32_t buffer = bufferOf(CLICK);
    // A source of nobody's channels holds it: only the device could let it go.
    const uint32_t stranger = device->newSource();
    // Freeing a sound clears the manager's own channels only, so this source keeps hold and the
    // device refuses the deletion.
    device->setSourceBuffer(stranger, buffer);
    brixtest::LogCapture log;
    freeSound(CLICK);
    EXPECT_NE(nullptr, device->buffer(buffer));
    EXPECT_TRUE(log.contains("The audio device kept buffer " + std::to_string(buffer) + " of a freed sound"));
}
