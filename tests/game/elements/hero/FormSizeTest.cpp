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

// Each form's picture is centred on its round body and as large against it as the plain hero's is against his
// (wings, fins, ears and tail reach a little further); the tiny hero reads small.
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
        EXPECT_GE(across, 1.9f);
        EXPECT_LE(across, 2.7f);
        EXPECT_LE(static_cast<float>(box.height()) / (2 * radius), 2.2f);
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

} // namespace

} // namespace formsizetest
