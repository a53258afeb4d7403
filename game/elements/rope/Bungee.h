#pragma once
// Rope drawing. Bungee: the strip of one rope, a child of its Rope: a striped, twisted band of triangles along a
// Bezier curve through the rope's points, thinner and redder when stretched; once the rope is cut its two pieces
// burn away from the cut within 2 s and the strip then destroys the rope. MultipleBungeeDrawer: the process-wide
// list of strips the scene draws in one call. PseudoParticlesRopeFlash: the parameters of the cut's flash.

#include "kaframework/utility/KaWeakObject.h"
#include "kaframework/visual/BaseElement.h"

#include <vector>

class Rope;

class Bungee : public BaseElement {
public:
    // Which end of a piece is the cut one.
    enum Direction { PLAIN = 0, CUT_AT_END = 1, CUT_AT_START = 2 };

    // A new strip for the rope, autoreleased.
    static Bungee* createWithRope(Rope* rope);

    const char* className() const override { return "Bungee"; }
    // Leaves the drawer's list.
    void dealloc() override;
    // The burn after a cut; the rope is destroyed when it ends.
    void update(float dt) override;
    // The strip alone, in one call (a rope outside a scene).
    void draw() override;

    virtual Bungee* initWithRope(Rope* rope);
    // Rebuilds the vertex and colour lists from the rope.
    void prepareToDraw();
    // Appends the strip of one piece: its points (design pixels), curve samples per rope segment, the cut end.
    void prepareToDraw(const std::vector<Vector>& points, int samples, Direction direction);

    utility::weak<Rope> rope;
    bool fading = false;
    float fadeTimer = 0;
    float burnPhase = 0;
    std::vector<Vector> vertices;
    std::vector<RGBAColor> colors;
};

// The strips of a level, drawn together: one shader bind and one draw call a frame; the lists are reused.
class MultipleBungeeDrawer {
public:
    // Made on first use; the program's one drawer.
    static MultipleBungeeDrawer& instance();

    void add(Bungee* strip);
    void remove(Bungee* strip);
    // Every registered strip rebuilt and drawn as one triangle list.
    void drawBungees();
    void resetDrawArrays();
    size_t count() const { return strips_.size(); }

private:
    // In the order they were added: where two strips cross, the later one is drawn over the other on every run.
    std::vector<Bungee*> strips_;
    std::vector<Vector> vertices_;
    std::vector<RGBAColor> colors_;
};

// The flash of a cut: two fans of particles at the cut point.
struct PseudoParticlesRopeFlash {
    float distance = 40;
    float distanceVariance = 20;
    int minCount = 3;
    int maxCount = 4;
    float scaleX = 0.8f;
    float scaleXVariance = 0.3f;
    float scaleY = 0.6f;
    float scaleYVariance = 0.2f;
    float fanAngle = 110;
    float fanAngleVariance = 0;
    float directionJitter = 15;
};
