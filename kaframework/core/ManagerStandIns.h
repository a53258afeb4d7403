#pragma once
// Where the application shell's managers were found before their subsystems were built: the movie manager and
// the banner controller's base now have their own headers, included here for the code that found them here.

#include "kaframework/core/BannerController.h"
#include "kaframework/core/MovieMgr.h"
