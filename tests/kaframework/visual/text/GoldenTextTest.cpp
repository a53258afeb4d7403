// Whole texts drawn on the headless context and compared with reviewed pictures in tests/fixtures/text.
// With BRIX_DUMP_DIR set, each drawn region is also written there (text-<name>.png) for review.

#include "kaframework/visual/render/PngDecoder.h"
#include "kaframework/visual/text/FontWithShadow.h"
#include "kaframework/visual/text/IcuTextLayoutEngine.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "tests/kaframework/visual/text/TestFonts.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace KaF;

namespace {

// Draws one text per test on the headless context and hands the result to the picture comparison.
// The element is laid out by the engine the test picks, so both engines are covered.
class GoldenText : public brixtest::GLTest {
protected:
    // Characters take the attribute that is current when they are appended, so it is set before
    // the loop. The second colour falls back to opaque black; the shadow test is the one that
    // passes its own.
    TextElement* element(std::shared_ptr<TextLayoutEngine> engine, const Font* font, const std::u32string& s,
                         RGBAColor colour, RGBAColor secondColour = {0, 0, 0, 1}) {
        TextAttribute a;
        a.initDefault(font);
        a.colour = colour;
        a.secondColour = secondColour;
        AttributedText t;
        t.setAttribute(a);
        for (char32_t c : s) {
            t.append(c);
        }
        TextElement* e = TextElement::createWithLayoutEngine(std::move(engine));
        e->setAttributedText(t);
        return e;
    }

    // Fetched while the fixture is constructed, so before SetUp runs. The plain fonts and the
    // shadow font are all given this same manager.
    std::shared_ptr<FontTextureManager> atlas = TextServices::current().fontTextureManager();
};

TEST_F(GoldenText, ParagraphWrappedAtAWidth) {
    TrueTypeFont* font = brixtest::trueTypeFont(30, atlas);
    TextElement* e = element(DumbTextLayoutEngine::instance(), font,
                             U"The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor "
                             U"jugs. How vexingly quick daft zebras jump!",
                             {1, 1, 1, 1});
    // The box is 560 wide and the text breaks into four lines in it; the height of 1000 leaves
    // ample room below them.
    e->setBoundingBox({560, 1000});
    e->x = 40;
    e->y = 40;
    e->draw();
    // Checked apart from the picture, so a change in wrapping shows as a number and not only as
    // differing pixels.
    EXPECT_EQ(e->lineCount, 4u);
    EXPECT_TRUE(regionMatches("text/paragraph", 0, 0, 320, 110, 48, 60, false));
}

TEST_F(GoldenText, ArabicLineRightToLeft) {
    TrueTypeFont* font = brixtest::trueTypeFont(44, atlas);
    // The string is in logical order; reordering and joining the letters is left to the ICU
    // engine.
    TextElement* e = element(IcuTextLayoutEngine::instance(), font, U"مرحبا بالعالم", {1, 0.85f, 0.3f, 1});
    e->x = 60;
    e->y = 40;
    e->draw();
    EXPECT_EQ(e->lineCount, 1u);
    EXPECT_TRUE(regionMatches("text/arabic-line", 0, 0, 320, 70, 48, 60, false));
}

TEST_F(GoldenText, ShadowedTitle) {
    TrueTypeFont* bold = brixtest::trueTypeFont(64, atlas, brixtest::kDejaVuSansBold);
    auto* title = autorelease(kaAlloc<FontWithShadow>());
    // The shadow font wraps the bold one, and the element is given the wrapper as its font, not
    // the bold font itself.
    title->initWithFont(bold, {4, 4}, 1.0f, atlas);
    TextElement* e =
        element(IcuTextLayoutEngine::instance(), title, U"Level 12", {1, 0.8f, 0.2f, 1}, {0.55f, 0.05f, 0.05f, 1});
    e->x = 80;
    e->y = 40;
    e->draw();
    EXPECT_TRUE(regionMatches("text/shadowed-title", 0, 0, 320, 80, 48, 60, false));
}

} // namespace
