// The rebuild after a lost GL context, on a real new context: shaders compiled again, every live texture
// marked not uploaded and rebuilt one per frame, then drawn as before.

#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/FramebufferTexture2D.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Shader.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/kaframework/visual/render/RenderTestHelpers.h"
#include "tests/support/GLTestContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

namespace {

using brixtest::GLTest;
using rendertest::fixtureString;

KaString* catalogue(int resourceId) {
    if (resourceId == 6) {
        return fixtureString("rgb8.png");
    }
    return resourceId == 5 ? fixtureString("colour.jpg") : nullptr;
}

TEST_F(GLTest, AfterALostContextEveryLiveTextureIsRebuiltOnePerFrame) {
    setScreen(640, 960);
    Texture2D::setRebindPathResolver(catalogue);
    Texture2D* fromCatalogue = Texture2D::allocAndAutorelease()->initWithPath(fixtureString("colour.jpg"), false,
                                                                              kTexture2DPixelFormat_RGBA8888);
    fromCatalogue->valueTag = 5;
    fromCatalogue->linkToLiveList();
    Texture2D* fromFile = Texture2D::allocAndAutorelease()->initWithPath(fixtureString("rgb8.png"), false,
                                                                         kTexture2DPixelFormat_RGBA8888);
    fromFile->valueTag = 6;
    fromFile->linkToLiveList();
    FramebufferTexture2D* target = FramebufferTexture2D::allocAndAutorelease()->initWithWidthAndHeight(64, 64);
    ASSERT_TRUE(target->complete);

    auto drawAll = [&] {
        beginFrame();
        fromCatalogue->drawAtPoint(Vector(0, 0), false);
        fromFile->drawAtPoint(Vector(100, 0), false);
        return readScreen();
    };
    const std::vector<uint8_t> before = drawAll();
    const unsigned oldName = fromFile->name;

    ASSERT_TRUE(brixtest::glContext()->recreateContext());
    setScreen(640, 960);
    EXPECT_FALSE(glIsTexture(oldName));
    ASSERT_TRUE(Shader::recompileAll());
    EXPECT_EQ(currentProgram, 0u);
    Texture2D::markAllNotUploaded();
    for (Texture2D* t : Texture2D::liveTextures()) {
        EXPECT_FALSE(t->isUploaded());
    }
    int frames = 0;
    bool more = true;
    while (more) {
        more = Texture2D::rebindNext();
        ++frames;
        ASSERT_LE(frames, 10);
    }
    EXPECT_EQ(frames, Texture2D::liveTextureCount());
    EXPECT_EQ(frames, 3);
    EXPECT_NE(fromCatalogue->pixels, nullptr) << "decoded again, uploaded at the next draw";

    EXPECT_EQ(drawAll(), before);
    EXPECT_TRUE(target->complete);
    EXPECT_TRUE(glIsFramebuffer(target->framebuffer));
    target->renderToTexture([] {
        const Vector r[4] = {{0, 0}, {640, 0}, {640, 960}, {0, 960}};
        drawSolidPolygonWOBorder(r, 4, RGBAColor(0, 0, 1, 1), GL_TRIANGLE_FAN);
    });
    target->draw();
    EXPECT_PIXEL_NEAR(pixel(300, 300), 0, 0, 255, 255, 0);
    Texture2D::setRebindPathResolver(nullptr);
}

// A catalogue picture that waits undrawn gives its pixels back after a while of frame time and is decoded again
// from its file at its first draw, which shows it as if it had never gone; other pictures keep their pixels.
TEST_F(GLTest, APictureThatWaitsUndrawnGivesItsPixelsBackAndComesBackAtItsFirstDraw) {
    setScreen(640, 960);
    Texture2D::setRebindPathResolver(catalogue);
    auto load = [](bool parkable) {
        Texture2D* t = Texture2D::allocAndAutorelease()->initWithPath(fixtureString("colour.jpg"), false,
                                                                      kTexture2DPixelFormat_RGBA8888);
        t->valueTag = 5;
        t->setParkable(parkable);
        t->linkToLiveList();
        return t;
    };
    Texture2D* waiting = load(true);
    Texture2D* kept = load(false);
    Texture2D* drawn = load(true);
    ASSERT_NE(waiting->pixels, nullptr);
    const unsigned bytes = waiting->byteSize;
    const unsigned width = waiting->width;
    beginFrame();
    drawn->drawAtPoint(Vector(0, 0), false);
    const std::vector<uint8_t> shown = readScreen();

    // Just at the limit nothing goes; past it only the undrawn catalogue picture does.
    EXPECT_EQ(0u, Texture2D::parkIdlePixels(3, 5));
    EXPECT_EQ(0u, Texture2D::parkIdlePixels(2, 5));
    EXPECT_EQ(bytes, Texture2D::parkIdlePixels(0.5f, 5));
    EXPECT_EQ(waiting->pixels, nullptr);
    EXPECT_NE(kept->pixels, nullptr);
    EXPECT_FALSE(waiting->isUploaded());
    EXPECT_EQ(width, waiting->width) << "its size and quads stay";
    EXPECT_EQ(0u, Texture2D::parkIdlePixels(100, 5)) << "nothing left to give";

    beginFrame();
    waiting->drawAtPoint(Vector(0, 0), false);
    EXPECT_TRUE(waiting->isUploaded());
    EXPECT_EQ(waiting->pixels, nullptr) << "uploaded and freed as ever";
    EXPECT_EQ(readScreen(), shown);
    Texture2D::setRebindPathResolver(nullptr);
}

// A catalogue picture loaded undrawn, waiting from now on.
Texture2D* waitingPicture(bool parkableBeforeLinked) {
    Texture2D* t = Texture2D::allocAndAutorelease()->initWithPath(fixtureString("colour.jpg"), false,
                                                                  kTexture2DPixelFormat_RGBA8888);
    t->valueTag = 5;
    if (parkableBeforeLinked) {
        t->setParkable(true);
        t->linkToLiveList();
    } else {
        // The resource manager's order.
        t->linkToLiveList();
        t->setParkable(true);
    }
    return t;
}

// A 640 x 960 screen and the catalogue's rebind hook, taken away again afterwards.
class Parking : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        setScreen(640, 960);
        Texture2D::setRebindPathResolver(catalogue);
    }
    void TearDown() override {
        Texture2D::setRebindPathResolver(nullptr);
        GLTest::TearDown();
    }
};

// Pictures that begin to wait at different times each wait their own time, whichever order they were linked and
// made parkable in; one drawn before its time and one freed while it waits are never parked.
TEST_F(Parking, EachWaitingPictureGivesItsPixelsBackAfterItsOwnIdleTime) {
    Texture2D* first = waitingPicture(true);
    const unsigned bytes = first->byteSize;
    EXPECT_EQ(0u, Texture2D::parkIdlePixels(3, 5));

    Texture2D* second = waitingPicture(false);
    Texture2D* drawn = waitingPicture(false);
    waitingPicture(true);
    for (Texture2D* kept : {first, second, drawn}) {
        retain(kept);
    }
    // Frees the last one while it waits.
    KaAutoReleasePool::instance()->clearPool(true);
    beginFrame();
    drawn->drawAtPoint(Vector(0, 0), false);

    EXPECT_EQ(bytes, Texture2D::parkIdlePixels(2.5f, 5)) << "the first only, 5.5 s idle";
    EXPECT_EQ(first->pixels, nullptr);
    EXPECT_NE(second->pixels, nullptr);
    EXPECT_EQ(0u, Texture2D::parkIdlePixels(2.5f, 5)) << "the second at 5 s, not past it";
    EXPECT_EQ(bytes, Texture2D::parkIdlePixels(0.1f, 5));
    EXPECT_TRUE(second->parked);
    EXPECT_FALSE(drawn->parked);
    EXPECT_TRUE(drawn->isUploaded());

    beginFrame();
    first->drawAtPoint(Vector(0, 0), false);
    EXPECT_TRUE(first->isUploaded());
    EXPECT_FALSE(first->parked);
    EXPECT_EQ(0u, Texture2D::parkIdlePixels(100, 5)) << "nothing waits any more";
    for (Texture2D* kept : {first, second, drawn}) {
        release(kept);
    }
}

// A drawn picture decoded again after a lost context waits from then on: the time it waited before its first draw
// does not count again.
TEST_F(Parking, APictureDecodedAgainAfterALostContextWaitsItsWholeIdleTimeAgain) {
    Texture2D* picture = waitingPicture(false);
    const unsigned bytes = picture->byteSize;
    EXPECT_EQ(0u, Texture2D::parkIdlePixels(4, 5));
    beginFrame();
    picture->drawAtPoint(Vector(0, 0), false);
    ASSERT_TRUE(picture->isUploaded());
    // The frame ends before the context is lost: what it held back reaches the old context.
    flushHeldTexturedQuads();

    ASSERT_TRUE(brixtest::glContext()->recreateContext());
    setScreen(640, 960);
    ASSERT_TRUE(Shader::recompileAll());
    Texture2D::markAllNotUploaded();
    while (Texture2D::rebindNext()) {
    }
    ASSERT_NE(picture->pixels, nullptr);
    EXPECT_EQ(0u, Texture2D::parkIdlePixels(4.9f, 5));
    EXPECT_EQ(bytes, Texture2D::parkIdlePixels(0.2f, 5));
    EXPECT_EQ(picture->pixels, nullptr);
}

} // namespace

// Two pictures of one file, each with quads of its own over the same page: drawn one after the other they stay in
// one run; after a lost context the page alone is decoded again and both draw as before; a page whose pixels
// went while it waited comes back at the first draw of either; it goes with the last texture that shares it.
TEST_F(Parking, TexturesSharingAPageDrawInOneRunAndComeBackWithIt) {
    const int liveBefore = Texture2D::liveTextureCount();
    Texture2D* page =
        kaAlloc<Texture2D>()->initWithPath(fixtureString("colour.jpg"), false, kTexture2DPixelFormat_RGBA8888);
    page->valueTag = 5;
    page->linkToLiveList();
    page->setParkable(true);
    Texture2D* left = Texture2D::allocAndAutorelease()->initSharingPixelsOf(page);
    release(page);
    Texture2D* right = Texture2D::allocAndAutorelease()->initSharingPixelsOf(left);
    ASSERT_EQ(right->sharedPage(), page) << "a sharer's page, not the sharer";
    ASSERT_GT(page->width, 8u);
    const float half = static_cast<float>(page->width / 2);
    const Rectangle leftHalf{0, 0, half, static_cast<float>(page->height)};
    const Rectangle rightHalf{half, 0, half, static_cast<float>(page->height)};
    left->setQuadsCapacity(1);
    left->setQuadAt(&leftHalf, false, 0, 1);
    right->setQuadsCapacity(1);
    right->setQuadAt(&rightHalf, false, 0, 1);
    EXPECT_EQ(left->pixels, nullptr);

    auto drawBoth = [&] {
        beginFrame();
        const uint64_t before = kaGLDrawCallCount();
        left->drawQuadAtPoint(0, Vector(0, 0), false);
        right->drawQuadAtPoint(0, Vector(half, 0), false);
        flushHeldTexturedQuads();
        return kaGLDrawCallCount() - before;
    };
    EXPECT_EQ(drawBoth(), 1u);
    EXPECT_EQ(left->name, page->name);
    EXPECT_EQ(right->name, page->name);
    const std::vector<uint8_t> shown = readScreen();
    for (float x : {half / 2, half * 3 / 2}) {
        const brixtest::Pixel p = designPixel(x, static_cast<float>(page->height) / 2);
        EXPECT_GT(p.r + p.g + p.b, 0) << "each half drawn at " << x;
    }

    ASSERT_TRUE(brixtest::glContext()->recreateContext());
    setScreen(640, 960);
    ASSERT_TRUE(Shader::recompileAll());
    Texture2D::markAllNotUploaded();
    EXPECT_FALSE(left->isUploaded()) << "no name of the old context is kept";
    while (Texture2D::rebindNext()) {
    }
    EXPECT_EQ(left->pixels, nullptr) << "the page alone decodes its file";
    EXPECT_EQ(drawBoth(), 1u);
    EXPECT_EQ(readScreen(), shown);

    // Parked while undrawn after another loss: the first sharer's draw brings the page back.
    Texture2D::markAllNotUploaded();
    while (Texture2D::rebindNext()) {
    }
    EXPECT_EQ(page->byteSize, Texture2D::parkIdlePixels(Texture2D::kParkAfterSeconds + 1));
    EXPECT_EQ(page->pixels, nullptr);
    EXPECT_EQ(drawBoth(), 1u);
    EXPECT_EQ(readScreen(), shown);

    KaAutoReleasePool::instance()->clearPool(true);
    EXPECT_EQ(Texture2D::liveTextureCount(), liveBefore);
}
