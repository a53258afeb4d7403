#pragma once
// What the map's tests stand on: the widget tests' application, fonts, sounds and frame loop; the game's store in
// the test's data folder; and a catalogue that answers every image from the test bundle (flat colours), the map's
// element trees from tests/fixtures/map-view, and everything else as the widget tests' catalogue does.

#include "kaframework/visual/ResourceProvider.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"

#include <map>
#include <memory>
#include <string>

class BrixPreferences;
class RecordingGameServices;
class Texture2D;

namespace mapviewtest {

class MapViewCatalogue : public ResourceProvider {
public:
    explicit MapViewCatalogue(std::string bundle);
    ~MapViewCatalogue() override;
    MapViewCatalogue(const MapViewCatalogue&) = delete;
    MapViewCatalogue& operator=(const MapViewCatalogue&) = delete;

    Texture2D* getTextureResource(int resourceId) override;
    BaseElement* getElementResource(int resourceId) override;

    // Element trees by resource id, files under tests/fixtures.
    std::map<int, std::string> treeFiles;

private:
    std::string bundle_;
    std::map<int, Texture2D*> textures_;
    std::map<int, BaseElement*> trees_;
    ResourceProvider* previous_;
};

// The test bundle that tools/test-bundle writes at build time.
std::string testBundle();
// An element tree read from a fixture file (.xml), retained by nobody; null with a test failure when unreadable.
BaseElement* treeOfFixture(const std::string& relativePath);
// The test bundle in a folder of the test's data folder, with the map's touchable trees (nodes, corners, the
// cartoons stand, the hero) from tests/fixtures/map-view instead of full-screen placeholders that would take every tap.
// Answers the folder; empty with a test failure when it could not be made.
std::string mapBundle();

class MapViewTest : public widgettest::WidgetTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The recording stand-in of the services built elsewhere (store enabled or not).
    RecordingGameServices* gameServices();
    // Sound ids played since the last call.
    std::vector<int> takeSounds();
    // Draws a frame, then taps the centre of the element as drawn.
    bool tapElement(BaseElement* element);
    // The text a counter holder shows ("<none>" without one).
    static std::string shownText(BaseElement* holder);

    BrixPreferences* prefs = nullptr;
    std::unique_ptr<MapViewCatalogue> resources;
};

} // namespace mapviewtest
