#pragma once
// ScreenSizeMgr: the process-wide screen metrics that fit the 640 x 960 design area, uniformly scaled and centred,
// onto the physical screen; and the registry of elements kept glued to the screen's edges or stretched over the
// whole screen when the physical size changes. Everything is static; nothing is owned.
//
// This library never sees the element tree: elements are opaque `BaseElement` pointers, read and written through
// the ElementAccess hook that the element tree installs.

#include "kaframework/ios/Vector.h"

#include <functional>

class BaseElement;

// Pixels per design unit, the same on both axes.
extern Vector SCREEN_SCALE;
// Design-unit margin on each side between the design area and the screen edge.
extern Vector SCREEN_OFFSET;
// The whole physical screen in design units: SCREEN + 2 * SCREEN_OFFSET.
extern Vector FULLSCREEN;

class ScreenSizeMgr {
public:
    // Attach flags; the low six bits are the element anchor bits.
    enum : unsigned {
        LEFT = 0x1,
        HCENTER = 0x2,
        RIGHT = 0x4,
        TOP = 0x8,
        VCENTER = 0x10,
        BOTTOM = 0x20,
        FULLSCREEN_WIDTH = 0x100,
        FULLSCREEN_HEIGHT = 0x200,
        SCALE_TO_PHYSICAL_X = 0x400,
        SCALE_TO_PHYSICAL_Y = 0x800,
        SCALE_SELF_TO_FULLSCREEN_X = 0x1000,
        SCALE_SELF_TO_FULLSCREEN_Y = 0x2000,
    };

    // The element fields the registry reads and writes. The element tree installs one at start-up.
    class ElementAccess {
    public:
        virtual ~ElementAccess() = default;
        virtual Vector getPosition(BaseElement* e) = 0;
        virtual void setX(BaseElement* e, float x) = 0;
        virtual void setY(BaseElement* e, float y) = 0;
        virtual float getWidth(BaseElement* e) = 0;
        virtual float getHeight(BaseElement* e) = 0;
        virtual void setWidth(BaseElement* e, float width) = 0;
        virtual void setHeight(BaseElement* e, float height) = 0;
        virtual void setScaleX(BaseElement* e, float scaleX) = 0;
        virtual void setScaleY(BaseElement* e, float scaleY) = 0;
    };

    // Size of the drawable in pixels.
    static Vector PHYSICAL_SCREEN;
    // The design area, (640, 960) once the application has launched.
    static Vector SCREEN;

    // Recomputes SCREEN_SCALE, SCREEN_OFFSET and FULLSCREEN from PHYSICAL_SCREEN and SCREEN.
    // A zero size on either side leaves the three at zero (with a log line) instead of dividing by zero.
    static void calculateScreenVariables();
    // A size change of the drawable: new metrics, then every registered element re-anchored and every layout run.
    // Main thread.
    static void updatePhysicalScreen(int width, int height);

    // Registers the element for re-anchoring and applies the flags at once. Any centring bit makes it a no-op.
    static void attach(BaseElement* element, unsigned flags);
    // How far attach moves an element from its design place for these edge flags (LEFT or RIGHT, TOP or BOTTOM).
    static Vector edgeShift(unsigned flags);
    // Forgets the element wherever it is registered, its layouts with it.
    static void detach(BaseElement* element);
    // The one way for what is drawn to the window's size to follow it: layout runs at once and again after every
    // change of the size (after the re-anchoring), until the element is detached (an element
    // detaches itself when it goes). An element's layouts run in the order they were given.
    static void follow(BaseElement* element, std::function<void()> layout);

    // Installs the element accessor (not owned; null removes it). Without one, attach logs and does nothing.
    static void setElementAccess(ElementAccess* access);
    static ElementAccess* getElementAccess();

    // Elements in any re-anchoring list or with a layout that follows the window (diagnostics and tests).
    static int registeredCount();
};
