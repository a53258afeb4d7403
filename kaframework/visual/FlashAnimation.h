#pragma once
// FlashAnimation: an element tree authored as one animated picture. Its parts share timeline indices: timeline i
// is one clip (scene), and playing it plays timeline i on every part that takes part in recursion. Users draw a
// copy of a catalogue tree made with createWithScenes, never the loaded tree itself.

#include "kaframework/visual/BaseElement.h"

#include <vector>

class KaString;
class TimelineDelegate;

class FlashAnimation : public BaseElement {
public:
    static FlashAnimation* create();
    // A copy of the element-tree resource keeping the top-level parts that belong to one of the scenes; not
    // playing. Null, with an error line, when the resource is not loaded.
    static FlashAnimation* createWithScenes(int resourceId, bool shareActions, const std::vector<int>& scenes);
    // With shared actions.
    static FlashAnimation* createWithScenes(int resourceId, int scene);
    static FlashAnimation* createWithScenes(int resourceId, int scene1, int scene2);
    static FlashAnimation* createWithScenes(int resourceId, int scene1, int scene2, int scene3);
    // A whole copy of the resource (shared actions) for a user that sets it up at `scene` first, without the
    // top-level parts that this hides for good: leaves without a timeline at `scene` whose clips hold no action
    // that shows them again. Null, with an error line, when the resource is not loaded.
    static FlashAnimation* createForScene(int resourceId, int scene);

    FlashAnimation* init() override;
    const char* className() const override { return "FlashAnimation"; }
    void draw() override;
    // Hides the parts that have a timeline list reaching i but no timeline i, then plays i recursively.
    void playTimeline(int i) override;
    void pauseTimeline(int i) override;
    void stopTimeline(int i) override;
    using BaseElement::stopTimeline;
    BaseElement* clone(bool children, bool timelines, bool shareActions) override;

    virtual void setTimelineLoopType(int i, TimeLineLoopType loopType);
    // The root's own timelines only.
    virtual void setDelegate(TimelineDelegate* d);
    // Every part at the first keyframes of clip i, stopped.
    virtual void setToInitialStateOfTimeline(int i);
    // Exchanges the named part for an image of quad (a | b), keeping its state, children and timelines.
    virtual void setResourceForPartNamed(KaString* partName, int a, int b);

    bool useBatch = false;
};
