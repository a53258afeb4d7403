#pragma once
// Small levels for the tests of the pump, the bubble and the teleport: the settings layer around the given objects,
// loaded into a player's scene with the shipped design document and the game's element factory.

#include "tests/game/elements/PlayKit.h"

#include <gtest/gtest.h>

#include <string>

namespace airtest {

// A level whose object layer holds the given elements (level units: x, y are half design pixels).
std::string levelWith(const std::string& objects);

// Loads the level into the player's scene; false when it does not build.
bool loadLevel(playtest::Player& player, const std::string& objects);

// Uses the shipped design document with one text in it replaced (written beside the test's files); false when the
// text is not in it or the document does not load.
bool useDesignWith(const std::string& shipped, const std::string& replacement);

// The first object of the scene whose class is that name, or null.
template <class T>
T* first(GameScene* scene, const char* className) {
    for (BaseElement* child : *scene->children) {
        if (child && std::string(child->className()) == className) {
            return static_cast<T*>(child);
        }
    }
    return nullptr;
}

// A test of small levels built around one element: a player set up for each test, its levels loaded from objects.
class ElementLevelTest : public ::testing::Test {
protected:
    void SetUp() override { player.setUp(); }
    void TearDown() override { player.tearDown(); }
    bool load(const std::string& objects) {
        player.step = 0;
        return loadLevel(player, objects);
    }
    void steps(int n) { player.play({}, player.step + n); }
    playtest::Player player;
};

} // namespace airtest
