#pragma once
// MusicFader: the level music's volume ramps, an empty element of the game view that the game controller plays:
// 0 lowers the music to half over a second (the result), 1 raises it back, 2 fades it out in 0.3 s (a menu), 3
// fades it in. Each step sets the track's volume while the track is loaded. Made autoreleased; the view keeps it.

#include "kaframework/visual/BaseElement.h"

class MusicFader : public BaseElement {
public:
    enum Ramp { TO_HALF = 0, FROM_HALF = 1, FADE_OUT = 2, FADE_IN = 3 };

    static MusicFader* create();
    const char* className() const override { return "MusicFader"; }
    void update(float dt) override;

    // Starts a ramp from its first value, replacing the one running.
    void play(Ramp ramp);
    bool isRunning(Ramp ramp) const { return running == ramp; }

    // The track ramped (-1: none).
    int track = -1;
    // The last volume set.
    float volume = 1;
    // The ramp running, or -1.
    int running = -1;
    float elapsed = 0;

private:
    void apply(float value);
};
