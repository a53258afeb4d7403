/*
 * Follows a TextElement from attributed text through layout to pixels read back from a GL context.
 * The tests hand the element text and a bounding box; relayoutText then chooses a scale, breaks
 * lines, and fills the vertices, vertex sets and index buffer that draw uses. A draw runs a
 * pending layout itself, so several tests never call relayoutText. The fake font has a fixed
 * advance and a solid block as its glyph, which lets expected sizes and pixel positions be worked
 * out by hand. Further tests cover inline elements, 16-bit index limits, context loss, cloning and
 * clean-up.
 */
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Shader.h"
#include "kaframework/visual/text/FontWithShadow.h"
#include "kaframework/visual/text/TextServices.h"
#include "tests/kaframework/visual/text/FakeFont.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <limits>

using namespace KaF;
using brixtest::FakeFont;

namespace {

constexpr float kUnbounded = std::numeric_limits<float>::max();

// Records where the text element asked it to draw.
class Probe : public BaseElement {
public:
    static Probe* create() {
        Probe* p = autorelease(kaAlloc<Probe>());
        p->init();
        return p;
    }
    void draw() override {
        ++draws;
        // Sends the local origin through the current matrix, which gives the place where the
        // parent put this element.
        drawnAt = KaGLBatch::topMatrix().transform({0, 0});
    }
    void update(float dt) override { updated += dt; }
    int draws = 0;
    Vector drawnAt;
    float updated = 0;
};

class TextElementTest : public brixtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        font = FakeFont::create(TextServices::current().fontTextureManager());
        // With an advance of 10 and a bitmap 8 wide, neighbouring glyphs keep a gap between them.
        font->advance = 10;
        font->bitmapWidth = 8;
        font->bitmapHeight = 8;
    }

    AttributedText text(const std::u32string& s, RGBAColor colour = {1, 1, 1, 1}, const Font* f = nullptr) {
        TextAttribute a;
        a.initDefault(f ? f : font);
        a.colour = colour;
        AttributedText t;
        // Set before the characters are added, because appended characters take the current
        // attribute.
        t.setAttribute(a);
        for (char32_t c : s) {
            t.append(c);
        }
        return t;
    }
    TextElement* element(const std::u32string& s, RGBAColor colour = {1, 1, 1, 1}) {
        TextElement* e = TextElement::createWithLayoutEngine(DumbTextLayoutEngine::instance());
        e->setAttributedText(text(s, colour));
        return e;
    }

    FakeFont* font = nullptr;
};

TEST(TextElementVertex, ColourBytesAreClampedAndTruncated) {
    // Alpha sits in the highest byte and red in the lowest. Channels are clamped to 0..1 and then
    // cut, not rounded: 0.5 * 255 = 127.5 gives 7F, and 0.999 * 255 = 254.7 gives FE.
    EXPECT_EQ(TextElement::Vertex::pack({1, 0.5f, -1, 2}), 0xFF007FFFu);
    EXPECT_EQ(TextElement::Vertex::pack({0.999f, 0, 0.0039f, 1}), 0xFF0000FEu);
    TextElement::Vertex v(1, 2, 0.25f, 0.5f, {0, 1, 0, 1});
    EXPECT_EQ(v.colour, 0xFF00FF00u);
}

TEST(TextElementLines, OriginFollowsAlignmentAndDirection) {
    struct Case {
        int alignment;
        bool rtl;
        float x0;
    };
    // A 40-wide line in 100 units leaves 60 free: the origin is 0, 60, or 30 when centred.
    // Right-to-left text swaps alignments 0 and 1 and leaves the centre alone. An unknown value
    // such as 7 starts at 0 in spite of the direction.
    for (Case c : {Case{0, false, 0}, Case{0, true, 60}, Case{1, false, 60}, Case{1, true, 0}, Case{2, false, 30},
                   Case{2, true, 30}, Case{7, true, 0}}) {
        TextLayout::Line line;
        line.alignment = c.alignment;
        line.width = 40;
        EXPECT_EQ(TextElement::lineOrigin(line, 100, c.rtl), c.x0) << c.alignment << c.rtl;
    }
}

TEST_F(TextElementTest, TextThatFitsIsLaidOutOnceAtMaxScale) {
    TextElement* e = element(U"ab cd");
    e->setBoundingBox({200, 100});
    e->maxScale = 1.5f;
    e->relayoutText();
    // The largest scale is tried first, so text that fits there needs no search. Five characters
    // of 10 units at 1.5 are 75 wide, and the 10-unit line becomes 15 high.
    EXPECT_EQ(e->lastLayoutRuns, 1);
    EXPECT_EQ(e->layoutScale, 1.5f);
    EXPECT_EQ(e->width, 75);
    EXPECT_EQ(e->height, 15);
    EXPECT_FALSE(e->needsLayout());
    // The same box again changes nothing.
    e->setBoundingBox({200, 100});
    EXPECT_FALSE(e->needsLayout());
    // Only a box that differs asks for a new layout; setting an equal one is free.
    e->setBoundingBox({201, 100});
    EXPECT_TRUE(e->needsLayout());
}

TEST_F(TextElementTest, NarrowBoxShrinksOrWraps) {
    // 9 words of 20 units and 8 spaces: 260 wide on one line, three words to a 100-wide line.
    const std::u32string words = U"aa bb cc dd ee ff gg hh ii";
    TextElement* single = element(words);
    single->minScale = 0.1f;
    // Clears the wrap flag; the layout flag goes with it and is set again on the next line.
    single->flags &= ~(TextElement::kLayoutNeeded | TextElement::kWrapLines);
    single->flags |= TextElement::kLayoutNeeded;
    single->setBoundingBox({100, 100});
    single->relayoutText();
    EXPECT_EQ(single->lineCount, 1u);
    EXPECT_LE(single->width, 100);
    // The ideal scale is 100 / 260, about 0.385. The search has to come close to it, not merely
    // find some scale that fits, and within 12 layout passes.
    EXPECT_GT(single->width, 95);
    EXPECT_LT(single->layoutScale, 0.4f);
    EXPECT_LE(single->lastLayoutRuns, 12);

    TextElement* wrapped = element(words);
    wrapped->setBoundingBox({100, 100});
    wrapped->relayoutText();
    // Three words with two spaces take 80 units and a fourth would make 110, so nine words fill
    // three lines at full scale.
    EXPECT_EQ(wrapped->lineCount, 3u);
    EXPECT_EQ(wrapped->layoutScale, 1.0f);

    // Too tall when wrapped: it shrinks as well.
    TextElement* squeezed = element(words);
    // Three lines need 11 + 11 + 10 = 32 units of height, so wrapping alone cannot meet 15.
    squeezed->setBoundingBox({100, 15});
    squeezed->relayoutText();
    EXPECT_LE(squeezed->height, 15);
    EXPECT_LT(squeezed->layoutScale, 1.0f);
}

TEST_F(TextElementTest, UnfittableTextIsLaidOutAtTheLowerBound) {
    TextElement* e = element(U"abc");
    e->minScale = 0;
    e->setBoundingBox({0, 0});
    e->relayoutText();
    // A minimum of 0 is raised to the smallest positive normal float, so the scale never reaches
    // zero and the width stays above it.
    EXPECT_EQ(e->layoutScale, std::numeric_limits<float>::min());
    EXPECT_GT(e->width, 0);
    EXPECT_LE(e->lastLayoutRuns, 12);

    TextElement* half = element(U"abc");
    half->setBoundingBox({1, 1});
    half->relayoutText();
    // Here minScale keeps its default of 0.5. The text is laid out at that limit and overflows the
    // box: 30 * 0.5 = 15 wide in a box of 1.
    EXPECT_EQ(half->layoutScale, 0.5f);
    EXPECT_EQ(half->width, 15);
}

TEST_F(TextElementTest, EmptyTextOrNoEngineMakesAnEmptyElement) {
    TextElement* e = element(U"abc");
    // Laid out with text first, so that the empty text has vertex sets and an index buffer to get
    // rid of.
    e->relayoutText();
    EXPECT_NE(e->indexBuffer, 0u);
    e->setAttributedText(AttributedText{});
    e->relayoutText();
    EXPECT_EQ(e->width, 0);
    EXPECT_EQ(e->height, 0);
    EXPECT_TRUE(e->vertexSets.empty());
    EXPECT_EQ(e->indexBuffer, 0u);

    TextElement* noEngine = TextElement::createWithLayoutEngine(nullptr);
    noEngine->setAttributedText(text(U"abc"));
    // Drawing without a layout engine must do no harm and leaves the size at zero.
    noEngine->draw();
    EXPECT_EQ(noEngine->width, 0);
}

TEST_F(TextElementTest, DrawsColouredGlyphsFromTheAtlas) {
    // Glyph A now covers 101 to 109 and B 121 to 129 when drawn at x = 100, so 115 falls in the
    // gap and shows the background.
    font->advance = 20;
    TextElement* e = element(U"AB", {1, 0, 0, 1});
    e->x = 100;
    e->y = 100;
    e->draw();
    // Glyph A: its 8 x 8 block starts one unit right of the pen and two below the line's top.
    EXPECT_PIXEL_NEAR(designPixel(105, 106), 255, 0, 0, 255, 2);
    EXPECT_PIXEL_NEAR(designPixel(125, 106), 255, 0, 0, 255, 2);
    EXPECT_PIXEL_NEAR(designPixel(115, 106), 0, 0, 0, 255, 2);
    EXPECT_PIXEL_NEAR(designPixel(105, 98), 0, 0, 0, 255, 2);

    // The element's colour modulates the text.
    beginFrame();
    // Cyan times white text gives cyan; the channels are multiplied.
    e->color = {0, 1, 1, 1};
    e->setAttributedText(text(U"AB", {1, 1, 1, 1}));
    e->draw();
    EXPECT_PIXEL_NEAR(designPixel(105, 106), 0, 255, 255, 255, 2);
}

TEST_F(TextElementTest, ShadowLayerIsDrawnFirstInTheSecondColour) {
    font->bitmapWidth = 16;
    font->bitmapHeight = 16;
    auto* shadowedFont = autorelease(kaAlloc<FontWithShadow>());
    shadowedFont->initWithFont(font, {8, 8}, 1.0f, TextServices::current().fontTextureManager());
    TextAttribute a;
    a.initDefault(shadowedFont);
    a.colour = {1, 1, 1, 1};
    a.secondColour = {0, 0, 1, 1};
    AttributedText t;
    t.setAttribute(a);
    t.append('A');
    TextElement* e = TextElement::createWithLayoutEngine(DumbTextLayoutEngine::instance());
    e->setAttributedText(t);
    e->x = 100;
    e->y = 100;
    e->draw();
    // One vertex set per layer. Their order is the drawing order, so the shadow has to come first
    // or it would cover the glyph.
    ASSERT_EQ(e->vertexSets.size(), 2u);
    EXPECT_EQ(TextElement::Vertex::unpack(e->vertices[e->vertexSets[0].firstIndex].colour), a.secondColour);
    EXPECT_EQ(e->vertices.back().colour, TextElement::Vertex::pack(a.colour));
    // The glyph (101..117 x 102..118) in white over its blue shadow, which reaches further right.
    EXPECT_PIXEL_NEAR(designPixel(109, 110), 255, 255, 255, 255, 2);
    // Lies to the right of the white glyph's edge at 117, where only the shadow has pixels.
    EXPECT_PIXEL_NEAR(designPixel(121, 110), 0, 0, 255, 255, 2);
}

TEST_F(TextElementTest, InlineElementsAreDrawnWhereTheLayoutLeftRoom) {
    Probe* probe = Probe::create();
    probe->width = 20;
    probe->height = 30;
    // U+E000 stands for inline element 0. The "a" before it moves the pen by 10, so the probe is
    // drawn at 50 + 10 = 60.
    TextElement* e = element(U"a\U0000E000b");
    e->inlineElements.emplace_back(probe);
    e->x = 50;
    e->y = 60;
    e->draw();
    ASSERT_EQ(e->inlineLayouts.size(), 1u);
    EXPECT_EQ(e->inlineLayouts[0].x, 10);
    EXPECT_EQ(e->inlineLayouts[0].y, 0);
    EXPECT_EQ(probe->draws, 1);
    EXPECT_EQ(probe->drawnAt, Vector(60, 60));
    // Updates are passed on as well, so animated inline elements keep running.
    e->update(0.25f);
    EXPECT_EQ(probe->updated, 0.25f);
}

TEST_F(TextElementTest, ManyGlyphsNeverWrapTheSixteenBitIndices) {
    // 17,000 glyphs: more quads than 16-bit indices reach from one base.
    std::u32string many;
    for (int i = 0; i < 1000; ++i) {
        many += U"xxxxxxxxxxxxxxxxx\n";
    }
    font->bitmapWidth = 4;
    font->bitmapHeight = 4;
    font->advance = 4;
    TextElement* e = element(many, {0, 1, 0, 1});
    // Without bounds the text is neither wrapped nor scaled, so the line and vertex counts below
    // are exact.
    e->setBoundingBox({kUnbounded, kUnbounded});
    e->relayoutText();
    // Four vertices a glyph make 68,000, more than the 65,536 that 16-bit indices can address.
    ASSERT_EQ(e->vertices.size(), 17000u * 4);
    // 16,384 quads fill the first index range; the rest are counted from the vertex after them.
    uint64_t quadsInFirstRange = 0;
    for (const auto& set : e->vertexSets) {
        ASSERT_TRUE(set.firstVertex == 0 || set.firstVertex == TextElement::kMaxVerticesPerSet);
        if (set.firstVertex == 0) {
            // Each quad is two triangles, which takes six indices.
            quadsInFirstRange += set.indexCount / 6;
        }
    }
    EXPECT_EQ(quadsInFirstRange, 16384u);
    EXPECT_EQ(e->vertexSets.back().firstVertex, TextElement::kMaxVerticesPerSet);
    // The last glyph is drawn where it belongs: line 1000 (11 units apart with the leading), column 17.
    e->x = 0;
    e->y = -10500;
    e->draw();
    // 999 line steps of 11 give 10989; less the 10500 shift and plus the glyph's own offset of 2,
    // the last glyph starts at 491.
    const float lastTop = 999 * 11 - 10500 + 2;
    EXPECT_PIXEL_NEAR(designPixel(16 * 4 + 3, lastTop + 2), 0, 255, 0, 255, 2);
    // Nine units higher lies inside the glyph of the line before, which covers 480 to 484.
    EXPECT_PIXEL_NEAR(designPixel(16 * 4 + 3, lastTop - 9), 0, 255, 0, 255, 2);
}

TEST_F(TextElementTest, ContextLossRebuildsFromThePagesOwnPixels) {
    TextElement* e = element(U"AB", {1, 1, 0, 1});
    e->x = 100;
    e->y = 100;
    e->draw();
    EXPECT_PIXEL_NEAR(designPixel(105, 106), 255, 255, 0, 255, 2);
    const unsigned oldBuffer = e->indexBuffer;
    ASSERT_NE(oldBuffer, 0u);

    // What the shell does: a new context, every texture marked not uploaded, the shaders rebuilt, the context-loss
    // table called, then one texture re-uploaded per frame.
    ASSERT_TRUE(brixtest::glContext()->recreateContext());
    setScreen(320, 480);
    ASSERT_TRUE(Shader::recompileAll());
    Texture2D::markAllNotUploaded();
    TextServices::current().runContextLossCallbacks();
    // The buffer name belonged to the lost context, so it is forgotten here and a new buffer is
    // made by the next layout.
    EXPECT_EQ(e->indexBuffer, 0u);
    EXPECT_TRUE(e->needsLayout());
    while (Texture2D::rebindNext()) {
    }
    beginFrame();
    e->draw();
    EXPECT_PIXEL_NEAR(designPixel(105, 106), 255, 255, 0, 255, 2);
    // At an advance of 10 glyph B covers 111 to 119, so this point lies in the second glyph.
    EXPECT_PIXEL_NEAR(designPixel(115, 106), 255, 255, 0, 255, 2);
}

TEST_F(TextElementTest, CloneCopiesTheTextAndLaysOutAgain) {
    TextElement* e = element(U"abc");
    e->minScale = 0.25f;
    e->setBoundingBox({100, 50});
    e->relayoutText();
    auto* copy = static_cast<TextElement*>(e->clone(false, false, false));
    EXPECT_STREQ(copy->className(), "TextElement");
    // The clone takes over the text and settings but not the layout results, and works out its own
    // on demand.
    EXPECT_TRUE(copy->needsLayout());
    EXPECT_EQ(copy->minScale, 0.25f);
    EXPECT_EQ(copy->boundingBox, Vector(100, 50));
    EXPECT_EQ(copy->text.plainText(), U"abc");
    copy->relayoutText();
    EXPECT_EQ(copy->width, e->width);
}

TEST_F(TextElementTest, DyingElementsLeaveNoCallbacks) {
    // Compared with a count taken beforehand, as other live objects may have callbacks registered.
    const size_t before = TextServices::current().contextLossCallbackCount();
    // Not autoreleased, so that the release below destroys the element at once, within the test.
    TextElement* e = kaAlloc<TextElement>();
    e->initWithLayoutEngine(DumbTextLayoutEngine::instance());
    EXPECT_EQ(TextServices::current().contextLossCallbackCount(), before + 1);
    release(e);
    EXPECT_EQ(TextServices::current().contextLossCallbackCount(), before);
}

} // namespace
