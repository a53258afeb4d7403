/*
 * Checks the older text element: how alignment bits, fitting calls, font changes and properties
 * turn into the attribute, the box, the flags and the scale used for layout. The fixture installs
 * test services, through which a numeric font id such as 85 finds its font. Tests change an
 * element and then read its measured size or its stored runs. The last test builds such elements
 * from an XML description.
 */
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/ElementFactory.h"
#include "kaframework/visual/text/Text.h"
#include "tests/kaframework/visual/text/TestServices.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace KaF;

namespace {

constexpr float kMax = std::numeric_limits<float>::max();

KaString* S(const char* utf8) {
    return KaString::createWithUtf8(utf8);
}

class LegacyText : public ::testing::Test {
protected:
    brixtest::TestServices services;
};

TEST_F(LegacyText, AlignmentBitsPickTheLineAlignment) {
    Text* t = Text::createWithFontandString(85, S("abc"));
    struct Case {
        int bits;
        int alignment;
    };
    // The centre bit wins over the right bit, vertical bits have no say, and no bits at all mean
    // left. The getter returns the bits as given, not the line alignment drawn from them.
    for (Case c : {Case{HCENTER | RIGHT, 2}, Case{RIGHT | BOTTOM, 1}, Case{LEFT, 0}, Case{0, 0}, Case{HCENTER, 2}}) {
        t->setAlignment(c.bits);
        EXPECT_EQ(t->attribute.alignment, c.alignment) << c.bits;
        EXPECT_EQ(t->getAlignment(), c.bits);
    }
    // It takes effect with the next string.
    t->setAlignment(RIGHT);
    // Runs keep the attribute they were built with, so the new alignment is read from a run only
    // after the string is set again.
    t->setString(S("abc"));
    EXPECT_EQ(t->text.runs[0].attribute.alignment, 1);
}

TEST_F(LegacyText, FittingCallsChooseBoxAndWrapping) {
    Text* t = Text::createWithFontandString(85, S("aaaa bbbb cccc"));
    // Fourteen characters, spaces included, at 5 each.
    EXPECT_EQ(t->getRealWidth(), 70);
    t->scaleToFitWidth(35);
    EXPECT_EQ(t->flags & TextElement::kWrapLines, 0);
    EXPECT_EQ(t->boundingBox, Vector(35, kMax));
    EXPECT_EQ(t->getRealWidth(), 35); // shrunk to half on one line
    EXPECT_EQ(t->lineCount, 1u);

    // A new string drops the box of the earlier fitting call, so a caller has to fit again after
    // changing the text.
    t->setString(S("aaaa bbbb cccc"));
    EXPECT_EQ(t->boundingBox, Vector(kMax, kMax));

    // "aaaa bbbb" is 45 wide and fits in 50, the third word does not; hence two lines and no need
    // to shrink.
    t->multilineScaleToFitRect({50, 100});
    EXPECT_NE(t->flags & TextElement::kWrapLines, 0);
    EXPECT_EQ(t->getRealHeight(), 21); // two lines of 10 with 1 of leading
    const int flags = t->flags;
    t->multilineScaleToFitRect({60, 100}, 0.5f);
    EXPECT_EQ(t->flags & TextElement::kWrapLines, flags & TextElement::kWrapLines);
    EXPECT_EQ(t->boundingBox, Vector(60, 100));

    // The unscaled line of 70 by 10 is well within 300, so the height of 5 is what forces it
    // smaller.
    t->scaleToFitRect2({300, 5}, 3);
    EXPECT_EQ(t->flags & TextElement::kWrapLines, 0);
    EXPECT_LE(t->getRealHeight(), 5);
}

TEST_F(LegacyText, EmptyAndUnknownFont) {
    // An empty string and a null one are both accepted and measure as nothing.
    Text* empty = Text::createWithFontandString(85, S(""));
    EXPECT_EQ(empty->getRealWidth(), 0);
    Text* none = Text::createWithFontandString(85, nullptr);
    EXPECT_EQ(none->getRealHeight(), 0);

    // The capture has to exist before the text is made, because the unknown id is logged during
    // creation.
    brixtest::LogCapture log;
    Text* unknown = Text::createWithFontandString(999, S("abc"));
    EXPECT_TRUE(log.contains("999"));
    EXPECT_EQ(unknown->getFont(), nullptr);
    EXPECT_EQ(unknown->getRealWidth(), 0);
    EXPECT_TRUE(unknown->text.runs.empty());
}

TEST_F(LegacyText, SetFontChangesTheDrawnFont) {
    Text* t = Text::createWithFontandString(85, S("abc"));
    EXPECT_EQ(t->getRealWidth(), 15);
    // Changing the font rebuilds the runs without another setString. Three glyphs now need 21
    // units in a box of 15, so the scale falls to about 15 / 21 = 0.71.
    t->setFont(services.highlight);
    EXPECT_EQ(t->getFont(), services.highlight);
    EXPECT_EQ(t->text.runs[0].attribute.font.get(), services.highlight);
    // The wider font (21 units) is fitted into the element's old width.
    EXPECT_EQ(t->boundingBox.x, 15);
    EXPECT_NEAR(t->getRealWidth(), 15, 0.5f);
    EXPECT_LT(t->layoutScale, 0.75f);
}

TEST_F(LegacyText, PropertiesAndMaxHeight) {
    Text* t = Text::alloc();
    t->initWithFontStringAlignandWidth(85, S("aaaa bbbb"), HCENTER, 30);
    EXPECT_EQ(t->alignmentProperty.get(), HCENTER);
    // Setting the property does the work of the setter, so the attribute follows at once.
    t->alignmentProperty.set(RIGHT);
    EXPECT_EQ(t->attribute.alignment, 1);
    EXPECT_EQ(t->boundingBox.x, 30);
    // The maximum height becomes the box height, while the width of 30 from the initialiser stays.
    t->maxHeightProperty.set(8);
    EXPECT_EQ(t->getMaxHeight(), 8);
    EXPECT_EQ(t->boundingBox, Vector(30, 8));
    t->stringProperty.set(S("zz"));
    EXPECT_EQ(t->stringProperty.get()->getUtf8(), "zz");
    EXPECT_EQ(t->fontProperty.get(), services.normal);
    // This element was allocated without autorelease, so the test gives up its reference itself;
    // the one below is autoreleased.
    release(t);

    Text* direct = autorelease(Text::alloc());
    direct->initWithFont(services.normal);
    EXPECT_EQ(direct->getFont(), services.normal);
    EXPECT_EQ(direct->getRealWidth(), 0);
}

} // namespace

namespace {

// A "Text" node of an element description becomes a legacy text with its font, alignment, string and sizes.
TEST_F(LegacyText, ElementFactoryBuildsTextNodes) {
    // The XML below names this string by the decimal form of the same id, 21626883.
    services.strings[0x14A0003] = "hello";
    // The maker has to be installed before the factory meets a Text node.
    Text::installElementMaker();
    const char xml[] = R"(<BaseElement><Text font="85" align="RIGHT" string="21626883" width="120" height="40"/>)"
                       R"(<Text font="85"/></BaseElement>)";
    XMLDocument* doc = kaAlloc<XMLDocument>();
    // The length leaves out the terminating zero of the array.
    ASSERT_TRUE(doc->parseData(KaData::dataWithBytes(xml, sizeof xml - 1)));
    ElementFactory* factory = autorelease(kaAlloc<ElementFactory>()->init());
    BaseElement* root = factory->generateElement(doc->root);
    // The document can go as soon as the tree is built; the elements are read after its release.
    release(doc);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childrenCount(), 2);
    auto* text = static_cast<Text*>(root->getChild(0));
    ASSERT_STREQ(text->className(), "Text");
    EXPECT_EQ(text->getFont(), services.normal);
    EXPECT_EQ(text->getAlignment(), RIGHT);
    EXPECT_EQ(text->getString()->getUtf8(), "hello");
    EXPECT_FLOAT_EQ(text->getMaxHeight(), 40);
    // A node without a string attribute leaves the string null, not empty.
    EXPECT_EQ(static_cast<Text*>(root->getChild(1))->getString(), nullptr);
}

} // namespace
