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

class GoldenText : public brixtest::GLTest {
protected:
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

    // The screen region (pixels) against the reviewed picture: each channel within tolerance, except for at most
    // `spare` pixels (antialiasing may move by a step between rasteriser versions).
    ::testing::AssertionResult regionMatches(const std::string& name, int x0, int y0, int w, int h, int tolerance,
                                             int spare) {
        const int screenWidth = brixtest::glContext()->pixelWidth();
        std::vector<uint8_t> screen = readScreen();
        std::vector<uint8_t> region(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            std::copy_n(&screen[(size_t(y0 + y) * screenWidth + x0) * 4], w * 4, &region[size_t(y) * w * 4]);
        }
        if (const char* dump = std::getenv("BRIX_DUMP_DIR")) {
            brixtest::writeRgbaPng(std::string(dump) + "/text-" + name + ".png", region, w, h);
        }
        const std::string path = brixtest::fixturePath("text/" + name + ".png");
        std::ifstream file(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::unique_ptr<PngImage> expected = PngDecoder().DecodeImage(bytes.data(), bytes.size());
        if (!expected) {
            return ::testing::AssertionFailure() << "no reviewed picture " << path;
        }
        if (expected->width != w || expected->height != h) {
            return ::testing::AssertionFailure() << "reviewed picture is " << expected->width << "x" << expected->height
                                                 << ", the region " << w << "x" << h;
        }
        int bad = 0;
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            const uint8_t* a = &region[i * 4];
            const uint8_t* e = &expected->pixels[i * 4];
            // The decoder answers blue, green, red, alpha.
            if (std::abs(a[0] - e[2]) > tolerance || std::abs(a[1] - e[1]) > tolerance ||
                std::abs(a[2] - e[0]) > tolerance) {
                ++bad;
            }
        }
        if (bad > spare) {
            return ::testing::AssertionFailure()
                   << bad << " pixels differ from " << name << " (" << spare << " allowed)";
        }
        return ::testing::AssertionSuccess();
    }

    std::shared_ptr<FontTextureManager> atlas = TextServices::current().fontTextureManager();
};

TEST_F(GoldenText, ParagraphWrappedAtAWidth) {
    TrueTypeFont* font = brixtest::trueTypeFont(30, atlas);
    TextElement* e = element(DumbTextLayoutEngine::instance(), font,
                             U"The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor "
                             U"jugs. How vexingly quick daft zebras jump!",
                             {1, 1, 1, 1});
    e->setBoundingBox({560, 1000});
    e->x = 40;
    e->y = 40;
    e->draw();
    EXPECT_EQ(e->lineCount, 4u);
    EXPECT_TRUE(regionMatches("paragraph", 0, 0, 320, 110, 48, 60));
}

TEST_F(GoldenText, ArabicLineRightToLeft) {
    TrueTypeFont* font = brixtest::trueTypeFont(44, atlas);
    TextElement* e = element(IcuTextLayoutEngine::instance(), font, U"مرحبا بالعالم", {1, 0.85f, 0.3f, 1});
    e->x = 60;
    e->y = 40;
    e->draw();
    EXPECT_EQ(e->lineCount, 1u);
    EXPECT_TRUE(regionMatches("arabic-line", 0, 0, 320, 70, 48, 60));
}

TEST_F(GoldenText, ShadowedTitle) {
    TrueTypeFont* bold = brixtest::trueTypeFont(64, atlas, brixtest::kDejaVuSansBold);
    auto* title = autorelease(kaAlloc<FontWithShadow>());
    title->initWithFont(bold, {4, 4}, 1.0f, atlas);
    TextElement* e =
        element(IcuTextLayoutEngine::instance(), title, U"Level 12", {1, 0.8f, 0.2f, 1}, {0.55f, 0.05f, 0.05f, 1});
    e->x = 80;
    e->y = 40;
    e->draw();
    EXPECT_TRUE(regionMatches("shadowed-title", 0, 0, 320, 80, 48, 60));
}

} // namespace
