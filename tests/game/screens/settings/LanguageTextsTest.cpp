// A language chosen on the language screen, in the running game over the generated bundle: the settings rows are
// built again in that language and its script is drawn on screen, and the texts the map, the level, the result
// screen and the store ask for come in that language too. BRIX_DUMP_DIR=<dir> writes the settings screen in each
// language there for review. Long texts wrap at full size where their screen gives them the room.

#include "game/screens/map/MapView.h"
#include "game/screens/settings/SettingsController.h"
#include "game/screens/settings/SettingsSubScreens.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/core/Strings.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "tests/game/screens/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Texts by index: the settings row "Language"; the map's first book and its "Coming soon"; the level's "Level";
// the result screen's hint offer; the store's tabs.
constexpr int kLanguageRow = 0;
constexpr int kFirstBookTitle = 609;
const int kScreenTexts[] = {609, 641, 119, 347, 576, 580};

void textElementsIn(BaseElement* e, std::vector<KaF::TextElement*>& out) {
    for (int i = 0; e && i <= e->children->lastIndex; ++i) {
        BaseElement* child = e->children->items[i];
        if (!child) {
            continue;
        }
        if (std::string(child->className()) == "TextElement") {
            out.push_back(static_cast<KaF::TextElement*>(child));
        }
        textElementsIn(child, out);
    }
}

class LanguageTexts : public settingstest::SettingsRealBundleFlow {
protected:
    // The language screen opened from the settings and the flag of the code pressed.
    void choose(SettingsController* settings, const char* code) {
        settings->onButtonPressed(SettingsController::LANGUAGE);
        run(1.5f);
        View* shown = settings->getActiveView();
        ASSERT_NE(nullptr, shown);
        ASSERT_STREQ("LanguageController", shown->className());
        static_cast<LanguageController*>(shown)->choose(code);
        run(1.5f);
    }
    // The screen drawn as it stands, without moving the game on.
    std::vector<uint8_t> drawn() {
        beginFrame();
        facade.draw();
        return readScreen();
    }
    // Whether a text element under the element shows exactly this text.
    static bool showsText(BaseElement* e, const std::u32string& text) {
        std::vector<KaF::TextElement*> texts;
        textElementsIn(e, texts);
        return std::any_of(texts.begin(), texts.end(),
                           [&](KaF::TextElement* t) { return t->text.plainText() == text; });
    }
    static Strings* strings() {
        return static_cast<Strings*>(KaF::Application::instance()->resourceManager->getResource(STRINGS_RESOURCE));
    }
};

TEST_F(LanguageTexts, AChosenLanguageShowsItsOwnTextsAndScript) {
    SettingsController* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    const char* const codes[] = {"zh", "ko", "ru", "ar"};
    for (const char* code : codes) {
        SCOPED_TRACE(code);
        choose(settings, code);
        KaString* locale = KaString::createWithAscii(code);
        KaString* english = KaString::createWithAscii("en");

        // The texts the other screens ask for are the chosen language's own.
        for (int index : kScreenTexts) {
            KaString* shown = KaF::TextServices::current().getString(stringIdOf(index));
            ASSERT_NE(nullptr, shown) << index;
            EXPECT_EQ(strings()->getStringforLocale(index, locale)->getUtf8(), shown->getUtf8()) << index;
            EXPECT_NE(strings()->getStringforLocale(index, english)->getUtf8(), shown->getUtf8()) << index;
        }

        // The map behind the settings renamed its book.
        EXPECT_TRUE(showsText(map, strings()->getStringforLocale(kFirstBookTitle, locale)->text()))
            << "the map's book keeps its old title";

        // The language row of the rebuilt settings says "Language" in the language, and draws it.
        const std::u32string wanted = strings()->getStringforLocale(kLanguageRow, locale)->text();
        std::vector<KaF::TextElement*> texts;
        textElementsIn(settings->content, texts);
        KaF::TextElement* row = nullptr;
        for (KaF::TextElement* t : texts) {
            row = t->text.plainText() == wanted ? t : row;
        }
        ASSERT_NE(nullptr, row) << "no settings row in the chosen language";
        const std::vector<uint8_t> with = drawn();
        if (const char* dump = std::getenv("BRIX_DUMP_DIR")) {
            brixtest::writeRgbaPng(std::string(dump) + "/settings-" + code + ".png", with, 320, 480);
        }
        row->visible = false;
        const std::vector<uint8_t> without = drawn();
        row->visible = true;
        ASSERT_EQ(with.size(), without.size());
        int glyphPixels = 0;
        for (size_t i = 0; i + 3 < with.size(); i += 4) {
            glyphPixels += (with[i] != without[i] || with[i + 1] != without[i + 1] || with[i + 2] != without[i + 2]);
        }
        EXPECT_GT(glyphPixels, 40) << "the row's glyphs draw nothing";
    }
}

// The about screen wraps its credits at the screen's width at full size (a box without a height shrank them to a
// tenth, unreadable in every language); German's long words included.
TEST_F(LanguageTexts, TheAboutCreditsWrapAtFullSize) {
    SettingsController* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    choose(settings, "de");
    frame();
    playerTap(onScreen(settings->aboutButton));
    run(1.0f);
    View* about = settings->getActiveView();
    ASSERT_NE(nullptr, about);
    ASSERT_STREQ("AboutController", about->className());
    const std::u32string credits = strings()->getStringforLocale(13, KaString::createWithAscii("de"))->text();
    std::vector<KaF::TextElement*> texts;
    textElementsIn(about, texts);
    KaF::TextElement* shown = nullptr;
    for (KaF::TextElement* t : texts) {
        shown = t->text.plainText() == credits ? t : shown;
    }
    ASSERT_NE(nullptr, shown);
    shown->relayoutText(false);
    EXPECT_GE(shown->lineCount, 3u);
    EXPECT_GT(shown->height, 3 * 30.0f) << "the lines are not at full size";
}

} // namespace
