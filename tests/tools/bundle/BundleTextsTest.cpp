// Every text of the strings resource in every language the game offers, laid out as the game lays it out (the ICU
// engine over the catalogue's composite text fonts, built from the bundle's font files): each language has every
// text English has, with its placeholders and line breaks, and every character is drawn by one of the bundle's own
// font files, never by the missing-glyph box, nothing, or the platform font that a player's machine may lack.

#include "game/resources/ResourcePacks.h"
#include "kaframework/core/KaBuildConfig.h"
#include "kaframework/core/Strings.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/text/CompositeFont.h"
#include "kaframework/visual/text/IcuTextLayoutEngine.h"
#include "tests/game/resourcemgr/GameResourcesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using brixtest::GameResources;

namespace {

// The font file that really draws a glyph the composite answered (a shadowed font hands over its inner one).
std::string drawingKind(const KaF::Font* font) {
    return font ? font->getRealFont()->className() : "none";
}

bool isBlank(char32_t c) {
    return c == U' ' || c == U'\u00A0' || KaF::isInvisibleCharacter(c);
}

std::vector<std::string> placeholdersOf(const std::string& text) {
    std::vector<std::string> out;
    const std::regex placeholder("%[0-9]");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it) {
        out.push_back(it->str());
    }
    std::sort(out.begin(), out.end());
    return out;
}

size_t lineBreaksOf(const std::u32string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), U'\n'));
}

} // namespace

TEST_F(GameResources, EveryLanguageHasEveryTextAndTheBundleFontsDrawAllOfIt) {
    manager->initLoading();
    manager->loadPack(PACK_FONTS_BIN);
    manager->loadPack(PACK_FONTS);
    manager->loadPack(PACK_STRINGS);
    manager->loadImmediately(false);
    ASSERT_EQ(manager->failedCount(), 0);
    auto* strings = static_cast<Strings*>(manager->getResource(STRINGS_RESOURCE));
    ASSERT_NE(strings, nullptr);
    ASSERT_NE(strings->defaultSet, nullptr);
    const int textCount = strings->defaultSet->texts->count();
    ASSERT_GT(textCount, 600);

    // The composite fonts every text of the game is set in: the highlight and the normal font.
    const struct {
        int id;
        const char* name;
    } fonts[] = {{83, "highlight"}, {85, "normal"}};
    std::shared_ptr<KaF::IcuTextLayoutEngine> engine = KaF::IcuTextLayoutEngine::instance();

    for (const char* code : KaBuildConfig::SUPPORTED_LANGS) {
        SCOPED_TRACE(code);
        KaString* locale = KaString::createWithAscii(code);
        int translated = 0;
        int checked = 0;
        for (int index = 0; index < textCount; ++index) {
            KaString* english = strings->defaultSet->textAt(index);
            if (!english || english->length() == 0) {
                continue;
            }
            KaString* text = strings->getStringforLocale(index, locale);
            if (!text) {
                ADD_FAILURE() << "text " << index << " is missing";
                continue;
            }
            ++checked;
            translated += text->isEquals(english) ? 0 : 1;
            EXPECT_EQ(placeholdersOf(english->getUtf8()), placeholdersOf(text->getUtf8())) << index;
            EXPECT_EQ(lineBreaksOf(english->text()), lineBreaksOf(text->text())) << index;

            for (const auto& font : fonts) {
                auto* composite = static_cast<KaF::CompositeFont*>(manager->getResource(font.id));
                ASSERT_NE(composite, nullptr);
                // Each character: a real glyph of one of the bundle's files.
                for (char32_t c : text->text()) {
                    if (isBlank(c)) {
                        continue;
                    }
                    const KaF::FontGlyph g = composite->getGlyphForUnicodeCodepoint(c);
                    EXPECT_TRUE(g.glyph > 0 && drawingKind(g.font.get()) == "TrueTypeFont")
                        << font.name << " text " << index << ": U+" << std::hex << uint32_t(c) << std::dec << " from "
                        << drawingKind(g.font.get()) << " glyph " << g.glyph;
                }
                // The shaped layout: no missing-glyph box and nothing from another font.
                KaF::TextAttribute attribute;
                attribute.initDefault(composite);
                const KaF::AttributedText attributed =
                    KaF::AttributedText::createWithStringAndAttribute(text, attribute);
                std::unique_ptr<KaF::TextLayout> layout = engine->layoutText(attributed, 400, 1, {});
                ASSERT_NE(layout, nullptr);
                EXPECT_FALSE(layout->lines.empty()) << font.name << " text " << index;
                for (const KaF::TextLayout::Line& line : layout->lines) {
                    for (const KaF::TextLayout::Glyph& glyph : line.glyphs) {
                        EXPECT_TRUE(glyph.glyph != 0 && drawingKind(glyph.glyphFont.get()) == "TrueTypeFont")
                            << font.name << " text " << index << ": glyph " << glyph.glyph << " of "
                            << drawingKind(glyph.glyphFont.get());
                    }
                }
            }
        }
        EXPECT_GT(checked, 90);
        // Names, addresses and the like stay as they are; most texts are the language's own.
        if (std::string(code) != "en") {
            EXPECT_GT(translated, checked * 8 / 10);
        }
    }
}

// The sale band takes the sale's discount, a percent: every language shows it as one ("+50%", "%50"), never as a
// count of free items beside a card that adds another number. The reset warning names what stays: the stardust the
// reset leaves, under the store's own name for it in that language.
TEST_F(GameResources, TheSaleBandShowsAPercentAndTheResetWarningNamesTheStardustItKeeps) {
    constexpr int kResetWarning = 11;
    constexpr int kStardustName = 580;
    constexpr int kSaleBand = 582;
    manager->initLoading();
    manager->loadPack(PACK_STRINGS);
    manager->loadImmediately(false);
    auto* strings = static_cast<Strings*>(manager->getResource(STRINGS_RESOURCE));
    ASSERT_NE(strings, nullptr);
    const std::regex percent("(^|[^0-9])(50 ?%|%50)($|[^0-9])");
    for (const char* code : KaBuildConfig::SUPPORTED_LANGS) {
        SCOPED_TRACE(code);
        KaString* locale = KaString::createWithAscii(code);
        KaString* band = strings->getStringforLocale(kSaleBand, locale);
        KaString* warning = strings->getStringforLocale(kResetWarning, locale);
        KaString* stardust = strings->getStringforLocale(kStardustName, locale);
        ASSERT_TRUE(band && warning && stardust);
        std::string shown = band->getUtf8();
        const size_t mark = shown.find("%1");
        ASSERT_NE(mark, std::string::npos);
        shown.replace(mark, 2, "50");
        EXPECT_TRUE(std::regex_search(shown, percent)) << shown;
        EXPECT_NE(warning->getUtf8().find(stardust->getUtf8()), std::string::npos) << warning->getUtf8();
    }
}
