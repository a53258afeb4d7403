#pragma once
// The window a player sees on a level: the game's own application object, root controller and game screen (the
// level's scene, the HUD's buttons, the stars, the ability buttons, the level's script) at a window size, run
// headless frame by frame on a GL context of that size, with no input.

#include "tools/level-tool/LevelPictures.h"

#include <string>

namespace levelplay {

struct WindowRequest {
    // The built bundle the game reads (its levels, art and strings).
    std::string bundle;
    // The level's place in the index: its pack and its node (0-based).
    int pack = 0;
    int node = 0;
    // The window in physical pixels.
    int width = 0;
    int height = 0;
    // Frames played on the game screen once it is shown.
    int steps = 60;
};

// The frame the window shows after the steps; width 0 with the reason in error. Run once per process: the
// application object it makes is the process's.
Frame windowFrame(const WindowRequest& request, std::string* error);

// "WIDTHxHEIGHT" as two sizes from 1 to the limit; false otherwise.
bool parseWindowSize(const std::string& text, int* width, int* height);
constexpr int kMaxWindowSide = 4096;

} // namespace levelplay
