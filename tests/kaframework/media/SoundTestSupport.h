#pragma once
// What the sound tests share: an application object with preferences, a movie manager and a resource manager
// that serves the test's sounds by id; CAF files written into the test's data folder; and, for the tests that
// need no real output, the in-memory mixer installed as the audio device.

#include "kaframework/core/Application.h"
#include "kaframework/core/ManagerStandIns.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/core/ResourceRecords.h"
#include "tests/kaframework/media/CafBuilder.h"
#include "tests/kaframework/media/MemoryAudioDevice.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class OALSound;
class SoundMgr;

namespace brixtest {

// Serves the sounds a test adds, with the catalogue type it gives them.
class TestSoundResources : public ResourceMgr {
public:
    void add(int id, ResType type, OALSound* sound);
    void remove(int id);
    KaObject* getResource(int id) override;
    ResEntry getResourceEntry(int id, Resolution resolution) override;
    void dealloc() override;

private:
    struct Entry {
        ResType type;
        OALSound* sound; // retained, may be null: a catalogue sound that is not loaded
    };
    std::map<int, Entry> entries_;
};

// Writes the bytes as a file in the test's data folder; its full path.
std::string writeSoundFile(const std::string& name, const std::vector<uint8_t>& bytes);
// A mono IMA4 file of the given packets (any bytes decode) at 22050 Hz.
std::vector<uint8_t> ima4File(int packets, uint8_t seed = 1);
// A sound loaded from those bytes through the loader the resource manager uses (autoreleased; null on failure).
OALSound* loadSound(const std::string& name, const std::vector<uint8_t>& bytes);
// Success when the lines are exactly one, which says that no output could be opened and the game runs silent.
::testing::AssertionResult saysOnceItRunsSilent(const std::vector<std::string>& lines);

class SoundTest : public ::testing::Test {
protected:
    // With the in-memory mixer when memoryDevice is true, else the real OpenAL output.
    explicit SoundTest(bool memoryDevice = true);
    void SetUp() override;
    void TearDown() override;

    // Makes the sound manager as the application does.
    SoundMgr* makeManager();
    void storeAudioState(int state);
    int storedAudioState();

    std::unique_ptr<MemoryAudioDevice> device;
    KaF::Application* app = nullptr;
    TestSoundResources* resources = nullptr;
};

} // namespace brixtest
