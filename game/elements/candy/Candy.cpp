#include "game/elements/candy/Candy.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/ResourceProvider.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPixelsPerMetre = 200;
// "candy_640_960.png": the body quads of the classic and walking candy, and the cheese.
constexpr int kCandyTexture = 92;
constexpr int kClassicBodyQuad = 16;
constexpr int kWalkingBodyQuad = 17;
constexpr int kCheeseQuad = 22;
constexpr int kOutOfScreenMargin = 40;

int quadId(int index) {
    return kCandyTexture << 16 | index;
}

float totalRotation(BaseElement* element) {
    float sum = 0;
    for (BaseElement* e = element ? element->parent.get() : nullptr; e; e = e->parent.get()) {
        sum += e->rotation;
    }
    return sum;
}

} // namespace

void CandyElement::update(float dt) {
    BaseElement::update(dt);
    for (CandyTrailPoint& point : trail) {
        point.remaining -= dt;
    }
    const auto firstAlive =
        std::find_if(trail.begin(), trail.end(), [](const CandyTrailPoint& p) { return p.remaining >= 0; });
    trail.erase(trail.begin(), firstAlive);
}

void CandyBase::dealloc() {
    skinElements.clear();
    overlay = nullptr;
    rootVisual = nullptr;
    SceneCandy::dealloc();
}

CandyBase* CandyBase::initWith(GameScene* s, KaDictionary* attributes) {
    if (!SingleBodyObject::initWithGameSceneAndDesign(s, attributes, 0)) {
        return nullptr;
    }
    rootVisual = BaseElement::create();
    rootVisual->setAnchors(HCENTER | VCENTER);
    overlay = BaseElement::create();
    overlay->setAnchors(HCENTER | VCENTER);
    skin = getDefaultSkin();
    updateSkin();
    return this;
}

CandyElement* CandyBase::skinElement(Skin s) {
    auto found = skinElements.find(s);
    if (found != skinElements.end()) {
        return found->second.get();
    }
    CandyElement* element = kaAlloc<CandyElement>();
    element->init();
    element->setAnchors(HCENTER | VCENTER);
    // The skin's picture when the art is loaded; a candy without art still plays, undrawn.
    const int quad = s == CHEESE ? kCheeseQuad : (s == WALKING ? kWalkingBodyQuad : kClassicBodyQuad);
    ResourceProvider* provider = ResourceProvider::installed();
    if (provider && provider->getTextureResource(kCandyTexture)) {
        if (Image* picture = Image::createWithQuad(quadId(quad))) {
            picture->setAnchors(HCENTER | VCENTER);
            picture->parentAnchor = HCENTER | VCENTER;
            picture->scaleX = picture->scaleY = 0.93f;
            element->width = picture->width;
            element->height = picture->height;
            element->addChild(picture);
        }
    }
    skinElements[s] = utility::shared<CandyElement>(element);
    release(element);
    return element;
}

void CandyBase::updateSkin() {
    if (!rootVisual) {
        return;
    }
    rootVisual->removeAllChildren();
    currentSkinElement = skinElement(skin);
    rootVisual->addChild(overlay.get());
    rootVisual->addChild(currentSkinElement);
    rootVisual->width = currentSkinElement->width;
    rootVisual->height = currentSkinElement->height;
}

void CandyBase::switchToSkin(Skin newSkin) {
    if (newSkin == skin) {
        return;
    }
    skin = newSkin;
    updateSkin();
}

void CandyBase::dieAt(const b2Vec2& point, float duration) {
    endElapsed = 0;
    endStart = body ? body->GetPosition() : b2Vec2(0, 0);
    endOffset = point - endStart;
    endDuration = duration;
    endSpeed = duration > 0 ? endOffset.Length() / duration : 0;
    setSensor(true);
    dying = true;
    kind = GameBody::DeadCandy;
}

const std::vector<CandyTrailPoint>* CandyBase::trailPoints() {
    return currentSkinElement && !currentSkinElement->trail.empty() ? &currentSkinElement->trail : nullptr;
}

void CandyBase::update(float dt) {
    GameScene* s = getScene();
    if (dying) {
        endElapsed = std::min(endElapsed, endDuration);
        if (body) {
            if (body->GetType() != b2_staticBody) {
                body->SetLinearVelocity(b2Vec2(0, 0));
            }
            const float f = endDuration > 0 ? endElapsed / endDuration : 1;
            body->SetTransform(endStart + f * endOffset, body->GetAngle());
        }
        endElapsed += dt;
    } else if (s && body &&
               isOutOfScreen(kOutOfScreenMargin, static_cast<int>(s->levelSize.x), static_cast<int>(s->levelSize.y))) {
        for (SceneHero* hero : *s->heroes) {
            hero->candyLost();
        }
        if (s->boss) {
            s->boss->transitionTo(4);
        }
        s->scheduleRemoveGameObject(this);
    }
    if (currentSkinElement && rootVisual && body) {
        const Vector p(body->GetPosition().x * kPixelsPerMetre, body->GetPosition().y * kPixelsPerMetre);
        std::vector<CandyTrailPoint>& trail = currentSkinElement->trail;
        const bool moved = trail.empty() || std::hypot(trail.back().x - p.x, trail.back().y - p.y) > 1;
        if (moved) {
            const float speed = body->GetLinearVelocity().Length();
            trail.push_back({p.x, p.y, speed < 4 ? 0.05f * speed : 0.2f});
        }
    }
    if (overlay) {
        overlay->rotation = -totalRotation(overlay.get());
    }
    SingleBodyObject::update(dt);
}

Candy* Candy::alloc() {
    return kaAlloc<Candy>();
}

void Candy::dealloc() {
    releaseAndNull(design);
    CandyBase::dealloc();
}

Candy* Candy::initWith(GameScene* s, KaDictionary* attributes) {
    if (!CandyBase::initWith(s, attributes)) {
        return nullptr;
    }
    KaDictionary* copy = MasterGameDesign::designCopyFor("candy");
    if (!copy) {
        copy = KaDictionary::create();
    }
    // The node's position always replaces the design's; an absent one stays empty, which reads as missing.
    for (const char* key : {"x", "y"}) {
        KaString* value = design::text(attributes, key);
        design::setText(copy, key, value ? value : KaString::createWithUtf8(""));
    }
    retainInto(design, copy);
    kind = GameBody::Candy;
    createBody();
    return body ? this : nullptr;
}

void Candy::createBody() {
    GameScene* s = getScene();
    if (!s || !design) {
        return;
    }
    attachB2Body(createBodyFor(s->world, design, nullptr));
    attachVisualElement(rootVisual.get());
}

KaDictionary* Candy::getDesignCopy() {
    return MasterGameDesign::designCopyFor("candy");
}

void Candy::eatenAt(const b2Vec2& point) {
    BaseElement* visual = getVisualElement();
    if (visual) {
        Timeline* fade = Timeline::createWithMaxKeyFrames(2);
        fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 1), 1, 0));
        fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(0, 0, 0, 0), 0, 0.2f));
        fade->addKeyFrame(KeyFrame::makeScale(visual->scaleX, visual->scaleX, 1, 0));
        fade->addKeyFrame(KeyFrame::makeScale(0, 0, 0, 0.2f));
        fade->delegate = this;
        visual->addAndPlayTimeline(fade);
    }
    dieAt(point, 0.2f);
    if (!visual) {
        if (GameScene* s = getScene()) {
            s->scheduleRemoveGameObject(this);
        }
    }
}

void Candy::timelineFinished(Timeline*) {
    if (GameScene* s = getScene()) {
        s->scheduleRemoveGameObject(this);
    }
}
