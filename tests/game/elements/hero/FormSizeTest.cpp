// Every form of the hero drawn in a level with the bundle's own art, its body's outline over it: the picture sits
// centred on the body and is about the body's size (its hands and tuft reach a little past it). With BRIX_DUMP_DIR
// set, the sheet of the forms at rest, moving and in their acts is written there for review.

#include "game/elements/hero/Gobbo2.h"
#include "game/elements/hero/GobboView.h"
#include "game/world/geometry/WorldScale.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "tests/game/elements/ArtPictureTest.h"
#include "tests/game/elements/PlayKit.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace formsizetest {

namespace {

using namespace gobbo;

struct FormCase {
    const char* name;
    void (*enter)(Gobbo2&);
};

const FormCase kForms[] = {
    {"plain", [](Gobbo2&) {}},
    {"tiny", [](Gobbo2& h) { h.toggleTiny(); }},
    {"mouse", [](Gobbo2& h) { h.startWalking(); }},
    {"bird", [](Gobbo2& h) { h.flyUp(); }},
    {"fish", [](Gobbo2& h) { h.dive(); }},
    {"ghost", [](Gobbo2& h) { h.setGhostMode(true); }},
};

// The box of the lit pixels of a screen region, in screen pixels; empty (right < left) when none is lit.
struct LitBox {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    float centreX() const { return 0.5f * static_cast<float>(left + right + 1); }
    float centreY() const { return 0.5f * static_cast<float>(top + bottom + 1); }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

LitBox litBox(const std::vector<uint8_t>& rgba, int width, int height) {
    LitBox box;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[static_cast<size_t>(4 * (y * width + x))];
            if (p[0] + p[1] + p[2] > 60) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

class FormSizeTest : public elementtest::ArtPictureTest {
protected:
    FormSizeTest() : ArtPictureTest(std::vector<int>{160}, std::vector<int>{54, 56, 50, 52, 53, 55, 58}) {}

    // The hero of a fresh level in the form, held still, its act playing for a moment.
    Gobbo2* heroIn(const FormCase& form) {
        XMLNode* level = playtest::levelOf("<gobbo id=\"gobbo\" x=\"160\" y=\"240\"/>");
        if (!level || !player.scene->loadMap(level)) {
            return nullptr;
        }
        auto* hero = static_cast<Gobbo2*>(player.scene->objects.firstHero());
        form.enter(*hero);
        if (hero->body) {
            hero->body->SetType(b2_staticBody);
        }
        player.play({}, player.step + 90);
        return hero;
    }
};

// Each form's picture is centred on its round body and its round body is the body's size (hands, wings, fins, ears
// and tail reach a little further); the tiny hero reads small.
TEST_F(FormSizeTest, EveryFormIsDrawnCentredOnItsBodyAtItsSize) {
    float plainWidth = 0;
    for (const FormCase& form : kForms) {
        SCOPED_TRACE(form.name);
        Gobbo2* hero = heroIn(form);
        ASSERT_NE(hero, nullptr);
        // The glow around the hero is light, not the hero.
        hero->view->frontOverlay->visible = false;
        hero->view->tinyOverlay->visible = false;
        beginFrame();
        // The mouse's path to the level's candy is the scene's picture, not the hero's.
        player.scene->cheesyPathActive = false;
        player.scene->draw();
        const LitBox box = litBox(readScreen(), 320, 480);
        ASSERT_GE(box.right, box.left);
        // Screen pixels are half design pixels.
        const float radius = toDesign(hero->body->GetFixtureList()->GetShape()->m_radius) / 2;
        const float cx = hero->x / 2, cy = hero->y / 2;
        const float across = static_cast<float>(box.width()) / (2 * radius);
        // The tail and the fins pull the picture a little to one side.
        EXPECT_NEAR(box.centreX(), cx, 0.35f * radius);
        EXPECT_NEAR(box.centreY(), cy, 0.35f * radius);
        EXPECT_GE(across, 1.0f);
        EXPECT_LE(across, 1.6f);
        EXPECT_LE(static_cast<float>(box.height()) / (2 * radius), 1.5f);
        if (form.enter == kForms[0].enter) {
            plainWidth = static_cast<float>(box.width());
        }
        if (std::string(form.name) == "tiny") {
            EXPECT_LT(static_cast<float>(box.width()), 0.6f * plainWidth);
        }
        if (const char* dump = std::getenv("BRIX_DUMP_DIR")) {
            drawCircle(hero->x, hero->y, 2 * radius, 48, RGBAColor(1, 0, 0, 1));
            brixtest::writeRgbaPng(std::string(dump) + "/form_size_" + form.name + ".png", readScreen(), 320, 480);
        }
    }
}

// The contact sheet: each form (a row) at rest, moving and in its acts (the columns), over a line for the ground
// under its body and with the body's outline. Every cell's picture stays centred on the body; the sheet is written to
// BRIX_DUMP_DIR as form_sheet.png.
TEST_F(FormSizeTest, TheSheetOfEveryFormsActsStaysOnTheBody) {
    struct Cell {
        const char* what;
        Act act;
    };
    const Cell cells[] = {{"rest", IDLE}, {"moving", ROLL}, {"open", OPEN_MOUTH},
                          {"chew", CHEW}, {"turn", TURN},   {"sad", FAIL}};
    constexpr int kCell = 120;
    const int columns = static_cast<int>(std::size(cells));
    const int rows = static_cast<int>(std::size(kForms));
    std::vector<uint8_t> sheet(static_cast<size_t>(4 * kCell * columns * kCell * rows), 0);
    for (int row = 0; row < rows; ++row) {
        const FormCase& form = kForms[row];
        for (int column = 0; column < columns; ++column) {
            SCOPED_TRACE(std::string(form.name) + " " + cells[column].what);
            Gobbo2* hero = heroIn(form);
            ASSERT_NE(hero, nullptr);
            Act act = cells[column].act;
            if (act == ROLL) {
                act = hero->state == MOUSE ? TRAVEL : hero->state == FISH ? HOVER : ROLL;
            }
            hero->doAction(act);
            player.play({}, player.step + 15);
            hero->view->frontOverlay->visible = false;
            hero->view->tinyOverlay->visible = false;
            beginFrame();
            // The mouse's path to the level's candy is the scene's picture, not the hero's.
            player.scene->cheesyPathActive = false;
            player.scene->draw();
            const float radius = toDesign(hero->body->GetFixtureList()->GetShape()->m_radius) / 2;
            const float cx = hero->x / 2, cy = hero->y / 2;
            const LitBox box = litBox(readScreen(), 320, 480);
            ASSERT_GE(box.right, box.left);
            EXPECT_NEAR(box.centreX(), cx, 0.5f * radius);
            EXPECT_NEAR(box.centreY(), cy, 0.5f * radius);
            drawCircle(hero->x, hero->y, 2 * radius, 48, RGBAColor(1, 0, 0, 1));
            const Vector ground[] = {Vector(hero->x - 200, hero->y + 2 * radius),
                                     Vector(hero->x + 200, hero->y + 2 * radius)};
            drawPolygon(ground, 2, RGBAColor(0.5f, 0.5f, 0.5f, 1));
            const std::vector<uint8_t> screen = readScreen();
            for (int y = 0; y < kCell; ++y) {
                for (int x = 0; x < kCell; ++x) {
                    const int sx = static_cast<int>(cx) - kCell / 2 + x, sy = static_cast<int>(cy) - kCell / 2 + y;
                    if (sx < 0 || sy < 0 || sx >= 320 || sy >= 480) {
                        continue;
                    }
                    const size_t to =
                        static_cast<size_t>(4 * ((row * kCell + y) * kCell * columns + column * kCell + x));
                    std::copy_n(&screen[static_cast<size_t>(4 * (sy * 320 + sx))], 4, &sheet[to]);
                }
            }
        }
    }
    if (const char* dump = std::getenv("BRIX_DUMP_DIR")) {
        brixtest::writeRgbaPng(std::string(dump) + "/form_sheet.png", sheet, kCell * columns, kCell * rows);
    }
}

} // namespace

} // namespace formsizetest
