#pragma once
// The world map's sounds beyond the page's (playBookSound): stopping one and changing its volume, through the
// application's sound manager; without one nothing happens.

#include "game/screens/map/BookSounds.h"

namespace mapsound {

inline SoundMgr* manager() {
    KaF::Application* app = KaF::Application::existingInstance();
    return app ? app->soundManager : nullptr;
}

inline void stop(int sound, int count) {
    if (SoundMgr* s = manager()) {
        s->stop(sound, count);
    }
}

inline void setVolume(int sound, float volume) {
    if (SoundMgr* s = manager()) {
        s->setVolume(sound, volume);
    }
}

} // namespace mapsound
