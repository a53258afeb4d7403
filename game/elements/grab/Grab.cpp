/*
 * Builds the hook that holds a rope and keeps its looks in step with that rope. GrabGeneric turns
 * the level node into a placed body and a rope length; Grab adds the target and four stacked
 * pictures chosen by one random variant. update() watches the rope's cut flag and starts the
 * knot's fade, while drawLayer() shows a single picture at a time, so that a caller can draw ropes
 * between them. The flag set by checkPlacedOnPolygon() hides the base picture.
 */
#include "game/elements/grab/Grab.h"

#include "game/elements/polygon/SceneDecorator.h"
#include "game/elements/rope/Rope.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameScene.h"
#include "game/world/state/GameRandom.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/Timeline.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

namespace {

constexpr int kVariants = 5;

// A centred picture of a quad, or a plain centred element while the art is not loaded.
BaseElement* pictureOr(int texture, int quad) {
    ResourceProvider* provider = ResourceProvider::installed();
    BaseElement* element = nullptr;
    if (provider && provider->getTextureResource(texture)) {
        element = Image::createWithQuad(quadId(texture, quad));
    }
    // Covers both a texture that is not loaded and a picture that could not be made, so callers
    // use the result without a null check.
    if (!element) {
        element = BaseElement::create();
    }
    element->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    return element;
}

} // namespace

GrabGeneric* GrabGeneric::initWith(GameScene* s, KaDictionary* attributes) {
    if (!s || !SingleBodyObject::initWith(s->world, 0)) {
        return nullptr;
    }
    scene = s;
    surface = false;
    touchFlags &= ~static_cast<uint32_t>(TOUCH_FLAG_TOUCHABLE);
    x = 2.0f * static_cast<float>(design::integer(attributes, "x", 0));
    y = 2.0f * static_cast<float>(design::integer(attributes, "y", 0));
    KaDictionary* bodyDesign = MasterGameDesign::designCopyFor("grab");
    if (!bodyDesign) {
        bodyDesign = KaDictionary::create();
    }
    // The body design gets the node's own units back: an "x" of 100 became 200 above and is
    // written here as 100. The angle is fixed at 0, whatever the node says.
    design::setNumber(bodyDesign, "x", x / 2);
    design::setNumber(bodyDesign, "y", y / 2);
    design::setNumber(bodyDesign, "angle", 0);
    attachB2Body(createBodyFor(s->world, bodyDesign, nullptr));
    ropeLength = ropeLengthOf(attributes);
    return this;
}

float GrabGeneric::ropeLengthOf(KaDictionary* attributes) {
    return 2 * design::number(attributes, "length", 0);
}

// Tests the grab's centre against each fixture of the static level polygons and stops at the first
// hit. The flag is only ever raised here, and polygons without a body yet cannot be found, so call
// it once they are built.
void GrabGeneric::checkPlacedOnPolygon() {
    if (!body || !world) {
        return;
    }
    const b2Vec2 at(toWorld(x), toWorld(y));
    for (b2Body* other = world->GetBodyList(); other; other = other->GetNext()) {
        SingleBodyObject* object = SingleBodyObject::objectOf(other);
        if (!object || object->kind != GameBody::LevelPolygon || other->GetType() != b2_staticBody) {
            continue;
        }
        for (b2Fixture* f = other->GetFixtureList(); f; f = f->GetNext()) {
            if (f->TestPoint(at)) {
                placedOnPolygon = true;
                return;
            }
        }
    }
}

Grab* Grab::alloc() {
    return kaAlloc<Grab>();
}

void Grab::dealloc() {
    releaseAndNull(targetId);
    GrabGeneric::dealloc();
}

Grab* Grab::initWith(GameScene* s, KaDictionary* attributes) {
    if (!GrabGeneric::initWith(s, attributes)) {
        return nullptr;
    }
    targetOffset = Vector(2 * design::number(attributes, "target_x", 0), 2 * design::number(attributes, "target_y", 0));
    KaString* target = design::text(attributes, "target_id");
    retainInto(targetId, target ? target : KaString::createWithUtf8("candy"));
    // One draw per grab, made before the decor is asked, because the base, the hooks and the knot
    // all follow from it.
    variant = static_cast<int>(game_random::uniform(kVariants));

    BaseElement* visual = BaseElement::create();
    visual->setAnchors(HCENTER | VCENTER);
    GameSceneDecorator* decorator = sceneDecoratorOf(s);
    // The base is the decor's. Where a decor offers two, the variant already drawn picks one: another draw would move
    // the level's random sequence, which the hint journals replay.
    const int base = decorator ? decorator->getGrabBaseImage(variant) : 0;
    // A picture number packs the texture into the high 16 bits and the quad into the low 16:
    // 0x70002 is quad 2 of texture 7. Zero means no base, and an empty element fills the slot so
    // that the layers stay complete.
    layers[BASE] = base ? pictureOr(base >> 16, base & 0xffff) : BaseElement::create();
    layers[BASE]->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    // The hook atlas is stepped three quads per variant: variant 4 takes quad 12 here and quad 14
    // for the upper hook.
    layers[LOWER_HOOK] = pictureOr(GameSceneDecorator::HOOK_ATLAS, 3 * variant);
    // The knot is the decor's: the ghost decor ties its own (the hook's stands in while that atlas is not loaded).
    int knot = decorator ? decorator->getKnotImage(variant) : GameSceneDecorator::hookKnotImage(variant);
    ResourceProvider* provider = ResourceProvider::installed();
    // Checked here because pictureOr() would answer a missing atlas with an empty element, not
    // with the hook's own knot.
    if (!provider || !provider->getTextureResource(knot >> 16)) {
        knot = GameSceneDecorator::hookKnotImage(variant);
    }
    layers[KNOT] = pictureOr(knot >> 16, knot & 0xffff);
    layers[UPPER_HOOK] = pictureOr(GameSceneDecorator::HOOK_ATLAS, 3 * variant + 2);
    Timeline* fade = Timeline::createWithMaxKeyFrames(2);
    fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 1), 1, 0));
    fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 0), 3, 1));
    // Registered under number 0, which update() plays when the rope is cut.
    layers[KNOT]->addTimelinewithID(fade, 0);
    // Children go in by layer number, so the index doubles as the VisualLayer value that
    // drawLayer() compares.
    for (int i = 0; i < 4; ++i) {
        visual->addChildwithID(layers[i], i);
    }
    attachVisualElement(visual);
    return this;
}

void Grab::setRope(SceneRope* r) {
    rope = r;
}

void Grab::update(float dt) {
    SingleBodyObject::update(dt);
    // A released grab stays released, so the fade is started once and not again each frame.
    if (released) {
        return;
    }
    Rope* r = static_cast<Rope*>(rope.get());
    // Only a cut flag that is seen releases the grab; a null rope leaves it as it is.
    if (r && r->cutFlag) {
        released = true;
        rope = nullptr;
        layers[KNOT]->playTimeline(0);
    }
}

void Grab::drawLayer(int layer) {
    BaseElement* visual = getVisualElement();
    if (!visual || layer < BASE || layer > UPPER_HOOK) {
        return;
    }
    // Sets the visibility of all four each time, so no layer shown by an earlier call is drawn
    // again. The base stays hidden when the grab stands on a polygon.
    for (int i = 0; i < 4; ++i) {
        layers[i]->visible = i == layer && (i != BASE || !placedOnPolygon);
    }
    // Through the grab itself, so that the visual sits at the grab's place.
    draw();
}
