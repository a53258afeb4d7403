/*
 * Checks the geometry and state of image elements without drawing them: quad sizes and offsets,
 * the quad an image shows, copies, scrolling, swaying and column layout. Each test gets a new
 * fixture with a test catalogue and a 640 x 960 screen, and picks pictures by ids that combine a
 * resource with a quad in it. The expected numbers follow from the catalogue's atlas, so changing
 * a quad there shifts results in several tests. Bad ids must give null, zero or empty results, and
 * a LogCapture set up before the bad call lets a test look for the message.
 */
#include "kaframework/visual/Image.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/visual/CroppedImage.h"
#include "kaframework/visual/HarmonicCurveImage.h"
#include "kaframework/visual/MaskedImage.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/TiledImage.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/VerticallyTiledImage.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/kaframework/visual/TestCatalogue.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace scenetest;

namespace {

class Images : public ::testing::Test {
protected:
    // The screen values outlive a test, so they are set again each time; the scrolling test leaves
    // a different physical screen behind. The derived values follow only once
    // calculateScreenVariables runs, so it comes last.
    void SetUp() override {
        ScreenSizeMgr::SCREEN = Vector(640, 960);
        ScreenSizeMgr::PHYSICAL_SCREEN = Vector(640, 960);
        ScreenSizeMgr::calculateScreenVariables();
    }
    TestCatalogue catalogue;
};

// A failure here is reported at the helper's lines, not at the caller's; pass a text in what when
// one test makes many similar checks.
void expectImageVector(Vector actual, float x, float y, const char* what = "") {
    EXPECT_FLOAT_EQ(actual.x, x) << what;
    EXPECT_FLOAT_EQ(actual.y, y) << what;
}

} // namespace

TEST_F(Images, QuadGeometry) {
    expectImageVector(getQuadSize(quad(QUAD_GREEN)), 16, 8);
    expectImageVector(getQuadOffset(quad(QUAD_GREEN)), 4, 2);
    // Half sizes round up: a 25 x 10 quad at (100, 40).
    expectImageVector(getQuadCenter(quad(QUAD_ODD)), 113, 45);
    expectImageVector(getQuadOffsetEx(quad(QUAD_ODD), BOTTOM | HCENTER), 113, 50);
    expectImageVector(getQuadOffsetEx(quad(QUAD_ODD), RIGHT | HCENTER), 138, 40); // the bits add up
    expectImageVector(getQuadOffsetEx(quad(QUAD_ODD), TOP | LEFT | CUSTOM), 100, 40);
    // Offsets are subtracted, second quad minus first: green starts at (4, 2), so blue starts at
    // (20, 0).
    expectImageVector(getRelativeQuadOffset(quad(QUAD_GREEN), quad(QUAD_BLUE)), 16, -2);
    // -1: the other quad's whole uncut picture at the origin.
    expectImageVector(getRelativeQuadOffsetEx(-1, TOP | LEFT, quad(QUAD_GREEN), VCENTER | HCENTER), 12, 6);
    // The uncut picture is 24 x 12 and green starts at (4, 2), so its far corner lies at (24 - 4,
    // 12 - 2).
    expectImageVector(getRelativeQuadOffsetEx(quad(QUAD_GREEN), TOP | LEFT, -1, BOTTOM | RIGHT), 20, 10);

    brixtest::LogCapture log;
    // Three kinds of bad id: a resource that does not exist, a quad index past the end of the
    // atlas, and -1 on both sides, which leaves no picture to measure. Each gives a zero vector.
    expectImageVector(getQuadSize(quad(0, 77)), 0, 0);
    EXPECT_TRUE(log.contains("no image resource 77"));
    expectImageVector(getQuadSize(quad(40)), 0, 0);
    EXPECT_TRUE(log.contains("the atlas has 10 quads"));
    expectImageVector(getRelativeQuadOffsetEx(-1, 9, -1, 9), 0, 0);
}

TEST_F(Images, ImagesShowQuadsByQuadId) {
    Image* red = Image::createWithQuad(quad(QUAD_BLUE));
    ASSERT_NE(red, nullptr);
    expectImageVector({red->width, red->height}, 8, 16);
    EXPECT_EQ(red->getPivotQuadId(), quad(QUAD_BLUE));
    red->setPivotQuadId(quad(QUAD_RED));
    EXPECT_EQ(red->getPivotQuadId(), quad(QUAD_RED));

    // The resource part of a quad id passed later is ignored: the image's own texture is used.
    Image* image = Image::createWithQuad(quad(QUAD_RED));
    image->setDrawQuad(quadId(5, QUAD_MASK));
    EXPECT_EQ(image->quadToDraw, QUAD_MASK);
    EXPECT_EQ(image->texture, catalogue.getTextureResource(kAtlas));
    // The action takes the quad from its second number; the 99 before it does not matter. The size
    // follows the new quad.
    EXPECT_TRUE(image->handleAction(ActionData::create(AC_SDQ, 99, QUAD_TILE, 0, 0)));
    EXPECT_EQ(image->quadToDraw, QUAD_TILE);
    expectImageVector({image->width, image->height}, 10, 6);
    EXPECT_TRUE(image->handleAction(ActionData::create(AC_SDQ, -5, -1e20f, 0, 0))); // no undefined conversion
    EXPECT_TRUE(image->handleAction(ActionData::create(AC_SV, 0, 0, 0, 0)));

    brixtest::LogCapture log;
    // The factories return null for an id without a picture, so callers have to check before use.
    // A bad quad on an existing image is only logged.
    EXPECT_EQ(Image::createWithQuad(-1), nullptr);
    EXPECT_EQ(Image::createWithQuad(quad(0, 66)), nullptr);
    EXPECT_EQ(Image::create(nullptr), nullptr);
    EXPECT_TRUE(log.contains("no texture"));
    image->setDrawQuad(31);
    EXPECT_TRUE(log.contains("quad 31"));
}

TEST_F(Images, UncutSizeKeepsQuadsAtTheirOffsets) {
    Image* image = Image::createWithQuad(quad(QUAD_GREEN));
    // The size becomes that of the uncut picture, 24 x 12 instead of green's own 16 x 8, and stays
    // so when another quad is chosen; blue alone would be 8 x 16.
    image->doRestoreCutTransparency();
    expectImageVector({image->width, image->height}, 24, 12);
    image->setDrawQuad(QUAD_BLUE);
    expectImageVector({image->width, image->height}, 24, 12);

    brixtest::LogCapture log;
    // This atlas has quads but no uncut size, so the request is logged and the quad's own size
    // stays.
    Image* bare = Image::createWithQuad(quad(QUAD_GREEN, kBareAtlas));
    bare->doRestoreCutTransparency();
    expectImageVector({bare->width, bare->height}, 16, 8);
    EXPECT_TRUE(log.contains("no uncut size"));
}

TEST_F(Images, WholeTexturesAndClones) {
    uint8_t pixels[4 * 4 * 4] = {};
    Texture2D* plain = autorelease(kaAlloc<Texture2D>());
    plain->initWithData(pixels, kTexture2DPixelFormat_RGBA8888, 4, 4, false, true);
    Image* whole = Image::create(plain);
    // Without quads, -1 stands for the whole texture, and the size is the texture's.
    EXPECT_EQ(whole->quadToDraw, -1);
    expectImageVector({whole->width, whole->height}, 4, 4);
    EXPECT_EQ(whole->getPivotQuadId(), -1);

    Image* masked = Image::createWithQuad(quad(QUAD_RED));
    masked->useMaskShader = true;
    masked->doRestoreCutTransparency();
    masked->setDrawQuad(QUAD_GREEN);
    masked->setPos({7, 8});
    auto* copy = static_cast<Image*>(masked->clone(true, true, true));
    EXPECT_STREQ(copy->className(), "Image");
    // A copy keeps the quad, the uncut size and the position, but starts with the mask shader off.
    EXPECT_FALSE(copy->useMaskShader);
    EXPECT_TRUE(copy->restoreCutTransparency);
    EXPECT_EQ(copy->quadToDraw, QUAD_GREEN);
    expectImageVector({copy->width, copy->height}, 24, 12);
    expectImageVector(copy->getPos(), 7, 8);
}

TEST_F(Images, PivotChildrenStandWhereTheLayoutPutThem) {
    Image* board = Image::createWithQuad(quad(QUAD_RED));
    Image* piece = Image::createWithQuad(quad(QUAD_GREEN));
    piece->setAnchors(TOP | LEFT, TOP | LEFT);
    // addPivotChild places the child by the difference of the two pivot quads' offsets: red lies
    // at (0, 0), so green lands at its own (4, 2).
    board->addPivotChild(piece);
    expectImageVector(piece->getPos(), 4, 2);
    EXPECT_EQ(piece->parent, board);

    Image* centred = Image::createWithQuad(quad(QUAD_BLUE));
    centred->setAnchors(VCENTER | HCENTER, TOP | LEFT);
    // Null entries in the list are skipped. The anchor is the child's centre, so half of blue's 8
    // x 16 is added to its offset: (20 + 4, 0 + 8).
    board->addPivotChildren({centred, nullptr});
    expectImageVector(centred->getPos(), 24, 8);
}

TEST_F(Images, MirroredElementFromTheLeftHalf) {
    BaseElement* whole = createFullElementWithLeftPart(quad(QUAD_TILE));
    ASSERT_NE(whole, nullptr);
    // Two halves of the 10 x 6 tile side by side; the second is mirrored by a scaleX of -1, so the
    // atlas needs only the left one.
    expectImageVector({whole->width, whole->height}, 20, 6);
    ASSERT_EQ(whole->childrenCount(), 2);
    EXPECT_EQ(whole->getChild(0)->anchor, TOP | RIGHT);
    EXPECT_EQ(whole->getChild(1)->parentAnchor, TOP | HCENTER);
    EXPECT_FLOAT_EQ(whole->getChild(1)->scaleX, -1);
    brixtest::LogCapture log;
    EXPECT_EQ(createFullElementWithLeftPart(quad(0, 99)), nullptr);
}

TEST_F(Images, ScrollingStripWrapsByOneTile) {
    XShiftTiledImage* strip = XShiftTiledImage::createWithQuad(quad(QUAD_TILE));
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->useBatch);
    // 640 wide screen, 10 wide tiles: 66 tiles.
    EXPECT_FLOAT_EQ(strip->width, 660);
    strip->speed = -30;
    std::vector<float> xs;
    for (int i = 0; i < 4; ++i) {
        strip->update(0.1f);
        xs.push_back(strip->x);
    }
    // -3, -6, -9, then the shift reaches -12 <= -10: it jumps right by one tile.
    EXPECT_EQ(xs, (std::vector<float>{-3, -6, -9, -2}));

    // The height sets the scale: 2048 / 960 is about 2.133 pixels a unit, so 1536 pixels are 720
    // units wide, 80 more than the design width.
    ScreenSizeMgr::PHYSICAL_SCREEN = Vector(1536, 2048); // margins of 40 on each side
    ScreenSizeMgr::calculateScreenVariables();
    XShiftTiledImage* wide = XShiftTiledImage::createWithQuad(quad(QUAD_TILE));
    EXPECT_NEAR(wide->leftLimit, -40, 1e-3);
    // Wherever the strip starts (up to a tile left of the screen's edge) it reaches the right edge.
    EXPECT_GE(wide->width, FULLSCREEN.x + wide->tileWidth);
    // The width must be a whole number of tiles, or the last one would be cut.
    EXPECT_FLOAT_EQ(std::fmod(wide->width, 10), 0);
}

TEST_F(Images, SwayingImage) {
    HarmonicCurveImage* sway = HarmonicCurveImage::allocAndAutorelease();
    sway->initWithTexture(catalogue.getTextureResource(kAtlas));
    sway->setDrawQuad(QUAD_RED);
    sway->update(0.0f);
    EXPECT_FLOAT_EQ(sway->x, 0);
    sway->update(static_cast<float>(M_PI / 10));
    // x follows 40 * sin(5 * time), and at pi / 10 the sine is 1. The step of zero lets x catch
    // up, whether update moves x before or after it advances the time.
    sway->update(0);
    EXPECT_NEAR(sway->x, 40, 1e-3);

    HarmonicCurveImage* copy = sway->clone();
    // A copy gets a time of its own in [0, 2), so the test checks the range and that x agrees with
    // that time, not a fixed position.
    EXPECT_GE(copy->time, 0);
    EXPECT_LT(copy->time, 2);
    EXPECT_NEAR(copy->x, 40 * std::sin(5 * copy->time), 1e-4);
    EXPECT_EQ(copy->quadToDraw, QUAD_RED);
}

TEST_F(Images, ColumnsCentreTheirPieces) {
    VerticallyStretchableImage* column = kaAllocAndAutorelease<VerticallyStretchableImage>();
    column->initWithTexture(catalogue.getTextureResource(kAtlas));
    column->setStretchVerticallyTopCenterBottom(quad(QUAD_TOP), quad(QUAD_MIDDLE, kBareAtlas), quad(QUAD_BOTTOM));
    EXPECT_FLOAT_EQ(column->width, 12);
    // The narrower middle is centred under the top piece: the offset is half the difference of
    // their widths.
    EXPECT_FLOAT_EQ(column->centerOffset, 2);
    EXPECT_EQ(column->textures.size(), 3u);
    // Pieces may come from different textures, so the column keeps one for each piece, in the
    // order top, centre, bottom.
    EXPECT_EQ(column->textures[1].get(), catalogue.getTextureResource(kBareAtlas));

    brixtest::LogCapture log;
    column->setStretchVerticallyTopCenterBottom(quad(QUAD_TOP), quad(0, 55), quad(QUAD_BOTTOM));
    // One bad piece empties the whole list, so the textures of the earlier successful call do not
    // linger.
    EXPECT_TRUE(column->textures.empty());

    VerticallyTiledImage* tiled = kaAllocAndAutorelease<VerticallyTiledImage>();
    tiled->initWithTexture(catalogue.getTextureResource(kAtlas));
    tiled->setTileVerticallyTopCenterBottom(quad(QUAD_TOP), quad(QUAD_MIDDLE), quad(QUAD_BOTTOM));
    EXPECT_EQ(tiled->centerQuad, QUAD_MIDDLE);
    EXPECT_FLOAT_EQ(tiled->width, 12);
    EXPECT_FLOAT_EQ(tiled->topOffset, 0);
    EXPECT_FLOAT_EQ(tiled->centerOffset, 2);
}
