#include "kaframework/visual/Image.h"
#include "kaframework/visual/ImageMultiDrawer.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/kaframework/visual/render/RenderTestHelpers.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class MultiDrawerElement : public brixtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        setScreen(640, 960);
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
    drawer->mapTextureQuadAtXYatIndex(0, 120, 50, 1);
    drawer->setColorAtIndex(RGBAColor(1, 0, 0, 1), 0);
    const uint64_t before = kaGLDrawCallCount();
    drawer->draw();
    EXPECT_EQ(kaGLDrawCallCount() - before, 1u);
    EXPECT_PIXEL_NEAR(designPixel(105, 55), 255, 0, 0, 255, 2);
    EXPECT_PIXEL_NEAR(designPixel(125, 55), 255, 255, 255, 255, 2);
    EXPECT_PIXEL_NEAR(designPixel(5, 5), 0, 0, 0, 255, 2);
}

TEST_F(MultiDrawerElement, GrowsOnDemandAndDrawsNoneWhenAskedFor) {
    ImageMultiDrawer* drawer = ImageMultiDrawer::createWithTextureandCapacity(texture, 1);
    Quad2D tex = texture->quadTexCoords[0];
    Quad2D at{{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    drawer->setTextureQuadatVertexQuadatIndex(&tex, &at, 1);
    EXPECT_EQ(drawer->capacity, 2);
    EXPECT_EQ(drawer->colors[1], RGBAColor(1, 1, 1, 1));
    drawer->quadsToDraw = 0;
    const uint64_t before = kaGLDrawCallCount();
    drawer->draw();
    EXPECT_EQ(kaGLDrawCallCount(), before);
    EXPECT_EQ(texture->retainCount, 2u); // the test's texture and the drawer's
}

// A hidden child's picture is not drawn by the next frame, but the screen may show it without building anything:
// it is named only when hidden ones are asked for.
TEST_F(MultiDrawerElement, AHiddenChildsPictureIsNamedOnlyWithTheHiddenOnes) {
    BaseElement* screen = BaseElement::create();
    Image* popup = Image::create(texture);
    popup->visible = false;
    screen->addChild(popup);
    std::vector<Texture2D*> drawn, kept;
    screen->collectPictures(drawn, false);
    screen->collectPictures(kept, true);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(kept, std::vector<Texture2D*>{texture});
}

} // namespace
