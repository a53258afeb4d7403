/*
 * Exercises the glyph atlas from the rectangle packer up to a drawn texture. A bitmap handed to
 * the manager is packed into a page's skyline, copied into the page's pixels and answered as a
 * quad that names the page's texture and an index into its regions. Quads share ownership of their
 * page, so letting the last one go ends the page while the manager still lists a dead entry. The
 * packer tests compare whole node lists of (x, y, width), where y is the height already filled
 * above that stretch. The last test needs a GL context, because it reads a drawn pixel back.
 */
#include "kaframework/visual/text/AtlasPacker.h"
#include "kaframework/visual/text/FontTexture.h"
#include "tests/kaframework/visual/text/TestFonts.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KaF;

namespace {

GlyphBitmap solidBitmap(uint64_t w, uint64_t h, uint8_t value = 200) {
    GlyphBitmap b;
    b.width = w;
    b.height = h;
    b.pitch = w + 3; // rows further apart than their width, as FreeType may give them
    // With w = 10 the rows start 13 bytes apart, so row 6 begins at byte 78. Code that copies the
    // glyph must step by pitch and take width bytes from each row.
    b.pixels = std::make_unique<uint8_t[]>(b.pitch * h);
    std::memset(b.pixels.get(), 0, b.pitch * h);
    for (uint64_t y = 0; y < h; ++y) {
        std::memset(b.pixels.get() + y * b.pitch, value, w);
    }
    b.left = 0.5f;
    b.top = 1.5f;
    return b;
}

// Flattens the skyline into tuples, which gtest can compare and print as one value.
std::vector<std::tuple<int, int, int>> nodesOf(const SkylineAtlasPacker& p) {
    std::vector<std::tuple<int, int, int>> out;
    for (const auto& n : p.nodes) {
        out.emplace_back(n.x, n.y, n.width);
    }
    return out;
}

TEST(SkylinePacker, FirstGlyphsOfAPageFollowTheSkyline) {
    SkylineAtlasPacker packer(256, 256);
    AtlasRegion a = packer.addRegion(12, 10);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(nodesOf(packer), (std::vector<std::tuple<int, int, int>>{{0, 10, 12}, {12, 0, 244}}));
    // Its top would be at 10 above the first one, at 0 beside it.
    AtlasRegion b = packer.addRegion(12, 10);
    EXPECT_EQ(b.x, 12);
    EXPECT_EQ(b.y, 0);
    // Both now end at 10: the two nodes merged.
    EXPECT_EQ(nodesOf(packer), (std::vector<std::tuple<int, int, int>>{{0, 10, 24}, {24, 0, 232}}));
}

TEST(SkylinePacker, LowestBottomWinsThenNarrowerNode) {
    SkylineAtlasPacker packer(100, 100);
    // After each call the nodes still cover the full width of 100: here 30 + 70, then 30 + 40 +
    // 30.
    packer.addRegion(30, 20); // {0,20,30} {30,0,70}
    packer.addRegion(40, 5);  // {0,20,30} {30,5,40} {70,0,30}
    // A 30-wide region ends at 0+h on the last node, lower than anywhere else.
    AtlasRegion r = packer.addRegion(30, 10);
    EXPECT_EQ(r.x, 70);
    EXPECT_EQ(r.y, 0);
    // Equal bottoms go to the narrower starting node: x 0 (50 wide) and x 60 (20 wide) both end at 10.
    SkylineAtlasPacker tie(100, 100);
    // The nodes are set by hand, since a tie like this is awkward to reach by adding regions.
    // Starting at x 50 the 20-wide region would also span x 60 to 70, rest on the higher of 8 and
    // 5 and end at 13. Starting at x 80 it would end at 14.
    tie.nodes = {{0, 5, 50}, {50, 8, 10}, {60, 5, 20}, {80, 9, 20}};
    AtlasRegion t = tie.addRegion(20, 5);
    EXPECT_EQ(t.x, 60);
    EXPECT_EQ(t.y, 5);
    // The new height 10 differs from both neighbours, 8 and 9, so nothing merges and there are
    // still four nodes.
    EXPECT_EQ(nodesOf(tie),
              (std::vector<std::tuple<int, int, int>>{{0, 5, 50}, {50, 8, 10}, {60, 10, 20}, {80, 9, 20}}));
}

TEST(SkylinePacker, RegionsThatDoNotFitAnswerNothing) {
    SkylineAtlasPacker packer(64, 64);
    AtlasRegion tooWide = packer.addRegion(65, 2);
    // A zero width is how the packer reports failure; callers have to test it before using x and
    // y, which are 0 for a valid first region too.
    EXPECT_EQ(tooWide.width, 0);
    EXPECT_EQ(packer.addRegion(64, 60).y, 0);
    // The 64 x 60 region covers the whole width, so a height of 10 would end at 70, past the
    // page's 64.
    AtlasRegion full = packer.addRegion(10, 10);
    EXPECT_EQ(full.width, 0);
    EXPECT_EQ(full.height, 0);
}

TEST(FontTexturePage, GlyphIsCopiedWithClearBorderAndEvenQuad) {
    auto mgr = brixtest::textureManager(256);
    // The 7 rows are rounded up to 8 for the quad, and a border of 2 is added each way, so the
    // packer is asked for 12 x 10. That is why the skyline below reads {0, 10, 12}.
    FontTextureQuad q = mgr->addBitmap(solidBitmap(10, 7), 0.5f);
    ASSERT_TRUE(q.texture);
    EXPECT_EQ(q.index, 0);
    EXPECT_EQ(q.shader.get(), FontShader::instance());
    auto page = std::static_pointer_cast<FontTexture>(q.texture);
    // The static casts here are unchecked: they hold only as long as pages are FontTexture objects
    // packed by a SkylineAtlasPacker.
    auto* packer = static_cast<SkylineAtlasPacker*>(page->packer.get());
    EXPECT_EQ(nodesOf(*packer), (std::vector<std::tuple<int, int, int>>{{0, 10, 12}, {12, 0, 244}}));
    EXPECT_EQ(page->pixelAt(1, 2), 0);
    EXPECT_EQ(page->pixelAt(2, 1), 0);
    // The glyph starts at (2, 2) behind the border, so its last pixel is (2 + 10 - 1, 2 + 7 - 1) =
    // (11, 8). Row 9 is the extra row that makes the height even and stays clear.
    EXPECT_EQ(page->pixelAt(2, 2), 200);
    EXPECT_EQ(page->pixelAt(11, 8), 200);
    EXPECT_EQ(page->pixelAt(12, 8), 0);
    EXPECT_EQ(page->pixelAt(11, 9), 0);
    // The quad covers 10 x 8 pixels, kept in design units at the font's scale; offset = the bitmap's.
    EXPECT_EQ(page->getQuadSize(0), Vector(5, 4));
    EXPECT_EQ(page->getQuadOffset(0), Vector(0.5f, 1.5f));
    Quad2D tc = page->getQuadTextureCoordinates(0);
    // The coordinates frame the quad without its border: x from 2 to 2 + 10 = 12, y from 2 to 2 +
    // 8 = 10, each divided by the page side of 256.
    EXPECT_FLOAT_EQ(tc.tl.x, 2.0f / 256);
    EXPECT_FLOAT_EQ(tc.tl.y, 2.0f / 256);
    EXPECT_FLOAT_EQ(tc.br.x, 12.0f / 256);
    EXPECT_FLOAT_EQ(tc.br.y, 10.0f / 256);
    EXPECT_TRUE(page->getTexture2D()->dirty);
    EXPECT_EQ(page->getTexture2D()->pixelFormat, kTexture2DPixelFormat_L8);

    FontTextureQuad second = mgr->addBitmap(solidBitmap(10, 7), 1.0f);
    EXPECT_EQ(second.texture, q.texture);
    EXPECT_EQ(second.index, 1);
    // The second region is packed at x 12, right beside the first, and the border of 2 moves its
    // pixels to x 14.
    EXPECT_EQ(page->regions[1].x, 14);
    EXPECT_EQ(page->regions[1].y, 2);
}

TEST(FontTextureManager, OversizedGlyphGetsNoQuadOnAFreshPage) {
    auto mgr = brixtest::textureManager(256);
    FontTextureQuad q = mgr->addBitmap(solidBitmap(300, 20), 1.0f);
    // A glyph wider than the page still comes back with a texture, so a non-null texture alone
    // does not mean there is something to draw; the index of -1 and isEmpty() tell.
    EXPECT_EQ(q.index, -1);
    EXPECT_TRUE(q.texture);
    EXPECT_TRUE(q.isEmpty());
    EXPECT_EQ(mgr->pages.size(), 1u);
}

TEST(FontTextureManager, FullPagesOpenNewOnesAndNewestIsTriedFirst) {
    auto mgr = brixtest::textureManager(256);
    // 62 + 2 border = 64: sixteen glyphs fill a 256 page.
    std::vector<FontTextureQuad> held;
    for (int i = 0; i < 16; ++i) {
        held.push_back(mgr->addBitmap(solidBitmap(62, 62), 1));
    }
    EXPECT_EQ(mgr->pages.size(), 1u);
    // The 4 x 4 grid of 64-pixel cells is full, so the seventeenth glyph has to open a page and
    // becomes index 0 there.
    held.push_back(mgr->addBitmap(solidBitmap(62, 62), 1));
    EXPECT_EQ(mgr->pages.size(), 2u);
    EXPECT_NE(held.back().texture, held.front().texture);
    EXPECT_EQ(held.back().index, 0);
    // A small glyph goes to the newest page, not into a gap of the first.
    FontTextureQuad small = mgr->addBitmap(solidBitmap(2, 2), 1);
    EXPECT_EQ(small.texture, held.back().texture);
}

TEST(FontTextureManager, DeadPagesAreForgottenOnTheNextWalk) {
    auto mgr = brixtest::textureManager(256);
    {
        FontTextureQuad q = mgr->addBitmap(solidBitmap(250, 250), 1);
        EXPECT_EQ(mgr->livePageCount(), 1u);
    }
    EXPECT_EQ(mgr->livePageCount(), 0u);
    // The expired entry stays in the list after the quad is gone, which is why livePageCount() and
    // pages.size() differ until the next addBitmap.
    EXPECT_EQ(mgr->pages.size(), 1u);
    FontTextureQuad q = mgr->addBitmap(solidBitmap(4, 4), 1);
    // Still one entry: adding the glyph removed the dead page and opened a new one. Without the
    // removal the list would hold two.
    EXPECT_EQ(mgr->pages.size(), 1u);
    EXPECT_EQ(mgr->livePageCount(), 1u);
}

TEST(FontTextureManager, PageSizeFollowsPixelsPerDesignUnit) {
    struct Case {
        float physical;
        float design;
        size_t side;
    };
    // What counts is physical / design. 320 / 640 = 0.5 gives 256 and 480 / 640 = 0.75 gives 512;
    // 1279 / 640 is just under 2 and stays at 512, while exactly 2 gives 1024, whether from 1280 /
    // 640 or 1536 / 768.
    for (Case c : {Case{320, 640, 256}, Case{319, 640, 256}, Case{480, 640, 512}, Case{1279, 640, 512},
                   Case{1280, 640, 1024}, Case{1536, 768, 1024}}) {
        EXPECT_EQ(FontTextureManager::pageSizeForScreen(c.physical, c.design), c.side) << c.physical;
    }
}

TEST(FontTextureManager, OneListenerPerOwnerTheLastOneWins) {
    auto mgr = brixtest::textureManager(256);
    int first = 0;
    int second = 0;
    // Only the address of this variable matters: it is the key under which the listener is stored.
    int owner = 0;
    mgr->addResetListener(&owner, [&] { ++first; });
    mgr->addResetListener(&owner, [&] { ++second; });
    EXPECT_EQ(mgr->resetListeners.size(), 1u);
    mgr->notifyResetListeners();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    mgr->removeResetListener(&owner);
    // Removing an owner that is no longer registered must do nothing, so the second call is
    // deliberate.
    mgr->removeResetListener(&owner);
    EXPECT_TRUE(mgr->resetListeners.empty());
}

TEST(FontTexturePage, TextureOutlivingItsPageKeepsItsPixels) {
    auto mgr = brixtest::textureManager(256);
    Texture2D* texture = nullptr;
    {
        FontTextureQuad q = mgr->addBitmap(solidBitmap(10, 7, 90), 1);
        texture = q.texture->getTexture2D();
        // The test takes its own reference because the page's share goes away with the quad at the
        // end of this block; the release at the end of the test balances it.
        retain(texture);
    }
    // The page is gone; a re-upload after a context loss would read the texture's pixels.
    EXPECT_EQ(mgr->livePageCount(), 0u);
    auto* glTexture = static_cast<FontTexture::GLTexture*>(texture);
    // The texture's link back to its page must be cleared when the page dies, or it would dangle.
    EXPECT_EQ(glTexture->owner, nullptr);
    ASSERT_TRUE(glTexture->pagePixels);
    // Row 2, column 2 is the glyph's first pixel behind the border, holding the 90 the bitmap was
    // filled with.
    EXPECT_EQ((*glTexture->pagePixels)[2 * 256 + 2], 90);
    EXPECT_EQ(texture->pixels, glTexture->pagePixels->data());
    release(texture);
}

class FontTextureUpload : public brixtest::GLTest {};

// A glyph placed on a page that has already been drawn must show the next time the page is drawn.
TEST_F(FontTextureUpload, GlyphsAddedAfterTheFirstUploadShow) {
    auto mgr = brixtest::textureManager(256);
    FontTextureQuad first = mgr->addBitmap(solidBitmap(10, 7), 1);
    auto page = std::static_pointer_cast<FontTexture>(first.texture);
    Texture2D* texture = page->getTexture2D();
    texture->drawAtPoint(Vector(0, 0), false);
    // The first draw must have cleared the dirty flag; otherwise the second draw would upload
    // anyway and the test would prove nothing about glyphs added later.
    ASSERT_FALSE(texture->dirty);

    FontTextureQuad second = mgr->addBitmap(solidBitmap(10, 7), 1);
    ASSERT_EQ(second.texture, first.texture);
    beginFrame();
    texture->drawAtPoint(Vector(0, 0), false);
    const AtlasRegion& r = page->regions[1];
    // Region 1 starts at (14, 2), so this samples page pixel (19, 5), well inside the 10 x 7 glyph
    // and away from filtered edges. Dividing by the texture's scale turns page pixels into design
    // units.
    const brixtest::Pixel p = designPixel((r.x + 5) / texture->scaleX, (r.y + 3) / texture->scaleY);
    EXPECT_GT(p.r, 150) << "the second glyph is missing from the uploaded page";
}

} // namespace
