#pragma once
// The world map's sounds, through the application's sound manager; without one (a headless start, tests that do
// not listen) the call is logged and skipped.

#include "kaframework/core/Application.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/media/SoundMgr.h"

namespace mapsound {

inline SoundMgr* manager() {
    KaF::Application* app = KaF::Application::existingInstance();
    return app ? app->soundManager : nullptr;
}

inline void play(int sound) {
    if (SoundMgr* s = manager()) {
        s->play(sound, 0, 1.0f);
    } else {
        KaLog::info("no sound manager: sound %d not played", sound);
    }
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
