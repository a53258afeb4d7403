#pragma once
// What the widget tests stand on: an application object with a root view and a sound manager that writes down what
// it plays, a small catalogue of atlases made in memory and of element trees converted from
// tests/fixtures/widgets, two fonts and a few strings, and a frame step that updates, ticks and draws like the
// frame loop. Touches go in through the root view in design units.

#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/View.h"
#include "kaframework/visual/text/TextServices.h"
#include "tests/support/GLTestContext.h"

#include <map>
#include <string>
#include <vector>

class AnimatedButtonEx;
class BaseElement;
class Button;
class RectangleElement;
class Texture2D;

namespace KaF {
class Application;
class Font;
} // namespace KaF

namespace widgettest {

constexpr int quad(int resource, int index) {
    return quadId(resource, index);
}

// Test-only resources: a progress-bar atlas, a layout atlas and the progress bar cut from an animation.
constexpr int kProgressAtlas = 401;
constexpr int kLayoutAtlas = 300;
constexpr int kMeterAnimation = 402;
// The same in a tree centred on its parent.
constexpr int kCentredMeterAnimation = 403;
// Quads of the layout atlas.
enum LayoutQuad {
    LAYOUT_PARENT = 0, // 200 x 80 at (100, 100)
    LAYOUT_CHILD = 1,  // 40 x 20 at (120, 110)
    LAYOUT_ROW_A = 2,  // 100 x 30 at (0, 0)
    LAYOUT_ROW_B = 3,  // 100 x 40 at (0, 50): 20 below row A
    LAYOUT_TOP = 4,    // 100 x 40: the frame pieces of a classic popup
    LAYOUT_MIDDLE = 5, // 100 x 10
    LAYOUT_BOTTOM = 6, // 100 x 40
};
// The icon quad of the button atlas that lies over the left end of the long caption box.
constexpr int kLeftIcon = quad(91, 20);

// A plain rectangle of the size, autoreleased.
RectangleElement* solidFace(float w, float h);
// A classic button of two faces of the size, at (0, 0), whose presses count into *fired (when given).
Button* countingButton(Vector size, int* fired);
// The animated buttons below an element (a popup's), in the order they are drawn; a button's own parts are not
// searched.
std::vector<AnimatedButtonEx*> animatedButtonsIn(BaseElement* element);

// Every atlas the widgets name, built on first use; the element trees 4, 17, 62 and 402 from their .bin files.
class WidgetCatalogue : public ResourceProvider {
public:
    WidgetCatalogue();
    ~WidgetCatalogue() override;
    WidgetCatalogue(const WidgetCatalogue&) = delete;
    WidgetCatalogue& operator=(const WidgetCatalogue&) = delete;

    Texture2D* getTextureResource(int resourceId) override;
    BaseElement* getElementResource(int resourceId) override;

    // Resources answered as not loaded, to try the widgets without them.
    std::vector<int> missing;

private:
    std::map<int, Texture2D*> textures_;
    std::map<int, BaseElement*> trees_;
    ResourceProvider* previous_;
};

struct PlayedSound {
    int id;
    int loop;
    float volume;
};

class RecordingSoundMgr : public SoundMgr {
public:
    void play(int id, int loop, float volume) override { played.push_back({id, loop, volume}); }
    // The ids played since the last call, in order.
    std::vector<int> takeIds() {
        std::vector<int> ids;
        for (const PlayedSound& s : played) {
            ids.push_back(s.id);
        }
        played.clear();
        return ids;
    }
    std::vector<PlayedSound> played;
};

// Fonts 83 and 85 and the strings of the tests; installed while alive.
class WidgetServices : public KaF::TextServices {
public:
    // With real fonts (DejaVu) for pictures, else fonts of round numbers.
    explicit WidgetServices(bool realFonts);
    ~WidgetServices() override;
    WidgetServices(const WidgetServices&) = delete;
    WidgetServices& operator=(const WidgetServices&) = delete;

    KaF::Font* getFont(int resourceId) override;
    KaString* getString(int stringId) override;

    std::map<int, std::string> strings;

private:
    KaF::Font* normal_ = nullptr;
    KaF::Font* highlight_ = nullptr;
};

class WidgetTest : public brixtest::GLTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Real fonts for the tests that compare pictures.
    virtual bool realFonts() const { return false; }

    View* root() const;
    RecordingSoundMgr* sounds() const { return sound_; }
    // One frame: update, ticks, draw (with pixels unless framePixels is off), pool drained.
    void frame(float dt = 1 / 60.0f);
    // Frames of dt until `seconds` have passed.
    void run(float seconds, float dt = 1 / 60.0f);
    // Adds to the root view (retained there) and draws once, so that hit tests know where the element is.
    void show(BaseElement* e);

    bool down(float x, float y, int id = 0);
    bool move(float x, float y, int id = 0);
    bool up(float x, float y, int id = 0);
    // Down, one frame, up.
    bool tap(float x, float y, int id = 0);
    bool back();

    WidgetCatalogue* catalogue = nullptr;
    WidgetServices* services = nullptr;
    KaF::Application* app = nullptr;
    // Whether frame() fills pixels. A test that reads only where things are drawn (each transform is kept as
    // always) turns it off: filling them is most of a frame's time on the software rasteriser.
    bool framePixels = true;

private:
    RecordingSoundMgr* sound_ = nullptr;
};

} // namespace widgettest
