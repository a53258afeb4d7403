/*
 * Steps particle systems and an animations pool by hand with chosen time steps, then checks their
 * public fields and, for textured particles, the drawn pixels. Many tests take a CountingSystem
 * from stillSystem, set the few fields under test and only then call startSystem, because a new
 * particle takes its start values from the system at that moment. run calls update in equal steps.
 * The pool tests rely on delegate calls: a timeline or system reports its end in one update and
 * leaves the pool in the next.
 */
#include "kaframework/visual/Particles.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/AnimationsPool.h"
#include "kaframework/visual/ImageMultiDrawer.h"
#include "kaframework/visual/ParticlesBaseElement.h"
#include "kaframework/visual/ParticlesSystem.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/kaframework/visual/elements/ElementsTestSupport.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace elementstest;

namespace {

// Counts the particles it makes and the delegate calls it gets.
class CountingSystem : public ParticlesSystem, public ParticleSystemDelegate {
public:
    static CountingSystem* create(int capacity) {
        auto* s = autorelease(kaAlloc<CountingSystem>());
        s->initWithCapacity(capacity);
        return s;
    }
    // The base fills the particle in first. Particles of a burst and particles made by rate both
    // come through here, so made counts either kind.
    void initParticle(Particle* p) override {
        ParticlesSystem::initParticle(p);
        ++made;
    }
    void particlesFinished(ParticlesSystem*) override { ++finishedCalls; }

    // Grows only: particles that die lower particleCount but not this.
    int made = 0;
    int finishedCalls = 0;
};

// A system whose particles live `life` seconds without moving.
CountingSystem* stillSystem(int capacity, float life) {
    CountingSystem* s = CountingSystem::create(capacity);
    s->life = life;
    // Equal start and end colours keep the colour constant, so a test that wants a fade changes
    // endColor alone.
    s->startColor = RGBAColor(1, 1, 1, 1);
    s->endColor = RGBAColor(1, 1, 1, 1);
    return s;
}

void run(BaseElement* e, float seconds, float step) {
    // The half step taken off the limit absorbs the rounding of the summed floats, so the number
    // of updates is exact: 0.3 s in steps of 0.05 stops below 0.275 and gives 6.
    for (float t = 0; t < seconds - step / 2; t += step) {
        e->update(step);
    }
}

} // namespace

TEST(ClassicParticles, EmitsByRateForItsDurationThenDiesOut) {
    CountingSystem* s = stillSystem(50, 1);
    s->duration = 2;
    s->emissionRate = 10;
    s->startSystem(0);
    // Ten a second for 2 s makes about 20. The last are born close to 2 s and live 1 s, so some
    // remain at 2.9 s and none at 3.3 s.
    run(s, 2.1f, 0.05f);
    EXPECT_FALSE(s->active);
    // One more or less is allowed, since forty-odd steps of 0.05 do not add up to exactly 2 s.
    EXPECT_NEAR(s->made, 20, 1);
    EXPECT_GT(s->particleCount, 0);
    run(s, 0.8f, 0.05f);
    EXPECT_GT(s->particleCount, 0);
    run(s, 0.4f, 0.05f);
    EXPECT_EQ(s->particleCount, 0);
}

TEST(ClassicParticles, EmissionFollowsTheRateUpToTheCapacity) {
    CountingSystem* s = stillSystem(10, 5);
    s->duration = -1;
    s->emissionRate = 10;
    s->startSystem(0);
    // One particle is due every 0.1 s: 0.35 s makes three, and the 0.05 s left over stays in
    // emitCounter for the next update.
    s->update(0.35f);
    EXPECT_EQ(s->particleCount, 3);
    EXPECT_NEAR(s->emitCounter, 0.05f, 1e-5f);
    // Five seconds at this rate would ask for 50 more; the capacity stops the count at 10.
    s->update(5);
    EXPECT_EQ(s->particleCount, 10);

    // Without a rate only the burst of startSystem shows.
    CountingSystem* burst = stillSystem(10, 5);
    burst->duration = -1;
    burst->startSystem(4);
    run(burst, 1, 0.1f);
    EXPECT_EQ(burst->made, 4);

    // A burst above the capacity ends at the capacity.
    brixtest::LogCapture log;
    burst->startSystem(25);
    EXPECT_EQ(burst->particleCount, 10);
    EXPECT_TRUE(burst->active);
    EXPECT_TRUE(log.contains("capacity is 10"));
    // A full system refuses the particle and reports it by returning false, without growing.
    EXPECT_FALSE(burst->addParticle());
}

TEST(ClassicParticles, ParticlesStartAtTheEmitPositionOrTheElement) {
    CountingSystem* s = stillSystem(4, 1);
    s->x = 30;
    s->y = 40;
    // No emitPosition is set yet, so the element's own x and y serve as the start.
    s->startSystem(1);
    EXPECT_EQ(s->particles[0].position, Vector(30, 40));
    s->emitPosition = Vector(-5, 7);
    // The second burst writes its particle at index 0 again although the first one had not died:
    // startSystem begins the list anew.
    s->startSystem(1);
    EXPECT_EQ(s->particles[0].position, Vector(-5, 7));
    EXPECT_EQ(s->particles[0].startPosition, Vector(-5, 7));
}

// Radial and tangential pushes need a direction from the start: a particle still at its start gets none.
TEST(ClassicParticles, AccelerationsAndEndValues) {
    CountingSystem* s = stillSystem(4, 10);
    s->radialAccel = 100;
    s->tangentialAccel = 100;
    s->startSystem(1);
    run(s, 1, 0.1f);
    EXPECT_EQ(s->particles[0].position, s->particles[0].startPosition);
    EXPECT_EQ(s->particles[0].scale, Vector(1, 1)); // no end scale: the start scale stays

    // Moving away along +x: the radial push speeds it up along x, the tangential one pushes it along +y.
    s->speed = 10;
    s->startSystem(1);
    // Two updates are needed: during the first the particle still sits at its start and gets no
    // push, it only moves off along +x; the second finds a direction to push in.
    s->update(0.1f);
    s->update(0.1f);
    EXPECT_GT(s->particles[0].velocity.x, 10);
    EXPECT_GT(s->particles[0].velocity.y, 0);

    // End values are reached linearly over the life.
    CountingSystem* fade = stillSystem(4, 1);
    fade->endColor = RGBAColor(0, 0, 0, 0);
    fade->endScale = Vector(3, 3);
    fade->rotationSpeedStart = 90;
    fade->startSystem(1);
    // Half the life has passed: alpha goes from 1 to 0.5, scale from 1 to 1 + (3 - 1) / 2 = 2. The
    // rotation speed is given in degrees, but the particle's angle is in radians: 90 x 0.5 = 45
    // degrees = pi / 4.
    run(fade, 0.5f, 0.1f);
    EXPECT_NEAR(fade->particles[0].color.a, 0.5f, 1e-4f);
    EXPECT_NEAR(fade->particles[0].scale.x, 2, 1e-4f);
    EXPECT_NEAR(fade->particles[0].rotation, M_PI / 4, 1e-4f);

    // Variances stay within their spread.
    CountingSystem* spread = stillSystem(200, 1);
    spread->lifeVariance = 0.5f;
    spread->startScaleVariance = Vector(0.5f, 0.25f);
    // Switched off so that each axis can be held to its own variance, 0.5 for x and 0.25 for y.
    spread->uniformScaleVariance = false;
    // No update follows, so timeToLive is still the life as drawn: 1 give or take 0.5.
    spread->startSystem(200);
    for (int i = 0; i < spread->particleCount; ++i) {
        const Particle& p = spread->particles[static_cast<size_t>(i)];
        EXPECT_GE(p.timeToLive, 0.5f);
        EXPECT_LE(p.timeToLive, 1.5f);
        EXPECT_LE(std::fabs(p.scale.x - 1), 0.5f);
        EXPECT_LE(std::fabs(p.scale.y - 1), 0.25f);
    }
}

TEST(ClassicParticles, ARemovedParticleLeavesItsPlaceToTheLast) {
    TestResources resources;
    BaseElement* prototype = BaseElement::create();
    prototype->width = 10;
    prototype->height = 20;
    ParticlesBaseElement* s =
        autorelease(kaAlloc<ParticlesBaseElement>())->initWithBaseElementandCapacity(prototype, 3);
    ASSERT_NE(s, nullptr);
    s->life = 5;
    // The clones are made ahead, one for each place of the capacity; starting three particles
    // takes all of them out of the pool and makes them children.
    EXPECT_EQ(s->pool.size(), 3u);
    s->startSystem(3);
    EXPECT_EQ(s->pool.size(), 0u);
    ASSERT_EQ(s->childrenCount(), 3);
    BaseElement* third = s->getChild(2);
    EXPECT_EQ(third->parent, s);
    EXPECT_FLOAT_EQ(s->particles[2].width, 10);
    s->particles[2].position = Vector(11, 12);
    // With no time left the particle goes even in an update of 0 s. The last particle and the last
    // child must both move to index 0, as a child is matched to its particle by index; the same
    // update then writes the position to the child.
    s->particles[0].timeToLive = 0;
    s->update(0);
    EXPECT_EQ(s->particleCount, 2);
    EXPECT_EQ(s->childrenCount(), 2);
    EXPECT_EQ(s->getChild(0), third);
    EXPECT_EQ(third->getPos(), Vector(11, 12));

    // A burst beyond the pool clones more.
    s->startSystem(3);
    EXPECT_EQ(s->childrenCount(), 3);
    brixtest::LogCapture log;
    EXPECT_EQ(autorelease(kaAlloc<ParticlesBaseElement>())->initWithBaseElementandCapacity(nullptr, 3), nullptr);
    EXPECT_TRUE(log.contains("no prototype"));
}

TEST(ClassicParticles, TheDelegateHearsOfAStoppedEmptySystemOnEveryUpdate) {
    CountingSystem* s = stillSystem(4, 0.1f);
    s->delegate = s;
    s->startSystem(1);
    s->update(0.05f);
    EXPECT_EQ(s->finishedCalls, 0); // active
    // Being empty is not enough: the delegate is called only once the system is stopped as well.
    s->stopSystem();
    run(s, 0.3f, 0.05f);
    EXPECT_EQ(s->particleCount, 0);
    // How many calls the run gave depends on the step in which the particle died, so only the two
    // further updates are counted exactly.
    const int calls = s->finishedCalls;
    EXPECT_GT(calls, 0);
    s->update(0.05f);
    s->update(0.05f);
    EXPECT_EQ(s->finishedCalls, calls + 2);
}

// The particles' scatter starts from the same draw in every test, whatever the tests before it in the process drew.
TEST(ClassicParticles, ScatterStartsAgainAfterEachTest) {
    const auto scatter = [] {
        CountingSystem* s = stillSystem(4, 1);
        s->positionVariance = Vector(100, 100);
        s->startSystem(4);
        std::vector<float> xs;
        for (int i = 0; i < s->particleCount; ++i) {
            xs.push_back(s->particles[i].position.x);
        }
        return xs;
    };
    // The first burst follows a reset directly, so the one after the second reset must repeat it
    // to the last bit, while the burst in between carries on with the sequence and differs.
    resetProcessHooks();
    const std::vector<float> first = scatter();
    ASSERT_EQ(first.size(), 4u);
    EXPECT_NE(first, scatter()) << "two bursts in one test drew the same scatter";
    resetProcessHooks();
    EXPECT_EQ(first, scatter());
}

// ---- quads of a texture ----

class TextureParticles : public brixtest::GLTest {
protected:
    // Provides the particle atlas for as long as the fixture lives.
    TestResources resources;
};

TEST_F(TextureParticles, ParticlesAreDrawnAsQuadsInTheirOwnColours) {
    Particles* s = autorelease(kaAlloc<Particles>())->initWithQuadCapacity(quadId(kParticleAtlas, 1), 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 640);
    EXPECT_EQ(s->firstQuad, 1);
    s->life = 10;
    s->emitPosition = Vector(320, 480);
    s->startScale = Vector(4, 4);
    s->startColor = s->endColor = RGBAColor(1, 1, 1, 1);
    s->startSystem(1);
    // The particle keeps the unscaled size of its quad, 4. Drawn at scale 4 it spans 16 units, x
    // from 312 to 328, so 320 is green and 340 is background.
    EXPECT_FLOAT_EQ(s->particles[0].width, 4);
    s->update(0.1f);
    s->draw();
    EXPECT_PIXEL_NEAR(designPixel(320, 480), 0, 255, 0, 255, 2);
    EXPECT_PIXEL_NEAR(designPixel(340, 480), 0, 0, 0, 255, 2);

    // The corners turn with the particle.
    s->particles[0].rotation = static_cast<float>(M_PI / 2);
    s->particles[0].scale = Vector(2, 1);
    // Called directly to rebuild the corners from the changed fields. The quad is now 8 x 4, its
    // top-left corner at (-4, -2) from the centre; a quarter turn takes that to (2, -4), hence
    // (322, 476).
    s->onParticleUpdated(&s->particles[0], 0);
    const Quad2D& q = s->drawer->vertexQuads[0];
    EXPECT_NEAR(q.tl.x, 322, 1e-4f);
    EXPECT_NEAR(q.tl.y, 476, 1e-4f);

    // Removing moves the last entry's quads and colour into the hole.
    s->startSystem(2);
    s->drawer->colors[1] = RGBAColor(0.5f, 0, 0, 1);
    s->particleCount = 2;
    // particleCount still includes the particle being removed when this runs, so the last entry is
    // index 1; the colour set by hand shows that it was copied to index 0.
    s->onParticleRemoved(&s->particles[0], 0);
    EXPECT_EQ(s->drawer->colors[0], RGBAColor(0.5f, 0, 0, 1));

    brixtest::LogCapture log;
    // The resource id sits above the low 16 bits, so this asks for resource 77, which the test
    // resources do not know.
    EXPECT_EQ(autorelease(kaAlloc<Particles>())->initWithQuadCapacity(77 << 16, 4), nullptr);
    EXPECT_TRUE(log.contains("no image resource 77"));
}

// ---- animations pool ----

TEST(AnimationsPoolTest, FinishedTimelinesLeaveAtTheNextUpdate) {
    AnimationsPool* pool = AnimationsPool::allocAndAutorelease()->init();
    BaseElement* flash = BaseElement::create();
    BaseElement* stays = BaseElement::create();
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    t->addKeyFrame(KeyFrame::makePos(5, 5, 0, 0.1f));
    // The pool learns that the element is done only through this delegate; without it flash would
    // stay a child.
    t->delegate = pool;
    flash->addTimelinewithID(t, 0);
    pool->addChild(stays);
    pool->addChild(flash);
    flash->playTimeline(0);

    pool->update(0.05f);
    EXPECT_EQ(pool->childrenCount(), 2);
    pool->update(0.1f); // the timeline finishes here: the child is still drawn after this update
    EXPECT_EQ(pool->finished->count(), 1);
    EXPECT_EQ(pool->getChild(1), flash);
    pool->update(0.1f);
    EXPECT_EQ(pool->childrenCount(), 1);
    EXPECT_EQ(pool->getChild(0), stays);
    EXPECT_EQ(pool->finished->count(), 0);

    // An element queued twice is removed once; one that is not a child changes nothing.
    pool->timelineFinished(t);
    pool->particlesFinished(nullptr);
    BaseElement* other = BaseElement::create();
    Timeline* otherTimeline = Timeline::createWithMaxKeyFrames(1);
    other->addTimelinewithID(otherTimeline, 0);
    pool->timelineFinished(otherTimeline);
    pool->update(0);
    EXPECT_EQ(pool->childrenCount(), 1);
    EXPECT_EQ(pool->finished->count(), 0);
}

TEST(AnimationsPoolTest, ParticleSystemsLeaveOnceDiedOut) {
    AnimationsPool* pool = AnimationsPool::allocAndAutorelease()->init();
    CountingSystem* s = stillSystem(2, 0.1f);
    s->delegate = pool;
    pool->addChild(s);
    s->startSystem(1);
    s->stopSystem();
    int updates = 0;
    // The limit turns a system that never empties into a failed check instead of an endless loop.
    while (s->particleCount > 0 && updates < 100) {
        pool->update(0.05f);
        ++updates;
    }
    EXPECT_EQ(pool->getChild(0), s);
    // The update in which the last particle dies does not report it; this one finds the system
    // empty and calls the delegate, and the next removes it.
    pool->update(0.05f); // tells the pool
    EXPECT_EQ(pool->getChild(0), s);
    pool->update(0.05f);
    EXPECT_EQ(pool->childrenCount(), 0);
    // The finished list never grows across a long run.
    for (int i = 0; i < 50; ++i) {
        pool->update(0.05f);
        EXPECT_EQ(pool->finished->count(), 0);
    }
}
