/*
 * Draws the candy and runs it from creation to removal. Its root visual holds an overlay for
 * effects and one skin element, built on first use and kept. Each draw of the classic skin
 * recomputes its lighting from its screen position, then clips some layers to a disc with the
 * stencil. Each update glides a dying candy to its end point or checks whether a live one has left
 * the level, and extends the trail. Candy adds the design, the body and the fade that ends in
 * removal.
 */
#include "game/elements/candy/Candy.h"

#include "game/resources/ElementNames.h"
#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"

#include <GLES2/gl2.h>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

#include <algorithm>
#include <cmath>

namespace {

// The candy image (in the page it shares with the effects): the body quads of the classic and walking candy, and the
// cheese.
constexpr int kCandyTexture = 92;
constexpr int kClassicBodyQuad = 16;
constexpr int kWalkingBodyQuad = 17;
constexpr int kCheeseQuad = 22;
constexpr int kOutOfScreenMargin = 40;

// The element's own rotation is left out, so the negative of this sum is what it needs to stand
// upright on the screen; null gives 0.
float totalRotation(BaseElement* element) {
    float sum = 0;
    for (BaseElement* e = element ? element->parent.get() : nullptr; e; e = e->parent.get()) {
        sum += e->rotation;
    }
    return sum;
}

constexpr int kCandyTree = 5;
constexpr int kConjureTree = 2;
constexpr int kCandyGlowQuad = 0;
constexpr int kWrapperQuad = 1;
constexpr int kRimQuad = 2;
constexpr int kWalkingGlowQuad = 3;
constexpr int kMaskQuad = 4;
constexpr int kGlossQuad = 18;
constexpr int kCheeseShineQuad = 23;
constexpr float kPartScale = 0.93f;
// The glow and gloss shift by up to this much toward the screen's edges, and turn by up to kMaxTurn degrees.
constexpr float kMaxShift = 3.72f;
constexpr float kMaxTurn = 45;

Image* centredImage(int quad) {
    Image* image = Image::createWithQuad(quadId(kCandyTexture, quad));
    if (image) {
        image->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    }
    return image;
}

// A plain element holding the part as its only child, both centred.
BaseElement* holder(BaseElement* part, bool sizeOfPart) {
    // The two levels let light turn the holder and shift or turn the part inside it independently.
    // A null part leaves an empty holder, so a missing quad costs a layer, not the candy.
    BaseElement* h = BaseElement::create();
    h->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    if (part) {
        part->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        h->addChild(part);
        if (sizeOfPart) {
            h->width = part->width;
            h->height = part->height;
        }
    }
    return h;
}

void additive(BaseElement* tree, KaString* name) {
    if (BaseElement* part = tree ? tree->getChildWithName(name) : nullptr) {
        part->blendingMode = BLENDING_ADDITIVE;
    }
}

// The element's own transform and colour undone without drawing its children.
void restoreWithoutChildren(BaseElement* element) {
    restoreTransformations(element);
    KaGLBatch::popColor();
}

float parentsRotation(BaseElement* element) {
    float sum = 0;
    for (BaseElement* e = element->parent.get(); e; e = e->parent.get()) {
        sum += e->rotation;
    }
    return sum;
}

} // namespace

ClassicCandyElement* ClassicCandyElement::create(int bodyQuad) {
    ClassicCandyElement* element = kaAllocAndAutorelease<ClassicCandyElement>();
    if (!element->init()) {
        return nullptr;
    }
    ResourceProvider* provider = ResourceProvider::installed();
    if (!provider || !provider->getTextureResource(kCandyTexture)) {
        return nullptr;
    }
    element->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    BaseElement* parts[COUNT] = {};
    Image* glow = centredImage(kCandyGlowQuad);
    if (glow) {
        glow->blendingMode = BLENDING_ALPHA_ADDITIVE;
    }
    parts[GLOW] = holder(glow, true);
    parts[WRAPPER] = holder(centredImage(kWrapperQuad), true);
    FlashAnimation* steady = FlashAnimation::createWithScenes(kCandyTree, 1);
    if (steady) {
        steady->playTimeline(1);
        additive(steady, ElementNames::obj_candy::N_glow);
        additive(steady, ElementNames::obj_candy::N_glow_1);
    }
    parts[STEADY_GLOW] = holder(steady, false);
    parts[RIM] = holder(centredImage(kRimQuad), true);
    FlashAnimation* flare = FlashAnimation::createWithScenes(kCandyTree, 0);
    if (flare) {
        flare->playTimeline(0);
        additive(flare, ElementNames::obj_candy::N_flare_fx);
    }
    parts[FLARE] = holder(flare, false);
    parts[BODY] = centredImage(bodyQuad);
    parts[GLOSS] = holder(centredImage(kGlossQuad), true);
    Image* mask = centredImage(kMaskQuad);
    if (mask) {
        // Only the disc's opaque pixels mark the stencil.
        mask->useMaskShader = true;
    }
    parts[MASK] = mask;
    RectangleElement* lightElement = RectangleElement::create();
    // The light element is not drawn itself. draw applies its transform by hand and draws the
    // other parts within it, so its rotation and scale act on them all together.
    lightElement->visible = false;
    parts[LIGHT] = lightElement;
    const BaseElement* wrapper = parts[WRAPPER];
    for (int i = 0; i < COUNT; ++i) {
        // A part that could not be made is replaced by an empty element, so each id below COUNT
        // has a child; draw uses LIGHT without a null check.
        BaseElement* child = parts[i] ? parts[i] : BaseElement::create();
        child->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        child->scaleX = child->scaleY = kPartScale;
        if (i == STEADY_GLOW || i == FLARE || i == LIGHT) {
            child->width = wrapper->width;
            child->height = wrapper->height;
        }
        element->addChildwithID(child, i);
    }
    // Held parts are scaled a second time, inside a holder already at 0.93: 0.93 times 0.93 is
    // about 0.865. The body and the mask have no holder and get the factor once.
    for (Child held : {GLOW, WRAPPER, RIM, GLOSS}) {
        if (BaseElement* p = element->part(held)) {
            p->scaleX = p->scaleY = kPartScale;
        }
    }
    element->width = wrapper->width;
    element->height = wrapper->height;
    return element;
}

BaseElement* ClassicCandyElement::part(Child child) {
    BaseElement* c = getChild(child);
    return c && c->childrenCount() > 0 ? c->getChild(0) : nullptr;
}

void ClassicCandyElement::light(Vector centre) {
    const Vector screen = ScreenSizeMgr::SCREEN;
    if (screen.x <= 0 || screen.y <= 0) {
        return;
    }
    // The shift runs from -3.72 at the left edge through 0 in the middle to 3.72 at the right: on
    // a screen 400 wide, a centre at 100 gives 1.86 - 3.72 = -1.86. The clamp holds it for a candy
    // beyond the edges.
    const float ox = std::clamp(centre.x / screen.x * 2 * kMaxShift - kMaxShift, -kMaxShift, kMaxShift);
    const float oy = std::clamp(centre.y / screen.y * 2 * kMaxShift - kMaxShift, -kMaxShift, kMaxShift);
    for (Child c : {GLOW, WRAPPER, GLOSS, RIM}) {
        if (BaseElement* p = part(c)) {
            p->x = ox;
            p->y = oy;
        }
    }
    const float a = std::clamp(centre.x / screen.x * 2 * kMaxTurn - kMaxTurn, -kMaxTurn, kMaxTurn);
    for (Child c : {GLOSS, GLOW}) {
        if (BaseElement* p = part(c)) {
            p->rotation = -a;
        }
    }
    // d is the candy's full turn on the screen. Turning the children by -d makes them upright, so
    // the shifts set above run along the screen's axes.
    const float d = rotation + parentsRotation(this);
    for (int i = GLOW; i <= MASK; ++i) {
        if (BaseElement* c = getChild(i)) {
            c->rotation = -d;
        }
    }
    // The rim's picture turns back by d inside its upright holder: it rolls with the candy while
    // its shift keeps the screen's direction.
    if (BaseElement* p = part(RIM)) {
        p->rotation = d;
    }
    BaseElement* lightElement = getChild(LIGHT);
    if (!lightElement) {
        return;
    }
    // k is the direction from the candy to the screen's centre. Taking d off it leaves the light
    // element at angle k on the screen, however the candy is turned.
    const float k = std::atan2(screen.y / 2 - centre.y, screen.x / 2 - centre.x) * 180.0f / static_cast<float>(M_PI);
    lightElement->rotation = k - d;
    // The children are drawn inside the light element, so its rotation is taken off them. With d =
    // 30 and k = 90 the light turns by 60 and a child by -30 - 60 = -90, and 30 + 60 - 90 = 0
    // leaves the child upright.
    for (int i = GLOW; i <= MASK; ++i) {
        if (BaseElement* c = getChild(i)) {
            c->rotation -= lightElement->rotation;
        }
    }
    const float h = std::hypot(screen.x, screen.y) / 2;
    // l falls from 1 at the screen's centre to 0.95 in a corner, and the scale goes no lower
    // beyond it. The x scale is thus 0.93 in the centre and 0.8835 in a corner, a slight squash
    // along the line toward the centre, since scaleY stays at 0.93.
    const float l = (h - std::hypot(centre.x - screen.x / 2, centre.y - screen.y / 2)) * (0.050000012f / h) + 0.95f;
    lightElement->scaleX = l >= 1 ? kPartScale : (l > 0.95f ? l * kPartScale : 0.95f * kPartScale);
}

void ClassicCandyElement::draw() {
    if (!visible) {
        return;
    }
    preDraw();
    // Half the drawn size is added to drawX and drawY to reach the centre, so the scales of this
    // element and its ancestors are multiplied up: a width of 60 under a total scale of 0.5 adds
    // 15.
    float sx = scaleX, sy = scaleY;
    for (BaseElement* e = parent.get(); e; e = e->parent.get()) {
        sx *= e->scaleX;
        sy *= e->scaleY;
    }
    light(Vector(drawX + width * sx / 2, drawY + height * sy / 2));
    auto drawChild = [this](Child c) {
        if (BaseElement* child = getChild(c); child && child->visible) {
            child->draw();
        }
    };
    BaseElement* lightElement = getChild(LIGHT);
    lightElement->preDraw();
    // Each pass in id order. The wrapper, rim and flare show only inside the candy's disc: the disc is marked in
    // the stencil the scene clears once a frame, then unmarked again (unless the mark is its own), so the next candy
    // finds no mark of its value and marks outside the disc stay.
    drawChild(GLOW);
    drawChild(STEADY_GLOW);
    BaseElement* mask = getChild(MASK);
    // Every change of stencil or colour mask sends what was held before it; the wrapper, rim and flare share one
    // stencil state and go out together.
    auto markDisc = [mask](GLint value) {
        flushHeldTexturedQuads();
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glStencilFunc(GL_ALWAYS, value, 0xFF);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        if (mask) {
            mask->draw();
        }
        // The mask's quads are sent while the colour mask is still closed; held any longer, they
        // would be drawn in colour.
        flushHeldTexturedQuads();
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    };
    // In a frame whose stencil was cleared the disc takes a mark of its own that no later candy meets: it stays,
    // and the pass that would wipe it is saved.
    const int ownMark = takeStencilMark();
    // Without a mark of its own the candy borrows 1, and has to wipe it with 0 once its clipped
    // layers are drawn.
    const GLint mark = ownMark ? ownMark : 1;
    flushHeldTexturedQuads();
    glStencilMask(0xFF);
    glEnable(GL_STENCIL_TEST);
    markDisc(mark);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilFunc(GL_EQUAL, mark, 0xFF);
    drawChild(WRAPPER);
    drawChild(RIM);
    drawChild(FLARE);
    if (ownMark) {
        // The clipped layers may still be held and have to go out before the stencil test is
        // turned off. In the other branch markDisc sends them itself.
        flushHeldTexturedQuads();
    } else {
        markDisc(0);
    }
    glDisable(GL_STENCIL_TEST);
    drawChild(BODY);
    drawChild(GLOSS);
    // The two preDraw calls are undone in reverse order, the light's first, because its transform
    // was applied inside the candy's.
    restoreWithoutChildren(lightElement);
    restoreWithoutChildren(this);
}

CheeseCandyElement* CheeseCandyElement::create() {
    CheeseCandyElement* element = kaAllocAndAutorelease<CheeseCandyElement>();
    if (!element->init()) {
        return nullptr;
    }
    element->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    Image* glow = centredImage(kCandyGlowQuad);
    Image* cheese = centredImage(kCheeseQuad);
    Image* shine = centredImage(kCheeseShineQuad);
    if (!glow || !cheese || !shine) {
        return nullptr;
    }
    glow->blendingMode = BLENDING_ALPHA_ADDITIVE;
    glow->scaleX = glow->scaleY = 0.85f;
    // draw finds the glow and the shine as children 0 and 2, so this order of adding matters.
    element->addChild(glow);
    element->addChild(cheese);
    element->addChild(shine);
    element->width = cheese->width;
    element->height = cheese->height;
    return element;
}

void CheeseCandyElement::draw() {
    // The glow and the shine keep their screen orientation.
    const float d = rotation + parentsRotation(this);
    for (int i : {0, 2}) {
        if (BaseElement* c = getChild(i)) {
            c->rotation = -d;
        }
    }
    CandyElement::draw();
}

void CandyElement::update(float dt) {
    BaseElement::update(dt);
    for (CandyTrailPoint& point : trail) {
        point.remaining -= dt;
    }
    // Points leave from the front, up to the first with time left. A slow point may run out before
    // a faster, older one; it then stays until that one goes, so the trail gets no gap in its
    // middle.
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
    CandyElement* element = nullptr;
    if (s == CHEESE) {
        element = CheeseCandyElement::create();
    } else if (ClassicCandyElement* classic =
                   ClassicCandyElement::create(s == WALKING ? kWalkingBodyQuad : kClassicBodyQuad)) {
        if (s == WALKING) {
            // The glow joins the rim's picture in its holder: it is clipped to the disc and kept
            // upright with it, but not shifted, since light moves the holder's first child.
            if (Image* glow = centredImage(kWalkingGlowQuad)) {
                glow->blendingMode = BLENDING_ADDITIVE;
                classic->getChild(ClassicCandyElement::RIM)->addChild(glow);
            }
        }
        element = classic;
    }
    if (!element) {
        // A candy without its art still plays, undrawn.
        element = kaAllocAndAutorelease<CandyElement>();
        element->init();
        element->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    }
    skinElements[s] = utility::shared<CandyElement>(element);
    return element;
}

void CandyBase::updateSkin() {
    if (!rootVisual) {
        return;
    }
    rootVisual->removeAllChildren();
    currentSkinElement = skinElement(skin);
    // The overlay is put back at each change, so an effect playing in it survives the new skin,
    // which is added over it.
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
    // The puff of the change, over the new skin: the skin's change empties the root visual. A bundle without the
    // effect's file changes silently.
    FxFactory* effects = FxFactory::shared();
    if (rootVisual && effects->available(FxFactory::transformation_candy)) {
        rootVisual->addChild(effects->createCenteredFx(FxFactory::transformation_candy, nullptr, nullptr, true));
    }
}

void CandyBase::playConjureFx() {
    if (!conjureFx) {
        ResourceProvider* provider = ResourceProvider::installed();
        BaseElement* tree = provider ? provider->getElementResource(kConjureTree) : nullptr;
        // The resource's tree is not used directly: the candy animates a clone of its own. When
        // there is none, nothing is kept and the next call tries again.
        FlashAnimation* fx = tree ? static_cast<FlashAnimation*>(tree->clone(true, true, true)) : nullptr;
        if (!fx || !overlay) {
            return;
        }
        fx->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        additive(fx, ElementNames::boss_candy::N_fx);
        additive(fx, ElementNames::boss_candy::N_fx_2);
        // The spell's start and its loop both go on looping.
        for (int t : {0, 1}) {
            if (Timeline* timeline = fx->getTimeline(t)) {
                // The timeline belongs to the effect, so a strong reference here would form a
                // cycle and keep both from being freed.
                timeline->completion = [weak = utility::weak<FlashAnimation>(fx)](Timeline*) {
                    if (FlashAnimation* f = weak.get()) {
                        f->playTimeline(1);
                    }
                };
            }
        }
        conjureFx = fx;
        overlay->addChild(fx);
    }
    conjureFx->stopAllTimelines();
    conjureFx->playTimeline(0);
}

void CandyBase::stopConjureFx() {
    FlashAnimation* fx = conjureFx.get();
    if (!fx) {
        return;
    }
    Timeline* start = fx->getTimeline(0);
    Timeline* loop = fx->getTimeline(1);
    // Timeline 2, the ending, is started only out of the start or the loop, so a second call does
    // not restart it, and an effect that is not running stays still.
    if ((start && start->state == TIMELINE_PLAYING) || (loop && loop->state == TIMELINE_PLAYING)) {
        fx->stopAllTimelines();
        fx->playTimeline(2);
    }
}

// Sets up the glide that update carries out. A duration of 0 is allowed: update then puts the body
// at the point in one step. As a sensor the candy passes through what lies on its way, and dying
// also exempts it from the off-screen check.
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
        // The time is advanced after its use, so the first update stands at the start: with a
        // duration of 0.2 and updates of 0.05, the fractions are 0, 0.25, 0.5, 0.75 and 1, and the
        // clamp keeps later ones at 1.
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
        for (SceneHero* hero : *s->objects.heroes) {
            hero->candyLost();
        }
        if (s->objects.boss) {
            s->objects.boss->transitionTo(4);
        }
        s->finishAbilities();
        s->scheduleRemoveGameObject(this);
    }
    if (currentSkinElement && rootVisual && body) {
        const Vector p = toDesign(body->GetPosition());
        std::vector<CandyTrailPoint>& trail = currentSkinElement->trail;
        const bool moved = trail.empty() || std::hypot(trail.back().x - p.x, trail.back().y - p.y) > 1;
        if (moved) {
            const float speed = body->GetLinearVelocity().Length();
            // A point's lifetime grows with speed and stops at 0.2 s: a speed of 2 gives 0.1 s,
            // and 4 or more gives 0.2 s.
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
        // The fade lasts 0.2 s, as long as the glide given to dieAt, so the candy vanishes as it
        // arrives; change the two together. The candy is the timeline's delegate, and the end of
        // the fade schedules its removal.
        Timeline* fade = Timeline::createWithMaxKeyFrames(2);
        fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 1), 1, 0));
        fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(0, 0, 0, 0), 0, 0.2f));
        fade->addKeyFrame(KeyFrame::makeScale(visual->scaleX, visual->scaleX, 1, 0));
        fade->addKeyFrame(KeyFrame::makeScale(0, 0, 0, 0.2f));
        fade->delegate = this;
        visual->addAndPlayTimeline(fade);
    }
    dieAt(point, 0.2f);
    // With no picture there is no timeline to report an end, so the removal is scheduled here.
    if (!visual) {
        if (GameScene* s = getScene()) {
            s->scheduleRemoveGameObject(this);
        }
    }
}

// The timeline is not looked at: whichever one reports here removes the candy, so an animation
// whose end should leave the candy in play needs another delegate.
void Candy::timelineFinished(Timeline*) {
    if (GameScene* s = getScene()) {
        s->scheduleRemoveGameObject(this);
    }
}
