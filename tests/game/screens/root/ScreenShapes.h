#pragma once
// What the screen-shape walks check on every screen they stop at: the buttons the last frame drew, each wholly on the
// physical screen and each taking a touch down at its drawn centre; and, on request (BRIX_SCREENS_DIR=<dir>), the
// frame written there as <shape>-<screen>.png for a person to look at.

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Button.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace flowtest {

// The window shapes every screen is walked in: the design's own proportions, a wide window, a very tall one, a low
// wide one and a very wide one.
struct WindowShape {
    const char* name;
    int width;
    int height;
};

inline std::ostream& operator<<(std::ostream& out, const WindowShape& s) {
    return out << s.name;
}

inline const WindowShape kWindowShapes[] = {{"480x720", 480, 720},
                                            {"1280x720", 1280, 720},
                                            {"360x900", 360, 900},
                                            {"900x400", 900, 400},
                                            {"2560x1080", 2560, 1080}};

// Forgets the transforms the last draw left under e: after the next draw, an element with a transform was drawn.
inline void forgetDrawn(BaseElement* e) {
    if (!e) {
        return;
    }
    e->touchMatrix = Matrix3x3{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
    for (int i = 0; i <= e->children->lastIndex; ++i) {
        forgetDrawn(e->children->items[i]);
    }
}

inline bool wasDrawn(const BaseElement* e) {
    const Matrix3x3& m = e->touchMatrix;
    return m.m[0] != 0 || m.m[1] != 0 || m.m[3] != 0 || m.m[4] != 0;
}

// A point of the element's rectangle as last drawn, in screen design units.
inline Vector drawnPoint(const BaseElement* e, float fx, float fy) {
    const Vector p(e->drawX + e->width * fx, e->drawY + e->height * fy);
    const Matrix3x3& m = e->touchMatrix;
    return Vector(m.m[0] * p.x + m.m[3] * p.y + m.m[6], m.m[1] * p.x + m.m[4] * p.y + m.m[7]);
}

enum class ButtonKind { NONE, BUTTON, KA_BUTTON };

inline ButtonKind buttonKind(const BaseElement* e) {
    static const char* const buttons[] = {"Button", "AnimatedButton", "AnimatedButtonEx", "BouncingButton",
                                          "AnimatedTimedButton"};
    for (const char* name : buttons) {
        if (std::strcmp(e->className(), name) == 0) {
            return ButtonKind::BUTTON;
        }
    }
    return std::strcmp(e->className(), "KaButton") == 0 ? ButtonKind::KA_BUTTON : ButtonKind::NONE;
}

// The buttons under e that the last frame drew and that take touches (their chain of parents too); a scroll
// container's content is left out, since it scrolls into view.
inline void drawnButtons(BaseElement* e, std::vector<BaseElement*>& out) {
    for (int i = 0; e && i <= e->children->lastIndex; ++i) {
        BaseElement* child = e->children->items[i];
        if (!child || !child->visible || !(child->touchFlags & TOUCH_FLAG_TOUCHABLE) || child->markedForRemoval) {
            continue;
        }
        if (std::strcmp(child->className(), "ScrollableContainer") == 0) {
            continue;
        }
        if (buttonKind(child) != ButtonKind::NONE && wasDrawn(child) && child->width > 0 && child->height > 0 &&
            child->color.a > 0) {
            out.push_back(child);
        }
        drawnButtons(child, out);
    }
}

// Whether the button shows the press a touch down gives.
inline bool pressed(BaseElement* b) {
    switch (buttonKind(b)) {
    case ButtonKind::BUTTON:
        return static_cast<Button*>(b)->state == 1;
    case ButtonKind::KA_BUTTON:
        return static_cast<KaButton*>(b)->pressState == 1;
    case ButtonKind::NONE:
        break;
    }
    return false;
}

// Lets a pressed button go without firing it, and opens the lock an animated button's press takes.
inline void unpress(BaseElement* b) {
    if (buttonKind(b) == ButtonKind::BUTTON && static_cast<Button*>(b)->state == 1) {
        if (std::strcmp(b->className(), "Button") == 0) {
            static_cast<Button*>(b)->setState(0);
        } else {
            // Without its release animation, which would swallow the next touch while it plays.
            static_cast<AnimatedButton*>(b)->onViewHidden();
        }
        ButtonLock::instance()->unlock();
    } else if (buttonKind(b) == ButtonKind::KA_BUTTON) {
        static_cast<KaButton*>(b)->pressState = 0;
    }
}

// The physical screen in design units, as (left, top, right, bottom).
struct ScreenBox {
    float left, top, right, bottom;
    bool holds(Vector p, float slack) const {
        return p.x >= left - slack && p.x <= right + slack && p.y >= top - slack && p.y <= bottom + slack;
    }
};

// Whether a drawn rectangle lies wholly beyond one of the box's edges.
inline bool whollyOutside(const ScreenBox& box, const std::vector<Vector>& corners) {
    bool left = true, right = true, above = true, below = true;
    for (const Vector& c : corners) {
        left = left && c.x <= box.left;
        right = right && c.x >= box.right;
        above = above && c.y <= box.top;
        below = below && c.y >= box.bottom;
    }
    return left || right || above || below;
}

inline ScreenBox screenBox() {
    return {-SCREEN_OFFSET.x, -SCREEN_OFFSET.y, FULLSCREEN.x - SCREEN_OFFSET.x, FULLSCREEN.y - SCREEN_OFFSET.y};
}

// The folder that asked for the pictures, empty when none did.
inline std::string screensFolder() {
    const char* dir = std::getenv("BRIX_SCREENS_DIR");
    return dir ? dir : "";
}

// The first element of that class under e, depth first.
inline BaseElement* firstOfClass(BaseElement* e, const char* name) {
    for (int i = 0; e && i <= e->children->lastIndex; ++i) {
        BaseElement* child = e->children->items[i];
        if (!child) {
            continue;
        }
        if (std::strcmp(child->className(), name) == 0) {
            return child;
        }
        if (BaseElement* found = firstOfClass(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// A button's name for a failure: its class, its name and its chain of parents' names.
inline std::string describe(BaseElement* b) {
    std::string out = b->className();
    for (BaseElement* e = b; e; e = e->parent.get()) {
        if (e->name) {
            out += std::string(" in ") + e->name->getUtf8();
        } else if (e != b) {
            out += std::string(" in ") + e->className();
        }
    }
    return out;
}

} // namespace flowtest
