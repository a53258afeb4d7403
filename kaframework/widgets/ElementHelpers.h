#pragma once
// Building screens from the designers' layout atlases: every quad has a place in the design layout and a size, and
// a widget is placed by the quad it stands for (its pivot quad) against the pivot quad of its parent. EH builds
// elements with their children already placed, PH places elements and puts them on top of the current screen, BH
// builds the standard animated buttons from a `BH::Setting`, Factory the standard buttons, toggles and the menu
// background. Every result is autoreleased; a result whose pictures are not loaded is null (logged). Lists of
// children skip null entries.

#include "kaframework/ios/Vector.h"
#include "kaframework/visual/render/Geometry.h"

#include <vector>

class AnimatedButtonEx;
class AnimatedToggleButton;
class BaseElement;
class BouncingButton;
class ButtonDelegate;
class FlashAnimation;
class HBox;
class Image;
class KaButton;
class KaString;
class RectangleElement;
class ScrollableContainer;
class VBox;
class View;

using Children = std::vector<BaseElement*>;

namespace PH {

// Anchors set, then the position grows by the offset from parentQuad's parentAnchor point to quad's anchor point.
void setPosition(BaseElement* e, int parentQuad, signed char parentAnchor, int quad, signed char anchor);
// Anchors set; the pivot quad's offset is added on each axis the anchors do not centre; then added to the parent.
void addElement(BaseElement* parent, BaseElement* e, signed char anchors);
// Added under the box's last child with the designed gap between their pivot quads.
void addPivotChild(VBox* box, BaseElement* e);
// Added as the last child of the innermost active view, or of that screen's top popup when one is open.
void showOnTop(BaseElement* e);
// The application's root view followed down its active child views; null (logged) without a root view.
View* innermostActiveView();

} // namespace PH

namespace EH {

// Each child added, centred on its pivot quad's designed place relative to the parent's pivot quad.
void addElements(BaseElement* parent, const Children& children);
BaseElement* createElement(int quad, const Children& children);
Image* createImage(int quad, const Children& children);
// With fit, scaled uniformly into the pivot quad's size.
Image* createImage(int quad, int pivotQuad, bool fit, const Children& children);
BaseElement* createVSImage(int top, int centre, int bottom, const Children& children, int unused = 0);
// A copy of the element-tree resource; with fit, scaled uniformly into the quad's size.
FlashAnimation* createAnimation(int resource, int quad, bool fit, const Children& children);
// Centred children, as wide as the widest.
VBox* createVBox(const Children& children, float spacing, int pivotQuad, int unused = 0);
// Vertically centred children, as high as the tallest.
HBox* createHBox(const Children& children, float spacing, int pivotQuad);
RectangleElement* createRectangle(Vector size, RGBAColor colour);
// A window of quad (192, 4) onto a container of the content's size holding the content.
ScrollableContainer* createSContainer(BaseElement* content, int unused = 0);
// An element of the size that takes every touch on it (under a popup, the screen behind gets none).
BaseElement* createUntouchable(Vector size);

} // namespace EH

namespace BH {

struct Setting {
    int frameQuad;
    int textQuad;
    int pressTimeline;
    int releaseTimeline;
};

extern const Setting LONG;
extern const Setting LONG_DARK;
extern const Setting MEDIUM;
extern const Setting SMALL;
extern const Setting CLOSE;

// A standard animated button holding the children, each centred at its pivot quad's place in the frame quad.
AnimatedButtonEx* createButton(const Setting& s, const Children& children);
AnimatedButtonEx* createButton(const Setting& s, BaseElement* e);
// The caption fitted to the setting's text quad.
AnimatedButtonEx* createButton(const Setting& s, KaString* text);
// The caption of the string id, on one line, narrowed into the room the other children leave.
AnimatedButtonEx* createTextButton(const Setting& s, int stringId, const Children& children);
KaButton* createKaButton(BaseElement* e);
AnimatedToggleButton* createAnimatedToggleButton(int quad, int unused = 0);

} // namespace BH

namespace Factory {

AnimatedButtonEx* createLongAnimatedButtonExWithStringBidDelegate(KaString* text, int id, ButtonDelegate* delegate);
AnimatedButtonEx* createSmallAnimatedButtonExWithQuadBidDelegate(int quad, int id, ButtonDelegate* delegate);
BouncingButton* createBouncingButtonWithQuadBidDelegate(int quad, int id, ButtonDelegate* delegate);
// Kept in the lower left corner of the physical screen.
AnimatedButtonEx* backButtonForBidDelegate(int id, ButtonDelegate* delegate, int quad, bool unused = false);
AnimatedToggleButton* createRoundAnimatedToggleButtonWithQuadBidDelegate(int quad, int id, ButtonDelegate* delegate);
BaseElement* createMenuBackground(bool withDecor);

} // namespace Factory
