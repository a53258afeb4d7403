/*
 * Builds a small world in which widgets can be shown, touched and stepped through time without the
 * game's real pictures. WidgetTest creates the application, a root view, a recording sound
 * manager, the text services and a resource catalogue, and takes them down in an order that lets
 * the tree reach the last two while it goes. The catalogue paints its atlases in memory from a
 * table and loads animation trees from fixture files, each on first request. A test adds an
 * element with show, sends touches through the root and advances with frame or run, which also
 * empty the autorelease pool.
 */
#include "tests/kaframework/widgets/WidgetTestSupport.h"

#include "kaframework/core/Application.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/UpdateTickProvider.h"
#include "kaframework/visual/ElementFactory.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/View.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Button.h"
#include "kaframework/widgets/Processing.h"
#include "tests/kaframework/visual/text/FakeFont.h"
#include "tests/kaframework/visual/text/TestFonts.h"
#include "tests/support/TempHome.h"

#include <GLES2/gl2.h>

#include <algorithm>

namespace widgettest {

namespace {

// The components are plain, not premultiplied; newAtlas multiplies the alpha in as it paints.
struct Colour {
    uint8_t r, g, b, a;
};

// One quad: its index, size, place in the design layout, fill and a darker border of `border` pixels.
struct QuadSpec {
    // The index is the quad's number in the atlas, not its position in the list, so a list may
    // leave numbers out. The x and y are a place in the design layout and say nothing about where
    // the quad is packed in the picture.
    int index;
    int w, h;
    float x, y;
    Colour fill;
    int border = 0;
};

struct AtlasSpec {
    int resource;
    std::vector<QuadSpec> quads;
};

constexpr Colour kGrey{128, 128, 128, 255};

// Built on the first call and shared from then on. Tests count on these sizes and places: the
// progress bar's expected 420, 280 and 120, for example, follow from the widths 420 and 400 in its
// atlas, so changing a row means working out those numbers again.
const std::vector<AtlasSpec>& atlases() {
    static const std::vector<AtlasSpec> table = {
        {88, {{0, 640, 100, 0, 0, {90, 40, 120, 255}, 4}}},
        {91,
         {{6, 110, 80, 0, 0, {255, 170, 60, 255}, 4},
          {14, 60, 60, 100, 100, kGrey},
          {17, 36, 36, 302, 412, {220, 40, 40, 255}, 5},
          {18, 200, 50, 220, 415, kGrey},
          {20, 40, 40, 210, 420, {250, 220, 60, 255}, 3},
          {21, 130, 40, 255, 420, kGrey},
          {22, 60, 30, 290, 425, kGrey},
          {23, 240, 80, 200, 400, kGrey},
          {24, 160, 70, 240, 405, kGrey},
          {25, 80, 80, 280, 400, kGrey},
          {26, 240, 80, 0, 0, {40, 150, 90, 255}, 5},
          {27, 160, 70, 0, 0, {40, 110, 180, 255}, 5},
          {28, 80, 80, 0, 0, {150, 80, 200, 255}, 5},
          {29, 60, 60, 0, 0, {200, 120, 40, 255}, 5},
          {31, 40, 20, 300, 420, kGrey},
          {32, 60, 60, 290, 400, kGrey}}},
        {95,
         {{1, 400, 60, 120, 360, {235, 200, 150, 255}, 6},
          {2, 400, 20, 120, 260, {235, 200, 150, 255}},
          {3, 360, 10, 140, 260, {250, 235, 205, 255}},
          {4, 400, 60, 120, 200, {235, 200, 150, 255}, 6},
          {5, 60, 60, 490, 180, kGrey},
          {6, 340, 60, 150, 280, kGrey},
          {7, 20, 16, 0, 0, kGrey}}},
        {138,
         {{0, 100, 300, 220, 330, {60, 60, 60, 255}},
          {1, 160, 260, 240, 350, kGrey},
          {3, 40, 40, 0, 0, kGrey},
          {4, 200, 60, 220, 450, {255, 255, 255, 60}},
          {12, 2, 2, 220, 330, kGrey}}},
        {142, {{14, 20, 20, 0, 0, {255, 255, 0, 255}}}},
        {145,
         {{1, 64, 64, 0, 0, {70, 50, 30, 255}, 2},
          {2, 100, 100, 0, 0, {200, 150, 60, 255}, 3},
          {3, 100, 100, 540, 0, kGrey}}},
        {146, {{0, 64, 96, 0, 0, {40, 40, 80, 255}}}},
        {150,
         {{0, 300, 100, 170, 430, kGrey},
          {1, 150, 100, 170, 430, {30, 60, 120, 255}, 4},
          {2, 110, 80, 185, 440, kGrey},
          {3, 110, 50, 190, 455, kGrey},
          {4, 110, 50, 340, 455, kGrey}}},
        {165,
         {{0, 300, 50, 170, 600, kGrey},
          {1, 100, 150, 270, 400, {80, 200, 255, 255}, 4},
          {2, 20, 20, 0, 0, {255, 255, 255, 255}}}},
        {192, {{4, 400, 300, 120, 300, kGrey}, {83, 100, 100, 0, 0, {120, 120, 30, 255}}}},
        {kProgressAtlas,
         {{0, 420, 40, 110, 460, {50, 50, 50, 255}, 3},
          {1, 400, 24, 120, 468, {60, 200, 80, 255}},
          {2, 16, 32, 0, 0, {255, 255, 255, 255}},
          {3, 2, 24, 0, 0, {20, 20, 20, 255}},
          {4, 200, 20, 0, 0, {230, 90, 40, 255}},
          {5, 20, 20, 0, 0, {255, 255, 255, 255}}}},
        {kLayoutAtlas,
         {{LAYOUT_PARENT, 200, 80, 100, 100, kGrey},
          {LAYOUT_CHILD, 40, 20, 120, 110, kGrey},
          {LAYOUT_ROW_A, 100, 30, 0, 0, kGrey},
          {LAYOUT_ROW_B, 100, 40, 0, 50, kGrey},
          {LAYOUT_TOP, 100, 40, 0, 0, {200, 60, 60, 255}},
          {LAYOUT_MIDDLE, 100, 10, 0, 0, {60, 200, 60, 255}},
          {LAYOUT_BOTTOM, 100, 40, 0, 0, {60, 60, 200, 255}}}},
    };
    return table;
}

// The menu pivot (145, 0) is the whole 640 x 960 design area: it shares its picture with the other quads.
constexpr int kMenuAtlas = 145;

// Packs the quads in shelves, paints them (premultiplied, as the loader keeps pictures) and cuts the atlas.
Texture2D* newAtlas(const AtlasSpec& spec) {
    // The menu picture is exactly as wide as the design area, so that its quad 0 can be the whole
    // picture.
    const int pictureWidth = spec.resource == kMenuAtlas ? 640 : 1024;
    struct Placed {
        QuadSpec q;
        int px, py;
    };
    std::vector<Placed> placed;
    int cx = 0, cy = 0, shelf = 0;
    for (const QuadSpec& q : spec.quads) {
        // Starts a new shelf when the quad would cross the right edge. In the progress atlas the
        // first four quads reach 420 + 400 + 16 + 2 = 838, and 200 more would pass 1024, so the
        // fifth goes to x 0, y 40, below the tallest of the four. A quad must not be wider than
        // the picture, since no shelf could hold it.
        if (cx + q.w > pictureWidth) {
            cx = 0;
            cy += shelf;
            shelf = 0;
        }
        placed.push_back({q, cx, cy});
        cx += q.w;
        shelf = std::max(shelf, q.h);
    }
    // cy is the top of the last shelf, so that shelf's own height still has to be added.
    int pictureHeight = cy + shelf;
    if (spec.resource == kMenuAtlas) {
        pictureHeight = std::max(pictureHeight, 960);
    }
    // Rounds an odd height up to an even one, 61 to 62 for instance.
    pictureHeight += pictureHeight % 2;
    // The vector starts zeroed, so whatever no quad covers stays fully transparent.
    std::vector<uint8_t> pixels(size_t(pictureWidth) * pictureHeight * 4);
    for (const Placed& p : placed) {
        for (int y = 0; y < p.q.h; ++y) {
            for (int x = 0; x < p.q.w; ++x) {
                // With a border of 0 none of the four comparisons can hold, so such a quad is
                // plain fill right to its edge.
                const bool edge =
                    x < p.q.border || y < p.q.border || x >= p.q.w - p.q.border || y >= p.q.h - p.q.border;
                Colour c = p.q.fill;
                if (edge) {
                    // Halves the colour but keeps the alpha: a fill of 90, 40, 120 gets a border
                    // of 45, 20, 60.
                    c = Colour{uint8_t(c.r / 2), uint8_t(c.g / 2), uint8_t(c.b / 2), c.a};
                }
                uint8_t* out = &pixels[(size_t(p.py + y) * pictureWidth + p.px + x) * 4];
                // Premultiplies the colour. White with alpha 60 becomes 60, 60, 60, 60, while
                // opaque colours pass through unchanged.
                out[0] = uint8_t(c.r * c.a / 255);
                out[1] = uint8_t(c.g * c.a / 255);
                out[2] = uint8_t(c.b * c.a / 255);
                out[3] = c.a;
            }
        }
    }
    int quadCount = 0;
    // The capacity follows the highest index, not the number of rows: atlas 91 names 16 quads but
    // its last index is 32, so it needs 33 places.
    for (const QuadSpec& q : spec.quads) {
        quadCount = std::max(quadCount, q.index + 1);
    }
    Texture2D* t = kaAlloc<Texture2D>();
    t->initWithData(pixels.data(), kTexture2DPixelFormat_RGBA8888, unsigned(pictureWidth), unsigned(pictureHeight),
                    false, true);
    // Nearest filtering keeps neighbouring colours from blending, so a pixel read back can be
    // compared with the table's colour.
    t->minFilter = t->magFilter = GL_NEAREST;
    t->scaleX = t->scaleY = 1;
    t->setQuadsCapacity(quadCount);
    // Quads the table does not name are a 1 x 1 corner at the origin of the layout.
    for (int i = 0; i < quadCount; ++i) {
        Rectangle r{0, 0, 1, 1};
        t->setQuadAt(&r, false, i, 1.0f);
        t->quadOffsets[i] = Vector(0, 0);
    }
    // Overwrites the placeholders for the quads that the table names. The rectangle is the quad's
    // place in the packed picture, the offset its place in the design layout.
    for (const Placed& p : placed) {
        Rectangle r{float(p.px), float(p.py), float(p.q.w), float(p.q.h)};
        t->setQuadAt(&r, false, p.q.index, 1.0f);
        t->quadOffsets[p.q.index] = Vector(p.q.x, p.q.y);
    }
    // Comes after the loop because it replaces the rectangle that the loop gave quad 0. The small
    // painted quad stays in the picture as part of the whole.
    if (spec.resource == kMenuAtlas) {
        Rectangle whole{0, 0, 640, 960};
        t->setQuadAt(&whole, false, 0, 1.0f);
        t->quadOffsets[0] = Vector(0, 0);
    }
    // The layout is 640 x 960 for every atlas, however large its packed picture turned out.
    t->uncutWidth = 640;
    t->uncutHeight = 960;
    t->valueTag = spec.resource;
    return t;
}

const std::map<int, const char*>& treeFiles() {
    static const std::map<int, const char*> files = {
        {kButtonAnimation, "widgets/button.bin"},
        {17, "widgets/counter.bin"},
        {Pyx3Processing::kFlaskAnimation, "widgets/flask.bin"},
        {kMeterAnimation, "widgets/meter.bin"},
        {kCentredMeterAnimation, "widgets/meter_centred.bin"},
    };
    return files;
}

} // namespace

RectangleElement* solidFace(float w, float h) {
    RectangleElement* r = RectangleElement::create();
    r->setSize({w, h});
    return r;
}

// The two faces are separate elements, one for each state of the button. A null fired leaves the
// button without a handler; otherwise the counter must live as long as the button can be pressed.
Button* countingButton(Vector size, int* fired) {
    Button* b = Button::create(solidFace(size.x, size.y), solidFace(size.x, size.y), 1);
    if (fired) {
        b->addPressHandler([fired](Button*) { ++*fired; });
    }
    return b;
}

// Remembers the provider that was installed before, so that the destructor can put it back.
WidgetCatalogue::WidgetCatalogue() : previous_(ResourceProvider::installed()) {
    ResourceProvider::install(this);
}

WidgetCatalogue::~WidgetCatalogue() {
    // The old provider returns first, so nobody can ask this catalogue for a resource that is
    // being released.
    ResourceProvider::install(previous_);
    for (auto& [id, tree] : trees_) {
        release(tree);
    }
    for (auto& [id, t] : textures_) {
        release(t);
    }
}

Texture2D* WidgetCatalogue::getTextureResource(int resourceId) {
    // The missing list is looked at before the cache, so a test can hide a picture even after it
    // has been handed out.
    if (std::find(missing.begin(), missing.end(), resourceId) != missing.end()) {
        return nullptr;
    }
    if (auto found = textures_.find(resourceId); found != textures_.end()) {
        return found->second;
    }
    for (const AtlasSpec& spec : atlases()) {
        if (spec.resource == resourceId) {
            // Stores the new texture and returns it in one step. The catalogue keeps the reference
            // until its destructor, and later requests get the same object.
            return textures_[resourceId] = newAtlas(spec);
        }
    }
    return nullptr;
}

// Every request for an id gets the same tree, so a change made to it is seen by whoever asks next.
BaseElement* WidgetCatalogue::getElementResource(int resourceId) {
    if (std::find(missing.begin(), missing.end(), resourceId) != missing.end()) {
        return nullptr;
    }
    if (auto found = trees_.find(resourceId); found != trees_.end()) {
        return found->second;
    }
    auto file = treeFiles().find(resourceId);
    if (file == treeFiles().end()) {
        return nullptr;
    }
    const std::string path = brixtest::fixturePath(file->second);
    KaData* bytes = KaData::dataWithContentsOfFile(KaString::createWithUtf8(path.c_str()));
    BaseElement* tree = bytes ? ElementFactory::create()->generateElement(bytes) : nullptr;
    if (tree) {
        // The cache needs its own reference because frame empties the autorelease pool. A tree
        // that fails to load is not stored, so the next request tries again.
        retain(tree);
        trees_[resourceId] = tree;
    }
    return tree;
}

// Real fonts are for tests that need true glyphs; the fake ones spare the others a font file.
// Installing comes last, once the fonts and the caption string are ready to be asked for.
WidgetServices::WidgetServices(bool realFonts) {
    if (realFonts) {
        auto manager = fontTextureManager();
        normal_ = brixtest::trueTypeFont(26, manager);
        highlight_ = brixtest::trueTypeFont(30, manager, brixtest::kDejaVuSansBold);
    } else {
        auto* normal = brixtest::FakeFont::create(fontTextureManager());
        auto* highlight = brixtest::FakeFont::create(fontTextureManager());
        highlight->advance = 7;
        normal_ = normal;
        highlight_ = highlight;
    }
    // Keeps both fonts alive across the pool clearing at the end of each frame; the destructor
    // gives these references back.
    retain(normal_);
    retain(highlight_);
    strings[Pyx3Processing::kCaptionString] = "Please wait";
    KaF::TextServices::install(this);
}

WidgetServices::~WidgetServices() {
    KaF::TextServices::install(nullptr);
    release(normal_);
    release(highlight_);
}

// Only ids 85 and 83 exist here; any other id gets null.
KaF::Font* WidgetServices::getFont(int id) {
    return id == 85 ? normal_ : id == 83 ? highlight_ : nullptr;
}

// An id that is not in the strings map gives null, not an empty string. A test can add its own
// entries to the map.
KaString* WidgetServices::getString(int id) {
    auto found = strings.find(id);
    return found == strings.end() ? nullptr : KaString::createWithUtf8(found->second.c_str());
}

// The GL fixture starts first and is torn down last, because the objects made in between may hold
// GL resources. The services and the catalogue must be in place before a test builds its first
// widget.
void WidgetTest::SetUp() {
    brixtest::GLTest::SetUp();
    SoundMgr::installInApplication();
    app = KaF::Application::instance();
    app->rootView = kaAlloc<View>()->init();
    // Stands in the application's place for sounds, so that a test can read what was played and
    // hear nothing.
    sound_ = kaAlloc<RecordingSoundMgr>();
    sound_->init();
    app->soundManager = sound_;
    services = new WidgetServices(realFonts());
    catalogue = new WidgetCatalogue();
}

void WidgetTest::TearDown() {
    // The overlay before the tree and the catalogue that its images reach as it goes.
    Pyx2ProcessingSupervisor* supervisor = Pyx2ProcessingSupervisor::instance();
    // The supervisor is a shared instance that outlives the test, so an overlay or a count left
    // behind would show up in the next one.
    supervisor->overlay.reset();
    supervisor->count = 0;
    KaAutoReleasePool::instance()->clearPool(true);
    // The tree first: its texts and images still reach the services and the catalogue when they go.
    releaseAndNull(app->rootView);
    // Cleared a second time because objects may have been put in the pool while the tree was being
    // released, and they too must go before the catalogue and the services.
    KaAutoReleasePool::instance()->clearPool(true);
    delete catalogue;
    delete services;
    KaF::Application::destroyInstance();
    app = nullptr;
    brixtest::GLTest::TearDown();
}

View* WidgetTest::root() const {
    return app->rootView;
}

// Updating before drawing makes the picture show the state at the end of the step. The pool is
// emptied last, so a test must not use a pointer after a frame unless something, such as the tree,
// holds a reference to the object.
void WidgetTest::frame(float dt) {
    root()->update(dt);
    UpdateTickProvider::instance()->update(dt);
    beginFrame(framePixels);
    root()->draw();
    KaAutoReleasePool::instance()->clearPool(true);
}

void WidgetTest::run(float seconds, float dt) {
    // Whole frames, counted so that float sums do not add or drop one.
    const int frames = static_cast<int>(seconds / dt + 0.5f);
    for (int i = 0; i < frames; ++i) {
        frame(dt);
    }
}

// Draws once without an update, so the element is on the screen but none of its time has passed
// when the test goes on.
void WidgetTest::show(BaseElement* e) {
    root()->addChild(e);
    beginFrame();
    root()->draw();
}

bool WidgetTest::down(float x, float y, int id) {
    return root()->processTouchDown(x, y, id);
}

bool WidgetTest::move(float x, float y, int id) {
    return root()->processTouchMove(x, y, id);
}

bool WidgetTest::up(float x, float y, int id) {
    return root()->processTouchUp(x, y, id);
}

// Returns what the release answered; whether the press was taken is not reported. The frame
// between the two lets the widget update while it is held.
bool WidgetTest::tap(float x, float y, int id) {
    down(x, y, id);
    frame();
    return up(x, y, id);
}

bool WidgetTest::back() {
    return root()->processButtonDown(KA_BUTTON_BACK);
}

// Walks the tree depth first and lists the buttons in child order. A null element gives an empty
// list, and empty child slots are skipped.
std::vector<AnimatedButtonEx*> animatedButtonsIn(BaseElement* element) {
    std::vector<AnimatedButtonEx*> out;
    for (int i = 0; element && i <= element->children->lastIndex; ++i) {
        BaseElement* child = element->children->items[i];
        if (!child) {
            continue;
        }
        // Compares the exact class name, so a class that reports another name is not listed but
        // searched for buttons inside it. A button that matches is not searched further.
        if (std::string(child->className()) == "AnimatedButtonEx") {
            out.push_back(static_cast<AnimatedButtonEx*>(child));
        } else {
            const std::vector<AnimatedButtonEx*> inner = animatedButtonsIn(child);
            out.insert(out.end(), inner.begin(), inner.end());
        }
    }
    return out;
}

} // namespace widgettest
