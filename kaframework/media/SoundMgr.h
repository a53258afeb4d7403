#pragma once
// SoundMgr: plays the catalogue's sound effects and music by resource id, keeps the player's sound categories in
// the preference "AUDIO_STATE" and follows the application's lifecycle. The application object makes it through
// createSoundManager (the media layer installs how: installInApplication) and owns it; everyone reaches it as
// KaF::Application::instance()->soundManager. The sounds are the resource manager's OALSounds. Main thread only.

#include "kaframework/ios/KaObject.h"
#include "kaframework/media/SoundMgrImpl.h"

#include <cstdint>

// The category bits of the sound manager's state. While master is off the high half keeps a copy of the others.
using AudioState = int32_t;
constexpr AudioState AUDIO_MASTER = 1;
constexpr AudioState AUDIO_MUSIC = 2;
constexpr AudioState AUDIO_EFFECTS = 4;

class OALSound;

class SoundMgr : public KaObject {
public:
    // Lets the application object make, suspend, resume and release sound managers: the program calls it once
    // before launch (tests before they make an application object).
    static void installInApplication();
    // The application's sound manager; null without an application or before it made one. That is a normal state
    // (tests, headless runs): callers go on without sound and say nothing.
    static SoundMgr* current();

    // Makes the back end and loads the stored categories.
    SoundMgr* init() override;
    // Releases the back end.
    void dealloc() override;
    const char* className() const override { return "SoundMgr"; }

    // Plays an effect (looped when loop > 0 or loop = -1) while effects are on, or a music track while music is
    // on (remembered either way; music always plays at volume 1). Ids of other resources are ignored.
    virtual void play(int id, int loop, float volume);
    // Stops up to count channels (-1: all) playing an effect; for a music id, the music channel.
    virtual void stop(int id, int count);
    virtual void suspend();
    virtual void resume();
    virtual void pause();
    virtual void unpause();
    // Switches categories: AUDIO_MASTER alone switches all sound off (keeping the choices) or back on; any other
    // bits flip those categories. Every change is saved at once.
    virtual void toggle(int bits);
    virtual void turnOn(int bits);
    virtual void turnOff(int bits);
    // True when every bit is on.
    virtual bool isEnabled(int bits);
    virtual void stopAllSounds();
    virtual void stopAllEffects();
    virtual void stopMusic();
    virtual void setVolume(int id, float volume);
    // Reads "AUDIO_STATE" (missing: everything off) and mutes the movie manager while effects are off.
    virtual void loadState();
    // Brings the channels in line with the categories just changed.
    virtual void updateForState(AudioState bits);

    bool isSuspended() const { return impl && impl->suspended; }

    SoundMgrImpl* impl = nullptr;
    AudioState state = 0;
    // The last music track asked for; -1 for none.
    int musicId = -1;
    bool paused = false;

private:
    enum class Kind { None, Effect, Music };
    Kind kindOf(int id) const;
    // The loaded sound of id, or null.
    OALSound* soundOf(int id) const;
    // False, with one log line per operation, when there is no audio output.
    bool available(const char* operation);
    void setMovieMuted(bool muted);

    uint32_t loggedUnavailable = 0;
};

// Plays through the application's sound manager (SoundMgr::play); without one nothing happens.
void playSound(int id, int loop = 0, float volume = 1.0f);
