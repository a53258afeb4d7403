// The settings' achievements star over the generated bundle, as a player meets it. Signed in to the local Game
// Center (its default), the star draws the achievements screen over the settings: a row per pack with the book's
// title and the percent earned, dimming the screen around it, until its close button or the back key closes it and
// Game Center hears that its screen finished. Signed out, a popup says that Game Center is signed out, not that the
// link is of a kind that is not opened. BRIX_DUMP_DIR=<dir> writes the open achievements there for review.

#include "common/classes/Local/General/State/Achievement.h"
#include "game/screens/map/MapView.h"
#include "game/screens/settings/SettingsController.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/platform/GameKit.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/helpers/GameCenter/GameCenter.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/Pyx3Popup.h"
#include "tests/game/screens/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using KaNative::GameKit::Service;

constexpr int kTitle = KaNative::ApplicationFunctionality::GAME_CENTER_TITLE;
constexpr int kSignedOut = KaNative::ApplicationFunctionality::GAME_CENTER_SIGNED_OUT_TEXT;
constexpr int kNotOpenedHere = 643;

void textsIn(BaseElement* e, std::vector<std::string>& out) {
    for (int i = 0; e && i <= e->children->lastIndex; ++i) {
        BaseElement* child = e->children->items[i];
        if (!child) {
            continue;
        }
        if (std::string(child->className()) == "TextElement") {
            const std::u32string plain = static_cast<KaF::TextElement*>(child)->text.plainText();
            KaString* utf = KaString::createWithUtf32(plain.data(), static_cast<int>(plain.size()));
            out.push_back(utf ? utf->getUtf8() : std::string());
        }
        textsIn(child, out);
    }
}

std::string localised(int index) {
    KaString* text = KaF::TextServices::current().getString(stringIdOf(index));
    return text ? text->getUtf8() : std::string();
}

class AchievementsStar : public settingstest::SettingsRealBundleFlow {
protected:
    // Game Center made and its sign-in answered.
    bool signIn() {
        GameCenter::instance();
        return runUntilDelivered(
            [] {
                GameCenter* gc = GameCenter::existingInstance();
                return gc && gc->isLoggedIn();
            },
            10);
    }
    // The popup the star put on the settings, or null.
    Pyx3Popup* starsPopup(SettingsController* settings, int childrenBefore) {
        if (settings->childrenCount() != childrenBefore + 1) {
            return nullptr;
        }
        BaseElement* top = settings->getChild(settings->childrenCount() - 1);
        return std::string(top->className()) == "Pyx3Popup" ? static_cast<Pyx3Popup*>(top) : nullptr;
    }
    // The screen drawn as it stands.
    std::vector<uint8_t> drawn() {
        beginFrame();
        facade.draw();
        return readScreen();
    }
    // Pixels of the 320 x 480 screen that differ between the pictures inside the design rectangle.
    static int changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, float x0, float y0, float x1,
                       float y1) {
        int count = 0;
        for (int y = std::max(0, int(y0 / 2)); y < std::min(480, int(y1 / 2)); ++y) {
            for (int x = std::max(0, int(x0 / 2)); x < std::min(320, int(x1 / 2)); ++x) {
                const size_t i = (size_t(y) * 320 + size_t(x)) * 4;
                count += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24;
            }
        }
        return count;
    }

    // The summed colour of the picture's pixels inside the design rectangle.
    static double brightness(const std::vector<uint8_t>& picture, float x0, float y0, float x1, float y1) {
        double sum = 0;
        for (int y = std::max(0, int(y0 / 2)); y < std::min(480, int(y1 / 2)); ++y) {
            for (int x = std::max(0, int(x0 / 2)); x < std::min(320, int(x1 / 2)); ++x) {
                const size_t i = (size_t(y) * 320 + size_t(x)) * 4;
                sum += picture[i] + picture[i + 1] + picture[i + 2];
            }
        }
        return sum;
    }
};

TEST_F(AchievementsStar, SignedInItDrawsTheAchievementsUntilTheCloseButtonOrBackCloseThem) {
    SettingsController* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    Achievement* first = Achievement::forPack(0);
    ASSERT_NE(nullptr, first);
    AchievementPreferences::setAchievementPercent(first->identifier, 100);
    ASSERT_TRUE(signIn());
    run(0.5f);
    const std::vector<uint8_t> before = drawn();
    for (const bool byBack : {false, true}) {
        SCOPED_TRACE(byBack ? "closed by back" : "closed by its button");
        const int children = settings->childrenCount();
        const int shownBefore = Service::shared().screensShown();
        playerTap(onScreen(settings->achievementsButton));
        run(1.0f);
        EXPECT_EQ(shownBefore + 1, Service::shared().screensShown());
        Pyx3Popup* popup = starsPopup(settings, children);
        ASSERT_NE(nullptr, popup) << "the star shows nothing";
        ASSERT_NE(nullptr, popup->frame);
        EXPECT_NE(nullptr, Service::shared().presentedScreen()) << "Game Center's screen closed under the player";
        // The title, the five books and their percents: the first book earned, the others not begun.
        std::vector<std::string> texts;
        textsIn(popup, texts);
        auto count = [&](const std::string& text) { return std::count(texts.begin(), texts.end(), text); };
        EXPECT_EQ(1, count(localised(kTitle)));
        for (int book = 609; book <= 613; ++book) {
            EXPECT_EQ(1, count(localised(book))) << book;
        }
        EXPECT_EQ(1, count("100%"));
        EXPECT_EQ(4, count("0%"));
        // Drawn: the frame covers the settings where it stands, and the screen around it is dimmed.
        const std::vector<uint8_t> open = drawn();
        if (const char* dump = std::getenv("BRIX_DUMP_DIR")) {
            brixtest::writeRgbaPng(std::string(dump) + "/achievements.png", open, 320, 480);
        }
        calculateTopLeftRecursively(popup->frame);
        const BaseElement* f = popup->frame;
        const float area = (f->width / 2) * (f->height / 2);
        EXPECT_GT(changed(before, open, f->drawX, f->drawY, f->drawX + f->width, f->drawY + f->height), area / 2)
            << "the achievements are not drawn";
        EXPECT_LT(brightness(open, 0, 0, 640, f->drawY), brightness(before, 0, 0, 640, f->drawY) * 0.8)
            << "the screen above the achievements is not dimmed";

        retain(popup);
        if (byBack) {
            EXPECT_TRUE(pressEscape());
        } else {
            std::vector<BaseElement*> buttons;
            for (int i = 0; i <= f->children->lastIndex; ++i) {
                BaseElement* child = f->children->items[i];
                if (child && std::string(child->className()) == "AnimatedButtonEx") {
                    buttons.push_back(child);
                }
            }
            ASSERT_EQ(1u, buttons.size()) << "the frame has no close button";
            playerTap(onScreen(buttons.front()));
        }
        run(1.0f);
        EXPECT_TRUE(popup->closed);
        EXPECT_EQ(nullptr, popup->parent.get());
        release(popup);
        EXPECT_EQ(nullptr, Service::shared().presentedScreen()) << "Game Center did not hear the close";
        EXPECT_EQ(settings, map->getActiveView()) << "the close went past the achievements";
        EXPECT_LT(changed(before, drawn(), 0, 0, 640, 960), 40) << "the achievements leave a trace";
    }
}

TEST_F(AchievementsStar, SignedOutAPopupSaysGameCenterIsSignedOut) {
    SettingsController* settings = openSettings();
    ASSERT_NE(nullptr, settings);
    ASSERT_TRUE(signIn());
    Service::shared().signOut();
    ASSERT_TRUE(runUntilDelivered([] { return !GameCenter::existingInstance()->isLoggedIn(); }, 10));
    run(0.5f);
    const int children = settings->childrenCount();
    playerTap(onScreen(settings->achievementsButton));
    run(1.0f);
    Pyx3Popup* popup = starsPopup(settings, children);
    ASSERT_NE(nullptr, popup) << "the star says nothing";
    std::vector<std::string> texts;
    textsIn(popup, texts);
    EXPECT_NE(std::find(texts.begin(), texts.end(), localised(kSignedOut)), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), localised(kNotOpenedHere)), texts.end());
    EXPECT_EQ(nullptr, Service::shared().presentedScreen());
    retain(popup);
    EXPECT_TRUE(pressEscape());
    run(1.0f);
    EXPECT_TRUE(popup->closed) << "back leaves the message open";
    EXPECT_EQ(nullptr, popup->parent.get());
    release(popup);
}

} // namespace
