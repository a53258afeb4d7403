// The motion of the bundle's element trees that code waits on, stepped with a fixed step on a copy of the tree as
// the code uses it.

#include "game/resources/ElementNames.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/ViewTransitions.h"
#include "tests/game/resourcemgr/GameResourcesFixture.h"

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
