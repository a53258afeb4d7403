#pragma once
// LevelPolygon: a level's "polygon_materialized" block (movable, static or glass): the body built from its
// design; a static one is drawn textured by the polygon batch drawer, a moving or glass circle or rectangle as a
// wooden piece of the plank atlas (a plain filled outline when that art is not loaded), a moving or glass free
// polygon not at all. Made by the level object factory (autoreleased); the scene's polygon lists keep it.

#include "game/world/scene/ContactListener.h"
#include "game/world/scene/SceneRoles.h"

#include <functional>
#include <utility>
#include <vector>

class GameScene;
class KaDictionary;
class SmoothCyclePath;
class TexturedPolygon;

class DeltaCollision;

class LevelPolygon : public ScenePolygon, public ContactBeginDelegate, public ContactPostSolveDelegate {
public:
    static LevelPolygon* alloc();

    const char* className() const override { return "LevelPolygon"; }
    void dealloc() override;
    void draw() override;
    // A static polygon's fill and border pictures too, which the polygon batch drawer draws with.
    void collectPictures(std::vector<Texture2D*>& into) override;
    KaDictionary* getDesignCopy() override;

    virtual LevelPolygon* initWith(GameScene* scene, KaDictionary* design, int kind);
    void update(float dt) override;
    // A static polygon notes the bodies that touch it moving (its fast contacts of this step).
    bool handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact) override;
    // Glass breaks when a moving body pushes on it harder than its hardness (the contact's normal impulses summed),
    // stops holding anything up, and leaves the scene a second later. A static polygon records where a fast
    // contact lands: a hard knock there (not within 50 pixels of one of the last second by the same body) puffs wood
    // chips and sounds.
    bool handlePostSolveCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact* contact,
                                  const b2ContactImpulse* impulse) override;

    // Design key "hardness" (0 when missing): the impulse (kg m/s) one step's knock must pass to break glass. A
    // body of mass m dropped from h design pixels knocks with about glassKnockImpulse(m, h, g, restitution): the
    // knock grows with the square root of the height, so hardness 0.08 breaks under the candy dropped 30 pixels and
    // 0.25 needs 300.
    float hardness = 0;
    // Seconds since the glass broke; negative while whole.
    float sinceBreak = -1;
    static constexpr float kBreakDuration = 1.0f;
    // Where the glass cracked, as thin triangles in the body's frame (design pixels); drawn fading while it breaks.
    std::vector<Vector> cracks;

    // The static polygon's fast contacts begun this step (the other body, its speed then); emptied every update.
    std::vector<std::pair<SingleBodyObject*, float>> pendingContacts;
    // Child: the fast contacts recorded in the last second.
    DeltaCollision* collisionEffects = nullptr;
    // Knocks that puffed and sounded; glass breaks shown.
    int knocks = 0;
    int breaks = 0;

    // Retained: the built design.
    KaDictionary* design = nullptr;
    // The body's fixtures' outlines in body coordinates (design pixels), for the plain draw without the art.
    std::vector<std::vector<Vector>> outlines;
    // Owned: the textured picture of a static polygon, drawn by the polygon batch drawer; null otherwise.
    TexturedPolygon* texturedPolygon = nullptr;

    // The closed outline of the design's shape as its body has it, in the body's frame (design pixels): a free
    // polygon's path ("smoothFactor" 1 when missing), a rectangle's box or a circle's 16 points round it (sizes in
    // design pixels). Autoreleased; null when the design names no usable shape.
    static SmoothCyclePath* bodyOutlineOf(KaDictionary* design);

private:
    // The static shape's picture, drawn from its outline by the polygon batch drawer; a free polygon's fill is the
    // triangles its body was made from (outlineTriangles).
    void makeTexturedPolygon(GameScene* scene, std::vector<Vector> outlineTriangles);
    // The wooden piece of a moving or glass circle or rectangle, as the visual element; none without the art.
    void makePlankPicture();
    void breakGlass(b2Contact* contact);
    // The cracks over the breaking pane, in scene pixels.
    void drawCracks();
    // Without the art: the fixtures' outlines filled in one colour.
    void drawPlainOutline();
    void knock(SingleBodyObject* other, float speed, b2Contact* contact, int pointCount);
};

// The wooden piece a moving or glass circle or rectangle wears: a quad of the plank atlas and its scale (quad -1:
// none). quadSize answers a quad's size in design pixels ((0, 0) when the atlas lacks it).
struct PlankPicture {
    int quad = -1;
    float scaleX = 1;
    float scaleY = 1;
};
using PlankQuadSize = std::function<Vector(int quad)>;
// A round piece for a circle of this diameter (design pixels).
PlankPicture plankPictureForCircle(float diameter, const PlankQuadSize& quadSize);
// A crate for a near square, a long plank otherwise (design pixels).
PlankPicture plankPictureForRectangle(int width, int height, const PlankQuadSize& quadSize);

// The impulse with which a body of this mass (kg) dropped from this height (design pixels) knocks on a pane, under
// this gravity (m/s^2) and with the contact's restitution: the momentum it brings, once more the part it bounces
// back with. Designers pick a pane's hardness between the knocks of the drop it must stand and the one that breaks it.
float glassKnockImpulse(float mass, float dropHeight, float gravity, float restitution);

// The cracks of glass hit at origin, as thin triangles (three corners each), in the frame of a shape centred on
// (0, 0) of half sizes halfSize (round: a circle of radius halfSize.x): jagged lines spreading from the origin
// that stop at the shape's edge. The same every time for the same input.
std::vector<Vector> glassCracks(Vector origin, Vector halfSize, bool round);
