/*
 * Turns XML fixtures into serialized element trees, builds a bundle folder that mixes links to the
 * test bundle with those trees, and drives the running game over it. Set-up must build the folder
 * and point BRIX_BUNDLE at it before a test launches the game. The tap and measuring helpers then
 * rely on the draw position and touch matrix that the last drawn frame left on each element.
 */
#include "tests/game/screens/map/MapViewTestSupport.h"

#include "game/screens/map/MapView.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/visual/ElementFactory.h"
#include "tests/support/TempHome.h"
#include "tools/element-convert/XmlToSerialized.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace mapviewtest {

// A file that cannot be opened reads as empty text, so a wrong path shows up at the conversion
// check and not at the open.
std::string serializedFixture(const std::string& relativePath) {
    std::ifstream in(brixtest::fixturePath(relativePath));
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const elementconvert::Result tree = elementconvert::convertXmlText(xml, false);
    if (!tree.ok || tree.bytes.empty()) {
        ADD_FAILURE() << relativePath << ": " << (tree.problems.empty() ? "unreadable" : tree.problems.front());
        return "";
    }
    return tree.bytes;
}

BaseElement* treeOfFixture(const std::string& relativePath) {
    const std::string bytes = serializedFixture(relativePath);
    if (bytes.empty()) {
        return nullptr;
    }
    BaseElement* tree =
        ElementFactory::create()->generateElement(KaData::dataWithBytes(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_NE(nullptr, tree) << relativePath;
    return tree;
}

std::string mapBundle() {
    namespace fs = std::filesystem;
    const fs::path dir = brixtest::homePath("map-bundle");
    std::error_code error;
    fs::create_directories(dir, error);
    // The catalogue's file names of the replaced trees.
    const std::map<std::string, std::string> replaced = {
        {"map_level.pb", "map-view/map_level.xml"},
        {"map_corner.pb", "map-view/map_corner.xml"},
        {"map_cartoons.pb", "map-view/map_cartoons.xml"},
        {"map_gobbo.pb", "map-view/map_gobbo.xml"},
    };
    // With the error code passed in, a bundle that cannot be listed gives an empty loop instead of
    // an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(BRIX_TEST_BUNDLE, error)) {
        const std::string name = entry.path().filename().string();
        // Replaced names must not be linked: the write below would follow the link and truncate
        // the test bundle's own file. Linking fails on a name that already exists, so the folder
        // has to start without these links.
        if (replaced.count(name) == 0) {
            fs::create_symlink(entry.path(), dir / name, error);
            if (error) {
                ADD_FAILURE() << "cannot link " << name << ": " << error.message();
                return "";
            }
        }
    }
    for (const auto& [name, fixture] : replaced) {
        const std::string bytes = serializedFixture(fixture);
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (bytes.empty() || !out) {
            ADD_FAILURE() << "cannot write " << name;
            return "";
        }
    }
    return dir.string();
}

void MapViewFlow::SetUp() {
    ScreenFlow::SetUp();
    const std::string bundle = mapBundle();
    // A fatal failure here leaves set-up before the map screen is installed, and the test body
    // does not run.
    ASSERT_FALSE(bundle.empty());
    ::setenv("BRIX_BUNDLE", bundle.c_str(), 1);
    installMapScreen();
}

MapView* MapViewFlow::firstLevelWonThenMap() {
    launch();
    if (!runUntil([&] { return showing(VIEW_GAME); })) {
        ADD_FAILURE() << "no first level";
        return nullptr;
    }
    tapCentre();
    if (!runUntil([&] { return showing(VIEW_MAP); })) {
        ADD_FAILURE() << "no map after the first level";
        return nullptr;
    }
    View* view = root->getView(VIEW_MAP);
    // The cast below is unchecked, so the class name is compared first; another view under
    // VIEW_MAP ends in null.
    if (!view || std::string(view->className()) != "MapView") {
        ADD_FAILURE() << "the map is not the world map";
        return nullptr;
    }
    return static_cast<MapView*>(view);
}

void MapViewFlow::tapOn(BaseElement* e) {
    ASSERT_NE(nullptr, e);
    // Draws once so that the position and matrix read next are current. A null element ends this
    // helper but not the calling test.
    frame();
    const Vector p = onScreen(e);
    root->processTouchDown(p.x, p.y, 0);
    run(0.2f);
    root->processTouchUp(p.x, p.y, 0);
}

Vector MapViewFlow::onScreen(BaseElement* e) {
    const Vector p(e->drawX + e->width / 2, e->drawY + e->height / 2);
    const Matrix3x3& m = e->touchMatrix;
    // The matrix is stored by columns, with the translation in m[6] and m[7]. With m[0] = 2, m[3]
    // = 0 and m[6] = 10, a centre at x = 30 lands at 70.
    return Vector(m.m[0] * p.x + m.m[3] * p.y + m.m[6], m.m[1] * p.x + m.m[4] * p.y + m.m[7]);
}

namespace {

// Depth first, in child order; an invisible child is skipped with its whole subtree. lastIndex is
// itself a valid index, hence the <=.
BaseElement* firstImageIn(BaseElement* e) {
    for (int i = 0; e && i <= e->children->lastIndex; ++i) {
        BaseElement* child = e->children->items[i];
        if (!child || !child->visible) {
            continue;
        }
        if (std::string(child->className()) == "Image") {
            return child;
        }
        if (BaseElement* inner = firstImageIn(child)) {
            return inner;
        }
    }
    return nullptr;
}

} // namespace

// Draws nothing itself, unlike tapOn, so a frame must have been drawn since the button last
// changed.
bool MapViewFlow::pictureOf(BaseElement* button, Vector& centre, Vector& size) {
    BaseElement* picture = firstImageIn(button);
    if (!picture) {
        ADD_FAILURE() << "the button shows no picture";
        return false;
    }
    // Images keep no transform of their own: the button's, saved at its draw, places its content.
    const Vector p(picture->drawX + picture->width / 2, picture->drawY + picture->height / 2);
    const Matrix3x3& m = button->touchMatrix;
    centre = Vector(m.m[0] * p.x + m.m[3] * p.y + m.m[6], m.m[1] * p.x + m.m[4] * p.y + m.m[7]);
    // The diagonal entries are the scales as long as the button is not rotated or skewed. The
    // absolute value keeps a mirrored button's size positive: 60 wide at -0.5 gives 30.
    size = Vector(picture->width * std::fabs(m.m[0]), picture->height * std::fabs(m.m[4]));
    return true;
}

} // namespace mapviewtest
