/*
 * Turns resource ids into sounds on the channels of SoundMgrImpl and keeps which kinds of sound
 * are switched on. Playing an id first looks up its kind in the catalogue, then checks that there
 * is an output and that the kind is enabled, and only then fetches the sound and hands it to impl.
 * The switches live in one integer kept in the preferences; toggle changes it, and updateForState
 * makes the channels and the movie mute follow. The application makes and drives the manager
 * through a bridge, so installInApplication has to come before that.
 */
#include "kaframework/media/SoundMgr.h"

#include "kaframework/core/Application.h"
#include "kaframework/core/MovieMgr.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/core/ResourceRecords.h"
#include "kaframework/core/SoundManagerBridge.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/media/MovieController.h"
#include "kaframework/media/OALSound.h"

#include <cstring>

namespace {

KaF::Application* application() {
    return KaF::Application::existingInstance();
}

// How the application object, below this layer, makes and drives its sound manager.
class MediaSoundBridge : public KaF::SoundManagerBridge {
public:
    SoundMgr* newSoundManager() override { return kaAlloc<SoundMgr>()->init(); }
    void suspend(SoundMgr* manager) override { manager->suspend(); }
    void resume(SoundMgr* manager) override { manager->resume(); }
    void release(SoundMgr* manager) override { ::release(manager); }
};

// The operations that touch the output, each logged once when there is none.
constexpr const char* AUDIO_OPERATIONS[] = {"play",    "stop",          "suspend",        "resume",    "pause",
                                            "unpause", "stopAllSounds", "stopAllEffects", "stopMusic", "setVolume"};

} // namespace

void SoundMgr::installInApplication() {
    // Static because install is given its address: the bridge has to outlive this call.
    static MediaSoundBridge bridge;
    KaF::SoundManagerBridge::install(&bridge);
    // The resource manager loads the catalogue's sounds; it sits below this layer and asks through this hook.
    ResourceMgr::setSoundLoader([](KaString* path) -> KaObject* { return OALSound::createWithPath(path); });
    // The movie manager's controller plays through this layer too.
    MovieController::install();
}

// Null until the application exists and has made its manager, which is why playSound tests it.
SoundMgr* SoundMgr::current() {
    KaF::Application* app = application();
    return app ? app->soundManager : nullptr;
}

void playSound(int id, int loop, float volume) {
    if (SoundMgr* sounds = SoundMgr::current()) {
        sounds->play(id, loop, volume);
    }
}

SoundMgr* SoundMgr::init() {
    impl = kaAlloc<SoundMgrImpl>()->init();
    musicId = -1;
    paused = false;
    // Reads the switches and sets the movie mute, but starts no music.
    loadState();
    return this;
}

void SoundMgr::dealloc() {
    releaseAndNull(impl);
    KaObject::dealloc();
}

SoundMgr::Kind SoundMgr::kindOf(int id) const {
    KaF::Application* app = application();
    if (!app || !app->resourceManager) {
        return Kind::None;
    }
    switch (app->resourceManager->getResourceEntry(id, RESOLUTION_ANY).type) {
    case RES_TYPE_SOUND:
    case RES_TYPE_SOUND_ALT:
        return Kind::Effect;
    case RES_TYPE_MUSIC:
        return Kind::Music;
    default:
        return Kind::None;
    }
}

OALSound* SoundMgr::soundOf(int id) const {
    KaF::Application* app = application();
    KaObject* resource = app && app->resourceManager ? app->resourceManager->getResource(id) : nullptr;
    // getResource answers a plain KaObject, so the class name is what makes the cast below valid.
    // An id that names some other resource gives null.
    if (!resource || std::strcmp(resource->className(), "OALSound") != 0) {
        return nullptr;
    }
    return static_cast<OALSound*>(resource);
}

bool SoundMgr::available(const char* operation) {
    if (!impl->unavailable) {
        return true;
    }
    for (size_t i = 0; i < std::size(AUDIO_OPERATIONS); ++i) {
        // One bit for each table entry: "stop" is entry 1, so it is logged while bit value 2 is
        // clear, then sets it. An operation missing from the table is refused without a log line,
        // and 1u leaves room for 32 entries.
        if (std::strcmp(AUDIO_OPERATIONS[i], operation) == 0 && !(loggedUnavailable & (1u << i))) {
            loggedUnavailable |= 1u << i;
            KaLog::debug("No audio output: SoundMgr::%s does nothing", operation);
        }
    }
    return false;
}

void SoundMgr::setMovieMuted(bool muted) {
    KaF::Application* app = application();
    if (app && app->movieManager) {
        app->movieManager->muted = muted;
    }
}

void SoundMgr::play(int id, int loop, float volume) {
    Kind kind = kindOf(id);
    if (kind == Kind::Music) {
        // Remembered even while music is off: switching it on starts this track.
        musicId = id;
    }
    // Comes after the track is remembered, so musicId is kept even when there is no output.
    if (kind == Kind::None || !available("play")) {
        return;
    }
    if (kind == Kind::Effect && isEnabled(AUDIO_EFFECTS)) {
        impl->playEffect(soundOf(id), loop, volume);
    } else if (kind == Kind::Music && isEnabled(AUDIO_MUSIC)) {
        // Only effects use the caller's loop and volume; music is played at 1.0 whatever was
        // asked.
        impl->playMusic(soundOf(id), 1.0f);
    }
}

void SoundMgr::stop(int id, int count) {
    Kind kind = kindOf(id);
    if (kind == Kind::None || !available("stop") || impl->suspended) {
        return;
    }
    if (kind == Kind::Effect) {
        impl->stopSound(soundOf(id), count);
    } else {
        // The id is not compared with the track playing: stopping any music id stops whatever is
        // on the music channel, and count plays no part.
        impl->stopChannel(SoundMgrImpl::MUSIC_CHANNEL);
    }
}

void SoundMgr::stopAllSounds() {
    if (!available("stopAllSounds")) {
        return;
    }
    for (int i = 0; i < impl->channelCount(); ++i) {
        impl->stopChannel(i);
    }
}

void SoundMgr::stopAllEffects() {
    if (!available("stopAllEffects")) {
        return;
    }
    // Starts at 1, so channel 0 is left out, unlike in stopAllSounds.
    for (int i = 1; i < impl->channelCount(); ++i) {
        impl->stopChannel(i);
    }
}

void SoundMgr::stopMusic() {
    if (!available("stopMusic")) {
        return;
    }
    impl->stopChannel(SoundMgrImpl::MUSIC_CHANNEL);
}

void SoundMgr::setVolume(int id, float volume) {
    if (kindOf(id) == Kind::None || !available("setVolume")) {
        return;
    }
    impl->setVolume(soundOf(id), volume);
}

void SoundMgr::pause() {
    // Set even without an output, because updateForState reads it to hold back music while the
    // game is paused.
    paused = true;
    if (available("pause")) {
        impl->pauseAll();
    }
}

void SoundMgr::unpause() {
    paused = false;
    if (available("unpause")) {
        impl->unpauseAll();
    }
}

void SoundMgr::suspend() {
    if (available("suspend")) {
        impl->suspend();
    }
}

void SoundMgr::resume() {
    if (available("resume")) {
        impl->resume();
    }
}

bool SoundMgr::isEnabled(int bits) {
    // Every bit asked for must be set: asking for music and effects together is false when only
    // one is on.
    return (state & bits) == bits;
}

void SoundMgr::toggle(int bits) {
    // Bits 1 to 15 below the master bit: the categories.
    constexpr uint32_t CATEGORIES = 0xFFFE;
    if (bits == AUDIO_MASTER) {
        if (state & AUDIO_MASTER) {
            // The low half holds the live switches and the high half what to restore. A low half
            // of 0x0007 becomes 0x00070000, so each switch reads as off, and switching on shifts
            // 0x0007 back down. The unsigned cast keeps the shift from running into a sign bit.
            state = AudioState(uint32_t(state) << 16);
            stopAllSounds();
            setMovieMuted(true);
        } else {
            AudioState saved = state >> 16;
            // Nothing to restore, as when the state was 0: both categories come on, since the
            // master alone would leave everything silent.
            if (!(uint32_t(saved) & CATEGORIES)) {
                saved |= AUDIO_MUSIC | AUDIO_EFFECTS;
            }
            state = saved | AUDIO_MASTER;
            // The new state must be stored first, as updateForState and the play it may call both
            // read it.
            updateForState(AUDIO_MUSIC);
            updateForState(AUDIO_EFFECTS);
        }
    } else {
        state ^= bits;
        // Master follows the categories: on with any of them, off (nothing saved) with none.
        state = (uint32_t(state) & CATEGORIES) ? (state | AUDIO_MASTER) : 0;
    }
    // Does nothing for the master, which matches neither branch there and has been dealt with
    // above.
    updateForState(bits);
    KaF::Application* app = application();
    if (app && app->preferences) {
        app->preferences->setIntForKey(state, Preferences::AUDIO_STATE, false);
        app->preferences->savePreferences();
    }
}

void SoundMgr::turnOn(int bits) {
    // toggle flips whatever it finds, so without this test a second turnOn of the same switch
    // would turn it off again.
    if (!isEnabled(bits)) {
        toggle(bits);
    }
}

void SoundMgr::turnOff(int bits) {
    if (isEnabled(bits)) {
        toggle(bits);
    }
}

void SoundMgr::loadState() {
    KaF::Application* app = application();
    // Without preferences the state is 0: everything is off and movies are muted.
    state = app && app->preferences ? app->preferences->getIntForKey(Preferences::AUDIO_STATE) : 0;
    setMovieMuted(!(state & AUDIO_EFFECTS));
}

void SoundMgr::updateForState(AudioState bits) {
    bool on = isEnabled(bits);
    if (bits == AUDIO_EFFECTS) {
        // Movies have no switch of their own: their sound follows the effects bit.
        setMovieMuted(!on);
        if (!on) {
            stopAllEffects();
        }
    } else if (bits == AUDIO_MUSIC) {
        // -1 means no track has been asked for yet. Otherwise the last one asked for starts, even
        // if that was while music was off.
        if (on && musicId != -1 && !paused) {
            play(musicId, 0, 1.0f);
        } else if (!on) {
            stopMusic();
        }
    }
}
