// The hero's forms at rest and the ability button's states, drawn offscreen with the bundle's own art and read
// back (the pictures were reviewed by eye and are kept as expected images with a tolerance); the button's touches
// on its real picture.

#include "game/elements/abilities/AbilityButton.h"
#include "game/elements/hero/Gobbo2.h"
#include "game/world/level/LevelTemplate.h"
#include "tests/game/elements/ArtPictureTest.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/GLTestContext.h"

#include <box2d/b2_body.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace formpicturetest {

namespace {

class FormPictureTest : public elementtest::ArtPictureTest {
protected:
    // The hero's atlas and the HUD's; the hero's glow, its plain tree, every form's tree and the ability buttons.
    FormPictureTest() : ArtPictureTest(std::vector<int>{117, 160}, std::vector<int>{54, 56, 50, 52, 53, 55, 58, 13}) {}
};

TEST_F(FormPictureTest, EveryFormAtRest) {
    struct Case {
        const char* picture;
        void (*enter)(Gobbo2&);
    };
    const Case cases[] = {
        {"form_bird", [](Gobbo2& h) { h.flyUp(); }},
        {"form_fish", [](Gobbo2& h) { h.dive(); }},
        {"form_ghost", [](Gobbo2& h) { h.setGhostMode(true); }},
        {"form_mouse", [](Gobbo2& h) { h.startWalking(); }},
        {"form_tiny", [](Gobbo2& h) { h.toggleTiny(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        // The candy hangs out of sight right over the hero: the mouse has nowhere to drive.
        XMLNode* level = playtest::levelOf("<gobbo id=\"gobbo\" x=\"160\" y=\"240\"/><grab x=\"160\" y=\"-80\" "
                                           "length=\"5\"/><candy id=\"candy\" x=\"160\" y=\"-75\"/>");
        ASSERT_TRUE(level && player.scene->loadMap(level));
        auto* hero = static_cast<Gobbo2*>(player.scene->objects.firstHero());
        ASSERT_NE(hero, nullptr);
        c.enter(*hero);
        // The transformation's burst is over; the form's rest clip plays. The body holds still for the picture.
        if (hero->body) {
            hero->body->SetType(b2_staticBody);
        }
        player.play({}, player.step + 90);
        beginFrame();
        // The mouse's path to the level's candy is the scene's picture, not the hero's.
        player.scene->cheesyPathActive = false;
        player.scene->draw();
        EXPECT_TRUE(screenMatches(c.picture, 12));
    }
}

// Offered, running, refused (not possible now) and spent, side by side.
TEST_F(FormPictureTest, TheAbilityButtonsStates) {
    AbilityTemplate fly;
    ASSERT_TRUE(AbilityTemplate::forWord("fly", 1, fly));
    BaseElement* row = BaseElement::create();
    retain(row);
    std::vector<AbilityButton*> buttons;
    for (int i = 0; i < 4; ++i) {
        AbilityButton* b = AbilityButton::create(fly);
        ASSERT_NE(b, nullptr);
        b->setPos(Vector(40 + 150.0f * i, 400));
        row->addChild(b);
        buttons.push_back(b);
    }
    buttons[1]->setActive(true);
    buttons[2]->setEnabled(false);
    buttons[2]->showDisabledFx();
    buttons[3]->setAvailable(false);
    for (int i = 0; i < 20; ++i) {
        row->update(GameScene::kStep);
    }
    beginFrame();
    row->draw();
    EXPECT_TRUE(screenMatches("ability_buttons", 12));
    release(row);
}

// The button's touches: a spent button takes a press and does nothing; leaving it cancels; a release on a button
// that is not enabled shows the refusal for a second.
TEST_F(FormPictureTest, TheButtonClicksOnlyOnAReleaseOverItWhileEnabled) {
    AbilityTemplate ghost;
    ASSERT_TRUE(AbilityTemplate::forWord("ghost", 1, ghost));
    AbilityButton* button = AbilityButton::create(ghost);
    ASSERT_NE(button, nullptr);
    ASSERT_GT(button->width, 0);
    int clicks = 0;
    button->clickAction = [&] { ++clicks; };
    // Drawing places the touch zone.
    beginFrame();
    button->draw();
    const float cx = button->drawX + button->width / 2, cy = button->drawY + button->height / 2;

    EXPECT_TRUE(button->processTouchDown(cx, cy, 0));
    EXPECT_TRUE(button->processTouchUp(cx, cy, 0));
    EXPECT_EQ(clicks, 1);

    EXPECT_TRUE(button->processTouchDown(cx, cy, 0));
    EXPECT_FALSE(button->processTouchMove(cx + 10 * button->width, cy, 0));
    EXPECT_FALSE(button->processTouchUp(cx + 10 * button->width, cy, 0));
    EXPECT_EQ(clicks, 1);

    button->setEnabled(false);
    EXPECT_TRUE(button->processTouchDown(cx, cy, 0));
    EXPECT_TRUE(button->processTouchUp(cx, cy, 0));
    EXPECT_EQ(clicks, 1);
    EXPECT_FLOAT_EQ(button->refusalTime, AbilityButton::kRefusalTime);
    EXPECT_NE(button->refusalEffect.get(), nullptr);
    for (int i = 0; i < 61; ++i) {
        button->update(GameScene::kStep);
    }
    EXPECT_EQ(button->refusalEffect.get(), nullptr);

    button->setEnabled(true);
    button->setAvailable(false);
    EXPECT_TRUE(button->processTouchDown(cx, cy, 0));
    EXPECT_FALSE(button->processTouchUp(cx, cy, 0));
    EXPECT_EQ(clicks, 1);
    EXPECT_FLOAT_EQ(button->color.a, 0.2f);
    EXPECT_FALSE(button->processTouchDown(cx, cy, 1));
}

} // namespace

} // namespace formpicturetest
