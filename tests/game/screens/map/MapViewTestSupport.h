#pragma once
// What the map screen's tests stand on beyond the page's (MapTestSupport.h): the map's fixture trees of
// tests/fixtures/map-view in their serialized form, a copy of the test bundle with those trees, and the running
// game over that copy with the world map installed.

#include "kaframework/core/Preferences.h"
#include "tests/game/screens/root/ScreenFlowFixture.h"

#include <string>

class BaseElement;
class MapLevel;
class MapView;

namespace mapviewtest {

// The serialized form of a fixture tree (tests/fixtures/<relativePath>, XML); empty with a test failure.
std::string serializedFixture(const std::string& relativePath);
// The element tree of a fixture, autoreleased; null with a test failure.
BaseElement* treeOfFixture(const std::string& relativePath);
// The test bundle in a folder of the test's data folder, with the map's touchable trees (nodes, corners, the
// cartoons stand, the hero) from tests/fixtures/map-view instead of full-screen placeholders that would take every
// tap. Answers the folder; empty with a test failure when it could not be made.
std::string mapBundle();

// The game as the window runs it, headless, over mapBundle() with the world map installed.
class MapViewFlow : public flowtest::ScreenFlow {
protected:
    void SetUp() override;
    // The first start: the first level is played at once; winning it on the stand-in game screen leads to the
    // map. Null with a test failure when the map does not come.
    MapView* firstLevelWonThenMap();
    // The centre of an element as it was last drawn, in screen design units.
    static Vector onScreen(BaseElement* e);
    // A tap at the element's centre as it was last drawn, through the root, held while the press plays.
    void tapOn(BaseElement* e);
    // The picture a button shows (the first image inside it) as last drawn: its centre and its size, in screen
    // design units. False with a test failure when the button shows no image.
    static bool pictureOf(BaseElement* button, Vector& centre, Vector& size);
};

} // namespace mapviewtest
