#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/visual/CroppedImage.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/MaskedImage.h"
#include "kaframework/visual/PYX3Image.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/TiledImage.h"
#include "kaframework/visual/VerticallyTiledImage.h"
#include "kaframework/visual/render/ClipScope.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/FramebufferTexture2D.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/kaframework/visual/TestCatalogue.h"
#include "tests/kaframework/visual/render/RenderTestHelpers.h"
#include "tests/support/GLTestContext.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace scenetest;

namespace {

constexpr int kTolerance = 2;

// Records the blending state its children are drawn in.
class BlendProbe : public BaseElement {
public:
    static BlendProbe* create() { return autorelease(kaAlloc<BlendProbe>()->init()); }
    BlendProbe* init() override {
        BaseElement::init();
        return this;
    }
    void draw() override {
        preDraw();
        // As any code that reads GL itself: what was asked for reaches GL first.
        flushHeldTexturedQuads();
        blendOn = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &src);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &dst);
        postDraw();
    }
    bool blendOn = false;
    GLint src = 0;
    GLint dst = 0;
};

// Design units are screen pixels here: a 640 x 960 screen.
class SceneDraw : public brixtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        setScreen(640, 960);
    }

    // The colour at the centre of the design pixel (x, y).
    brixtest::Pixel at(int x, int y) { return pixel(x, y); }
    // Whether some pixel of the column x between y0 and y1 is not black.
    bool anyLit(int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y) {
            brixtest::Pixel p = pixel(x, y);
            if (p.r + p.g + p.b > 0) {
                return true;
            }
        }
        return false;
    }
    Image* image(int quadIndex, float x, float y) {
        Image* i = Image::createWithQuad(quad(quadIndex));
        i->setPos({x, y});
        return i;
    }
    TestCatalogue catalogue;
};

#define EXPECT_AT(x, y, r, g, b) EXPECT_PIXEL_NEAR(at((x), (y)), (r), (g), (b), 255, kTolerance)

} // namespace

TEST_F(SceneDraw, RectanglesMultiplyTheirTwoColours) {
    RectangleElement* r = RectangleElement::create();
    r->setPos({100, 100});
    r->setSize({50, 50});
    r->color = RGBAColor(1, 1, 1, 0.5f);
    r->rectangleColor = RGBAColor(1, 0, 0, 1);
    RectangleElement* outline = RectangleElement::create();
    outline->setPos({300, 100});
    outline->setSize({50, 50});
    outline->filled = false;
    r->draw();
    outline->draw();
    EXPECT_PIXEL_NEAR(at(125, 125), 128, 0, 0, 255, kTolerance); // red at half opacity over black
    EXPECT_AT(160, 125, 0, 0, 0);
    EXPECT_AT(325, 125, 0, 0, 0); // an outline leaves the inside alone
    EXPECT_TRUE(anyLit(325, 99, 101));
    EXPECT_EQ(KaGLBatch::colorDepth(), 1u);

    RectangleElement* copy = static_cast<RectangleElement*>(outline->clone(false, false, false));
    EXPECT_FALSE(copy->filled);
}

TEST_F(SceneDraw, CirclesAndEllipses) {
    CircleElement* ring = CircleElement::create();
    ring->setPos({100, 300});
    ring->setSize({100, 50});
    ring->filled = false;
    CircleElement* disc = CircleElement::create();
    disc->setPos({300, 300});
    disc->setSize({100, 50});
    ring->draw();
    disc->draw();
    // The outline is a circle of radius 25 in the top-left square.
    EXPECT_TRUE(anyLit(150, 323, 327) || anyLit(149, 323, 327));
    EXPECT_AT(125, 325, 0, 0, 0);
    EXPECT_AT(175, 325, 0, 0, 0);
    EXPECT_AT(390, 325, 255, 255, 255);
    EXPECT_AT(350, 345, 255, 255, 255);
    EXPECT_AT(350, 355, 0, 0, 0);
}

TEST_F(SceneDraw, ImagesDrawTheirQuads) {
    image(QUAD_RED, 100, 100)->draw();
    image(QUAD_BLUE, 200, 100)->draw();
    Image* green = image(QUAD_GREEN, 300, 100);
    green->doRestoreCutTransparency();
    green->draw();
    EXPECT_AT(108, 108, 255, 0, 0);
    EXPECT_AT(117, 108, 0, 0, 0);
    EXPECT_AT(203, 114, 0, 0, 255);
    // The green quad sits at its offset (4, 2) inside its 24 x 12 uncut picture.
    EXPECT_AT(305, 103, 0, 255, 0);
    EXPECT_AT(319, 109, 0, 255, 0);
    EXPECT_AT(302, 101, 0, 0, 0);
    EXPECT_AT(321, 105, 0, 0, 0);

    // An image of alpha 0 draws nothing of its own but still draws its children.
    Image* faded = image(QUAD_RED, 100, 200);
    faded->color.a = 0;
    faded->passColorToChildren = false;
    faded->addChild(image(QUAD_BLUE, 130, 200));
    faded->draw();
    EXPECT_AT(108, 208, 0, 0, 0);
    EXPECT_AT(133, 208, 0, 0, 255);
}

TEST_F(SceneDraw, TiledImagesRepeatTheirQuad) {
    TiledImage* strip = TiledImage::createWithQuad(quad(QUAD_TILE), false);
    strip->setPos({100, 400});
    strip->setSize({25, 6});
    TiledImage* shifted = TiledImage::createWithQuad(quad(QUAD_TILE), true);
    shifted->setPos({100, 420});
    shifted->setSize({25, 6});
    shifted->tileOffsetX = 5;
    uint64_t before = kaGLDrawCallCount();
    strip->draw();
    flushHeldTexturedQuads();
    uint64_t plain = kaGLDrawCallCount() - before;
    before = kaGLDrawCallCount();
    shifted->draw();
    // The batch is held back too, to join the quads after it.
    flushHeldTexturedQuads();
    EXPECT_EQ(plain, 1u); // three tiles, the last one cut, held back and drawn together
    EXPECT_EQ(kaGLDrawCallCount() - before, 1u);
    const int ys[2] = {402, 422};
    const bool yellowFirst[2] = {true, false};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 5; ++column) {
            bool yellow = (column % 2 == 0) == yellowFirst[row];
            EXPECT_PIXEL_NEAR(at(102 + column * 5, ys[row]), 255, yellow ? 255 : 0, yellow ? 0 : 255, 255, kTolerance)
                << "row " << row << " column " << column;
        }
        EXPECT_AT(126, ys[row], 0, 0, 0);
    }
}

TEST_F(SceneDraw, ColumnsTileOrStretchTheirMiddle) {
    struct Case {
        float height;
        std::vector<std::pair<int, brixtest::Pixel>> rows; // row -> colour at column 5
    };
    const brixtest::Pixel cyan{0, 255, 255, 255}, orange{255, 128, 0, 255}, purple{128, 0, 255, 255},
        grey{128, 128, 128, 255}, black{0, 0, 0, 255};
    const Case cases[] = {
        {16, {{1, cyan}, {4, orange}, {6, purple}, {8, orange}, {10, purple}, {13, grey}, {16, black}}},
        {8, {{3, cyan}, {4, grey}, {7, grey}, {8, black}}}, // no middle row
        {6, {{2, cyan}, {3, grey}, {5, grey}, {6, black}}}, // shorter: 3 rows of each end
    };
    float x = 100;
    for (const Case& c : cases) {
        VerticallyTiledImage* column = kaAllocAndAutorelease<VerticallyTiledImage>();
        column->initWithTexture(catalogue.getTextureResource(kAtlas));
        column->setTileVerticallyTopCenterBottom(quad(QUAD_TOP), quad(QUAD_MIDDLE), quad(QUAD_BOTTOM));
        column->setPos({x, 500});
        column->height = c.height;
        column->draw();
        for (const auto& [row, colour] : c.rows) {
            EXPECT_TRUE(brixtest::pixelNear(at(int(x) + 5, 500 + row), colour, kTolerance))
                << "height " << c.height << " row " << row;
        }
        x += 20;
    }
    // The narrower middle is centred under the top piece.
    EXPECT_AT(101, 501, 0, 255, 255);
    EXPECT_AT(101, 506, 0, 0, 0);
    EXPECT_AT(102, 506, 128, 0, 255);

    VerticallyStretchableImage* stretched = kaAllocAndAutorelease<VerticallyStretchableImage>();
    stretched->initWithTexture(catalogue.getTextureResource(kAtlas));
    stretched->setStretchVerticallyTopCenterBottom(quad(QUAD_TOP), quad(QUAD_MIDDLE), quad(QUAD_BOTTOM));
    stretched->setPos({200, 500});
    stretched->height = 16;
    stretched->draw();
    for (const auto& [row, colour] : std::vector<std::pair<int, brixtest::Pixel>>{
             {1, cyan}, {4, orange}, {7, orange}, {8, purple}, {11, purple}, {12, grey}}) {
        EXPECT_TRUE(brixtest::pixelNear(at(205, 500 + row), colour, kTolerance)) << "stretched row " << row;
    }
    EXPECT_AT(201, 506, 0, 0, 0);
}

TEST_F(SceneDraw, MaskedImageShowsTheInsideOfItsInsets) {
    MaskedImage* bar = MaskedImage::createWithQuad(quad(QUAD_TILE));
    bar->setPos({300, 400});
    bar->setCutSizes({2, 0, 3, 0});
    EXPECT_FLOAT_EQ(bar->getCutSizes().width, 3);
    EXPECT_FLOAT_EQ(bar->width, 10); // the size does not change
    bar->draw();
    EXPECT_AT(301, 402, 0, 0, 0);
    EXPECT_AT(303, 402, 255, 255, 0);
    EXPECT_AT(306, 402, 255, 0, 255);
    EXPECT_AT(308, 402, 0, 0, 0);
}

TEST_F(SceneDraw, StencilMaskKeepsContentWhereThePictureIsOpaque) {
    MaskedImage2* masked = kaAllocAndAutorelease<MaskedImage2>()->init(quad(QUAD_MASK));
    masked->setPos({400, 400});
    EXPECT_FLOAT_EQ(masked->width, 16);
    RectangleElement* content = RectangleElement::create();
    content->setAnchors(TOP | LEFT, TOP | LEFT);
    content->setSize({16, 16});
    content->rectangleColor = RGBAColor(1, 0, 0, 1);
    masked->addChild(content);
    masked->draw();
    EXPECT_AT(403, 408, 255, 0, 0);
    EXPECT_AT(412, 408, 0, 0, 0);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &src);
    EXPECT_EQ(src, GL_ONE);
}

TEST_F(SceneDraw, CroppedImageShowsItsLowerPart) {
    const float fractions[3] = {0.25f, 0, 1};
    BaseElement* parent = BaseElement::create();
    for (int i = 0; i < 3; ++i) {
        CroppedImage* cropped = kaAllocAndAutorelease<CroppedImage>();
        cropped->initWithTexture(catalogue.getTextureResource(kAtlas));
        cropped->setDrawQuad(QUAD_RED);
        cropped->setPos({500.0f + i * 20, 100});
        cropped->visibleFraction = fractions[i];
        parent->addChild(cropped);
    }
    parent->draw();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_AT(508, 102, 0, 0, 0);
    EXPECT_AT(508, 111, 0, 0, 0);
    EXPECT_AT(508, 113, 255, 0, 0);
    EXPECT_AT(528, 114, 0, 0, 0);   // 0 shows nothing
    EXPECT_AT(548, 101, 255, 0, 0); // 1 shows everything
    EXPECT_AT(548, 114, 255, 0, 0);
}

// Clips nest: a cropped image inside an enclosing clip is cut by both, and what is drawn after it is still cut by
// the enclosing one; the clip is gone with the last scope.
TEST_F(SceneDraw, ClipsNestAndTheEnclosingOneComesBack) {
    RectangleElement* before = RectangleElement::create();
    before->setPos({100, 200});
    before->setSize({100, 100});
    CroppedImage* cropped = kaAllocAndAutorelease<CroppedImage>();
    cropped->initWithTexture(catalogue.getTextureResource(kAtlas));
    cropped->setDrawQuad(QUAD_RED);
    cropped->setPos({140, 240});
    cropped->visibleFraction = 0.5f;
    BaseElement* parent = BaseElement::create();
    parent->addChild(cropped);
    RectangleElement* after = RectangleElement::create();
    after->setPos({100, 300});
    after->setSize({100, 100});
    after->rectangleColor = RGBAColor(0, 0, 1, 1);
    {
        // The enclosing clip: x 120 to 180, y 220 to 360 (the cropped image's left half).
        ClipScope outer(120, 220, 28, 140);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        before->draw();
        parent->draw();
        after->draw();
    }
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    struct Probe {
        int x, y, r, g, b;
    };
    const Probe probes[] = {
        {110, 250, 0, 0, 0},       // left of the enclosing clip
        {125, 250, 255, 255, 255}, // the first rectangle inside it
        {145, 245, 255, 255, 255}, // the cropped image's upper half is cut: the rectangle under it shows
        {145, 253, 255, 0, 0},     // its lower half shows, inside both clips
        {152, 253, 0, 0, 0},       // its right half lies beyond the enclosing clip
        {125, 350, 0, 0, 255},     // drawn after the cropped image, still inside the enclosing clip
        {160, 350, 0, 0, 0},       // and still cut by it
        {125, 370, 0, 0, 0},       // below it
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        EXPECT_AT(p.x, p.y, p.r, p.g, p.b);
    }
}

TEST_F(SceneDraw, ReplaceColourDrawsTheShapeInTheCurrentColour) {
    PYX3Image* tinted = PYX3Image::createWithQuad(quad(QUAD_MASK), true);
    ASSERT_NE(tinted, nullptr);
    EXPECT_EQ(tinted->blendingMode, 0);
    tinted->setPos({500, 300});
    tinted->color = RGBAColor(0, 1, 0, 1);
    PYX3Image* plain = PYX3Image::createWithQuad(quad(QUAD_MASK), false);
    plain->setPos({540, 300});
    plain->color = RGBAColor(0, 1, 0, 1);
    tinted->draw();
    plain->draw();
    EXPECT_AT(503, 308, 0, 255, 0);
    EXPECT_AT(512, 308, 0, 0, 0);
    EXPECT_AT(543, 308, 0, 255, 0); // white texels times green
    EXPECT_AT(552, 308, 0, 0, 0);
    GLint dst = 0;
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &dst);
    EXPECT_EQ(dst, GL_ONE); // the frame's blending is back
}

TEST_F(SceneDraw, BlendingModesLastForTheElementAndItsChildren) {
    BlendProbe* off = BlendProbe::create();
    off->blendingMode = BLENDING_OFF;
    BlendProbe* inside = BlendProbe::create();
    off->addChild(inside);
    off->draw();
    EXPECT_FALSE(off->blendOn);
    EXPECT_FALSE(inside->blendOn);
    flushHeldTexturedQuads();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));

    BlendProbe* additive = BlendProbe::create();
    additive->blendingMode = BLENDING_ADDITIVE;
    additive->draw();
    EXPECT_EQ(additive->src, GL_ONE);
    EXPECT_EQ(additive->dst, GL_ONE);
    flushHeldTexturedQuads();
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &src);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dst);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
}

// Nested, turned, anchored and faded elements with a masked, tiled image, on a 320 x 480 screen.
TEST_F(SceneDraw, SmallSceneMatchesItsReviewedPicture) {
    setScreen(320, 480);
    BaseElement* root = BaseElement::create();
    root->setSize({640, 960});

    RectangleElement* panel = RectangleElement::create();
    panel->setSize({400, 300});
    panel->setAnchors(VCENTER | HCENTER, VCENTER | HCENTER);
    panel->color = RGBAColor(0.1f, 0.1f, 0.4f, 1);
    panel->passColorToChildren = false;
    root->addChild(panel);

    Image* square = Image::createWithQuad(quad(QUAD_SQUARE));
    square->setAnchors(TOP | LEFT, TOP | LEFT);
    square->setPos({90, 90});
    square->setScale(4);
    square->rotation = 30;
    panel->addChild(square);
    Image* centre = Image::createWithQuad(quad(QUAD_BLUE));
    centre->setAnchors(VCENTER | HCENTER, VCENTER | HCENTER);
    square->addChild(centre);

    Image* faded = Image::createWithQuad(quad(QUAD_RED));
    faded->setAnchors(BOTTOM | RIGHT, BOTTOM | RIGHT);
    faded->setPos({-40, -40});
    faded->setScale(3);
    faded->color.a = 0.5f;
    panel->addChild(faded);

    MaskedImage2* masked = kaAllocAndAutorelease<MaskedImage2>()->init(quad(QUAD_MASK));
    masked->setAnchors(TOP | RIGHT, TOP | RIGHT);
    masked->setPos({-60, 60});
    masked->setScale(5);
    TiledImage* tiles = TiledImage::createWithQuad(quad(QUAD_TILE), true);
    tiles->setAnchors(TOP | LEFT, TOP | LEFT);
    tiles->setSize({16, 16});
    masked->addChild(tiles);
    panel->addChild(masked);

    beginFrame();
    root->draw();
    EXPECT_TRUE(regionMatches("scene/expected/small_scene", 0, 0, brixtest::glContext()->pixelWidth(),
                              brixtest::glContext()->pixelHeight(), 3));
}

// A screen captured once into a render target (what screens do under open popups), then shown from it.
TEST_F(SceneDraw, AnElementTreeRendersIntoATextureAndShowsFromIt) {
    RectangleElement* parent = RectangleElement::create();
    parent->setPos({100, 100});
    parent->setSize({200, 100});
    parent->rectangleColor = RGBAColor(1, 0, 0, 1);
    RectangleElement* child = RectangleElement::create();
    child->setPos({300, 300});
    child->setSize({50, 50});
    child->rectangleColor = RGBAColor(0, 0, 1, 1);
    parent->addChild(child);

    FramebufferTexture2D* target = FramebufferTexture2D::allocAndAutorelease()->initFullScreen();
    ASSERT_TRUE(target->complete);
    target->renderToTexture([&] { parent->draw(); });
    EXPECT_AT(150, 150, 0, 0, 0);
    target->draw();
    EXPECT_AT(150, 150, 255, 0, 0);
    EXPECT_AT(320, 320, 0, 0, 255);
    EXPECT_AT(50, 50, 0, 0, 0);
}

// Quads held back and drawn together must land exactly where, and in the order, they would one by one: a scene of
// overlapping turned, scaled and faded images of one atlas, with an additive one, a coloured one, a tiled one drawn
// in a single-texture batch, a rectangle and a clipped one between them, drawn once with every draw going straight
// to GL, once as usual and once over a target declared opaque (where the additive quads join the run).
TEST_F(SceneDraw, HeldQuadsDrawTheSamePixelsInFewerCalls) {
    setScreen(320, 480);
    BaseElement* root = BaseElement::create();
    root->setSize({640, 960});
    for (int i = 0; i < 12; ++i) {
        Image* part = Image::createWithQuad(quad(i % 2 ? QUAD_SQUARE : QUAD_RED));
        part->setPos({40.0f + 37.3f * static_cast<float>(i), 60.0f + 23.7f * static_cast<float>(i)});
        part->setScale(1.5f + 0.37f * static_cast<float>(i % 5));
        part->rotation = 17.0f * static_cast<float>(i);
        if (i == 4) {
            part->blendingMode = BLENDING_ADDITIVE;
        }
        if (i == 6) {
            part->color = RGBAColor(0.2f, 0.9f, 0.4f, 0.7f);
        }
        root->addChild(part);
        if (i == 2) {
            TiledImage* tiles = TiledImage::createWithQuad(quad(QUAD_SQUARE), true);
            tiles->setPos({150, 90});
            tiles->setSize({130, 45});
            tiles->rotation = 11;
            root->addChild(tiles);
        }
        if (i == 7) {
            RectangleElement* bar = RectangleElement::create();
            bar->setPos({60, 200});
            bar->setSize({400, 30});
            bar->color = RGBAColor(0.3f, 0.1f, 0.6f, 1);
            root->addChild(bar);
        }
    }
    CroppedImage* cropped = kaAllocAndAutorelease<CroppedImage>();
    cropped->initWithTexture(catalogue.getTextureResource(kAtlas));
    cropped->setDrawQuad(QUAD_SQUARE);
    cropped->setPos({300, 500});
    cropped->setScale(6);
    cropped->visibleFraction = 0.5f;
    root->addChild(cropped);
    // Drawn after the clipped one: the clip must not reach it, nor miss what came before.
    Image* last = Image::createWithQuad(quad(QUAD_SQUARE));
    last->setPos({310, 505});
    last->setScale(5);
    root->addChild(last);

    enum class Way { Immediate, Held, OverOpaque };
    auto drawScene = [&](Way way) {
        beginFrame();
        const uint64_t before = kaGLDrawCallCount();
        if (way == Way::Immediate) {
            ImmediateDrawScope scope;
            root->draw();
        } else if (way == Way::OverOpaque) {
            OpaqueTargetScope opaque;
            root->draw();
        } else {
            root->draw();
        }
        flushHeldTexturedQuads();
        return std::pair(kaGLDrawCallCount() - before, readScreen());
    };
    const auto [oneByOne, expected] = drawScene(Way::Immediate);
    const auto [held, drawn] = drawScene(Way::Held);
    EXPECT_TRUE(drawn == expected) << "held quads changed the picture";
    EXPECT_LT(held, oneByOne);
    const auto [overOpaque, drawnOverOpaque] = drawScene(Way::OverOpaque);
    EXPECT_TRUE(drawnOverOpaque == expected) << "additive quads in a premultiplied run changed the picture";
    EXPECT_LT(overOpaque, held);
    EXPECT_EQ(heldTexturedVertexCount(), 0);
}

// What is drawn before a state change that GL applies at draw time is drawn before it, not under the new state.
TEST_F(SceneDraw, HeldQuadsGoOutBeforeTheStateOfLaterDrawsChanges) {
    Texture2D* white = rendertest::makeTexture(2, 2, [](int, int) { return rendertest::Texel{255, 255, 255, 255}; });
    white->generateGLTexture(false);
    retain(white);
    // Outside a clip that starts after it.
    white->drawAtPoint(Vector(0, 0), false);
    {
        ClipScope clip(100, 100, 10, 10);
        EXPECT_EQ(heldTexturedVertexCount(), 0);
    }
    // Under the blending it was drawn with, not the additive one of the next element: half red over white.
    white->drawAtPoint(Vector(10, 0), false);
    KaGLBatch::applyAndPushColor(RGBAColor(0.5f, 0, 0, 0.5f));
    white->drawAtPoint(Vector(10, 0), false);
    applyBlendingMode(BLENDING_ADDITIVE);
    white->drawAtPoint(Vector(40, 0), false);
    KaGLBatch::popColor();
    applyBlendingMode(BLENDING_PREMULTIPLIED);
    // Sampled before its texture is deleted.
    Texture2D* doomed = rendertest::makeTexture(2, 2, [](int, int) { return rendertest::Texel{0, 0, 255, 255}; });
    doomed->generateGLTexture(false);
    doomed->drawAtPoint(Vector(20, 0), false);
    KaAutoReleasePool::instance()->clearPool(true);
    EXPECT_EQ(heldTexturedVertexCount(), 0);
    // Under a solid drawn after it.
    white->drawAtPoint(Vector(30, 0), false);
    const Vector cover[4] = {{30, 0}, {31, 0}, {31, 2}, {30, 2}};
    drawSolidPolygonWOBorder(cover, 4, RGBAColor(0, 1, 0, 1), GL_TRIANGLE_FAN);
    release(white);
    EXPECT_AT(1, 1, 255, 255, 255);
    EXPECT_PIXEL_NEAR(at(11, 1), 255, 128, 128, 255, kTolerance);
    EXPECT_PIXEL_NEAR(at(41, 1), 128, 0, 0, 255, kTolerance);
    EXPECT_AT(21, 1, 0, 0, 255);
    EXPECT_AT(30, 1, 0, 255, 0);
    EXPECT_AT(31, 1, 255, 255, 255);
}

// Consecutive quads share a draw only with the same texture and shader; each keeps its own colour. Order decides,
// not grouping.
TEST_F(SceneDraw, HeldQuadsShareADrawOnlyWhenNothingDiffers) {
    Texture2D* a = rendertest::makeTexture(2, 2, [](int, int) { return rendertest::Texel{255, 0, 0, 255}; });
    Texture2D* b = rendertest::makeTexture(2, 2, [](int, int) { return rendertest::Texel{0, 0, 255, 255}; });
    struct Step {
        Texture2D* texture;
        bool mask;
        float alpha;
        // 0: a part an animation has scaled to nothing, which draws no pixel and leaves the run whole.
        float scale = 1;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        uint64_t draws;
    };
    const Case cases[] = {
        {"one texture", {{a, false, 1}, {a, false, 1}, {a, false, 1}}, 1},
        {"a, b, a again", {{a, false, 1}, {b, false, 1}, {a, false, 1}}, 3},
        {"another colour", {{a, false, 1}, {a, false, 0.5f}, {a, false, 0.25f}}, 1},
        {"the mask shader", {{a, false, 1}, {a, true, 1}}, 2},
        {"b scaled to nothing between quads of a", {{a, false, 1}, {b, false, 1, 0}, {a, false, 1}}, 1},
    };
    for (const Case& c : cases) {
        beginFrame();
        const uint64_t before = kaGLDrawCallCount();
        float x = 0;
        for (const Step& s : c.steps) {
            KaGLBatch::applyAndPushColor(RGBAColor(s.alpha, s.alpha, s.alpha, s.alpha));
            KaGLBatch::applyAndPushMatrix(Matrix3x3::scale(s.scale, s.scale));
            s.texture->drawAtPoint(Vector(x, 0), s.mask);
            KaGLBatch::popMatrix();
            KaGLBatch::popColor();
            x += 2;
        }
        EXPECT_EQ(kaGLDrawCallCount() - before, c.draws - 1) << c.what << ": the last run waits for the flush";
        flushHeldTexturedQuads();
        EXPECT_EQ(kaGLDrawCallCount() - before, c.draws) << c.what;
    }
    // The third quad of "a, b, a again" overlaps the second: drawn after it, it covers it.
    beginFrame();
    a->drawAtPoint(Vector(0, 0), false);
    b->drawAtPoint(Vector(1, 0), false);
    a->drawAtPoint(Vector(2, 0), false);
    EXPECT_AT(2, 1, 255, 0, 0);
    EXPECT_AT(1, 1, 0, 0, 255);
    // In one draw each quad keeps the colour it was drawn with.
    beginFrame();
    const float alphas[] = {1, 0.5f, 0.25f};
    for (int i = 0; i < 3; ++i) {
        KaGLBatch::applyAndPushColor(RGBAColor(alphas[i], alphas[i], alphas[i], alphas[i]));
        a->drawAtPoint(Vector(2.0f * static_cast<float>(i), 0), false);
        KaGLBatch::popColor();
    }
    EXPECT_AT(1, 1, 255, 0, 0);
    EXPECT_AT(3, 1, 128, 0, 0);
    EXPECT_AT(5, 1, 64, 0, 0);
}

// A single-texture batch goes out with the quads held around it where its texture allows, and one that batches
// nothing leaves their run whole. Each step is a letter: a / b draws a quad of texture a / b two pixels right of the
// last one; [ and ] start and finish a batch.
TEST_F(SceneDraw, SingleTextureBatchesJoinTheQuadsHeldAroundThem) {
    Texture2D* a = rendertest::makeTexture(2, 2, [](int, int) { return rendertest::Texel{255, 0, 0, 255}; });
    Texture2D* b = rendertest::makeTexture(2, 2, [](int, int) { return rendertest::Texel{0, 0, 255, 255}; });
    struct Case {
        const char* what;
        const char* steps;
        uint64_t draws;
        // Runs cut by a quad of another texture.
        uint64_t textureCuts;
    };
    const Case cases[] = {
        {"a batch of a between quads of a", "a[aa]a", 1, 0},
        {"an empty batch", "a[]a", 1, 0},
        {"a batch of b between quads of a", "a[b]a", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        beginFrame();
        const uint64_t before = kaGLDrawCallCount();
        const HeldRunCuts cutsBefore = heldRunCuts();
        float x = 0;
        std::string colours;
        for (const char* s = c.steps; *s; ++s) {
            if (*s == '[') {
                startBatchSingleTextureDrawing();
            } else if (*s == ']') {
                finishBatchSingleTextureDrawing();
            } else {
                (*s == 'a' ? a : b)->drawAtPoint(Vector(x, 0), false);
                colours += *s;
                x += 2;
            }
        }
        flushHeldTexturedQuads();
        EXPECT_EQ(kaGLDrawCallCount() - before, c.draws);
        EXPECT_EQ(heldRunCuts().texture - cutsBefore.texture, c.textureCuts);
        EXPECT_EQ(heldRunCuts().blending, cutsBefore.blending);
        for (size_t i = 0; i < colours.size(); ++i) {
            const bool red = colours[i] == 'a';
            EXPECT_AT(static_cast<int>(2 * i) + 1, 1, red ? 255 : 0, 0, red ? 0 : 255) << "quad " << i;
        }
    }
}

// Blending asked for by elements reaches GL only where a draw needs it: setting it and setting it back around an
// element that draws nothing, or between elements that draw under the same one, leaves the run of held quads whole,
// and every quad still lands under the blending it was drawn with. Each step is a letter: d draws a half-bright red
// quad on the same spot, A / P ask for additive / premultiplied blending, O / E turn blending off / on, g sets GL's
// blending itself (additive) after a flush, as code that calls GL does.
TEST_F(SceneDraw, BlendingReachesGLOnlyWhereADrawNeedsIt) {
    Texture2D* white = rendertest::makeTexture(2, 2, [](int, int) { return rendertest::Texel{255, 255, 255, 255}; });
    white->generateGLTexture(false);
    retain(white);
    struct Case {
        const char* what;
        const char* steps;
        uint64_t draws;
        // Runs cut by a quad of another blending.
        uint64_t blendingCuts;
        int red;
        // Drawn inside an OpaqueTargetScope: additive quads of the plain shader join a premultiplied run.
        bool opaque = false;
    };
    // Premultiplied: 0.5, then 0.5 + 0.5 x 0.5; additive: 0.5 + 0.5.
    const Case cases[] = {
        {"set and set back around nothing", "dAPd", 1, 0, 191},
        {"one additive run across two elements", "AdPAdP", 1, 0, 255},
        {"premultiplied, then additive", "dAdP", 2, 1, 255},
        {"additive, then premultiplied", "AdPd", 2, 1, 191},
        {"blending off, then on again", "dOdEd", 3, 2, 191},
        {"GL's own blending after a flush", "gdd", 1, 0, 255},
        {"premultiplied, then additive, over an opaque target", "dAdP", 1, 0, 255, true},
        {"additive, then premultiplied, over an opaque target", "AdPd", 1, 0, 191, true},
        {"additive alone over an opaque target", "AddP", 1, 0, 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        beginFrame();
        std::optional<OpaqueTargetScope> opaque;
        if (c.opaque) {
            opaque.emplace();
        }
        const uint64_t before = kaGLDrawCallCount();
        const HeldRunCuts cutsBefore = heldRunCuts();
        for (const char* s = c.steps; *s; ++s) {
            switch (*s) {
            case 'd':
                KaGLBatch::applyAndPushColor(RGBAColor(0.5f, 0, 0, 0.5f));
                white->drawAtPoint(Vector(0, 0), false);
                KaGLBatch::popColor();
                break;
            case 'A':
                applyBlendingMode(BLENDING_ADDITIVE);
                break;
            case 'P':
                applyBlendingMode(BLENDING_PREMULTIPLIED);
                break;
            case 'O':
                applyBlendingMode(BLENDING_OFF);
                break;
            case 'E':
                requestBlending(true);
                break;
            case 'g':
                flushHeldTexturedQuads();
                glBlendFunc(GL_ONE, GL_ONE);
                break;
            }
        }
        flushHeldTexturedQuads();
        EXPECT_EQ(kaGLDrawCallCount() - before, c.draws);
        EXPECT_EQ(heldRunCuts().blending - cutsBefore.blending, c.blendingCuts);
        EXPECT_NEAR(at(1, 1).r, c.red, 1);
        if (c.opaque) {
            // The target stays opaque as additive blending would leave it.
            EXPECT_EQ(at(1, 1).a, 255);
        }
    }
    // Inside an immediate scope a request reaches GL at once: code there sets GL itself between its draws without
    // flushing, and a request waiting for the next draw would land over it. Blending off: half red over white.
    beginFrame();
    white->drawAtPoint(Vector(0, 0), false);
    {
        ImmediateDrawScope immediate;
        applyBlendingMode(BLENDING_ADDITIVE);
        applyBlendingMode(BLENDING_PREMULTIPLIED);
        glDisable(GL_BLEND);
        KaGLBatch::applyAndPushColor(RGBAColor(0.5f, 0, 0, 0.5f));
        white->drawAtPoint(Vector(0, 0), false);
        KaGLBatch::popColor();
        glEnable(GL_BLEND);
    }
    EXPECT_NEAR(at(1, 1).r, 128, 1);
    EXPECT_NEAR(at(1, 1).g, 0, 1);
    // After a flush GL has what was asked for last.
    applyBlendingMode(BLENDING_ADDITIVE);
    applyBlendingMode(BLENDING_OFF);
    flushHeldTexturedQuads();
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &src);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dst);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // An additive quad held in a premultiplied run: what was asked for is still additive, and GL has it after the
    // flush.
    {
        OpaqueTargetScope opaque;
        white->drawAtPoint(Vector(0, 0), false);
        applyBlendingMode(BLENDING_ADDITIVE);
        white->drawAtPoint(Vector(0, 0), false);
        EXPECT_EQ(requestedBlendFunction().destinationRGB, static_cast<unsigned>(GL_ONE));
        flushHeldTexturedQuads();
        glGetIntegerv(GL_BLEND_DST_ALPHA, &dst);
        EXPECT_EQ(dst, GL_ONE);
        applyBlendingMode(BLENDING_PREMULTIPLIED);
        flushHeldTexturedQuads();
    }
    release(white);
}

// Over an opaque target a glow (SRC_ALPHA, ONE) rides in the premultiplied run of the quads around it: one draw,
// and the pixels GL's own glow blending gives, the texels' alpha counted twice. A glow between two plain quads that
// overlap it, each drawn in its own colour.
TEST_F(SceneDraw, GlowsJoinThePremultipliedRunOverAnOpaqueTarget) {
    // Premultiplied texels whose alpha falls across the texture, so that counting it once or twice differs.
    Texture2D* soft = rendertest::makeTexture(8, 8, [](int x, int y) {
        const int a = 255 - 28 * x - 3 * y;
        return rendertest::Texel{static_cast<uint8_t>(a), static_cast<uint8_t>(a * 3 / 4), static_cast<uint8_t>(a / 3),
                                 static_cast<uint8_t>(a)};
    });
    soft->generateGLTexture(false);
    retain(soft);
    struct Case {
        const char* what;
        RGBAColor glow;
    };
    const Case cases[] = {
        {"a white glow", RGBAColor(1, 1, 1, 1)},
        {"a tinted, half transparent glow", RGBAColor(0.9f, 0.5f, 0.2f, 0.6f)},
    };
    auto drawFrame = [&](const Case& c, bool opaqueTarget) {
        beginFrame();
        std::optional<OpaqueTargetScope> opaque;
        if (opaqueTarget) {
            opaque.emplace();
        }
        const uint64_t before = kaGLDrawCallCount();
        KaGLBatch::applyAndPushColor(RGBAColor(0.3f, 0.3f, 0.6f, 0.6f));
        soft->drawAtPoint(Vector(0, 0), false);
        KaGLBatch::popColor();
        applyBlendingMode(BLENDING_ALPHA_ADDITIVE);
        KaGLBatch::applyAndPushColor(c.glow);
        soft->drawAtPoint(Vector(4, 0), false);
        KaGLBatch::popColor();
        applyBlendingMode(BLENDING_PREMULTIPLIED);
        soft->drawAtPoint(Vector(8, 0), false);
        flushHeldTexturedQuads();
        return std::pair(kaGLDrawCallCount() - before, readScreen());
    };
    const int width = brixtest::glContext()->pixelWidth();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [glBlended, expected] = drawFrame(c, false);
        const auto [folded, drawn] = drawFrame(c, true);
        EXPECT_EQ(glBlended, 3u);
        EXPECT_EQ(folded, 1u);
        ASSERT_EQ(drawn.size(), expected.size());
        int worst = 0;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                for (int channel = 0; channel < 4; ++channel) {
                    const size_t i = 4 * (static_cast<size_t>(y) * static_cast<size_t>(width) + x) + channel;
                    worst = std::max(worst, std::abs(drawn[i] - expected[i]));
                }
            }
        }
        EXPECT_LE(worst, 1) << "the folded glow changed the picture";
        // The glow did add: under it the plain quad is brighter than beside it.
        EXPECT_GT(drawn[4 * 5], drawn[4 * 1]);
    }
    release(soft);
}
