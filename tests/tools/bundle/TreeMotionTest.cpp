// The motion of the bundle's element trees that code waits on, stepped with a fixed step on a copy of the tree as
// the code uses it.

#include "game/resources/ElementNames.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/ViewTransitions.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "tests/game/resourcemgr/GameResourcesFixture.h"

#include <algorithm>
#include <string>
#include <vector>

using brixtest::GameResources;

namespace {

struct Finished : TimelineDelegate {
    void timelineFinished(Timeline*) override { ++count; }
    int count = 0;
};

BaseElement* part(BaseElement* tree, const char* name) {
    return tree->getChildWithName(KaString::createWithUtf8(name, -1));
}

} // namespace

// The view transition waits for the iris's own timelines: 0 must close the hole over the screen and end, 1 open it
// and end, both within a moment (a tree whose root has no timelines leaves the game inside the transition).
TEST_F(GameResources, TheIrisClosesOverTheScreenAndOpensAgain) {
    const int iris = AppertureTransition::kIrisResourceId;
    manager->initLoading();
    manager->addResourceToLoadQueue(200);
    manager->addResourceToLoadQueue(iris);
    manager->loadImmediately(false);
    auto* resource = static_cast<BaseElement*>(manager->getResource(iris));
    ASSERT_NE(resource, nullptr);
    auto* tree = static_cast<FlashAnimation*>(resource->clone(true, true, true));
    ASSERT_EQ(tree->getTimelinesCount(), 2);
    Finished finished;
    for (int clip = 0; clip < 2; ++clip) {
        tree->getTimelines()->items[clip]->delegate = &finished;
    }
    BaseElement* plate = part(tree, "frame_1");
    BaseElement* solid = part(tree, "solid");
    ASSERT_NE(plate, nullptr);
    ASSERT_NE(solid, nullptr);

    // Closing: the hole starts larger than the screen's half diagonal (577 units), shrinks, and the block covers
    // what is left of it when the clip ends.
    const float hole = 32;
    tree->playTimeline(0);
    tree->update(0);
    EXPECT_GT(hole * plate->scaleX, 577);
    EXPECT_TRUE(plate->visible);
    EXPECT_FALSE(solid->visible);
    float last = plate->scaleX;
    int steps = 0;
    for (; steps < 120 && finished.count == 0; ++steps) {
        tree->update(1.0f / 60);
        EXPECT_LE(plate->scaleX, last + 1e-4f) << steps;
        last = plate->scaleX;
    }
    EXPECT_EQ(finished.count, 1);
    EXPECT_LT(steps, 60) << "closing takes more than a second";
    EXPECT_NEAR(plate->scaleX, 1, 1e-3);
    EXPECT_TRUE(solid->visible);
    EXPECT_GE(solid->scaleX * solid->width, 960);

    // Opening: the block goes, the hole grows past the screen again.
    tree->playTimeline(1);
    for (steps = 0; steps < 120 && finished.count == 1; ++steps) {
        tree->update(1.0f / 60);
    }
    EXPECT_EQ(finished.count, 2);
    EXPECT_LT(steps, 60) << "opening takes more than a second";
    EXPECT_FALSE(solid->visible);
    EXPECT_GT(hole * plate->scaleX, 577);
    manager->freeResource(iris);
    manager->freeResource(200);
}

// A button made from the standard button animation squashes its content while pressed and springs back on release;
// its touch zone is the animation inset by "_touch".
TEST_F(GameResources, AButtonSquashesWhenPressedAndSpringsBack) {
    manager->initLoading();
    manager->addResourceToLoadQueue(kButtonAnimation);
    manager->loadImmediately(false);
    auto* resource = static_cast<BaseElement*>(manager->getResource(kButtonAnimation));
    ASSERT_NE(resource, nullptr);
    auto* animation = static_cast<FlashAnimation*>(resource->clone(true, true, true));
    BaseElement* content = BaseElement::create();
    content->setSize({180, 70});
    AnimatedButtonEx* button = AnimatedButtonEx::allocAndAutorelease()->initWith(animation, content, 4, 6, 7);
    ASSERT_NE(button, nullptr);
    EXPECT_FLOAT_EQ(button->width, 200);
    EXPECT_FLOAT_EQ(button->height, 84);
    BaseElement* box = part(animation, "_box");
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(box->scaleX, 1);

    button->setState(1);
    float widest = 0, lowest = 1;
    for (int i = 0; i < 30; ++i) {
        button->update(1.0f / 60);
        widest = std::max(widest, box->scaleX);
        lowest = std::min(lowest, box->scaleY);
    }
    EXPECT_GT(widest, 1.05f); // squashed: wider and flatter on the way down
    EXPECT_LT(lowest, 0.9f);
    EXPECT_NEAR(box->scaleX, 0.93f, 1e-3); // held a little smaller
    EXPECT_FALSE(animation->isTimelineAtIndexPlaying(4));

    button->setState(0);
    float largest = 0;
    for (int i = 0; i < 30; ++i) {
        button->update(1.0f / 60);
        largest = std::max(largest, box->scaleX);
    }
    EXPECT_GT(largest, 1.05f); // springs past its size
    EXPECT_NEAR(box->scaleX, 1, 1e-3);
    EXPECT_NEAR(box->scaleY, 1, 1e-3);
    manager->freeResource(kButtonAnimation);
}

// The long and medium clips of the standard button animation draw their face (long light, long dark, medium) under
// the content and take touches over all of it; the round clips draw no face (their picture is the face) and take
// touches over a round face's square. A face shows only in its own clips, in
// a copy of the clips and in a whole copy, and a held button's completion pulse keeps the medium face.
TEST_F(GameResources, TheFacedButtonClipsTakeTouchesOverTheirWholeFace) {
    manager->initLoading();
    manager->addResourceToLoadQueue(91);
    manager->addResourceToLoadQueue(kButtonAnimation);
    manager->loadImmediately(false);
    ASSERT_NE(manager->getResource(kButtonAnimation), nullptr);
    const int lightFace = 23; // quads of the buttons atlas (91)
    const int darkFace = 2;
    const int mediumFace = 24;
    const struct {
        int press, release;
        float width, height;
        int face; // the quad of the face drawn under the content, or -1
    } cases[] = {
        {0, 1, 333, 87, lightFace}, {2, 3, 333, 87, darkFace}, {4, 6, 200, 84, mediumFace},
        {7, 8, 96, 96, -1},         {10, 11, 96, 96, -1},
    };
    auto shownFaces = [](FlashAnimation* animation) {
        std::vector<int> shown;
        for (BaseElement* p : *animation->getChildren()) {
            if (p && p->visible && std::string(p->className()) == "Image") {
                shown.push_back(static_cast<Image*>(p)->quadToDraw);
            }
        }
        return shown;
    };
    for (bool whole : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (whole ? "whole copy, " : "clips, ") << c.press);
            FlashAnimation* animation =
                whole ? static_cast<FlashAnimation*>(
                            static_cast<BaseElement*>(manager->getResource(kButtonAnimation))->clone(true, true, true))
                      : FlashAnimation::createWithScenes(kButtonAnimation, true, {c.press, c.release});
            AnimatedButtonEx* button = AnimatedButtonEx::allocAndAutorelease()->initWith(
                animation, BaseElement::create(), c.press, c.release, 1);
            ASSERT_NE(button, nullptr);
            EXPECT_FLOAT_EQ(button->width, c.width);
            EXPECT_FLOAT_EQ(button->height, c.height);
            EXPECT_EQ(c.face < 0 ? std::vector<int>{} : std::vector<int>{c.face}, shownFaces(animation));
        }
    }
    // The held button: a whole copy pressed on 4, its completion pulse 5 played while the finger stays down.
    FlashAnimation* held = static_cast<FlashAnimation*>(
        static_cast<BaseElement*>(manager->getResource(kButtonAnimation))->clone(true, true, true));
    ASSERT_NE(nullptr, AnimatedButtonEx::allocAndAutorelease()->initWith(held, BaseElement::create(), 4, 6, 1));
    held->playTimeline(4);
    held->update(0.3f);
    held->playTimeline(5);
    held->update(0.1f);
    EXPECT_EQ(std::vector<int>{mediumFace}, shownFaces(held)) << "pulsing";
    manager->freeResource(kButtonAnimation);
    manager->freeResource(91);
}
