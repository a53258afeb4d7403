/*
 * Checks elements that draw many quads, or pictures of several textures, by themselves, using a
 * real GL context. Two things are tested: what reaches the screen and in how many draw calls, and
 * which textures collectPictures names compared with those a draw asks for. The fixture supplies
 * one white texture with a single 10 x 10 quad. Draw calls and draw requests are running totals,
 * so tests read them before and after drawing and compare.
 */
#include "kaframework/visual/Image.h"
#include "kaframework/visual/ImageMultiDrawer.h"
#include "kaframework/visual/Particles.h"
#include "kaframework/visual/VerticallyTiledImage.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/kaframework/visual/render/RenderTestHelpers.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

class MultiDrawerElement : public brixtest::GLTest {
protected:
    void SetUp() override {
        // The base class goes first, since it prepares the GL context that the texture and the
        // screen size rely on.
        GLTest::SetUp();
        setScreen(640, 960);
        // The texture is plain white, so a drawn pixel shows just the colour its entry was given.
        texture = rendertest::makeTexture(2, 2, [](int, int) { return rendertest::Texel{255, 255, 255, 255}; });
        texture->setQuadsCapacity(1);
        Rectangle r{0, 0, 10, 10};
        texture->setQuadAt(&r, false, 0, 1);
    }
    Texture2D* texture = nullptr;
};

// The element draws its entries where their quads say, each in its own colour, one call for all of them.
TEST_F(MultiDrawerElement, DrawsItsEntriesInOneCall) {
    ImageMultiDrawerWithColors* drawer = ImageMultiDrawerWithColors::createWithTextureandCapacity(texture, 2);
    EXPECT_STREQ(drawer->className(), "ImageMultiDrawerWithColors");
    drawer->mapTextureQuadAtXYatIndex(0, 100, 50, 0);
    // The arguments are quad, x, y and entry. The entries cover x 100 to 110 and 120 to 130, and
    // the points read below lie in their middles. This one gets no colour and must come out white.
    drawer->mapTextureQuadAtXYatIndex(0, 120, 50, 1);
    drawer->setColorAtIndex(RGBAColor(1, 0, 0, 1), 0);
    const uint64_t before = kaGLDrawCallCount();
    drawer->draw();
    // The count is read right after draw without a flush, so the drawer has to send its quads
    // itself.
    EXPECT_EQ(kaGLDrawCallCount() - before, 1u);
    EXPECT_PIXEL_NEAR(designPixel(105, 55), 255, 0, 0, 255, 2);
    EXPECT_PIXEL_NEAR(designPixel(125, 55), 255, 255, 255, 255, 2);
    EXPECT_PIXEL_NEAR(designPixel(5, 5), 0, 0, 0, 255, 2);
}

TEST_F(MultiDrawerElement, GrowsOnDemandAndDrawsNoneWhenAskedFor) {
    ImageMultiDrawer* drawer = ImageMultiDrawer::createWithTextureandCapacity(texture, 1);
    Quad2D tex = texture->quadTexCoords[0];
    // Corners go left to right, then down a row, the order of a triangle strip, not around the
    // outline.
    Quad2D at{{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    // Entry 1 is past the capacity of 1, so the drawer grows to 2, and the new entry's colour
    // starts as white.
    drawer->setTextureQuadatVertexQuadatIndex(&tex, &at, 1);
    EXPECT_EQ(drawer->capacity, 2);
    EXPECT_EQ(drawer->colors[1], RGBAColor(1, 1, 1, 1));
    drawer->quadsToDraw = 0;
    const uint64_t before = kaGLDrawCallCount();
    drawer->draw();
    EXPECT_EQ(kaGLDrawCallCount(), before);
    EXPECT_EQ(texture->retainCount, 2u); // the test's texture and the drawer's
}

// Drawers that draw pictures outside their children name them among the pictures a screen's first frame needs: every
// picture a draw asks for is named, so that it is ready before the screen shows and not sent by its first frame.
TEST_F(MultiDrawerElement, DrawersNameEveryPictureTheirDrawAsksFor) {
    // Each call makes a new texture, so the three column pieces are different pointers and a
    // missing one can't hide behind another.
    auto plain = [] { return rendertest::makeTexture(2, 2, [](int, int) { return rendertest::Texel{9, 9, 9, 255}; }); };
    Texture2D* top = plain();
    Texture2D* centre = plain();
    Texture2D* bottom = plain();
    struct Case {
        const char* kind;
        std::function<BaseElement*()> make;
        std::vector<Texture2D*> pictures;
    };
    // Each case makes its element only when the loop reaches it, so a failure inside the factory
    // falls under that case's trace.
    const std::vector<Case> cases = {
        {"multi-drawer",
         [&] {
             ImageMultiDrawer* d = ImageMultiDrawer::createWithTextureandCapacity(texture, 1);
             d->mapTextureQuadAtXYatIndex(0, 10, 10, 0);
             return d;
         },
         {texture}},
        {"particles",
         [&] { return kaAllocAndAutorelease<Particles>()->initWithTextureCapacity(texture, 4); },
         {texture}},
        {"tiled column of three textures",
         [&] {
             VerticallyTiledImage* column =
                 kaAllocAndAutorelease<VerticallyTiledImage>()->initWithTextures(top, centre, bottom, false);
             column->height = 20;
             return column;
         },
         {top, centre, bottom}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        BaseElement* drawer = c.make();
        ASSERT_NE(drawer, nullptr);
        std::vector<Texture2D*> named;
        drawer->collectPictures(named);
        // The listed pictures must be named even if this draw asks for none of them, as a particle
        // system without live particles may do.
        for (Texture2D* picture : c.pictures) {
            EXPECT_NE(std::find(named.begin(), named.end(), picture), named.end());
        }
        std::vector<unsigned> before;
        // All four textures are watched in every case, not just the listed ones, so a drawer that
        // asks for an unexpected picture is caught too.
        for (Texture2D* picture : {texture, top, centre, bottom}) {
            before.push_back(picture->drawRequests);
        }
        drawer->draw();
        // Ends a batch the draw may have left open before the request counts are read.
        finishBatchSingleTextureDrawing();
        size_t i = 0;
        for (Texture2D* picture : {texture, top, centre, bottom}) {
            // The index i pairs each texture with its earlier count, so both loops must go through
            // the textures in the same order.
            const bool asked = picture->drawRequests > before[i++];
            // This holds in one direction only: a requested picture must be named, while a named
            // one need not be requested.
            EXPECT_TRUE(!asked || std::find(named.begin(), named.end(), picture) != named.end())
                << "a picture drawn and not named";
        }
    }
}

// A hidden child's picture is not drawn by the next frame, so it is not named for it.
TEST_F(MultiDrawerElement, AHiddenChildsPictureIsNotNamed) {
    BaseElement* screen = BaseElement::create();
    Image* popup = Image::create(texture);
    popup->visible = false;
    screen->addChild(popup);
    std::vector<Texture2D*> drawn;
    screen->collectPictures(drawn);
    // The plain parent has no picture of its own, so anything in the list would come from the
    // hidden child.
    EXPECT_TRUE(drawn.empty());
}

} // namespace
