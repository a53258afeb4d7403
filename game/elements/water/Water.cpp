/*
 * Builds a level's water and keeps it running. Setup checks the level's values, creates six
 * picture layers in the fixed order that drawing relies on, and prepares the bubble prototypes and
 * the splash effect. On an update the bubble timer and the memory of recently wet objects run down
 * first, then the world's dynamic bodies are compared with the surface, and the surface itself
 * moves last. Body settings are cached per object and read again when the object's design version
 * changes. Touches and the timer feed the same bubble generator, whose streams have their holders
 * removed when they finish.
 */
#include "game/elements/water/Water.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/CollisionEffects.h"
#include "game/world/scene/GameBodyType.h"
#include "game/world/scene/GameScene.h"
#include "game/world/state/GameRandom.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/ElementDefs.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/HarmonicCurveImage.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/TiledImage.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/KaGLBatch.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

constexpr uint8_t kWaterLinear = 1;
constexpr uint8_t kWaterEaseIn = 2;
constexpr uint8_t kWaterEaseOut = 3;
constexpr uint8_t kWaterEaseInOut = 4;

int waterQuad(int index) {
    return quadId(Water::kImageResource, index);
}

// A number of the design, or the fallback when it is missing or not finite.
float lookOf(KaDictionary* look, const char* key, float fallback) {
    const float v = design::number(look, key, fallback);
    return std::isfinite(v) ? v : fallback;
}

} // namespace

// Starts the pulse of a newly born bubble. The base call comes first, because the bubble is found
// through the particle count: with a count of 3 the copy is child 2.
void ParticlesWaterBubbles::initParticle(Particle* p) {
    ParticlesBaseElement::initParticle(p);
    // The particle's copy is the last child taken; its pulse is the first child's timeline 0.
    const int index = particleCount - 1;
    if (children && index >= 0 && index < children->count()) {
        BaseElement* copy = children->objectAt(index);
        if (copy && copy->children && copy->children->count() > 0) {
            copy->children->objectAt(0)->playTimeline(0);
        }
    }
}

// Fades bubbles on top of the colour the base update leaves. They rise towards negative y, so the
// height is -y. With surfaceDepth 100 the factor is 1 at height 88, 0.5 at 94 and 0 at 100; the
// max keeps it from going negative above that.
void ParticlesWaterBubbles::update(float dt) {
    ParticlesBaseElement::update(dt);
    for (int i = 0; children && i < particleCount && i < children->count(); ++i) {
        BaseElement* bubble = children->objectAt(i);
        const float height = -bubble->y;
        if (height >= surfaceDepth - 12) {
            bubble->color.a *= std::max(0.0f, 1 - (height - surfaceDepth + 12) / 12);
        }
    }
}

Water* Water::alloc() {
    return kaAlloc<Water>();
}

Water* Water::initWith(GameScene* s, KaDictionary* attributes) {
    if (!s || !BaseElement::init()) {
        return nullptr;
    }
    scene = s;
    // The node's y is doubled: 150 puts the surface at 300.
    level = 2 * design::number(attributes, "y", 0);
    flowspeed = design::number(attributes, "flowspeed", 0);
    // Written as a negated <= so that NaN, which fails the comparison, is refused along with
    // values beyond the bounds.
    if (!(std::abs(level) <= kMaxLevel) || !(std::abs(flowspeed) <= kMaxFlowSpeed)) {
        KaLog::warning("Water: y %g or flowspeed %g is out of range; the water is not built",
                       static_cast<double>(level), static_cast<double>(flowspeed));
        return nullptr;
    }
    y = level;
    width = FULLSCREEN.x;
    // A surface below the bottom of the screen gives 0 rather than a negative height. buildImages
    // sizes the body from this, so it must be set before that call.
    height = std::max(0.0f, FULLSCREEN.y - level);
    setAnchors(LEFT | TOP);
    touchFlags |= TOUCH_FLAG_TOUCHABLE;
    KaDictionary* look = MasterGameDesign::designCopyFor("water_design");
    buildImages(look);
    buildBubblePrototypes();
    armBubbleTimer();
    // Read now, so that the frame of the first splash does not read a file.
    FxFactory::shared()->preload(FxFactory::water_part);
    DeltaCollision* impacts = DeltaCollision::allocAndAutorelease();
    impacts->init();
    // Held by a reference of its own besides the one it has as a child; dealloc gives it back.
    retainInto(collisionEffects, impacts);
    collisionEffects->duration = 0.2f;
    collisionEffects->minDistance = 10;
    addChild(collisionEffects);
    // During scene setup the loop is not started here, but the sound is registered with the helper
    // in both cases.
    if (!GameScene::sceneSettingUp) {
        playSound(kAmbienceSound, -1, 1.0f);
    }
    LoopSoundHelper::instance().insert(kAmbienceSound);
    return this;
}

// Scales the height alone. The last key frame equals the first, so the replay does not jump; a
// time of 2 gives a cycle of 4 seconds.
Timeline* Water::generateTimeline(float from, float to, float time) {
    Timeline* t = Timeline::createWithMaxKeyFrames(3);
    t->addKeyFrame(KeyFrame::makeScale(1, from, 0, 0));
    t->addKeyFrame(KeyFrame::makeScale(1, to, kWaterEaseOut, time));
    t->addKeyFrame(KeyFrame::makeScale(1, from, kWaterEaseIn, time));
    t->loopType = TIMELINE_REPLAY;
    return t;
}

// Creates the layers from back to front. drawLayer finds them by their index in Child, so a
// missing picture is replaced by an empty element instead of shifting those after it.
void Water::buildImages(KaDictionary* look) {
    const float waveSpeed = lookOf(look, "gfx_wave_speed", 0);
    const float scaleMin = lookOf(look, "gfx_wave_scale_y_min", 0);
    const float scaleMax = lookOf(look, "gfx_wave_scale_y_max", 0);
    // lookOf has already replaced NaN, which clamp would let through. A time of 0 leaves the waves
    // without a scale timeline, and 90 becomes 60.
    const float scaleTime = std::clamp(lookOf(look, "gfx_wave_scale_time", 0), 0.0f, 60.0f);
    const auto wave = [&](int quad, float speed) -> BaseElement* {
        XShiftTiledImage* image = XShiftTiledImage::createWithQuad(waterQuad(quad));
        if (!image) {
            return BaseElement::create();
        }
        image->speed = speed;
        if (scaleTime > 0) {
            image->addTimeline(generateTimeline(scaleMin, scaleMax, scaleTime));
            image->playTimeline(0);
        }
        return image;
    };
    const auto picture = [](int quad) -> BaseElement* {
        Image* image = Image::createWithQuad(waterQuad(quad));
        return image ? static_cast<BaseElement*>(image) : BaseElement::create();
    };
    const Vector backOffset = getQuadOffset(waterQuad(8));
    const Vector frontOffset = getQuadOffset(waterQuad(9));

    BaseElement* back = wave(8, -waveSpeed);
    back->x = (frontOffset - backOffset).x;
    back->y = (backOffset - frontOffset).y - 11;

    BaseElement* band = picture(7);
    // Scaling grows the band about its middle, so x moves by half the added width to hold the left
    // edge. A band 100 wide on a 480 wide screen gets scale 4.8 and a shift of 190, before the
    // screen offset is taken off. The fallback of 1 avoids dividing by the zero width of an empty
    // element.
    const float stretch = band->width > 0 ? FULLSCREEN.x / band->width : 1;
    band->scaleX = stretch;
    band->y = 11;
    band->x = (band->width * stretch - band->width) * 0.5f - SCREEN_OFFSET.x;

    BaseElement* body = picture(6);
    body->scaleX = stretch;
    body->x = band->x;
    body->setAnchors(LEFT | BOTTOM, LEFT | BOTTOM);
    if (body->height > 0) {
        // Fills the height left under the band. The picture hangs from the bottom and scales about
        // its middle, so it moves up by half its growth to keep its bottom edge in place: 40 tall
        // with 240 wanted gives scale 6 and y -100.
        const float wanted = std::max(0.0f, height - band->height - 11);
        body->scaleY = wanted / body->height;
        body->y = -(wanted - body->height) / 2;
    }

    BaseElement* front = wave(9, waveSpeed);
    front->y = -22;

    BaseElement* rays = BaseElement::create();
    rays->y = -10;
    buildRays(rays);

    bubbleLayer = BaseElement::create();
    bubbleLayer->width = FULLSCREEN.x;
    bubbleLayer->height = FULLSCREEN.y;

    // This list must keep the order of Child. The body has its bottom anchors already, which the
    // loop must not overwrite.
    for (BaseElement* child : {back, band, body, front, rays, bubbleLayer}) {
        if (child != body) {
            child->setAnchors(LEFT | TOP, LEFT | TOP);
        }
        addChild(child);
    }
}

// Each ray alternates between two timelines that start one another: a glow of 2 seconds in all and
// an invisible rest. The rest's length is drawn once per ray, from 0 to 2 seconds in tenths, so
// the rays fall out of step.
void Water::buildRays(BaseElement* holder) {
    for (int i = 0; i < kRayCount; ++i) {
        Image* ray = Image::createWithQuad(waterQuad(game_random::uniform(2) == 0 ? 4 : 5));
        if (!ray) {
            return;
        }
        ray->blendingMode = BLENDING_ALPHA_ADDITIVE;
        ray->color = RGBAColor(1, 1, 1, 0);
        Timeline* glow = Timeline::createWithMaxKeyFrames(4);
        glow->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 0), kWaterLinear, 0));
        glow->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 0.3f), kWaterLinear, 0.7f));
        glow->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 0.4f), kWaterLinear, 0.6f));
        glow->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 0), kWaterLinear, 0.7f));
        const float pause = static_cast<float>(game_random::uniform(21)) / 10;
        Timeline* rest = Timeline::createWithMaxKeyFrames(1);
        rest->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 0), kWaterLinear, pause));
        // The completions sit in the ray's own timelines, so they hold it weakly; a strong
        // reference would let the ray keep itself alive.
        utility::weak<Image> self(ray);
        glow->completion = [self](Timeline*) {
            if (Image* r = self.get()) {
                r->playTimeline(1);
            }
        };
        rest->completion = [self](Timeline*) {
            if (Image* r = self.get()) {
                // The ray moves while it is invisible. One 80 wide on a 320 wide screen gets an x
                // from -20 to 340.
                const float w = r->width;
                r->x = -w / 4 + static_cast<float>(
                                    game_random::uniform(static_cast<uint32_t>(ScreenSizeMgr::SCREEN.x + w / 2) + 1));
                r->playTimeline(0);
            }
        };
        // The order of adding gives the numbers used above: the glow is 0, the rest is 1.
        ray->addTimeline(glow);
        ray->addTimeline(rest);
        ray->setAnchors(LEFT | TOP, LEFT | TOP);
        holder->addChild(ray);
        // Starting with the rest gives the ray a random place before its first glow.
        ray->playTimeline(1);
    }
}

// Makes a prototype from each of the quads 1 to 3. The pulse runs on the inner image while the
// particle system works on the holder around it, so the two scales combine instead of overwriting
// each other. The array is created before the texture is looked up; generateBubbles takes an empty
// one as nothing to emit.
void Water::buildBubblePrototypes() {
    retainInto(bubblePrototypes, KaArray<BaseElement>::create());
    // Without its picture (already told by the lookup) the water makes no bubbles rather than images of nothing.
    Texture2D* texture = textureOfResource(kImageResource);
    if (!texture) {
        return;
    }
    for (int quad = 1; quad <= 3; ++quad) {
        HarmonicCurveImage* bubble = HarmonicCurveImage::allocAndAutorelease();
        if (!bubble->initWithTexture(texture)) {
            return;
        }
        bubble->setDrawQuad(quad);
        Timeline* pulse = Timeline::createWithMaxKeyFrames(3);
        pulse->addKeyFrame(KeyFrame::makeScale(1, 1, 0, 0));
        pulse->addKeyFrame(KeyFrame::makeScale(1, 1.2f, kWaterEaseInOut, 0.2f));
        pulse->addKeyFrame(KeyFrame::makeScale(1, 1, kWaterEaseInOut, 0.2f));
        pulse->loopType = TIMELINE_REPLAY;
        bubble->addTimeline(pulse);
        bubble->setAnchors(LEFT | TOP, LEFT | TOP);
        BaseElement* holder = BaseElement::create();
        holder->setAnchors(LEFT | TOP, LEFT | TOP);
        holder->addChild(bubble);
        bubblePrototypes->addObject(holder);
    }
}

// Waits 4 seconds, plus 0, 1 or 2, plus a random fraction: drawing 1 and 0.5 gives 5.5.
void Water::armBubbleTimer() {
    bubbleTimer = 4 + static_cast<float>(game_random::uniform(3)) + game_random::unit();
}

// Gives back the references taken with retainInto. The maps and the splash list hold bare
// pointers, so clearing them releases nothing.
void Water::dealloc() {
    releaseAndNull(bubblePrototypes);
    releaseAndNull(collisionEffects);
    recentlyWet.clear();
    parameters.clear();
    splashes.clear();
    SceneWater::dealloc();
}

// The stream sits at the origin of a holder placed at the start point, so a bubble's own y is its
// rise and can be compared with surfaceDepth. A start 105 below the surface gives a surfaceDepth
// of 100.
void Water::generateBubbles(float atX, float atY, bool longStream) {
    if (!bubbleLayer || !bubblePrototypes || bubblePrototypes->count() == 0) {
        return;
    }
    ParticlesWaterBubbles* stream = kaAllocAndAutorelease<ParticlesWaterBubbles>();
    if (!stream->initWithBaseElementsandCapacity(bubblePrototypes, 3)) {
        return;
    }
    // Brings the call to particlesFinished, which has the holder removed; without it finished
    // streams would pile up in the bubble layer.
    stream->delegate = this;
    stream->setAnchors(LEFT | TOP, LEFT | TOP);
    stream->surfaceDepth = atY - 5;
    const float life = longStream ? 10.2f : 1.2f;
    stream->emissionRate = 10;
    stream->duration = life;
    stream->life = life;
    stream->positionVariance = Vector(30, 30);
    stream->direction = -90;
    stream->directionVariance = 12;
    stream->speed = 120;
    stream->speedVariance = 80;
    stream->startScale = Vector(0.75f, 0.75f);
    stream->startScaleVariance = Vector(0.25f, 0.25f);
    stream->uniformScaleVariance = true;
    stream->endScale = Vector(0.3f, 0.3f);
    stream->startColor = RGBAColor(1, 1, 1, 0.8f);
    stream->startColorVariance = RGBAColor(0, 0, 0, 0.4f);
    stream->endColor = RGBAColor(1, 1, 1, 0);
    stream->blendingMode = BLENDING_PREMULTIPLIED;
    BaseElement* holder = BaseElement::create();
    holder->x = atX;
    holder->y = atY;
    holder->addChild(stream);
    bubbleLayer->addChild(holder);
    stream->startSystem(1);
}

void Water::particlesFinished(ParticlesSystem* system) {
    if (BaseElement* holder = system ? system->parent.get() : nullptr) {
        holder->markedForRemoval = true;
    }
}

// Answers false in either case, so a touch that makes bubbles is not claimed by the water.
bool Water::processTouchDown(float touchX, float touchY, int) {
    if (touchY > level) {
        generateBubbles(touchX, touchY - level, false);
    }
    return false;
}

// Collects the numbers treatBodies applies to an object, stamped with the design version they
// belong to. When either design is missing the result is invalid but still cached, so the designs
// are not asked for again until the version changes.
Water::WaterBodyParams Water::paramsOf(SingleBodyObject* object) {
    WaterBodyParams p;
    p.version = object->getWaterDesignVersion();
    KaDictionary* normal = object->getDesignCopy();
    KaDictionary* wet = object->getDesignCopyForUnderWater();
    p.valid = normal && wet;
    if (p.valid) {
        p.normalAngularDamping = design::number(normal, "angularDamping", 0);
        p.waterGravityScale = design::number(wet, "gravityScale", 0);
        p.waterLinearDamping = design::number(wet, "linearDamping", 0);
        p.waterAngularDamping = design::number(wet, "angularDamping", 0);
    }
    return p;
}

void Water::splashAt(float atX) {
    FxFactory* effects = FxFactory::shared();
    // Without the effect's file (a bare test bundle) there is no splash to show.
    if (!effects->available(FxFactory::water_part)) {
        return;
    }
    KaF::ParticleSystem::KaParticleSystem* fx =
        effects->createCenteredFx(FxFactory::water_part, nullptr, nullptr, true);
    // One with nothing to emit is done before it could say so, and would stay in the splashes for ever.
    if (!fx || fx->activeEmitters == 0) {
        return;
    }
    fx->setAnchors(HCENTER | VCENTER, CUSTOM);
    fx->x = atX;
    fx->y = 8;
    // The water may go before the effect ends, hence the weak handle. The splash leaves the list
    // before it is marked for removal, because drawLayer draws through these bare pointers.
    utility::weak<Water> self(this);
    BaseElement* splash = fx;
    fx->onFinished = [self, splash] {
        if (Water* water = self.get()) {
            std::erase(water->splashes, splash);
        }
        splash->markedForRemoval = true;
    };
    addChild(fx);
    splashes.push_back(fx);
}

// Sorts bodies by their centre of mass: below the surface they get the water's values, otherwise
// their normal ones. Skipped bodies stay out of seen, so an object that stops being dynamic also
// loses its cached values and its wet memory.
void Water::treatBodies() {
    b2World* w = scene ? scene->world : nullptr;
    if (!w) {
        return;
    }
    std::set<SingleBodyObject*> seen;
    for (b2Body* b = w->GetBodyList(); b; b = b->GetNext()) {
        SingleBodyObject* object = SingleBodyObject::objectOf(b);
        if (b->GetType() != b2_dynamicBody || !object) {
            continue;
        }
        seen.insert(object);
        auto found = parameters.find(object);
        if (found == parameters.end() || found->second.version != object->getWaterDesignVersion()) {
            found = parameters.insert_or_assign(object, paramsOf(object)).first;
        }
        const WaterBodyParams& p = found->second;
        if (!p.valid) {
            continue;
        }
        const Vector centre = toDesign(b->GetWorldCenter());
        if (centre.y > level) {
            // y grows downwards, so a positive speed is a fall. This is asked before onUnderWater,
            // while the object can still report that it was dry.
            if (b->GetLinearVelocity().y > kSplashSpeed && !object->isUnderWater() &&
                object->kind != GameBody::DeadCandy) {
                splashAt(centre.x);
            }
            object->onUnderWater();
            const float depth = centre.y - level;
            // Gravity ramps up from 0 at the surface. With a water scale of -0.5, a depth of 20
            // gives -0.125, and 80 or more gives -0.5. The dampings have no ramp.
            b->SetGravityScale(p.waterGravityScale * std::min(1.0f, depth / kFullDepth));
            b->SetLinearDamping(p.waterLinearDamping);
            b->SetAngularDamping(p.waterAngularDamping);
            if (!recentlyWet.count(object) && collisionEffects) {
                collisionEffects->addNewCollision(object, nullptr, centre);
            }
            // The value -1 marks an object that is in the water now and has no countdown. An entry
            // left from a recent exit is what suppresses the entry effect above.
            recentlyWet[object] = -1;
        } else {
            object->onAboveWater();
            // While a bubble holds the object or a flow drags it, its gravity and damping are left
            // alone here.
            if (!object->holdingBubble && !object->isDraggedByFlow()) {
                object->restoreGravityAndDamping();
                b->SetAngularDamping(p.normalAngularDamping);
            }
            // Starts the countdown at the first update out of the water; one already running is
            // not reset.
            if (auto wet = recentlyWet.find(object); wet != recentlyWet.end() && wet->second == -1) {
                wet->second = kWetMemory;
            }
        }
    }
    // Objects gone from the world are forgotten: their addresses may come back as other objects.
    std::erase_if(parameters, [&seen](const auto& entry) { return !seen.count(entry.first); });
    std::erase_if(recentlyWet, [&seen](const auto& entry) { return !seen.count(entry.first); });
}

// The countdown runs before treatBodies, so a fresh exit keeps its full 0.06 seconds until the
// next update. At 60 updates a second the entry is dropped in the fourth update after the exit; an
// object back in the water by the third makes no new entry effect.
void Water::update(float dt) {
    bubbleTimer -= dt;
    if (bubbleTimer < 0) {
        const float atX = static_cast<float>(game_random::uniform(static_cast<uint32_t>(ScreenSizeMgr::SCREEN.x) + 1));
        // Starts 10 below the bottom of the screen, measured from the surface: a bottom at 480
        // with the surface at 300 gives 190.
        generateBubbles(atX, ScreenSizeMgr::SCREEN.y + SCREEN_OFFSET.y + 10 - level, true);
        armBubbleTimer();
    }
    SceneWater::update(dt);
    for (auto it = recentlyWet.begin(); it != recentlyWet.end();) {
        if (it->second != -1) {
            it->second -= dt;
            if (it->second < 0) {
                it = recentlyWet.erase(it);
                continue;
            }
        }
        ++it;
    }
    treatBodies();
    // Moved last, so the bodies of this update were all measured against the same surface. A
    // positive speed lowers it.
    level += flowspeed * dt;
}

// Draws chosen children by index instead of the whole child list, so the collision effects, added
// after the six layers, are not drawn here. Splashes come last, from their own list.
void Water::drawLayer(int pass) {
    for (int i = BackWave; children && i <= Rays && i < children->count(); ++i) {
        children->objectAt(i)->visible = true;
    }
    preDraw();
    const auto drawChild = [&](int i) {
        if (children && i < children->count()) {
            children->objectAt(i)->draw();
        }
    };
    if (pass == 0) {
        drawChild(BackWave);
    } else {
        startBatchSingleTextureDrawing();
        drawChild(SurfaceBand);
        drawChild(Body);
        finishBatchSingleTextureDrawing();
        drawChild(FrontWave);
        startBatchSingleTextureDrawing();
        drawChild(Rays);
        finishBatchSingleTextureDrawing();
        startBatchSingleTextureDrawing();
        drawChild(BubbleLayer);
        finishBatchSingleTextureDrawing();
        for (BaseElement* splash : splashes) {
            splash->draw();
        }
    }
    // Undoes what preDraw set up, so both passes must reach this.
    restoreTransformations(this);
    KaGLBatch::popColor();
}
