/*
 * Loads small sound files built in memory, written out and read back, and checks when their
 * decoded samples reach a buffer of the in-memory audio device. Loading only reads the format,
 * rate and size; prepareBuffer(), called directly or through the manager's play(), makes the
 * buffer. That needs an open, running output, so a test either calls SoundContext::open() or makes
 * a manager first. Without one the sound waits, and it gets its buffer when the output opens or
 * resumes, unless it has been freed by then.
 */
#include "kaframework/media/OALSound.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundContext.h"
#include "kaframework/media/SoundMgr.h"
#include "tests/kaframework/media/SoundTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using brixtest::CafBuilder;
using brixtest::CafDescription;
using brixtest::loadSound;
using KaNative::AudioDevice;
using KaNative::AudioFormat;

namespace {

class OALSoundTest : public brixtest::SoundTest {};

} // namespace

TEST_F(OALSoundTest, ALoadedSoundHoldsItsSamplesInOneBufferFromItsFirstPlay) {
    // No manager is made here, so the output is opened by hand; otherwise prepareBuffer() would
    // leave every sound waiting with buffer 0.
    ASSERT_TRUE(SoundContext::open());
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        AudioFormat format;
        int frequency;
        // Size after decoding, not in the file. An IMA4 packet takes 34 bytes per channel and
        // gives 64 samples of 16 bits, so 3 stereo packets are 204 bytes stored and 3 * 256 = 768
        // decoded. PCM keeps its size.
        size_t bytes;
    };
    // 40 bytes divide evenly both ways: 10 stereo frames of 16 bits, or 40 mono samples of 8 bits.
    std::vector<uint8_t> stereoPcm(40, 0x11);
    // The 16-bit PCM row is used again after the loop as cases[2], so it must stay third.
    const Case cases[] = {
        {"mono IMA4, 5 packets", brixtest::ima4File(5), AudioFormat::Mono16, 22050, 5 * 128},
        {"stereo IMA4, 3 packets",
         CafBuilder().desc(CafDescription::ima4(2, 32000)).data(std::vector<uint8_t>(3 * 68, 0x42)).bytes(),
         AudioFormat::Stereo16, 32000, 3 * 256},
        {"stereo 16-bit PCM", CafBuilder().desc(CafDescription::pcm16(2)).data(stereoPcm).bytes(),
         AudioFormat::Stereo16, 22050, 40},
        {"mono 8-bit PCM", CafBuilder().desc(CafDescription::pcm8(1)).data(stereoPcm).bytes(), AudioFormat::Mono8,
         11025, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OALSound* sound = loadSound("sound.caf", c.file);
        ASSERT_NE(nullptr, sound);
        EXPECT_STREQ("OALSound", sound->className());
        EXPECT_EQ(c.format, sound->format);
        EXPECT_EQ(c.frequency, sound->frequency);
        EXPECT_EQ(int32_t(c.bytes), sound->size);
        EXPECT_FALSE(sound->looping);
        // The output is already open, so a zero here shows that loading by itself makes no buffer.
        EXPECT_EQ(0u, sound->buffer);
        sound->prepareBuffer();
        const brixtest::MemoryAudioDevice::Buffer* buffer = device->buffer(sound->buffer);
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(c.format, buffer->format);
        EXPECT_EQ(c.frequency, buffer->frequency);
        EXPECT_EQ(c.bytes, buffer->samples.size());
    }
    // The PCM file's bytes reach the buffer as they were stored.
    OALSound* pcm = loadSound("pcm.caf", cases[2].file);
    pcm->prepareBuffer();
    EXPECT_EQ(stereoPcm, device->buffer(pcm->buffer)->samples);
    // 8-bit bytes too: the buffer reads them as unsigned samples (0x80 silence), so none is shifted or flipped,
    // whatever flags the description carries.
    const std::vector<uint8_t> eightBit{0x00, 0x01, 0x7F, 0x80, 0x81, 0xFE, 0xFF, 0x80};
    for (uint32_t flags : {0u, 2u, 4u, 6u}) {
        SCOPED_TRACE(flags);
        CafDescription description = CafDescription::pcm8(2);
        description.flags = flags;
        OALSound* bytes = loadSound("pcm8.caf", CafBuilder().desc(description).data(eightBit).bytes());
        ASSERT_NE(nullptr, bytes);
        EXPECT_EQ(AudioFormat::Stereo8, bytes->format);
        bytes->prepareBuffer();
        EXPECT_EQ(eightBit, device->buffer(bytes->buffer)->samples);
    }
}

TEST_F(OALSoundTest, BadFilesGiveNoSoundAndNoBufferWithALogLineNamingTheFile) {
    ASSERT_TRUE(SoundContext::open());
    std::vector<uint8_t> good = brixtest::ima4File(2);
    CafDescription aac = CafDescription::ima4(1);
    // The format code is four characters long, so the trailing space belongs to it and shows up in
    // the logged reason.
    aac.format = "aac ";
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* reason;
    };
    // Each file breaks one thing: the first lacks its last byte, the second declares 1 << 20 =
    // 1048576 bytes but holds 68, the third declares 9 packets where 68 bytes hold two mono ones,
    // and the last names a format that is not accepted.
    const Case cases[] = {
        {"truncated.caf", std::vector<uint8_t>(good.begin(), good.end() - 1), "truncated"},
        {"lying.caf", CafBuilder().desc(CafDescription::ima4(1)).data(std::vector<uint8_t>(68), 1 << 20).bytes(),
         "claims 1048576 bytes"},
        {"packets.caf", CafBuilder().desc(CafDescription::ima4(1)).pakt(9).data(std::vector<uint8_t>(68)).bytes(),
         "9 packets"},
        {"unknown.caf", CafBuilder().desc(aac).data(std::vector<uint8_t>(68)).bytes(), "'aac '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a line logged for an earlier file cannot satisfy the
        // checks on this one.
        brixtest::LogCapture log;
        EXPECT_EQ(nullptr, loadSound(c.name, c.file));
        EXPECT_TRUE(log.contains(c.name)) << (log.lines().empty() ? "" : log.lines().front());
        EXPECT_TRUE(log.contains(c.reason));
    }
    brixtest::LogCapture log;
    // Called directly because loadSound() is given contents for its file, and here no file may
    // exist.
    EXPECT_EQ(nullptr, OALSound::createWithPath(KaString::createWithUtf8("/nonexistent/sound.caf")));
    EXPECT_TRUE(log.contains("/nonexistent/sound.caf"));
    EXPECT_EQ(0u, device->bufferCount());
}

// Most sounds a screen loads never play there: a buffer is made at a sound's first play, once.
TEST_F(OALSoundTest, OnlyASoundThatPlaysGetsABufferAndItKeepsIt) {
    // Stored before the manager is made, which takes its categories from it; with effects or music
    // off, the plays below would make no buffers.
    storeAudioState(7);
    SoundMgr* manager = makeManager();
    OALSound* played = loadSound("played.caf", brixtest::ima4File(4));
    OALSound* music = loadSound("music.caf", brixtest::ima4File(3));
    OALSound* quiet = loadSound("quiet.caf", brixtest::ima4File(4));
    ASSERT_TRUE(played && music && quiet);
    EXPECT_EQ(0u, device->bufferCount());
    resources->add(203, RES_TYPE_SOUND, played);
    resources->add(204, RES_TYPE_SOUND, quiet);
    resources->add(300, RES_TYPE_MUSIC, music);
    manager->play(203, 0, 1.0f);
    manager->play(300, 0, 1.0f);
    ASSERT_NE(0u, played->buffer);
    ASSERT_NE(0u, music->buffer);
    // Music plays on channel 0, and the first effect lands on channel 1.
    EXPECT_EQ(played->buffer, manager->impl->channels[1].buffer);
    EXPECT_EQ(music->buffer, manager->impl->channels[0].buffer);
    EXPECT_EQ(4u * 128, device->buffer(played->buffer)->samples.size());
    const uint32_t first = played->buffer;
    manager->play(203, 0, 1.0f);
    EXPECT_EQ(first, played->buffer);
    EXPECT_EQ(0u, quiet->buffer);
    // Three sounds are loaded but only two have played; the repeated play of 203 added none.
    EXPECT_EQ(2u, device->bufferCount());
    // An effect asked for while effects are off makes nothing either.
    manager->turnOff(AUDIO_EFFECTS);
    // This has to be the sound that never played: one that already has its buffer would show
    // nothing.
    manager->play(204, 0, 1.0f);
    EXPECT_EQ(0u, quiet->buffer);
}

// The file is read again at the first play: whatever happened to it since the load, the buffer holds what the
// file holds then, or the sound stays silent with one line naming the file.
TEST_F(OALSoundTest, AFileChangedOrGoneBeforeTheFirstPlay) {
    ASSERT_TRUE(SoundContext::open());
    struct Case {
        const char* name;
        std::vector<uint8_t> later; // empty: the file is gone
        size_t bytes;               // in the buffer; 0 for none
    };
    const Case cases[] = {
        {"shorter.caf", brixtest::ima4File(1), 128},
        {"longer.caf", brixtest::ima4File(6), 6 * 128},
        {"gone.caf", {}, 0},
        {"damaged.caf", {'c', 'a', 'f', 'f'}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three packets decode to 384 bytes, a size no later file gives, so a value left over from
        // the load cannot pass for the new one.
        OALSound* sound = loadSound(c.name, brixtest::ima4File(3));
        ASSERT_NE(nullptr, sound);
        EXPECT_EQ(3 * 128, sound->size);
        // The same name replaces the file just loaded. For the missing-file case this writes an
        // empty file first, mainly to get the path to remove.
        const std::string path = brixtest::writeSoundFile(c.name, c.later);
        if (c.later.empty()) {
            std::remove(path.c_str());
        }
        // Started after the load, so it holds only what the first play logs.
        brixtest::LogCapture log;
        sound->prepareBuffer();
        if (c.bytes == 0) {
            EXPECT_EQ(0u, sound->buffer);
            EXPECT_TRUE(log.contains(c.name));
            EXPECT_TRUE(log.contains("stays silent"));
            continue;
        }
        // A file that changed but is still valid is not an error, so nothing is logged, and size
        // follows the new contents: 384 becomes 128 or 768.
        EXPECT_TRUE(log.lines().empty());
        ASSERT_NE(0u, sound->buffer);
        EXPECT_EQ(int32_t(c.bytes), sound->size);
        EXPECT_EQ(c.bytes, device->buffer(sound->buffer)->samples.size());
    }
}

TEST_F(OALSoundTest, ASoundLoadedWhileSuspendedGetsItsBufferOnResume) {
    SoundMgr* manager = makeManager();
    manager->suspend();
    OALSound* sound = loadSound("late.caf", brixtest::ima4File(4));
    ASSERT_NE(nullptr, sound);
    sound->prepareBuffer();
    // No context is current: the samples wait.
    EXPECT_EQ(0u, sound->buffer);
    // Resuming is enough: prepareBuffer() is not called a second time.
    manager->resume();
    ASSERT_NE(0u, sound->buffer);
    EXPECT_EQ(4u * 128, device->buffer(sound->buffer)->samples.size());
    // And it plays.
    storeAudioState(7);
    // The manager was made before this state was stored, so it has to read it again for the effect
    // to be played.
    manager->loadState();
    resources->add(203, RES_TYPE_SOUND, sound);
    manager->play(203, 0, 1.0f);
    EXPECT_EQ(sound->buffer, manager->impl->channels[1].buffer);
    EXPECT_EQ(KaNative::AudioSourceState::Playing, device->sourceState(manager->impl->channels[1].source));
}

TEST_F(OALSoundTest, SoundsLoadedBeforeTheManagerGetBuffersWhenItOpensTheOutput) {
    OALSound* early = loadSound("early.caf", brixtest::ima4File(1));
    // Neither a manager nor a context exists yet, so this only puts the sound among those waiting.
    early->prepareBuffer();
    // One freed before the output opens leaves nothing behind.
    OALSound* freed = kaAlloc<OALSound>()->initWithPath(
        KaString::createWithUtf8(brixtest::writeSoundFile("freed.caf", brixtest::ima4File(1)).c_str()));
    // It must be waiting before it is released, or the test would not show that freeing takes it
    // off the wait.
    freed->prepareBuffer();
    release(freed);
    EXPECT_EQ(0u, early->buffer);
    makeManager();
    EXPECT_NE(0u, early->buffer);
    // The one buffer belongs to the early sound; a second would mean the freed one was still
    // waiting.
    EXPECT_EQ(1u, device->bufferCount());
}

TEST_F(OALSoundTest, WithoutAnOutputSoundsLoadButStaySilent) {
    // Set before the manager is made, since that is when opening the output is tried.
    device->opens = false;
    OALSound* waiting = loadSound("waiting.caf", brixtest::ima4File(1));
    waiting->prepareBuffer();
    // The device says that it runs silent; the manager only stops asking it for anything.
    EXPECT_TRUE(makeManager()->impl->unavailable);
    EXPECT_EQ(0u, waiting->buffer);
    // Covers the other order: the first sound was waiting when the opening failed, this one is
    // loaded after the failure. Loading needs no output, so it still succeeds.
    OALSound* after = loadSound("after.caf", brixtest::ima4File(1));
    ASSERT_NE(nullptr, after);
    after->prepareBuffer();
    EXPECT_EQ(0u, after->buffer);
    EXPECT_EQ(0u, device->bufferCount());
}

TEST_F(OALSoundTest, FreeingASoundDeletesItsBufferOrForgetsItsWaitingSamples) {
    ASSERT_TRUE(SoundContext::open());
    OALSound* sound = kaAlloc<OALSound>()->initWithPath(
        KaString::createWithUtf8(brixtest::writeSoundFile("a.caf", brixtest::ima4File(1)).c_str()));
    ASSERT_NE(nullptr, sound);
    sound->prepareBuffer();
    EXPECT_EQ(1u, device->bufferCount());
    release(sound);
    EXPECT_EQ(0u, device->bufferCount());

    // From here the output is suspended, so the second sound gets no buffer and its release has to
    // undo the wait instead.
    SoundContext::suspend();
    sound = kaAlloc<OALSound>()->initWithPath(
        KaString::createWithUtf8(brixtest::writeSoundFile("b.caf", brixtest::ima4File(1)).c_str()));
    sound->prepareBuffer();
    release(sound);
    // The freed sound is no longer waiting: resuming makes no buffer for it.
    SoundContext::resume();
    EXPECT_EQ(0u, device->bufferCount());
}
