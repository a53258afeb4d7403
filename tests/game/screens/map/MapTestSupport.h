#pragma once
// What the map-page tests stand on: the widget tests' application, fonts and frame loop; the player's store in the
// test's data folder; the test bundle's pictures (flat colours) and the page's element trees from
// tests/fixtures/map (written by make_trees.py); and a stand-in hero whose jump is a plain position timeline.

#include "game/screens/map/BookHero.h"
#include "tests/game/screens/root/ScreenTestFixture.h"
#include "tests/support/TestResources.h"

#include <memory>
#include <vector>

class Book;
class BrixPreferences;
class MapLevel;

namespace maptest {

// The test bundle's catalogue pictures on demand and the fixture trees.
class MapCatalogue : public brixtest::TestResources {
public:
    MapCatalogue();
};

// Jumps in half a second along a straight position timeline; counts its jumps.
class TestHero : public BookHero {
public:
    static constexpr float JUMP_TIME = 0.5f;
    static TestHero* create();
    TestHero* init() override;
    void jumpTo(const Vector& target) override;
    int jumps = 0;
};

class MapTest : public screentest::CatalogueScreenTest<MapCatalogue> {
protected:
    void SetUp() override;

    // A book of the pack on the root view with the stand-in hero, drawn once.
    Book* makeBook(int pack);
    void setLevel(int pack, int level, int status);
    // Touches at the centre of the node as it was last drawn, and at an offset from it in node widths/heights.
    bool tapNode(MapLevel* node, float dx = 0, float dy = 0);
    Vector nodeCentre(MapLevel* node, float dx = 0, float dy = 0);
    // The sounds played since the last call.
    std::vector<int> takeSounds();
};

} // namespace maptest
