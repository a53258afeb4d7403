/*
 * Builds the level's trigger button and turns its first valid contact into spinning pins. Set-up
 * takes the trigger's place in the scene's list as its ordinal, makes the body, and records that
 * ordinal in the scene under each pin name it targets, so pins can be matched to its colour. It
 * then dresses the animation tree and registers for contacts. From there the contact handler does
 * the work once: it latches, plays sound and animation, and walks the scene's pins. Registration
 * has to be undone in dealloc.
 */
#include "game/elements/trigger/Trigger.h"

#include "game/elements/pin/Pin.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/widgets/AnimatedButton.h"

#include <box2d/b2_body.h>

#include <algorithm>

namespace {

// A centred picture of the quad into the tree's part of that name, when both are there.
void addPictureTo(BaseElement* tree, const char* part, int quad, int8_t blending) {
    BaseElement* holder = tree->getChildWithName(KaString::createWithUtf8(part));
    ResourceProvider* provider = ResourceProvider::installed();
    // The upper bits of a quad number hold its texture resource: 0xC60007 >> 16 is 0xC6, which is
    // 198. The picture is made only when that texture is loaded.
    Image* picture =
        holder && provider && provider->getTextureResource(quad >> 16) ? Image::createWithQuad(quad) : nullptr;
    if (!picture) {
        return;
    }
    picture->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    holder->addChild(picture);
    if (blending != BLENDING_AS_IT_IS) {
        holder->blendingMode = blending;
    }
}

void addTriggerEffect(BaseElement* to, FxFactory::Fxname name) {
    FxFactory* effects = FxFactory::shared();
    if (to && effects->available(name)) {
        to->addChild(effects->createCenteredFx(name, nullptr, nullptr, true));
    }
}

} // namespace

Trigger* Trigger::alloc() {
    return kaAlloc<Trigger>();
}

void Trigger::dealloc() {
    // Must come before the base teardown, or the listener would keep a pointer to a destroyed
    // trigger and call it at the next contact.
    ContactListener::instance().removeContactBeginDelegate(this);
    SingleBodyObject::dealloc();
}

std::vector<std::string> Trigger::splitTargets(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // For "a,,b," the pieces are "a", "" and "b": after the last comma start equals the text's
    // size, so the loop ends without adding another piece.
    while (start < text.size()) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return pieces;
}

KaDictionary* Trigger::designFor(KaDictionary* attributes) {
    KaDictionary* design = MasterGameDesign::designUnder("trigger", attributes);
    // Written after the merge, so it replaces whatever value the attributes carry for this key.
    design::setText(design, "normalizeShape", "true");
    return design;
}

Trigger* Trigger::initWith(GameScene* s, KaDictionary* attributes, unsigned long long triggerId) {
    if (!s || !SingleBodyObject::initWith(s, triggerId)) {
        return nullptr;
    }
    ordinal = s->objects.triggers ? static_cast<unsigned long long>(s->objects.triggers->count()) : 0;
    attachB2Body(createBodyFor(s->world, designFor(attributes), nullptr));
    if (!body) {
        return nullptr;
    }
    if (KaString* targets = design::text(attributes, "target_ids")) {
        targetIds = splitTargets(targets->getUtf8());
        targetSet.insert(targetIds.begin(), targetIds.end());
        // Goes through the set, so a name listed twice is written once. When two triggers name the
        // same pin, the one built later leaves its ordinal there.
        for (const std::string& name : targetSet) {
            s->objects.pinTriggerOrdinals[name] = ordinal;
        }
    }

    BaseElement* visual = nullptr;
    if (FlashAnimation* tree = copyAnimationResource(kTreeResource)) {
        // Ordinal 4 gives colour 1, hence quads 0xC60006, 0xC6000C, 0xC60009 and 0xC60003 for the
        // four parts.
        const size_t colour = static_cast<size_t>(ordinal % 3);
        addPictureTo(tree, "_glow_1", kGlow1Quads[colour], BLENDING_AS_IT_IS);
        addPictureTo(tree, "_glow_2", kGlow2Quads[colour], BLENDING_AS_IT_IS);
        addPictureTo(tree, "_button", kButtonQuads[colour], BLENDING_AS_IT_IS);
        addPictureTo(tree, "_backlight", kBacklightQuads[colour], BLENDING_ALPHA_ADDITIVE);
        // Timeline 0 runs from the start, 1 is the activation and 2 follows when 1 completes.
        if (Timeline* activation = tree->getTimeline(1)) {
            // The tree owns the timeline: the handler cannot outlive it.
            activation->completion = [tree](Timeline*) { tree->playTimeline(2); };
        }
        tree->playTimeline(0);
        visual = tree;
        animation = tree;
    } else {
        visual = BaseElement::create();
    }
    visual->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    attachVisualElement(visual);
    // Registered last, once body and visual exist, so the early null returns above leave nothing
    // registered.
    ContactListener::instance().addContactBeginDelegate(this);
    activated = 0;
    kind = GameBody::Trigger;
    return this;
}

bool Trigger::targets(const std::string& pinName) const {
    return targetSet.count(pinName) > 0;
}

bool Trigger::handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact*) {
    // Accepts only the call that passes the trigger as a. Static and kinematic bodies, rope points
    // and sensors leave it unfired, so a later contact can still set it off.
    if (a != this || activated != 0 || !b || !b->body || b->body->GetType() != b2_dynamicBody ||
        b->kind == GameBody::RopePoint || b->sensor) {
        return false;
    }
    // Latched before anything else happens; each later contact then fails the first test.
    activated = 1;
    playSound(kSound);
    if (animation) {
        animation->stopAllTimelines();
        animation->playTimeline(1);
        addTriggerEffect(animation, FxFactory::trigger_idle);
        addTriggerEffect(animation, FxFactory::trigger_constant);
    }
    GameScene* s = getScene();
    if (!s || !s->objects.pins) {
        return true;
    }
    for (MovableBodyObject* object : *s->objects.pins) {
        auto* pin = dynamic_cast<Pin*>(object);
        // An empty target list matches each pin, which targets() alone would not do, as it looks
        // the name up in an empty set.
        if (pin && (targetIds.empty() || targets(pin->name))) {
            pin->startSpin();
        }
    }
    return true;
}
