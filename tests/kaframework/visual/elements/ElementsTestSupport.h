#pragma once
// Resources for the element-factory, animation and particle tests: small atlases made in memory (no files) and
// installed as the resource provider while alive, plus a walk that compares two element trees.

#include "tests/support/TestResources.h"

#include <string>

class BaseElement;
class Texture2D;

namespace elementstest {

// An atlas of 16 quads of 8 x 8 (a 4 x 4 grid of 32 x 32); quad i is solid (16 i, 255 - 16 i, 128).
constexpr int kGridAtlas = 500;
// The particle atlas of the effects: quads 0 red, 1 green, 2 blue, 3 white, each 4 x 4.
constexpr int kParticleAtlas = 99;

// kGridAtlas, kParticleAtlas and 0 (the grid again) are known; other ids are not loaded.
class TestResources : public brixtest::TestResources {
public:
    TestResources();
};

// An empty string when both trees hold the same elements with the same state, timelines, keyframes and actions;
// otherwise where they first differ.
std::string compareTrees(BaseElement* a, BaseElement* b);

} // namespace elementstest
