/*
 * Checks how TextBuilder turns a marked-up string and its option fields into the runs, attributes
 * and layout settings of a TextElement, and how MakeRGBA reads colour digits. The fixture keeps a
 * TestServices installed during a test, so fonts and string ids resolve to known objects. Expected
 * sizes follow from the normal fake font's advance of 5 units per character. The last test also
 * installs a small resource catalogue, because fitting text to a quad needs a texture to look the
 * quad up in.
 */
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/visual/text/TextElement.h"
#include "tests/kaframework/visual/text/TestServices.h"

#include <gtest/gtest.h>

#include <limits>

using namespace KaF;

namespace {

KaString* Str(const char* utf8) {
    return KaString::createWithUtf8(utf8);
}

class TextBuilderTest : public ::testing::Test {
protected:
    TextElement* build(const char* s) {
        // The builder dies at the end of this function, so what the tests inspect is held by the
        // element alone.
        TextBuilder b(Str(s));
        return b.build();
    }
    // The text of every run, in order.
    static std::vector<std::u32string> runs(const TextElement* e) {
        std::vector<std::u32string> out;
        for (const auto& r : e->text.runs) {
            // Copied into u32string so that a whole list of runs can be compared with U""
            // literals.
            out.emplace_back(r.text.begin(), r.text.end());
        }
        return out;
    }

    brixtest::TestServices services;
};

TEST(MakeRGBA, DigitCountsAndLenientDigits) {
    struct Case {
        const char* digits;
        bool ok;
        RGBAColor colour;
    };
    // Three or four digits give one digit per channel, six or eight give two: "ff00" is red 1,
    // green 1, blue 0, alpha 0, and the 80 in "ff000080" is alpha 128/255. A character that is no
    // hex digit counts as 0 without failing. A wrong number of digits fails and yields white with
    // alpha 0.
    const Case cases[] = {
        {"f00", true, {1, 0, 0, 1}},  {"ff000080", true, {1, 0, 0, 128 / 255.0f}},
        {"ff00", true, {1, 1, 0, 0}}, {"00FF00", true, {0, 1, 0, 1}},
        {"zz0", true, {0, 0, 0, 1}},  {"12345", false, {1, 1, 1, 0}},
        {"", false, {1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected result, so the check passes only if the call
        // really writes the flag.
        bool ok = !c.ok;
        const std::string d = c.digits;
        RGBAColor got = MakeRGBA(d.data(), d.data() + d.size(), &ok);
        EXPECT_EQ(ok, c.ok) << d;
        EXPECT_EQ(got, c.colour) << d;
        const std::u32string wide(d.begin(), d.end());
        // The same digits as 32-bit characters, with a null flag pointer, which callers may pass
        // when they don't need the result.
        EXPECT_EQ(MakeRGBA(wide.data(), wide.data() + wide.size(), nullptr), c.colour) << d;
    }
}

TEST_F(TextBuilderTest, DefaultsMakeOneCentredRunInTheNormalFont) {
    TextElement* e = build("Hello");
    ASSERT_EQ(e->text.runs.size(), 1u);
    const TextAttribute& a = e->text.runs[0].attribute;
    EXPECT_EQ(a.font.get(), services.normal);
    EXPECT_EQ(a.colour, RGBAColor(1, 1, 213 / 255.0f, 1));
    EXPECT_EQ(a.secondColour, RGBAColor(137 / 255.0f, 0, 0, 1));
    // Alignment 2 is centred: 0 is the left side, 1 the right, as the tag tests below show.
    EXPECT_EQ(a.alignment, 2);
    EXPECT_EQ(e->anchor, HCENTER | VCENTER);
    EXPECT_EQ(e->boundingBox.x, std::numeric_limits<float>::max());
    EXPECT_EQ(e->minScale, 0.1f);
    EXPECT_EQ(e->lineCount, 1u);
    // Five characters of 5 units each. The width is already known after build(), though the
    // element still asks for a layout.
    EXPECT_EQ(e->width, 25);
    EXPECT_TRUE(e->needsLayout());
}

TEST_F(TextBuilderTest, HighlightTagsSwitchFonts) {
    TextElement* e = build("[h]WIN[/h] now");
    // A tag ends one run and starts the next without leaving characters behind; the space after
    // the closing tag belongs to the second run.
    EXPECT_EQ(runs(e), (std::vector<std::u32string>{U"WIN", U" now"}));
    EXPECT_EQ(e->text.runs[0].attribute.font.get(), services.highlight);
    EXPECT_EQ(e->text.runs[1].attribute.font.get(), services.normal);

    TextBuilder highlighted(Str("big"));
    // The flag makes the highlight font the starting font, with no tag in the string.
    highlighted.highlighted = true;
    EXPECT_EQ(highlighted.build()->text.runs[0].attribute.font.get(), services.highlight);
}

TEST_F(TextBuilderTest, TagsAndWhatIsShownAsText) {
    struct Case {
        const char* markup;
        const char32_t* shown;
    };
    // A tag that cannot be read stays in the text as written. Seven colour digits are refused; an
    // offset may lack numbers but may not contain letters; a scale needs two numbers and refuses
    // the negative one here. Index 6400 would map to 0xE000 + 6400 = 0xF900, just past the private
    // use area, and stays text too. In "[[h]b" the first bracket is plain text and the second
    // opens a tag.
    const Case cases[] = {
        {"[#f00]a", U"a"},
        {"[#ff000080]a", U"a"},
        {"[#ff00000]a", U"[#ff00000]a"},
        {"[@abc]a", U"a"},
        {"[l]a[r]b[c]c", U"abc"},
        {"[o:-3:4]a", U"a"},
        {"[o:2]a", U"a"},
        {"[o:2:]a", U"a"},
        {"[o:2:x]a", U"[o:2:x]a"},
        {"[o:]a", U"a"},
        {"[s:50:50]a", U"a"},
        {"[s:50]a", U"[s:50]a"},
        {"[s:50:]a", U"[s:50:]a"},
        {"[s:-5:5]a", U"[s:-5:5]a"},
        {"[i:6400]", U"[i:6400]"},
        {"[i:]", U"[i:]"},
        {"a [ b", U"a [ b"},
        {"[x]", U"[x]"},
        {"[[h]b", U"[b"},
        {"]", U"]"},
    };
    for (const Case& c : cases) {
        TextElement* e = build(c.markup);
        EXPECT_EQ(e->text.plainText(), std::u32string(c.shown)) << c.markup;
    }
}

TEST_F(TextBuilderTest, TagValuesReachTheAttribute) {
    // Returns the attribute by value, so it can be kept after later builds. The last run is the
    // one in force after the tag.
    auto last = [&](const char* markup) { return build(markup)->text.runs.back().attribute; };
    EXPECT_EQ(last("[#f00]a").colour, RGBAColor(1, 0, 0, 1));
    EXPECT_EQ(last("[#ff000080]a").colour, RGBAColor(1, 0, 0, 128 / 255.0f));
    EXPECT_EQ(last("[#ff00]a").colour, RGBAColor(1, 1, 0, 0));
    EXPECT_EQ(last("[@0f0]a").secondColour, RGBAColor(0, 1, 0, 1));
    TextAttribute o = last("[o:-3:4]a");
    EXPECT_EQ(o.offsetX, -3);
    EXPECT_EQ(o.offsetY, 4);
    TextAttribute o2 = last("[o:2]a");
    EXPECT_EQ(o2.offsetX, 2);
    // The missing second number counts as 0.
    EXPECT_EQ(o2.offsetY, 0);
    TextAttribute s = last("[s:50:25]a");
    // The tag gives percentages: 50 becomes 0.5 and 25 becomes 0.25.
    EXPECT_EQ(s.scaleX, 0.5f);
    EXPECT_EQ(s.scaleY, 0.25f);
    EXPECT_EQ(last("[r]a").alignment, 1);
    EXPECT_EQ(last("[l]a").alignment, 0);

    TextBuilder left(Str("a"));
    left.align = LEFT;
    EXPECT_EQ(left.build()->text.runs[0].attribute.alignment, 0);
    TextBuilder right(Str("a"));
    right.align = RIGHT | TOP;
    EXPECT_EQ(right.build()->text.runs[0].attribute.alignment, 2); // only the exact RIGHT value gives right lines
}

TEST_F(TextBuilderTest, InlineElementsArePlaced) {
    BaseElement* icon = BaseElement::create();
    icon->width = 12;
    icon->height = 12;
    TextBuilder b(Str("x[i:0]y"));
    b.inlineElements.push_back(icon);
    TextElement* e = b.build();
    // The tag turns into a single placeholder character, U+E000 plus the element's index, which
    // the layout later replaces with the element.
    EXPECT_EQ(e->text.plainText(), U"x\U0000E000y");
    e->relayoutText();
    ASSERT_EQ(e->inlineLayouts.size(), 1u);
    EXPECT_EQ(e->inlineLayouts[0].element.get(), icon);
    // The "x" before it advances the pen by 5.
    EXPECT_EQ(e->inlineLayouts[0].x, 5);
}

TEST_F(TextBuilderTest, UpperCaseTouchesOnlyTheBasicLatinLetters) {
    TextBuilder b(Str("abz éß ж [h]x"));
    // Capitals are made before the markup is read, which is why tags are affected; letters outside
    // a to z stay as they are.
    b.upperCase = true;
    TextElement* e = b.build();
    // The tag letter became a capital too: "[H]" is no tag.
    EXPECT_EQ(e->text.plainText(), U"ABZ éß ж [H]X");
}

TEST_F(TextBuilderTest, NotOutlinedMeansATransparentShadowUntilATagSetsOne) {
    TextBuilder b(Str("a[@f00]b"));
    // Changes only the starting second colour, so a later [@...] tag still brings the shadow back
    // for the runs after it.
    b.outlined = false;
    TextElement* e = b.build();
    ASSERT_EQ(e->text.runs.size(), 2u);
    EXPECT_EQ(e->text.runs[0].attribute.secondColour, RGBAColor(0, 0, 0, 0));
    EXPECT_EQ(e->text.runs[1].attribute.secondColour, RGBAColor(1, 0, 0, 1));
}

TEST_F(TextBuilderTest, StringIdsEmptyAndNullStrings) {
    services.strings[0x14A0014] = "Loading";
    // With a null string the builder takes the text from the services by id.
    TextBuilder fromTable(nullptr);
    fromTable.stringId = 0x14A0014;
    EXPECT_EQ(fromTable.build()->text.plainText(), U"Loading");

    TextElement* empty = build("");
    empty->relayoutText();
    EXPECT_TRUE(empty->text.runs.empty());
    EXPECT_EQ(empty->width, 0);
    // Neither a string nor an id the table knows: the result is an element without runs, not a
    // null pointer.
    TextBuilder none(nullptr);
    EXPECT_TRUE(none.build()->text.runs.empty());
}

TEST_F(TextBuilderTest, BoxSizeSwitches) {
    TextBuilder boxed(Str("aaaa bbbb cccc dddd"));
    boxed.boxSize = {50, 200};
    boxed.autoSize = false;
    TextElement* e = boxed.build();
    EXPECT_EQ(e->width, 50); // the box until the next layout
    EXPECT_EQ(e->height, 200);
    EXPECT_TRUE(e->needsLayout());
    e->relayoutText();
    // At 5 units a character the whole text is 95 wide. "aaaa bbbb" takes 45 and a third word
    // would pass 50, so it breaks into two lines.
    EXPECT_EQ(e->lineCount, 2u);

    TextBuilder single(Str("aaaa bbbb cccc dddd"));
    single.boxSize = {50, 200};
    // Without wrapping, the 95 units can only fit in 50 by shrinking to a scale of about 0.52,
    // well above the lower limit of 0.1.
    single.singleLine = true;
    TextElement* s = single.build();
    EXPECT_EQ(s->flags & TextElement::kWrapLines, 0);
    EXPECT_EQ(s->lineCount, 1u);
    EXPECT_LE(s->width, 50);
    EXPECT_GE(s->layoutScale, 0.1f);
}

// A catalogue with one image whose quad 0 is 100 x 40 design units.
class QuadCatalogue : public ResourceProvider {
public:
    QuadCatalogue() {
        // No pixel data is needed, since the test uses only the size of the quad.
        texture = kaAlloc<Texture2D>()->initWithData(nullptr, kTexture2DPixelFormat_RGBA8888, 128, 64, false, false);
        texture->setQuadsCapacity(1);
        Rectangle r{0, 0, 100, 40};
        texture->setQuadAt(&r, false, 0, 1.0f);
        ResourceProvider::install(this);
    }
    ~QuadCatalogue() override {
        // Uninstalled before the texture is released, so that no lookup can reach it afterwards.
        ResourceProvider::install(nullptr);
        release(texture);
    }
    Texture2D* getTextureResource(int id) override { return id == 7 ? texture : nullptr; }
    BaseElement* getElementResource(int) override { return nullptr; }
    Texture2D* texture;
};

TEST_F(TextBuilderTest, FitQuadWrapsAtItsWidthAndShrinksIntoItsHeight) {
    QuadCatalogue catalogue;
    std::string longText;
    for (int i = 0; i < 40; ++i) {
        longText += "word ";
    }
    TextBuilder b(Str(longText.c_str()));
    // A quad id holds the resource id in the upper 16 bits and the quad's index in the lower ones,
    // so this is quad 0 of resource 7.
    b.fitQuad = 7 << 16;
    TextElement* e = b.build();
    EXPECT_EQ(e->getPivotQuadId(), 7 << 16);
    EXPECT_EQ(e->boundingBox, Vector(100, 40));
    // 200 characters of 5 units make 1000 units, about ten lines at full size in a width of 100.
    // That is far more than 40 high, so the text has to wrap and shrink together.
    EXPECT_GT(e->lineCount, 2u);
    EXPECT_LE(e->width, 100);
    EXPECT_LE(e->height, 40);
    EXPECT_LT(e->layoutScale, 1.0f);
    EXPECT_GE(e->layoutScale, 0.1f);
}

} // namespace
