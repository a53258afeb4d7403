#pragma once
// SoundMgrImpl: the sound manager's back end, a fixed set of audio sources called channels made once at start.
// Channel 0 carries music, the others effects. Owned by the sound manager; main thread only.

#include "kaframework/ios/KaObject.h"
#include "kaframework/media/SoundContext.h"

#include <cstdint>
#include <vector>

class OALSound;

// The engine's process-wide choice of 20 channels (true) or 36 (false, the default); the game sets it at launch
// before the managers are made.
extern bool FEW_SOUND_SOURCES;

class SoundMgrImpl : public KaObject, public SoundContext::BufferUsers {
public:
    struct Channel {
        uint32_t source = 0;
        // The buffer bound to the source; 0 while the channel is free.
        uint32_t buffer = 0;
        // The gain last given to the channel.
        float volume = 0;
    };

    static constexpr int MUSIC_CHANNEL = 0;
    static constexpr float SOURCE_X = 0.0f;
    static constexpr float SOURCE_Y = -70.0f;
    static constexpr float SOURCE_Z = 25.0f;
    static constexpr float REFERENCE_DISTANCE = 50.0f;

    // Opens the audio output and makes the channels; without an output the back end is unavailable. The back end
    // made last hears of the buffers of freed sounds.
    SoundMgrImpl* init() override;
    // Deletes the channels' sources; the audio context stays for the process.
    void dealloc() override;
    const char* className() const override { return "SoundMgrImpl"; }

    // Whether another program is playing audio: never, here.
    static bool isExternalAudioPlaying();
    // The number of channels as the flag says now, within those that were made.
    int channelCount() const;

    // Plays the sound on channel 0, looping, unless music is playing there already.
    void playMusic(OALSound* sound, float volume);
    // Plays the sound on an effect channel: one that played it to its end, else a free one, else one that
    // finished another sound; with none of those the effect is dropped.
    void playEffect(OALSound* sound, int loop, float volume);
    // Stops up to count channels (-1: all) playing the sound's buffer; the number stopped.
    int stopSound(const OALSound* sound, int count);
    void setVolume(const OALSound* sound, float volume);
    void pauseAll();
    void unpauseAll();
    void suspend();
    void resume();
    void playChannel(int i);
    // Stops the source, unbinds its buffer and frees the channel; nothing while suspended or when it is free.
    void stopChannel(int i);

    bool isPlaying(int i) const;
    // A sound's buffer is about to be deleted: every channel holding it is stopped and freed, wherever it is.
    void releaseBuffer(uint32_t buffer) override;

    std::vector<Channel> channels;
    // No audio output: nothing is made and nothing plays.
    bool unavailable = false;
    bool suspended = false;
};
