#pragma once
// installGameScreens: puts the game's real screens under the screen flow. The level's elements become the scene's
// factory, the screen factory makes the game controller for view 2, the application object's pause and start-paused
// requests reach it, and the controller's requests for other screens go to the root controller. Without it the
// flow runs on its stand-in screens (the flow's own tests). Called once by the program before the window opens.

void installGameScreens();
