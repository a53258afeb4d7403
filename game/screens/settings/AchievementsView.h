#pragma once
// The local Game Center's achievements screen, drawn in the game's look: a framed popup over the current screen
// with one row per pack achievement (its icon, the book's title, the percent earned). It stays until the player
// closes it with its close button or the back key; Game Center then hears that its screen finished. Main thread
// only.

#include "kaframework/visual/QuadHelpers.h"

class Pyx3Popup;

namespace AchievementsView {

// The percent text of the strings resource ("%1" is the number); the title is Game Center's
// (ApplicationFunctionality::GAME_CENTER_TITLE).
constexpr int kPercentText = 649;

// Autoreleased and shown over the current screen: the achievements as they stand; null when no screen is shown.
// Closing it runs finishedNumber through Game Center's finishPresented (-1: nobody is told).
Pyx3Popup* show(int finishedNumber);

// Game Center draws its achievements screens through show from now on; its other screens close as before.
void install();

} // namespace AchievementsView
