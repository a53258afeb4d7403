#pragma once
// BaseElement: the node of the element tree from which every image, text, widget, screen and game object derives.
// It holds its placement, transform, colour and blending, its children (owned), its timelines (owned), its touch
// and button handlers and its scheduled commands. A child's `parent` link is weak.

#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaObject.h"
#include "kaframework/ios/Vector.h"
#include "kaframework/utility/KaWeakObject.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/render/Geometry.h"
#include "kaframework/visual/render/KaGLBatch.h"

#include <functional>
#include <list>
#include <map>
#include <utility>
#include <vector>

class ActionData;
class KaString;
class Texture2D;
class Timeline;

class BaseElement : public KaObject, public BaseElementInterface, public virtual utility::KaWeakObject {
public:
    using TouchHandler = std::function<bool(float x, float y, int touchId)>;
    using ButtonHandler = std::function<bool()>;

    // A delayed or repeating command; `remaining` starts equal to `interval`.
    struct ScheduledCommand {
        bool repeat = false;
        float interval = 0;
        float remaining = 0;
        std::function<void()> command;
    };

    static BaseElement* create();

    BaseElement* init() override;
    void dealloc() override;
    const char* className() const override { return "BaseElement"; }

    virtual void playTimelineRecursively(int id);
    virtual void pauseTimelineRecursively(int id);
    virtual void stopTimelineRecursively(int id);
    virtual void setTimelineLoopTypeRecursively(int id, TimeLineLoopType loopType);
    virtual void preDraw();
    void draw() override;
    virtual void postDraw();
    // postDraw's first half: the element's transform and colour undone around drawing its visible children
    // (first to last, or last to first).
    void restoreAndDrawChildren(bool backToFront);
    void update(float dt) override;
    // Depth first in slot order; the element itself is not compared.
    virtual BaseElement* getChildWithName(const KaString* name);
    virtual void onViewShown();
    virtual void onViewHidden();
    // Runs one element action; false when the code is not one of this class's.
    virtual bool handleAction(ActionData* data);
    virtual void addChildwithID(BaseElement* child, int id);
    // The first empty slot; answers it.
    virtual int addChild(BaseElement* child);
    // Placed by the atlas layout of this element's and the child's pivot quads, then added.
    virtual void addPivotChild(BaseElement* child);
    virtual void addPivotChildren(const std::vector<BaseElement*>& list);
    virtual void removeChildWithID(int id);
    virtual void removeChild(BaseElement* child);
    virtual void removeAllChildren();
    // Borrowed; null for an empty or missing slot.
    virtual BaseElement* getChild(int id);
    virtual int childrenCount();
    virtual KaArray<BaseElement>* getChildren();
    virtual int addTimeline(Timeline* t);
    virtual int addAndPlayTimeline(Timeline* t);
    virtual void addTimelinewithID(Timeline* t, int id);
    virtual void playTimeline(int id);
    virtual void removeTimeline(int id);
    virtual void removeTimeline(Timeline* t);
    virtual void removeAllTimelines(bool recursive);
    virtual Timeline* getTimeline(int id);
    virtual void pauseTimeline(int id);
    virtual void stopTimeline(int id);
    virtual void stopTimeline(Timeline* t);
    virtual void playAllTimelines();
    virtual void unpauseAllTimelines();
    virtual void pauseAllTimelines();
    virtual void stopAllTimelines();
    virtual bool isTimelineAtIndexPlaying(int id);
    virtual int getTimelineIndex(Timeline* t);
    virtual int getTimelinesCount();
    virtual KaArray<Timeline>* getTimelines();
    virtual int getCurrentTimelinesCount();
    virtual KaArray<Timeline>* getCurrentTimelines();
    // Whether slot id holds a timeline (a template's not yet copied counts), without copying it.
    bool holdsTimelineAt(int id) const;
    virtual bool processButtonDown(KA_BASE_BUTTON_EVENT event);
    virtual bool processTouchDown(float x, float y, int touchId);
    virtual bool processTouchUp(float x, float y, int touchId);
    virtual bool processTouchMove(float x, float y, int touchId);
    virtual bool processTouchCancel(float x, float y, int touchId);
    // visible, touchable and updateable together.
    virtual void setEnabled(bool e);
    virtual bool isEnabled();
    // Keeps its own copy of the text; null clears the name.
    virtual void setName(const KaString* newName);
    virtual void setSizeToChildrenBounds();
    virtual void setAnchors(int8_t bits);
    virtual void setAnchors(int8_t anchorBits, int8_t parentAnchorBits);
    virtual void setSize(Vector size);
    virtual void setPos(Vector pos);
    virtual void setTranslate(Vector t);
    virtual void setScale(Vector s);
    virtual void setScale(float s);
    virtual void setRotationCenter(Vector c);
    // The pivot moves to the corner or edge the anchor bits name; an axis without a bit keeps its value.
    virtual void setRotationCenter(int8_t bits);
    virtual Vector getPos();
    virtual Vector getScale();
    virtual void scaleToFitSize(Vector size, bool resize, bool keepAspect);
    virtual int getPivotQuadId();
    virtual void setPivotQuadId(int quadId);
    virtual void setTag(int t);
    virtual int getTag();
    // An autoreleased copy; subclasses create their own kind.
    virtual BaseElement* clone(bool children, bool timelines, bool shareActions);
    virtual Rectangle getBounds();
    // Adds the pictures this element and its visible children draw with, each once (a texture of an atlas page as
    // itself): what a screen's first frame needs ready. Render targets and glyph pages may be left out.
    virtual void collectPictures(std::vector<Texture2D*>& into);
    // Adds a picture to such a list unless it is null or listed.
    static void addPicture(std::vector<Texture2D*>& into, Texture2D* picture);

    // Copies this element's state (not tag, margins, handlers or commands) into target; optionally children
    // and timelines.
    void cloneIvarsFor(BaseElement* target, bool children, bool timelines, bool shareActions) const;

    // Whether the point (root design coordinates) hits the element as it was last drawn.
    bool isInTouchZone(Vector point);
    bool isInTouchZone(float px, float py) { return isInTouchZone(Vector(px, py)); }
    // Appends a handler for the event, sets the own-handlers bit and answers the handler's handle.
    int addTouchHandler(KA_BASE_EVENT event, TouchHandler handler);
    // One handler per event; a later one replaces it.
    void setButtonHandler(KA_BASE_BUTTON_EVENT event, ButtonHandler handler);
    // Runs command after interval seconds (again every interval with repeat). Dropped (false) while the element
    // runs its own commands.
    bool scheduleCommand(float interval, std::function<void()> command, bool repeat = false);

    // "CUSTOM" anywhere gives 64; otherwise one horizontal and one vertical bit found by name.
    static int8_t parseAlignmentString(const KaString* text);

    bool visible = true;
    bool updateable = true;
    float touchMarginX = 0;
    float touchMarginY = 0;
    KaString* name = nullptr;
    int tag = 0;
    float x = 0;
    float y = 0;
    float drawX = 0;
    float drawY = 0;
    float width = 0;
    float height = 0;
    float rotation = 0;
    float rotationCenterX = 0;
    float rotationCenterY = 0;
    float scaleX = 1;
    float scaleY = 1;
    float skewX = 0;
    float skewY = 0;
    RGBAColor color{1, 1, 1, 1};
    float translateX = 0;
    float translateY = 0;
    float anchorX = 0;
    float anchorY = 0;
    float parentAnchorX = 0;
    float parentAnchorY = 0;
    int8_t anchor = TOP | LEFT;
    int8_t parentAnchor = ANCHOR_NONE;
    bool passTransformationsToChildren = true;
    // Drawn without the uneven stretch of what it is drawn in: a parent scaled more on one axis still moves it, but
    // the piece keeps its shape, at the smaller of the two scales (a piece of a background stretched to the window).
    bool keepShape = false;
    bool passColorToChildren = true;
    bool passTouchEventsToAllChildren = false;
    bool skipRecursiveTimelines = true;
    bool markedForRemoval = false;
    int8_t blendingMode = BLENDING_AS_IT_IS;
    int8_t savedBlendingMode = BLENDING_AS_IT_IS;
    bool premultiplyAlpha = true;
    utility::weak<BaseElement> parent;
    KaArray<BaseElement>* children = nullptr;
    KaArray<Timeline>* timelines = nullptr;
    KaArray<Timeline>* currentTimelines = nullptr;
    // A copy made with shared actions keeps its template's timelines (the template's array, retained) and copies one
    // when it is first played, changed or asked for: a part of the hero's trees holds dozens of clips, a level plays
    // a few, and copying them all was most of a level's load. templateSlotMarks says per slot (empty: all shared)
    // whether the copy has filled or emptied it since (kTemplateSlotTaken), or else the loop type it gave the shared
    // timeline (0 and up), set on the copy when it is made: the hero's forms loop a few clips on every part, and a
    // loop type alone is no reason to copy a timeline.
    KaArray<Timeline>* templateTimelines = nullptr;
    static constexpr int8_t kTemplateSlotShared = -1;
    static constexpr int8_t kTemplateSlotTaken = -2;
    std::vector<int8_t> templateSlotMarks;
    Matrix3x3 touchMatrix{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
    std::map<int, std::list<std::pair<int, TouchHandler>>> touchHandlers;
    std::map<int, ButtonHandler> buttonHandlers;
    uint32_t touchFlags = TOUCH_FLAG_TOUCHABLE | TOUCH_FLAG_ZONE_WITH_CHILDREN;
    int pivotQuadId = -1;
    std::vector<ScheduledCommand> scheduledCommands;
    bool runningCommands = false;

protected:
    // Calls every handler of the event in order (all of them); true when one reported the touch handled.
    bool invokeTouchHandlers(KA_BASE_EVENT event, float px, float py, int touchId);
    bool acceptsTouch(int touchId) const { return touchId == 0 || (touchFlags & TOUCH_FLAG_MULTI_TOUCH); }
    // The shared tail of up, move and cancel.
    bool dispatchTouch(KA_BASE_EVENT event, float px, float py, int touchId);
    // The children's button handling, last slot first; true when one took it.
    bool processButtonDownInChildren(KA_BASE_BUTTON_EVENT event);
    // The own handler of the event, false when there is none.
    bool invokeButtonHandler(KA_BASE_BUTTON_EVENT event);
    // Whether preDraw pushed a matrix (restoreTransformations pops exactly then).
    bool hasTransform() const;
    friend void restoreTransformations(BaseElement* element);

private:
    Timeline* ownTimelineAt(int id) const;
    // The template's timeline that slot id still waits to copy, or null.
    Timeline* pendingTemplateTimeline(int id) const;
    void takeTemplateSlot(int id);
    // Sets a shared slot's mark (the marks made first, all shared).
    void markTemplateSlot(int id, int8_t mark);
    // A copy for owner of template slot id's timeline, with the loop type this element gave the slot.
    Timeline* copyTemplateSlot(int id, BaseElement* owner, bool shareActions) const;
    // The slot's timeline, a template's copied first.
    Timeline* timelineAt(int id);
    // One past the last slot, own or template's.
    int timelineSlotsEnd() const;
};

// What places an element in its parent's rectangle: its anchors, their custom offsets, its position and its size.
struct Placement {
    int8_t parentAnchor = ANCHOR_NONE;
    Vector parentAnchorOffset;
    Vector pos;
    int8_t anchor = TOP | LEFT;
    Vector anchorOffset;
    Vector size;
};
// The top left that calculateTopLeft gives such an element (no parent: an empty rectangle at the origin); before
// stays on an axis that the parent anchor names no side of.
Vector placedTopLeft(const Rectangle& parentRect, const Placement& placement, Vector before);
// The matrix preDraw pushes for an element with a transform: rotation, skew (degrees) and scale around the pivot,
// then the translation.
Matrix3x3 elementMatrix(float rotation, float skewX, float skewY, float scaleX, float scaleY, Vector pivot,
                        Vector translate);
// Computes drawX, drawY from the position, the parent's rectangle and the anchors (with recursive, the parents
// first).
void calculateTopLeft(BaseElement* element, bool recursive);
// The parent non-recursively, then the element.
void calculateTopLeftRecursively(BaseElement* element);
// Pops the matrix that preDraw pushed, if it pushed one.
void restoreTransformations(BaseElement* element);
// The GL blend function of the blending modes up to BLENDING_MULTIPLY; BLENDING_OFF disables blending; other
// modes change nothing.
void applyBlendingMode(int8_t mode);
