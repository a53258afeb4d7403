/*
 * Builds the small application that the sound tests run in and the audio files that they play.
 * SetUp installs the audio device before anything can make a manager, then creates the
 * preferences, the movie manager and the resources; a test stores its categories and only then
 * calls makeManager. Sounds go from generated bytes to a file, through the normal loader, and into
 * the resources, which hold their own reference until the id is removed or replaced.
 */
#include "tests/kaframework/media/SoundTestSupport.h"

#include "kaframework/core/Preferences.h"
#include "kaframework/core/SoundManagerBridge.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/OALSound.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/media/SoundMgrImpl.h"
#include "tests/support/TempHome.h"

#include <fstream>

namespace brixtest {

void TestSoundResources::add(int id, ResType type, OALSound* sound) {
    // Releases what the id held before, so adding under a used id replaces the sound without
    // leaking it.
    remove(id);
    if (sound) {
        retain(sound);
    }
    entries_[id] = Entry{type, sound};
}

void TestSoundResources::remove(int id) {
    auto it = entries_.find(id);
    if (it != entries_.end()) {
        if (it->second.sound) {
            release(it->second.sound);
        }
        entries_.erase(it);
    }
}

KaObject* TestSoundResources::getResource(int id) {
    auto it = entries_.find(id);
    // Null means either an unknown id or a known one without a loaded sound; getResourceEntry
    // tells them apart by type.
    return it == entries_.end() ? nullptr : it->second.sound;
}

ResEntry TestSoundResources::getResourceEntry(int id, Resolution resolution) {
    ResEntry entry;
    auto it = entries_.find(id);
    if (it != entries_.end()) {
        entry.type = it->second.type;
    }
    // An unknown id gives the default entry. The resolution plays no part.
    return entry;
}

void TestSoundResources::dealloc() {
    // Emptied through remove, so each held sound is released; begin is taken anew each time
    // because remove erases that entry.
    while (!entries_.empty()) {
        remove(entries_.begin()->first);
    }
    ResourceMgr::dealloc();
}

std::string writeSoundFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = homePath(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The stream closes as the function returns, so the file is complete before a caller opens it.
    return path;
}

std::vector<uint8_t> ima4File(int packets, uint8_t seed) {
    // A mono IMA4 packet is 34 bytes for 64 samples: 40 packets are 1360 bytes and 2560 samples,
    // about 0.12 seconds.
    std::vector<uint8_t> audio(size_t(packets) * 34);
    for (size_t i = 0; i < audio.size(); ++i) {
        // Wraps at 256: seed 1 gives 1, 14, 27, and at index 20 the sum 261 becomes 5.
        audio[i] = uint8_t(seed + i * 13);
    }
    return CafBuilder().desc(CafDescription::ima4(1)).data(audio).bytes();
}

OALSound* loadSound(const std::string& name, const std::vector<uint8_t>& bytes) {
    return OALSound::createWithPath(KaString::createWithUtf8(writeSoundFile(name, bytes).c_str()));
}

::testing::AssertionResult saysOnceItRunsSilent(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) {
        all += line + "\n";
    }
    // The size is tested first, so lines[0] is not touched when there are no lines.
    if (lines.size() != 1 || lines[0].find("No audio output could be opened") == std::string::npos ||
        lines[0].find("the game runs silent") == std::string::npos) {
        return ::testing::AssertionFailure() << "not one line saying the game runs silent:\n" << all;
    }
    return ::testing::AssertionSuccess();
}

SoundTest::SoundTest(bool memoryDevice) {
    if (memoryDevice) {
        device = std::make_unique<MemoryAudioDevice>();
    }
}

void SoundTest::SetUp() {
    FEW_SOUND_SOURCES = true;
    // Null for a fixture made with false, which then runs on the real output.
    KaNative::AudioDevice::install(device.get());
    SoundMgr::installInApplication();
    app = KaF::Application::instance();
    app->preferences = kaAlloc<Preferences>()->init();
    app->movieManager = kaAlloc<MovieMgr>()->init();
    resources = kaAlloc<TestSoundResources>();
    app->resourceManager = resources->init() ? resources : nullptr;
}

void SoundTest::TearDown() {
    // The device is a member of the fixture, so it still exists while the application and its
    // managers are torn down.
    KaF::Application::destroyInstance();
    app = nullptr;
    KaNative::UserDefaults::resetStandard();
}

SoundMgr* SoundTest::makeManager() {
    app->soundManager = app->createSoundManager();
    return app->soundManager;
}

void SoundTest::storeAudioState(int state) {
    app->preferences->setIntForKey(state, Preferences::AUDIO_STATE, true);
}

int SoundTest::storedAudioState() {
    // Opens the file afresh instead of asking the preferences object, so a value that was set but
    // not saved would not show.
    return int(KaNative::UserDefaults(homePath(KaNative::UserDefaults::FILE_NAME)).integerForKey("AUDIO_STATE"));
}

} // namespace brixtest
