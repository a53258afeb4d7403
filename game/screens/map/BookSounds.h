#pragma once
// The map page's sounds, through the application's sound manager; without one (tests that do not listen, a
// headless start) the sound is logged and skipped.

#include "kaframework/core/Application.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/media/SoundMgr.h"

inline void playBookSound(int sound) {
    KaF::Application* app = KaF::Application::existingInstance();
    if (!app || !app->soundManager) {
        KaLog::info("no sound manager: sound %d not played", sound);
        return;
    }
    app->soundManager->play(sound, 0, 1.0f);
}
