#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/ParticleEffectParams.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "tests/kaframework/core/platform/FileText.h"
#include "tests/kaframework/visual/SceneProbes.h"
#include "tests/kaframework/visual/elements/ElementsTestSupport.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace elementstest;
using namespace KaF::ParticleSystem;

namespace {

Ranged<float> ranged(float value, float delta = 0) {
    Ranged<float> r;
    r.value = value;
    r.delta = delta;
    return r;
}

// One layer that emits still, white, long-lived particles of quad 0 from the origin.
Ranged<EmitterParams> layer(float emissionTime, float density, float postpone = 0) {
    Ranged<EmitterParams> p;
    p.emissionTime = ranged(emissionTime);
    p.emissionDensity = ranged(density);
    p.emissionPostpone = ranged(postpone);
    p.lifetime = ranged(100);
    for (int i = 0; i < 4; ++i) {
        p.particleColor.coefficient[0].component[i] = ranged(1);
    }
    p.scale.coefficient[0] = ranged(1);
    return p;
}

SystemParams effect(std::vector<Ranged<EmitterParams>> layers) {
    SystemParams s;
    s.name = "test";
    s.layers = std::move(layers);
    return s;
}

KaParticleSystem* simulate(const SystemParams& params, BaseElement* anchor = nullptr,
                           BaseElement* particleParent = nullptr) {
    KaParticleSystem* system = KaParticleSystem::create();
    system->simulate(params, anchor, particleParent, true);
    return system;
}

int particlesOf(KaEmitter* e) {
    return e->particleCount();
}

const EmitterParticle* particle(KaEmitter* e, int i) {
    return e->particleAt(i);
}

// Updates in steps of 0.25 s (exact in binary, so emission times land on their marks).
void step(BaseElement* e, int quarters) {
    for (int i = 0; i < quarters; ++i) {
        e->update(0.25f);
    }
}

class Effects : public ::testing::Test {
protected:
    TestResources resources;
};

} // namespace

// ---- values ----

TEST(EffectValues, MinimalStandardGenerator) {
    MinStdRandom g;
    for (uint32_t expected : {48271u, 182605794u, 1291394886u, 1914720637u, 2078669041u}) {
        EXPECT_EQ(g.next(), expected);
    }
    // The top state would round up to 1 as a float: draws stay below value + delta.
    MinStdRandom top(247665088u);
    EXPECT_LT(top.unit(), 1.0f);
    EXPECT_EQ(top.state(), 2147483646u);
    MinStdRandom first;
    EXPECT_FLOAT_EQ(first.unit(), 48270.0f / 2147483648.0f);
}

TEST(EffectValues, RangedDrawsStayInTheirSpread) {
    MinStdRandom g;
    const Ranged<float> f = ranged(2, 3);
    Ranged<int> i;
    i.value = 10;
    i.delta = 3;
    std::set<int> seen;
    for (int n = 0; n < 300; ++n) {
        const float v = f.draw(g);
        EXPECT_GE(v, 2);
        EXPECT_LT(v, 5);
        const int k = i.draw(g);
        EXPECT_GE(k, 10);
        EXPECT_LE(k, 13);
        seen.insert(k);
    }
    EXPECT_EQ(seen.size(), 4u);

    // An integer takes the fewest bits that cover its spread from one state (the low bits), and draws again only
    // above the spread: a spread of 3 is two bits of every state, one state a draw.
    MinStdRandom drawn;
    MinStdRandom reference;
    for (int n = 0; n < 300; ++n) {
        const int expected = 10 + static_cast<int>((reference.next() - 1) & 3);
        ASSERT_EQ(i.draw(drawn), expected) << "draw " << n;
        ASSERT_EQ(drawn.state(), reference.state()) << "draw " << n;
    }
    // A spread of 4 needs three bits: values 5 to 7 are drawn again.
    Ranged<int> five;
    five.delta = 4;
    MinStdRandom g5;
    MinStdRandom ref5;
    for (int n = 0; n < 50; ++n) {
        uint32_t bits = 0;
        do {
            bits = (ref5.next() - 1) & 7;
        } while (bits > 4);
        ASSERT_EQ(five.draw(g5), static_cast<int>(bits)) << "draw " << n;
        ASSERT_EQ(g5.state(), ref5.state()) << "draw " << n;
    }

    // No spread: no draw is taken for an integer.
    Ranged<int> fixed;
    fixed.value = 7;
    const uint32_t before = g.state();
    EXPECT_EQ(fixed.draw(g), 7);
    EXPECT_EQ(g.state(), before);
    Ranged<int> wide;
    wide.delta = INT32_MAX;
    EXPECT_GE(wide.draw(g), 0);

    // Compound values draw one scalar per component, in order.
    Ranged<RGBAColor> colour;
    colour.component[3] = ranged(0.5f);
    MinStdRandom a, b;
    EXPECT_EQ(colour.draw(a), RGBAColor(0, 0, 0, 0.5f));
    for (int n = 0; n < 4; ++n) {
        b.next();
    }
    EXPECT_EQ(a.state(), b.state());
}

TEST(EffectValues, FormulasArePolynomialPlusSine) {
    Formula<Vector> f;
    f.a0 = Vector(1, 0);
    f.a1 = Vector(2, 0);
    f.a2 = Vector(3, 0);
    f.a3 = Vector(4, 1);
    f.a4 = Vector(5, 0);
    f.a5 = Vector(6, 0.5f);
    const Vector v = f.simulate(0.5f);
    EXPECT_FLOAT_EQ(v.x, 1 + 1 + 0.75f + 4 * std::sin(8.5f));
    EXPECT_FLOAT_EQ(v.y, std::sin(0.5f));
}

// ---- descriptions ----

TEST(EffectDescriptions, ReadFromJson) {
    std::optional<SystemParams> p =
        parseSystemParamsJson(brixtest::readFile(brixtest::fixturePath("effects/fx/star__collecting.kaps")), "fixture");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "star__collecting");
    ASSERT_EQ(p->layers.size(), 3u);
    const EmitterParams& sparks = p->layers[0];
    EXPECT_EQ(sparks.name, "sparks");
    EXPECT_TRUE(sparks.additive);
    EXPECT_FLOAT_EQ(sparks.emissionTime.value, 0.5f);
    EXPECT_FLOAT_EQ(sparks.emissionTime.delta, 0.25f);
    EXPECT_FLOAT_EQ(sparks.emissionSize.coefficient[0].component[1].value, 20);
    EXPECT_FLOAT_EQ(sparks.lifetime.delta, 0.4f);
    EXPECT_EQ(sparks.imageId.value, 1);
    EXPECT_EQ(sparks.imageId.delta, 2);
    EXPECT_FLOAT_EQ(sparks.particleColor.coefficient[1].component[3].value, -1);
    EXPECT_FLOAT_EQ(sparks.scale.coefficient[4].value, 12);
    EXPECT_FLOAT_EQ(sparks.position.coefficient[2].component[1].value, 60);
    EXPECT_FLOAT_EQ(sparks.drainSpeed.coefficient[0].value, 30);
    EXPECT_FLOAT_EQ(sparks.initialSpeed.delta, 40);

    // Without particle parameters: white, scale 1, one second, quad 0; absent members are 0.
    const EmitterParams& glow = p->layers[1];
    EXPECT_TRUE(glow.visible);
    EXPECT_FALSE(glow.additive);
    EXPECT_FLOAT_EQ(glow.lifetime.value, 1);
    EXPECT_FLOAT_EQ(glow.particleColor.coefficient[0].component[0].value, 1);
    EXPECT_FLOAT_EQ(glow.particleColor.coefficient[0].component[3].value, 1);
    EXPECT_FLOAT_EQ(glow.particleColor.coefficient[1].component[3].value, 0);
    EXPECT_FLOAT_EQ(glow.scale.coefficient[0].value, 1);
    EXPECT_EQ(glow.imageId.value, 0);
    EXPECT_FALSE(p->layers[2].visible);

    // A present parameter object: its absent members are 0.
    p = parseSystemParamsJson(R"({"layers": [{"rangedParticleParams": {}}]})", "inline");
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->layers[0].lifetime.value, 0);
    EXPECT_FLOAT_EQ(p->layers[0].scale.coefficient[0].value, 0);
}

TEST(EffectDescriptions, MalformedDescriptionsAreRefused) {
    const char* cases[] = {
        "not json",
        "[1, 2]",
        R"({"layers": {}})",
        R"({"layers": [1]})",
        R"({"name": 5})",
        R"({"layers": [{"emissionTime": "3"}]})",
        R"({"layers": [{"emissionTime": {"value": "3"}}]})",
        R"({"layers": [{"rangedParticleParams": []}]})",
        R"({"layers": [{"visible": "yes"}]})",
        R"({"layers": [{"emissionSize": {"a0": 1}}]})",
        R"({"layers": [{"rangedParticleParams": {"rangedImageID": {"value": []}}}]})",
    };
    for (const char* text : cases) {
        brixtest::LogCapture log;
        EXPECT_FALSE(parseSystemParamsJson(text, "bad.kaps")) << text;
        EXPECT_TRUE(log.contains("bad.kaps")) << text;
    }
    // Image ids outside the atlas are cut into it.
    brixtest::LogCapture log;
    std::optional<SystemParams> p = parseSystemParamsJson(
        R"({"layers": [{"rangedParticleParams": {"rangedImageID": {"value": -4, "delta": 1e12}}}, {"visible": 1}]})",
        "cut.kaps");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->layers[0].imageId.value, 0);
    EXPECT_EQ(p->layers[0].imageId.delta, kMaxImageIndex);
    EXPECT_TRUE(p->layers[1].visible);
    EXPECT_TRUE(log.contains("cut to"));
}

// ---- emission ----

TEST_F(Effects, ABurstEmitsDensityPlusOneParticlesAtOnce) {
    KaParticleSystem* system = simulate(effect({layer(0, 5)}));
    ASSERT_EQ(system->emitters->count(), 1);
    KaEmitter* emitter = system->emitters->objectAt(0);
    EXPECT_EQ(emitter->parent, system);
    EXPECT_EQ(particlesOf(emitter), 6);
    EXPECT_FALSE(emitter->running);
    step(system, 4);
    EXPECT_EQ(particlesOf(emitter), 6);
}

TEST_F(Effects, ParticlesAreDueAtTheirShareOfTheEmissionTime) {
    KaParticleSystem* system = simulate(effect({layer(2, 10)}));
    KaEmitter* emitter = system->emitters->objectAt(0);
    EXPECT_EQ(particlesOf(emitter), 1);
    step(system, 1);
    EXPECT_EQ(particlesOf(emitter), 3); // indices 0 .. trunc(0.25 * 10)
    step(system, 3);
    EXPECT_EQ(particlesOf(emitter), 11);
    EXPECT_TRUE(emitter->running);
    step(system, 4);
    EXPECT_EQ(particlesOf(emitter), 21);
    EXPECT_FALSE(emitter->running);
    step(system, 2);
    EXPECT_EQ(particlesOf(emitter), 21);

    // A postponed emitter waits, then counts its time from the end of the wait.
    system = simulate(effect({layer(2, 10, 1)}));
    emitter = system->emitters->objectAt(0);
    step(system, 3);
    EXPECT_EQ(particlesOf(emitter), 0);
    step(system, 1);
    EXPECT_EQ(particlesOf(emitter), 1);
    step(system, 1);
    EXPECT_EQ(particlesOf(emitter), 3);

    // A negative emission time never ends.
    system = simulate(effect({layer(-1, 4)}));
    step(system, 40);
    EXPECT_TRUE(system->emitters->objectAt(0)->running);
}

TEST_F(Effects, ParticlesFollowTheirPathsAndDrift) {
    // Direction 90 at speed 50: up the screen at 50 design units per second.
    Ranged<EmitterParams> rising = layer(0, 0);
    rising.initialDirection = ranged(90);
    rising.initialSpeed = ranged(50);
    rising.emissionPosition.coefficient[0].component[0] = ranged(7);
    rising.emissionPosition.coefficient[0].component[1] = ranged(100);
    KaParticleSystem* system = simulate(effect({rising}));
    const EmitterParticle* p = particle(system->emitters->objectAt(0), 0);
    EXPECT_NEAR(p->pos.x, 7, 1e-3f);
    EXPECT_FLOAT_EQ(p->pos.y, 100);
    step(system, 5); // the particle's path is sampled at its age before each step: 1 s here
    EXPECT_NEAR(p->pos.x, 7, 1e-3f);
    EXPECT_NEAR(p->pos.y, 50, 1e-3f);

    // Drain speed 100: on its own path at birth, on the drain path when its age reaches its lifetime.
    Ranged<EmitterParams> drained = layer(0, 0);
    drained.lifetime = ranged(1);
    drained.position.coefficient[0].component[0] = ranged(10);
    drained.drainPosition.coefficient[0].component[0] = ranged(50);
    drained.drainPosition.coefficient[0].component[1] = ranged(60);
    drained.drainSpeed.coefficient[0] = ranged(100);
    system = simulate(effect({drained}));
    p = particle(system->emitters->objectAt(0), 0);
    EXPECT_EQ(p->pos, Vector(10, 0));
    step(system, 5);
    EXPECT_EQ(p->pos, Vector(50, 60));
    EXPECT_TRUE(p->markedForRemoval);

    // A negative lifetime never ends; its size still scales the age.
    Ranged<EmitterParams> endless = layer(0, 0);
    endless.lifetime = ranged(-2);
    endless.scale.coefficient[1] = ranged(1);
    system = simulate(effect({endless}));
    p = particle(system->emitters->objectAt(0), 0);
    step(system, 9);
    EXPECT_FLOAT_EQ(p->scale, 2); // 1 + the normalised age
    step(system, 20);
    EXPECT_FALSE(p->markedForRemoval);

    // Lifetime 0: gone at once.
    Ranged<EmitterParams> flash = layer(0, 0);
    flash.lifetime = ranged(0);
    system = simulate(effect({flash}));
    EXPECT_FALSE(particle(system->emitters->objectAt(0), 0)->visible);
    step(system, 1);
    EXPECT_EQ(particlesOf(system->emitters->objectAt(0)), 0);
}

// A particle given to another element skips the element's own work only while it has none: what game code gives it
// (a command, a child that updates, a picture taken away) still runs.
TEST_F(Effects, WhatGameCodeGivesAParticleStillRuns) {
    BaseElement* elsewhere = BaseElement::create();
    simulate(effect({layer(0, 0)}), nullptr, elsewhere);
    ASSERT_EQ(elsewhere->childrenCount(), 1);
    auto* p = static_cast<KaParticle*>(elsewhere->getChild(0));
    int commands = 0;
    p->scheduleCommand(0.5f, [&commands] { ++commands; });
    step(elsewhere, 3);
    EXPECT_EQ(commands, 1);

    // An updateable child runs its own commands.
    BaseElement* child = BaseElement::create();
    int childCommands = 0;
    child->scheduleCommand(0.5f, [&childCommands] { ++childCommands; });
    p->addChild(child);
    step(elsewhere, 3);
    EXPECT_EQ(childCommands, 1);

    // A picture marked for removal leaves.
    p->removeChild(child);
    ASSERT_NE(p->image, nullptr);
    p->image->markedForRemoval = true;
    step(elsewhere, 1);
    EXPECT_EQ(p->children->nonNullCount, 0);
}

TEST_F(Effects, ParticlesShowQuadsOfTheParticleAtlas) {
    std::optional<SystemParams> p = parseSystemParamsJson(R"({"layers": [{}]})", "plain");
    ASSERT_TRUE(p);
    KaParticleSystem* system = simulate(*p);
    KaEmitter* emitter = system->emitters->objectAt(0);
    EXPECT_EQ(emitter->blendingMode, 1);
    const EmitterParticle* particle0 = particle(emitter, 0);
    ASSERT_NE(particle0, nullptr);
    EXPECT_EQ(particle0->imageId, kParticleAtlas << 16);
    EXPECT_FLOAT_EQ(particle0->lifetime, 1);
    EXPECT_EQ(particle0->color, RGBAColor(1, 1, 1, 1));
    EXPECT_FLOAT_EQ(particle0->scale, 1);
    EXPECT_EQ(particle0->quad, 0);
    EXPECT_EQ(particle0->texture, resources.getTextureResource(kParticleAtlas));
    EXPECT_TRUE(particle0->visible);

    // Given to another element: a centred element with its picture.
    BaseElement* elsewhere = BaseElement::create();
    simulate(*p, nullptr, elsewhere);
    ASSERT_EQ(elsewhere->childrenCount(), 1);
    auto* element = static_cast<KaParticle*>(elsewhere->getChild(0));
    EXPECT_EQ(element->imageId, kParticleAtlas << 16);
    EXPECT_FLOAT_EQ(element->scaleX, 1);
    EXPECT_EQ(element->anchor, HCENTER | VCENTER);
    ASSERT_NE(element->image, nullptr);
    EXPECT_EQ(element->image->quadToDraw, 0);
    EXPECT_EQ(element->image->texture, resources.getTextureResource(kParticleAtlas));
    EXPECT_TRUE(element->visible);

    // An id past the atlas's quads: said once, and those particles show nothing.
    brixtest::LogCapture log;
    Ranged<EmitterParams> outside = layer(0, 2);
    outside.imageId.value = 5000;
    system = simulate(effect({outside}));
    emitter = system->emitters->objectAt(0);
    ASSERT_EQ(particlesOf(emitter), 3);
    EXPECT_EQ(particle(emitter, 2)->texture, nullptr);
    int said = 0;
    for (const std::string& line : log.lines()) {
        said += line.find("quad 5000 of an atlas") != std::string::npos;
    }
    EXPECT_EQ(said, 1);
}

TEST_F(Effects, AnchorsAndOtherParentsOfParticles) {
    BaseElement* anchor = BaseElement::create();
    anchor->setPos(Vector(30, 40));
    BaseElement* elsewhere = BaseElement::create();
    KaParticleSystem* system = simulate(effect({layer(0, 2)}), anchor, elsewhere);
    KaEmitter* emitter = system->emitters->objectAt(0);
    EXPECT_EQ(particlesOf(emitter), 0);
    ASSERT_EQ(elsewhere->childrenCount(), 3);
    EXPECT_EQ(elsewhere->getChild(0)->getPos(), Vector(30, 40));
    EXPECT_EQ(emitter->anchorElement.get(), anchor);
    // Nothing of its own to wait for: the emitter is done as soon as it stops emitting.
    EXPECT_TRUE(emitter->markedForRemoval);

    // A restart throws the emitters away; particles given to another parent stay there.
    system->simulate(effect({layer(0, 0), layer(0, 0)}), nullptr, nullptr, true);
    EXPECT_EQ(system->emitters->count(), 2);
    EXPECT_EQ(system->childrenCount(), 2);
    EXPECT_EQ(elsewhere->childrenCount(), 3);
}

TEST_F(Effects, AnEffectPlayingUnderItsOwnAnchorGoesWithIt) {
    // The loading screen's idle effect runs for ever, anchored on the screen that holds it.
    BaseElement* screen = kaAlloc<BaseElement>()->init();
    KaParticleSystem* system = simulate(effect({layer(1000, 2)}), screen);
    screen->addChild(system);
    step(screen, 2);
    utility::weak<BaseElement> weakScreen(screen);
    utility::weak<KaParticleSystem> weakSystem(system);
    KaAutoReleasePool::instance()->clearPool(true);
    ASSERT_TRUE(weakSystem.get());
    release(screen);
    KaAutoReleasePool::instance()->clearPool(true);
    EXPECT_EQ(weakScreen.get(), nullptr);
    EXPECT_EQ(weakSystem.get(), nullptr);
}

TEST_F(Effects, OnFinishedRunsOnceWhenTheLastEmitterIsDone) {
    Ranged<EmitterParams> shortLived = layer(0, 1);
    shortLived.lifetime = ranged(0.5f);
    Ranged<EmitterParams> longLived = layer(0.5f, 2);
    longLived.lifetime = ranged(1);
    Ranged<EmitterParams> hidden = layer(0, 3);
    hidden.visible = false;
    KaParticleSystem* system = simulate(effect({shortLived, longLived, hidden}));
    int finished = 0;
    system->onFinished = [&finished] { ++finished; };
    EXPECT_EQ(system->emitters->count(), 2);
    EXPECT_EQ(system->activeEmitters, 2);
    step(system, 4);
    EXPECT_EQ(system->activeEmitters, 1);
    EXPECT_EQ(finished, 0);
    step(system, 4);
    EXPECT_EQ(finished, 1);
    step(system, 4);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(system->children->nonNullCount, 0); // finished emitters leave the system

    // Only invisible layers: nothing ever finishes.
    system = simulate(effect({hidden}));
    system->onFinished = [&finished] { ++finished; };
    step(system, 8);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(system->emitters->count(), 0);
}

TEST_F(Effects, StoppedEmittersEmitNothingAndNeverFinish) {
    Ranged<EmitterParams> l = layer(2, 4);
    l.lifetime = ranged(0.5f);
    KaParticleSystem* system = simulate(effect({l}));
    int finished = 0;
    system->onFinished = [&finished] { ++finished; };
    step(system, 2);
    KaEmitter* emitter = system->emitters->objectAt(0);
    const int before = particlesOf(emitter);
    EXPECT_GT(before, 0);
    emitter->stopped = true;
    step(system, 1);
    EXPECT_LE(particlesOf(emitter), before);
    step(system, 12);
    EXPECT_EQ(particlesOf(emitter), 0);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(system->children->nonNullCount, 1);
}

// A kept particle's slot is taken again by the next one, lowest first (the newest is not always the last slot), and
// an endless emitter of short-lived particles keeps a few slots, not one per particle it ever emitted.
TEST_F(Effects, DeadParticlesFreeTheirSlots) {
    Ranged<EmitterParams> l = layer(-1, 4);
    l.lifetime = ranged(0.5f);
    KaParticleSystem* system = simulate(effect({l}));
    KaEmitter* emitter = system->emitters->objectAt(0);
    step(system, 3);
    ASSERT_EQ(particlesOf(emitter), 4);
    step(system, 1); // the first is gone, the fifth takes its slot
    ASSERT_EQ(particlesOf(emitter), 4);
    ASSERT_NE(particle(emitter, 0), nullptr);
    EXPECT_FLOAT_EQ(particle(emitter, 0)->age, 0);
    EXPECT_FLOAT_EQ(particle(emitter, 3)->age, 0.25f);
    step(system, 400);
    EXPECT_LE(particlesOf(emitter), 4);
    EXPECT_EQ(particle(emitter, 4), nullptr);
    EXPECT_EQ(particle(emitter, 5), nullptr);
}

TEST_F(Effects, HugeDensitiesAreSpreadOverUpdates) {
    brixtest::LogCapture log;
    KaParticleSystem* system = simulate(effect({layer(-1, 1e9f)}));
    KaEmitter* emitter = system->emitters->objectAt(0);
    EXPECT_EQ(particlesOf(emitter), 1);
    step(system, 1);
    EXPECT_EQ(particlesOf(emitter), 1 + KaEmitter::kMaxEmissionsPerUpdate);
    EXPECT_TRUE(log.contains("more than"));
}

// ---- drawing ----

namespace {

class EffectDrawing : public brixtest::GLTest {
protected:
    // One additive red particle, four times its quad's size, where the effect is.
    static Ranged<EmitterParams> additiveRed() {
        Ranged<EmitterParams> red = layer(0, 0);
        red.additive = true;
        red.scale.coefficient[0] = ranged(4);
        // The emitter's own colour multiplies its particles': its default (all 0) would hide them.
        for (int i = 0; i < 4; ++i) {
            red.color.coefficient[0].component[i] = ranged(1);
        }
        return red;
    }

    TestResources resources;
};

// A design screen with an effect and an element that may receive its particles, both centred on it. The receiver
// comes first: it updates before the effect emits, so that a particle born in an update is not aged in the same one
// there either.
struct EffectOnScreen {
    EffectOnScreen() {
        screen->setSize(Vector(640, 960));
        receiver->setAnchors(HCENTER | VCENTER);
        system->setAnchors(HCENTER | VCENTER);
        screen->addChild(receiver);
        screen->addChild(system);
    }
    BaseElement* screen = BaseElement::create();
    BaseElement* receiver = BaseElement::create();
    KaParticleSystem* system = KaParticleSystem::create();
};

} // namespace

TEST_F(EffectDrawing, TheNewestParticleIsDrawnLowestAndTheBlendingIsRestored) {
    KaEmitter* emitter = KaEmitter::create();
    std::vector<std::string> order;
    for (const char* label : {"0", "1", "2"}) {
        emitter->addChild(scenetest::ProbeElement::create(&order, label));
    }
    emitter->blendingMode = BLENDING_ADDITIVE;
    emitter->draw();
    EXPECT_EQ(order, (std::vector<std::string>{"2.draw", "1.draw", "0.draw"}));
    // Blending reaches GL with the next draw or flush.
    flushHeldTexturedQuads();
    GLint src = 0;
    GLint dst = 0;
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &src);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dst);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);

    // An additive red particle in the middle of the screen.
    KaParticleSystem* system = KaParticleSystem::create();
    system->setAnchors(HCENTER | VCENTER);
    system->simulate(effect({additiveRed()}), nullptr, nullptr, true);
    BaseElement* screen = BaseElement::create();
    screen->setSize(Vector(640, 960));
    screen->addChild(system);
    beginFrame();
    screen->draw();
    EXPECT_PIXEL_NEAR(designPixel(320, 480), 255, 0, 0, 255, 2);
    EXPECT_PIXEL_NEAR(designPixel(360, 480), 0, 0, 0, 255, 2);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dst);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
}

// An additive particle adds to what is below it, inside its emitter (whose blending it draws under) as well as in
// another element that receives the particles (where it sets the blending itself).
TEST_F(EffectDrawing, AdditiveParticlesAddWhereverTheyAreDrawn) {
    for (const bool ownEmitter : {true, false}) {
        SCOPED_TRACE(ownEmitter ? "in its emitter" : "in another element");
        EffectOnScreen on;
        on.system->simulate(effect({additiveRed()}), nullptr, ownEmitter ? nullptr : on.receiver, true);
        beginFrame();
        glClearColor(0.25f, 0.25f, 0.25f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        on.screen->draw();
        EXPECT_PIXEL_NEAR(designPixel(320, 480), 255, 64, 64, 255, 2);
        EXPECT_PIXEL_NEAR(designPixel(360, 480), 64, 64, 64, 255, 2);
    }
}

// Particles an emitter keeps draw the very pixels that the same particles draw as elements of another parent:
// moving, turning, growing and fading, newest lowest.
TEST_F(EffectDrawing, KeptParticlesDrawAsParticleElementsWould) {
    Ranged<EmitterParams> l = layer(1, 12);
    l.lifetime = ranged(2);
    l.initialDirection = ranged(30);
    l.initialSpeed = ranged(300); // far enough apart that the order of drawing does not show
    l.rotation.coefficient[1] = ranged(90);
    l.scale.coefficient[0] = ranged(1.5f);
    l.scale.coefficient[1] = ranged(2);
    l.particleColor.coefficient[0].component[1] = ranged(0.5f);
    l.particleColor.coefficient[1].component[3] = ranged(-0.4f);
    l.emissionPosition.coefficient[1].component[1] = ranged(-60);
    for (int i = 0; i < 4; ++i) {
        l.color.coefficient[0].component[i] = ranged(1);
    }
    std::vector<uint8_t> pictures[2];
    for (const bool kept : {true, false}) {
        EffectOnScreen on;
        on.system->simulate(effect({l}), nullptr, kept ? nullptr : on.receiver, true);
        step(on.screen, 3);
        beginFrame();
        on.screen->draw();
        flushHeldTexturedQuads();
        pictures[kept ? 0 : 1] = readScreen();
    }
    size_t lit = 0;
    for (size_t i = 0; i < pictures[0].size(); i += 4) {
        lit += pictures[0][i] != 0;
    }
    EXPECT_GT(lit, 30u);
    EXPECT_TRUE(pictures[0] == pictures[1]);
}

// ---- the effect factory ----

namespace {

class FxFactoryTest : public Effects {
protected:
    void SetUp() override {
        bundle = brixtest::homePath("bundle");
        std::filesystem::create_directories(bundle + "/fx");
        setenv("BRIX_BUNDLE", bundle.c_str(), 1);
    }
    void TearDown() override { unsetenv("BRIX_BUNDLE"); }

    void writeFx(const std::string& name, const std::string& text) {
        std::ofstream(bundle + "/fx/" + name + ".kaps") << text;
    }
    std::string fixture() { return brixtest::readFile(brixtest::fixturePath("effects/fx/star__collecting.kaps")); }

    std::string bundle;
    FxFactory factory;
};

} // namespace

TEST_F(FxFactoryTest, DescriptionsAreReadOnceAndCached) {
    writeFx("star__collecting", fixture());
    KaParticleSystem* first = factory.createCenteredFx(FxFactory::star__collecting, nullptr, nullptr, true);
    std::filesystem::remove(bundle + "/fx/star__collecting.kaps");
    KaParticleSystem* second = factory.createCenteredFx(FxFactory::star__collecting, nullptr, nullptr, true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->anchor, HCENTER | VCENTER);
    EXPECT_EQ(first->parentAnchor, HCENTER | VCENTER);
    EXPECT_EQ(first->parent, nullptr);
    ASSERT_EQ(first->emitters->count(), 2);
    ASSERT_EQ(second->emitters->count(), 2);
    EXPECT_EQ(first->emitters->objectAt(0)->blendingMode, 3);
    // Each effect draws its own variations.
    KaEmitter* a = first->emitters->objectAt(0);
    KaEmitter* b = second->emitters->objectAt(0);
    EXPECT_NE(std::vector<float>({a->emissionTime, a->emissionDensity, a->emissionPostpone}),
              std::vector<float>({b->emissionTime, b->emissionDensity, b->emissionPostpone}));
    EXPECT_EQ(factory.cache.size(), 1u);
    EXPECT_EQ(FxFactory::shared(), FxFactory::shared());
    EXPECT_EQ(FxFactory::shared()->paths.at(FxFactory::iceb_crach), "fx/iceb_crach.kaps");
}

TEST_F(FxFactoryTest, AlwaysReloadReadsEveryTime) {
    factory.alwaysReload = true;
    writeFx("blob", R"({"name": "one"})");
    EXPECT_EQ(factory.loadFx(FxFactory::blob).name, "one");
    writeFx("blob", R"({"name": "two"})");
    EXPECT_EQ(factory.loadFx(FxFactory::blob).name, "two");
    factory.alwaysReload = false;
    writeFx("blob", R"({"name": "three"})");
    EXPECT_EQ(factory.loadFx(FxFactory::blob).name, "two");

    // Reloading everything reads every file.
    for (const auto& [name, path] : factory.paths) {
        writeFx(path.substr(3, path.size() - 8), R"({"name": "all"})");
    }
    factory.reloadAll();
    EXPECT_EQ(factory.cache.size(), static_cast<size_t>(FxFactory::kFxCount));
    EXPECT_EQ(factory.loadFx(FxFactory::blok).name, "all");
    EXPECT_EQ(factory.loadFx(FxFactory::blob).name, "all");
}

// An element warms its effect as it is built: the file is read then, and the play that follows reads nothing. Without
// the file there is nothing to warm, and the process goes on.
TEST_F(FxFactoryTest, APreloadReadsTheFileBeforeThePlay) {
    EXPECT_FALSE(factory.preload(FxFactory::water_part));
    EXPECT_TRUE(factory.cache.empty());
    writeFx("water_part", fixture());
    EXPECT_TRUE(factory.preload(FxFactory::water_part));
    EXPECT_EQ(factory.cache.count(FxFactory::water_part), 1u);
    std::filesystem::remove(bundle + "/fx/water_part.kaps");
    EXPECT_TRUE(factory.preload(FxFactory::water_part));
    KaParticleSystem* splash = factory.createCenteredFx(FxFactory::water_part, nullptr, nullptr, true);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->emitters->count(), 2);
}

TEST_F(FxFactoryTest, InvalidDescriptionsAndNamesGiveEmptyEffects) {
    brixtest::LogCapture log;
    writeFx("thank_1", "{ not json");
    const SystemParams& p = factory.loadFx(FxFactory::thank_1);
    EXPECT_TRUE(p.layers.empty());
    EXPECT_TRUE(log.contains("fx/thank_1.kaps"));
    EXPECT_TRUE(factory.loadFx(static_cast<FxFactory::Fxname>(32)).layers.empty());
    EXPECT_TRUE(log.contains("no effect 32"));
    KaParticleSystem* none = factory.createCenteredFx(FxFactory::thank_1, nullptr, nullptr, true);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->childrenCount(), 0);
}

TEST_F(FxFactoryTest, AMissingFileEndsTheProcessAfterSayingWhichOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(factory.loadFx(FxFactory::water_part), ::testing::ExitedWithCode(1),
                "effect file \"fx/water_part.kaps\".*missing");
}

// An effect file is bounded before it is read: one over MAX_FX_FILE_BYTES is not read, said once, and shows nothing;
// one at the bound is read.
TEST_F(FxFactoryTest, AnEffectFileOverItsBoundIsNotRead) {
    factory.alwaysReload = true;
    const std::string description = R"({"name": "big"})";
    const std::string path = bundle + "/fx/blob.kaps";
    for (size_t size : {MAX_FX_FILE_BYTES, MAX_FX_FILE_BYTES + 1}) {
        SCOPED_TRACE(size);
        std::ofstream(path, std::ios::trunc) << description << std::string(size - description.size(), ' ');
        brixtest::LogCapture log;
        const bool over = size > MAX_FX_FILE_BYTES;
        EXPECT_EQ(over ? "" : "big", factory.loadFx(FxFactory::blob).name);
        EXPECT_EQ(over, log.contains("FxFactory: effect file \"fx/blob.kaps\" is larger than 1048576 bytes; it shows "
                                     "nothing"));
    }
}
