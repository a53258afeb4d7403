// The process-wide entries of the game's layers are registered by the libraries that own them and reset with every
// test.

#include "kaframework/ios/ProcessHooks.h"

#include <gtest/gtest.h>

namespace {

TEST(GameLayerHooks, AreRegisteredByTheirLibraries) {
    for (ProcessHook hook :
         {ProcessHook::ScreenFlow, ProcessHook::RopeBatchDrawer, ProcessHook::GameRandom, ProcessHook::GameState,
          ProcessHook::BungeeDrawer, ProcessHook::StarCounters, ProcessHook::HeroGreeting, ProcessHook::LevelObjects}) {
        EXPECT_TRUE(isProcessHookRegistered(hook)) << static_cast<int>(hook);
    }
}

} // namespace
