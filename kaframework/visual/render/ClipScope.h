#pragma once
// ClipScope: drawing is clipped to a design-unit rectangle while the scope lives, inside whatever clip already
// encloses it (the two intersect), and the enclosing clip, or none, is back when the scope ends. Elements that clip
// what they draw (scroll containers, roll pickers, cropped images) nest through it. Main (GL) thread only.

class ClipScope {
public:
    // (x, y, width, height) in design units with y downwards, as setScissorRectangle takes them.
    ClipScope(float x, float y, float width, float height);
    ~ClipScope();
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    bool enclosed_ = false;
    // The enclosing scissor box in pixels: x, y (bottom-left origin), width, height.
    int enclosingBox_[4] = {0, 0, 0, 0};
};
