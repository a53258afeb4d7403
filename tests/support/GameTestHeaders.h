#pragma once
// The engine's shared test headers and the game's lowest layer most game tests build on (see EngineTestHeaders.h).

#include "tests/support/EngineTestHeaders.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/visual/FlashAnimation.h"

#include <box2d/box2d.h>
