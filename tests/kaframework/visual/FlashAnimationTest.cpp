/*
 * Plays clips on trees of named parts, where one timeline index means the same clip for the root
 * and for its parts. A tree is registered in the catalogue under a number, the factory calls make
 * a reduced copy of it for given scenes, and play, pause, stop and update on that copy reach the
 * parts. Positions encode the slot and the time, so a single x tells which clip ran and how far.
 * Parts with an empty slot for a clip are what the visibility tests turn on.
 */
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/Timeline.h"
#include "tests/kaframework/visual/TestCatalogue.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace scenetest;

namespace {

constexpr int kTree = 300;

// A part named `name` with position timelines at the given slots: x from `slot * 10` to `slot * 10 + 5` in 1 s.
BaseElement* part(const char* name, std::initializer_list<int> slots) {
    BaseElement* p = BaseElement::create();
    p->setName(KaString::createWithUtf8(name));
    // Cleared on parts that are to follow the clip played on the root.
    p->skipRecursiveTimelines = false;
    for (int slot : slots) {
        Timeline* t = Timeline::createWithMaxKeyFrames(2);
        // The tens of x give the slot and the rest the time: 12.5 is slot 1 after 0.5 s.
        t->addKeyFrame(KeyFrame::makePos(slot * 10.0f, 0, 0, 0));
        t->addKeyFrame(KeyFrame::makePos(slot * 10.0f + 5, 0, 0, 1));
        // Slots are not closed up: {0, 2} makes three of them with an empty one at 1.
        p->addTimelinewithID(t, slot);
    }
    return p;
}

class FlashAnimations : public ::testing::Test {
protected:
    void SetUp() override {
        FlashAnimation* tree = FlashAnimation::create();
        // The root carries the clips' own timelines, as the factory's trees do.
        for (int clip = 0; clip < 3; ++clip) {
            Timeline* t = Timeline::createWithMaxKeyFrames(1);
            // A scale of 1 leaves the picture unchanged, so what moves in a test comes from the
            // parts.
            t->addKeyFrame(KeyFrame::makeScale(1, 1, 0, 1));
            tree->addTimelinewithID(t, clip);
        }
        tree->addChild(part("first", {0, 2}));
        tree->addChild(part("second", {0}));
        tree->addChild(part("third", {0, 1, 2}));
        catalogue.addElementTree(kTree, tree);
    }
    TestCatalogue catalogue;
};

KaString* name(const char* s) {
    return KaString::createWithUtf8(s);
}

} // namespace

TEST_F(FlashAnimations, ScenesKeepTheirParts) {
    // Slot 2 is filled in first and third; second has slot 0 alone and is left out.
    FlashAnimation* a = FlashAnimation::createWithScenes(kTree, 2);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->childrenCount(), 2);
    EXPECT_NE(a->getChildWithName(name("first")), nullptr);
    EXPECT_EQ(a->getChildWithName(name("second")), nullptr);
    EXPECT_NE(a->getChildWithName(name("third")), nullptr);
    EXPECT_NE(a->getChild(0), catalogue.getElementResource(kTree)->getChild(0)); // copies
    EXPECT_EQ(a->getCurrentTimelinesCount(), 0);

    FlashAnimation* b = FlashAnimation::createWithScenes(kTree, 1, 5);
    EXPECT_EQ(b->childrenCount(), 1);
    // A part stays if it has any of the scenes named. None has 7 or 8 and all have 0, so all three
    // stay; above, 1 keeps third and 5 adds nothing.
    FlashAnimation* c = FlashAnimation::createWithScenes(kTree, 7, 8, 0);
    EXPECT_EQ(c->childrenCount(), 3);

    brixtest::LogCapture log;
    EXPECT_EQ(FlashAnimation::createWithScenes(999, 0), nullptr);
}

TEST_F(FlashAnimations, PlayingAClipHidesPartsThatSitItOut) {
    FlashAnimation* a = FlashAnimation::createWithScenes(kTree, 0, 1, 2);
    a->playTimeline(1);
    EXPECT_FALSE(a->getChildWithName(name("first"))->visible); // its slots reach 1, which is empty
    EXPECT_TRUE(a->getChildWithName(name("second"))->visible); // only slot 0: fewer slots keep visibility
    EXPECT_TRUE(a->getChildWithName(name("third"))->visible);
    BaseElement* third = a->getChildWithName(name("third"));
    EXPECT_TRUE(third->isTimelineAtIndexPlaying(1));
    a->update(0.5f);
    // Slot 1 halfway: 10 + 5 * 0.5.
    EXPECT_FLOAT_EQ(third->x, 12.5f);
}

// Playing a clip that plays stops it through the animation's own stop, which reaches every part: each part starts
// again at 0, one that was paused on its own included.
TEST_F(FlashAnimations, PlayingAClipAgainRestartsEveryPartAtZero) {
    FlashAnimation* a = FlashAnimation::createWithScenes(kTree, 0);
    a->playTimeline(0);
    a->update(0.5f);
    BaseElement* first = a->getChildWithName(name("first"));
    BaseElement* third = a->getChildWithName(name("third"));
    first->pauseTimeline(0);
    a->update(0.25f);
    // Both stood at 2.5 after 0.5 s. The paused part keeps that, while the other goes on to 0.75 s
    // and 3.75.
    EXPECT_FLOAT_EQ(first->x, 2.5f);
    EXPECT_FLOAT_EQ(third->x, 3.75f);

    a->playTimeline(0);
    EXPECT_EQ(first->getTimeline(0)->state, TIMELINE_PLAYING);
    EXPECT_FLOAT_EQ(first->getTimeline(0)->time, 0);
    a->update(0.1f);
    // Both are 0.1 s in again, 5 * 0.1 = 0.5, although they were at different times before.
    EXPECT_FLOAT_EQ(first->x, 0.5f);
    EXPECT_FLOAT_EQ(third->x, 0.5f);
}

TEST_F(FlashAnimations, InitialStateShowsTheFirstKeyframesStopped) {
    FlashAnimation* a = FlashAnimation::createWithScenes(kTree, 2);
    a->playTimeline(2);
    a->update(0.5f);
    // Clip 2 is running at 0.5 s. It has to stop as well, or the next update would pull the parts
    // away from the first keyframe of clip 0.
    a->setToInitialStateOfTimeline(0);
    for (BaseElement* p : *a->getChildren()) {
        EXPECT_FLOAT_EQ(p->x, 0);
        EXPECT_EQ(p->getTimeline(0)->state, TIMELINE_STOPPED);
    }
    a->update(0.5f);
    for (BaseElement* p : *a->getChildren()) {
        EXPECT_EQ(p->getCurrentTimelinesCount(), 0);
        EXPECT_FLOAT_EQ(p->x, 0);
    }
}

TEST_F(FlashAnimations, DelegateAndLoopTypeReachTheRightTimelines) {
    struct Delegate : TimelineDelegate {};
    Delegate d;
    FlashAnimation* a = FlashAnimation::create();
    a->addTimelinewithID(Timeline::createWithMaxKeyFrames(1), 0);
    BaseElement* p = part("p", {0});
    a->addChild(p);
    a->setDelegate(&d);
    EXPECT_EQ(a->getTimeline(0)->delegate, &d);
    // The delegate goes to the root's timelines alone, so the parts do not report the same clip
    // again.
    EXPECT_EQ(p->getTimeline(0)->delegate, nullptr);
    a->setTimelineLoopType(0, TIMELINE_REPLAY);
    EXPECT_EQ(a->getTimeline(0)->loopType, TIMELINE_REPLAY);
    // The loop type has to reach the parts too, or they would stand still while the root repeats
    // the clip.
    EXPECT_EQ(p->getTimeline(0)->loopType, TIMELINE_REPLAY);
    a->playTimeline(0);
    a->pauseTimeline(0);
    EXPECT_EQ(p->getTimeline(0)->state, TIMELINE_PAUSED);
    a->stopTimeline(0);
    EXPECT_EQ(p->getTimeline(0)->state, TIMELINE_STOPPED);
}

TEST_F(FlashAnimations, PartsCanBeExchangedForImages) {
    FlashAnimation* a = FlashAnimation::createWithScenes(kTree, 0);
    BaseElement* old = a->getChildWithName(name("third"));
    old->setPos({30, 40});
    old->setAnchors(VCENTER | HCENTER, TOP | LEFT);
    old->color = RGBAColor(1, 0, 0, 0.5f);
    old->addChild(BaseElement::create());
    const int slot = 2; // first, second, third
    ASSERT_EQ(a->getChild(slot), old);
    // The number of the atlas goes above the low 16 bits, and the quad is passed separately.
    a->setResourceForPartNamed(name("third"), kAtlas << 16, QUAD_BLUE);
    // The image takes over the same slot, and with it the part's place in the drawing order.
    BaseElement* image = a->getChild(slot);
    ASSERT_NE(image, old);
    // Confirms the type before the static_cast below, which does not check it.
    ASSERT_STREQ(image->className(), "Image");
    EXPECT_EQ(static_cast<Image*>(image)->quadToDraw, QUAD_BLUE);
    EXPECT_EQ(image->parent, a);
    EXPECT_FLOAT_EQ(image->x, 30);
    EXPECT_EQ(image->anchor, VCENTER | HCENTER);
    EXPECT_FLOAT_EQ(image->color.a, 0.5f);
    EXPECT_EQ(image->childrenCount(), 1);
    EXPECT_TRUE(image->isTimelineAtIndexPlaying(1) == false);
    a->playTimeline(2);
    a->update(0.5f);
    // 20 + 5 * 0.5: the keyframes override the x of 30 taken over from the old part.
    EXPECT_FLOAT_EQ(image->x, 22.5f); // the timelines now move the image

    a->setResourceForPartNamed(name("nobody"), kAtlas << 16, 0); // nothing happens
    EXPECT_EQ(a->getChild(slot), image);
}

TEST_F(FlashAnimations, ClonesAndBatchFlag) {
    FlashAnimation* a = FlashAnimation::createWithScenes(kTree, 0);
    a->useBatch = true;
    BaseElement* copy = a->clone(true, true, true);
    EXPECT_STREQ(copy->className(), "FlashAnimation");
    // The batch flag stays behind on the original; a clone that needs it must have it set again.
    EXPECT_FALSE(static_cast<FlashAnimation*>(copy)->useBatch);
    EXPECT_EQ(copy->childrenCount(), a->childrenCount());
    EXPECT_FALSE(copy->getChild(0)->skipRecursiveTimelines);
}

namespace {

// A part whose only clip, at slot 3, sets its visibility once.
BaseElement* poseMarker(const char* name, bool show) {
    BaseElement* p = BaseElement::create();
    p->setName(KaString::createWithUtf8(name));
    p->skipRecursiveTimelines = false;
    Timeline* t = Timeline::createWithMaxKeyFrames(1);
    // The action is aimed at the part itself, and its second parameter is the visibility: 1 shows,
    // 0 hides.
    t->addKeyFrame(makeSingleAction(p, AC_SV, 0, show ? 1 : 0, 0));
    p->addTimelinewithID(t, 3);
    return p;
}

} // namespace

// Parts that the scene hides and that no action shows again (moving keyframes do not) are left out of a copy for
// the scene; what the copy shows after the scene's initial state is what a whole copy shows.
TEST_F(FlashAnimations, ACopyForASceneLeavesOutPartsHiddenForGood) {
    constexpr int kPoses = 301;
    FlashAnimation* tree = FlashAnimation::create();
    tree->addChild(part("in_clip", {0, 3}));
    tree->addChild(poseMarker("other_pose", false));
    tree->addChild(poseMarker("shown_later", true));
    BaseElement* still = BaseElement::create(); // no clips: always drawn
    still->setName(name("still"));
    tree->addChild(still);
    BaseElement* group = poseMarker("group", false);
    // A child is what keeps this part in the copies, although its own action never shows it, just
    // as with other_pose.
    group->addChild(BaseElement::create());
    tree->addChild(group);
    catalogue.addElementTree(kPoses, tree);

    struct Case {
        int scene;
        std::vector<const char*> left;
    };
    // Scene 0 is an empty slot of other_pose, which nothing shows again; shown_later is hidden too
    // but has an action that shows it. In scene 2 in_clip is empty as well, and its keyframes just
    // move it. Slot 3 is filled in every part with clips, and 4 lies beyond their slots, so
    // neither hides a part for an empty slot.
    for (const Case& c : {Case{0, {"other_pose"}}, Case{2, {"in_clip", "other_pose"}}, Case{3, {}}, Case{4, {}}}) {
        SCOPED_TRACE(c.scene);
        FlashAnimation* copy = FlashAnimation::createForScene(kPoses, c.scene);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->childrenCount(), tree->childrenCount() - static_cast<int>(c.left.size()));
        for (const char* n : c.left) {
            EXPECT_EQ(copy->getChildWithName(name(n)), nullptr);
        }
        // The full copy goes through the same calls and serves as the measure for the reduced one.
        FlashAnimation* whole = static_cast<FlashAnimation*>(tree->clone(true, true, true));
        copy->setToInitialStateOfTimeline(c.scene);
        whole->setToInitialStateOfTimeline(c.scene);
        // Clip 3 runs the visibility actions and clip 1 is empty in every part with clips. Playing
        // a filled slot does not by itself show a hidden part: after scene 2 in_clip stays hidden
        // even in clip 0.
        for (int clip : {0, 3, 1}) {
            copy->playTimeline(clip);
            whole->playTimeline(clip);
            copy->update(0.5f);
            whole->update(0.5f);
            for (BaseElement* p : *whole->getChildren()) {
                BaseElement* kept = copy->getChildWithName(p->name);
                // A part that was left out counts as invisible, so it must be invisible in the
                // full copy as well.
                EXPECT_EQ(kept ? kept->visible : false, p->visible) << p->name->getUtf8() << " in clip " << clip;
            }
        }
    }
    brixtest::LogCapture log;
    EXPECT_EQ(FlashAnimation::createForScene(999, 0), nullptr);
}
