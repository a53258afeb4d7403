// The classic candy drawn on its own from flat-coloured quads: the gloss lies over the body, and the candy leaves
// the stencil as it found it (its own disc unmarked, marks elsewhere kept); in a frame whose stencil was cleared it
// keeps a mark of its own instead.

#include "game/elements/candy/Candy.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/MemoryAtlas.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

// The candy's atlas (92: 5 x 5 quads of 80 px): the stencil mask (quad 4) white, the body (16) blue, the gloss
// (18) green; every other part clear.
class CandyArt : public ResourceProvider {
public:
    CandyArt() : previous_(ResourceProvider::installed()) {
        std::vector<brixtest::AtlasColour> colours(25, brixtest::AtlasColour{0, 0, 0, 0});
        colours[4] = {255, 255, 255, 255};
        colours[16] = {0, 0, 255, 255};
        colours[18] = {0, 255, 0, 255};
        atlas_ = brixtest::newGridAtlas(92, 400, 5, colours);
        install(this);
    }
    ~CandyArt() override {
        install(previous_);
        release(atlas_);
    }
    Texture2D* getTextureResource(int id) override { return id == 92 ? atlas_ : nullptr; }
    BaseElement* getElementResource(int) override { return nullptr; }

private:
    Texture2D* atlas_ = nullptr;
    ResourceProvider* previous_;
};

class CandyPictureTest : public brixtest::GLTest {};

// A classic candy of body quad 16 at a point of the design screen (its centre by default); null when it cannot be
// made.
ClassicCandyElement* candyAtTheCentre(Vector at = Vector(320, 480)) {
    ClassicCandyElement* candy = ClassicCandyElement::create(16);
    if (candy) {
        candy->x = at.x;
        candy->y = at.y;
    }
    return candy;
}

// Paints the whole screen in a colour where the stencil holds a value.
void paintWhereTheStencilHolds(int value, RGBAColor colour) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, value, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    const Vector everything[4] = {{-100, -100}, {800, -100}, {800, 1100}, {-100, 1100}};
    drawSolidPolygonWOBorder(everything, 4, colour, GL_TRIANGLE_FAN);
    glDisable(GL_STENCIL_TEST);
}

TEST_F(CandyPictureTest, TheGlossLiesOverTheBodyAndTheStencilIsLeftAsFound) {
    CandyArt art;
    ClassicCandyElement* candy = candyAtTheCentre();
    ASSERT_NE(candy, nullptr);
    beginFrame();
    // A mark in the bottom-left corner, as another drawer of the frame might leave.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 40, 40);
    glClearStencil(1);
    glClear(GL_STENCIL_BUFFER_BIT);
    glClearStencil(0);
    glDisable(GL_SCISSOR_TEST);

    candy->draw();
    // The gloss in the middle, a ring of the larger body around it.
    EXPECT_PIXEL_NEAR(designPixel(320, 480), 0, 255, 0, 255, 0);
    int bodyPixels = 0;
    for (int x = 100; x < 160; ++x) {
        const brixtest::Pixel p = pixel(x, 240);
        bodyPixels += p.r == 0 && p.g == 0 && p.b == 255 ? 1 : 0;
    }
    EXPECT_GE(bodyPixels, 1);

    // White wherever the stencil holds 1 after the candy.
    paintWhereTheStencilHolds(1, RGBAColor(1, 1, 1, 1));
    EXPECT_PIXEL_NEAR(pixel(10, 470), 255, 255, 255, 255, 0);
    EXPECT_PIXEL_NEAR(designPixel(320, 480), 0, 255, 0, 255, 0);
    EXPECT_PIXEL_NEAR(pixel(300, 10), 0, 0, 0, 255, 0);
}

// The wrapper, rim and flare share one stencil state: they go out in one draw, between the two passes that mark and
// unmark the disc, and the picture is the one of the passes drawn one by one.
TEST_F(CandyPictureTest, ThePartsInsideTheDiscShareADraw) {
    CandyArt art;
    ClassicCandyElement* candy = candyAtTheCentre();
    ASSERT_NE(candy, nullptr);
    auto drawCandy = [&](bool immediate) {
        beginFrame();
        const uint64_t before = kaGLDrawCallCount();
        if (immediate) {
            ImmediateDrawScope scope;
            candy->draw();
        } else {
            candy->draw();
        }
        flushHeldTexturedQuads();
        return std::pair(kaGLDrawCallCount() - before, readScreen());
    };
    const auto [oneByOne, expected] = drawCandy(true);
    const auto [held, drawn] = drawCandy(false);
    EXPECT_TRUE(drawn == expected);
    // Three draws of the disc's parts in one.
    EXPECT_EQ(held, oneByOne - 2);
}

// In a frame whose stencil was cleared, two overlapping candies draw the picture they draw elsewhere, each without
// the pass that wipes its mark: the later one's mark covers the overlap, the earlier one's stays outside it.
TEST_F(CandyPictureTest, InAClearedFrameEachCandyKeepsAMarkOfItsOwn) {
    CandyArt art;
    ClassicCandyElement* first = candyAtTheCentre();
    ClassicCandyElement* second = candyAtTheCentre(Vector(380, 540));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto drawBoth = [&](bool cleared) {
        beginFrame();
        const uint64_t before = kaGLDrawCallCount();
        {
            std::optional<ClearedStencilScope> marks;
            if (cleared) {
                marks.emplace(16);
            }
            first->draw();
            second->draw();
        }
        flushHeldTexturedQuads();
        return std::pair(kaGLDrawCallCount() - before, readScreen());
    };
    const auto [wiping, expected] = drawBoth(false);
    const auto [keeping, drawn] = drawBoth(true);
    EXPECT_TRUE(drawn == expected);
    EXPECT_EQ(keeping, wiping - 2);

    paintWhereTheStencilHolds(16, RGBAColor(1, 0, 0, 1));
    paintWhereTheStencilHolds(17, RGBAColor(0, 1, 0, 1));
    EXPECT_PIXEL_NEAR(designPixel(290, 450), 255, 0, 0, 255, 0); // the first's alone
    EXPECT_PIXEL_NEAR(designPixel(350, 510), 0, 255, 0, 255, 0); // both: the second's
    EXPECT_PIXEL_NEAR(designPixel(410, 570), 0, 255, 0, 255, 0); // the second's alone
    EXPECT_PIXEL_NEAR(designPixel(100, 100), 0, 0, 0, 255, 0);
}

} // namespace
