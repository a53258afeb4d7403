/*
 * Moves a track's volume along a straight line: play picks a row of the ramp table and sets its
 * first value, update advances the clock and interpolates, and apply passes the value on.
 */
#include "game/screens/game/MusicFader.h"

#include "kaframework/core/Application.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/media/SoundMgr.h"

#include <algorithm>

namespace {

struct RampShape {
    float from, to, seconds;
};

// Indexed by Ramp, so the rows must keep the enum's order.
constexpr RampShape kRamps[] = {{1, 0.5f, 1.0f}, {0.5f, 1, 1.0f}, {1, 0, 0.3f}, {0, 1, 0.3f}};

} // namespace

MusicFader* MusicFader::create() {
    MusicFader* fader = kaAllocAndAutorelease<MusicFader>();
    return fader->init() ? fader : nullptr;
}

void MusicFader::play(Ramp ramp) {
    running = ramp;
    elapsed = 0;
    apply(kRamps[ramp].from);
}

void MusicFader::update(float dt) {
    BaseElement::update(dt);
    if (running < 0) {
        return;
    }
    const RampShape& shape = kRamps[running];
    elapsed += dt;
    // Capped at 1, so a long frame still lands on the end value. TO_HALF after 0.5 s gives 1 - 0.5
    // * 0.5 = 0.75.
    const float f = std::min(1.0f, elapsed / shape.seconds);
    apply(shape.from + (shape.to - shape.from) * f);
    if (f >= 1) {
        running = -1;
    }
}

void MusicFader::apply(float value) {
    // Recorded even when no track can take it.
    volume = value;
    SoundMgr* sounds = SoundMgr::current();
    if (!sounds || track < 0) {
        return;
    }
    // A missing music resource only silences the fader.
    KaF::Application* app = KaF::Application::existingInstance();
    if (app && app->resourceManager && app->resourceManager->getResource(track)) {
        sounds->setVolume(track, value);
    }
}
