/*
 * Checks how contacts and joint destructions in a Box2D world reach the registered delegates: in
 * what order, with which object first, and where the offer stops. The tests put overlapping discs
 * or a jointed pair into a fresh scene, step the world or destroy a body, and mostly compare what
 * the Recorder delegates wrote into one shared log. The listeners are reached through instance()
 * and so outlive a single test, while the delegates live on a test's stack; each test therefore
 * takes its delegates off again before it ends. The last test swaps the Recorder for a Remover,
 * which asks for an object's removal while the step is still running.
 */
#include "game/world/scene/ContactListener.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "tests/game/world/scene/SceneTestSupport.h"
#include "tests/support/LogCapture.h"

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using worldtest::designOf;

namespace {

// Writes down what it is offered: "name: a-kind/b-kind".
class Recorder : public ContactBeginDelegate, public ContactEndDelegate, public DestructionDelegate {
public:
    // Holds a reference to the log, so the log must outlive the recorder; the fixture's member
    // does. The claims flag is the answer to contact begins and joint destructions, not to contact
    // ends.
    Recorder(std::vector<std::string>& log, const char* name, bool claims) : log_(log), name_(name), claims_(claims) {}
    bool handleBeginCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact*) override {
        log_.push_back(name_ + ": " + std::to_string(a->kind) + "/" + std::to_string(b->kind));
        // Overwritten at each offer, so it names the first object of the latest contact only.
        lastA = a;
        return claims_;
    }
    bool handleEndCollision(SingleBodyObject* a, SingleBodyObject* b, b2Contact*) override {
        log_.push_back(name_ + " end");
        return false;
    }
    bool handleJointDestruction(b2Joint*) override {
        log_.push_back(name_ + " joint");
        return claims_;
    }
    SingleBodyObject* lastA = nullptr;

private:
    std::vector<std::string>& log_;
    std::string name_;
    bool claims_;
};

// GoogleTest makes a new fixture for each test, so the log starts empty each time; the listeners'
// lists do not start over with it.
class ContactDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.setUp();
        scene = env.newScene();
    }
    void TearDown() override { env.tearDown(); }

    // A dynamic disc of the kind at a level position.
    worldtest::TestPolygon* disc(GameBodyType kind, const char* x, const char* y) {
        // Level values: 100 becomes 200 design pixels or 1 m. Two discs of radius 20 placed at 100
        // and 105 overlap deeply, so their contact begins in the first step.
        return worldtest::bodyIn(scene,
                                 designOf({{"shapeType", "circle"},
                                           {"radius", "20"},
                                           {"x", x},
                                           {"y", y},
                                           {"body_type", "dynamic"},
                                           {"density", "1"}}),
                                 kind);
    }
    // Steps the Box2D world directly and not through the scene's update, so the log shows what one
    // step's callbacks did and nothing else. 15 and 30 are the velocity and position iterations.
    void step() { scene->world->Step(0.0167f, 15, 30); }
    // Two discs held together by a distance joint; the second is answered.
    worldtest::TestPolygon* jointPair(worldtest::TestPolygon*& first) {
        // Set through the reference before the return, so a caller may pass in a null pointer.
        first = disc(GameBody::Candy, "100", "100");
        worldtest::TestPolygon* second = disc(GameBody::Candy, "300", "100");
        // Only the bodies are filled in; anchors and length keep their defaults, since the tests
        // need the joint to exist, not to hold a given distance.
        b2DistanceJointDef def;
        def.bodyA = first->body;
        def.bodyB = second->body;
        scene->world->CreateJoint(&def);
        return second;
    }

    worldtest::WorldEnvironment env;
    GameScene* scene = nullptr;
    std::vector<std::string> log;
};

} // namespace

// The first recorder declines and the star's claims, so the third, registered last, must stay
// silent. The hero's 2048 comes before the star's 8192 although the star was created first.
TEST_F(ContactDispatchTest, ObjectsArriveLowerKindFirstAndTheFirstClaimStopsTheRest) {
    Recorder first(log, "first", false), star(log, "star", true), late(log, "late", false);
    ContactListener& listener = ContactListener::instance();
    listener.addContactBeginDelegate(&first);
    listener.addContactBeginDelegate(&star);
    listener.addContactBeginDelegate(&late);
    // The star overlaps the hero; created star first, so Box2D's fixture A may be either.
    disc(GameBody::Star, "100", "100");
    worldtest::TestPolygon* hero = disc(GameBody::Hero, "105", "100");
    step();
    EXPECT_EQ(log, (std::vector<std::string>{"first: 2048/8192", "star: 2048/8192"}));
    EXPECT_EQ(first.lastA, hero);
    // The recorders die with this scope, so the listener must not keep their addresses.
    listener.resetDelegates();
}

// With two kinds of 64 there is no lower one to put first, so the order of the contact's fixtures
// decides.
TEST_F(ContactDispatchTest, EqualKindsKeepFixtureOrderAndObjectlessBodiesAreIgnored) {
    Recorder recorder(log, "r", false);
    ContactListener::instance().addContactBeginDelegate(&recorder);
    worldtest::TestPolygon* a = disc(GameBody::Candy, "100", "100");
    disc(GameBody::Candy, "105", "100");
    step();
    ASSERT_EQ(log.size(), 1u);
    // Box2D may make either disc fixture A, so the expected object is read from the contact itself
    // and not from the order of creation.
    b2Contact* contact = scene->world->GetContactList();
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(recorder.lastA, SingleBodyObject::objectOf(contact->GetFixtureA()->GetBody()));
    (void)a;

    // A body with no game object on it.
    log.clear();
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(3, 3);
    // At (3, 3) m it lies exactly where the hero's 300, 300 ends up, so the two do touch; an empty
    // log then means that the contact was dropped, not that there was none.
    b2Body* bare = scene->world->CreateBody(&def);
    b2CircleShape shape;
    shape.m_radius = 0.2f;
    bare->CreateFixture(&shape, 1);
    disc(GameBody::Hero, "300", "300");
    step();
    EXPECT_TRUE(log.empty());
    ContactListener::instance().resetDelegates();
}

// One removal must take out both begin entries, those before and after the other recorder's. The
// end registration is a separate list, and the discs do not part in this step, so it writes
// nothing.
TEST_F(ContactDispatchTest, RemovingADelegateRemovesEveryEntryOfIt) {
    Recorder twice(log, "twice", false), once(log, "once", false);
    ContactListener& listener = ContactListener::instance();
    listener.addContactBeginDelegate(&twice);
    listener.addContactBeginDelegate(&once);
    listener.addContactBeginDelegate(&twice);
    listener.addContactEndDelegate(&twice);
    listener.removeContactBeginDelegate(&twice);
    disc(GameBody::Candy, "100", "100");
    disc(GameBody::Hero, "105", "100");
    step();
    EXPECT_EQ(log, (std::vector<std::string>{"once: 64/2048"}));
    listener.resetDelegates();
}

TEST_F(ContactDispatchTest, AJointNoDelegateClaimsVisitsEachDelegateOnce) {
    Recorder low(log, "low", false), high(log, "high", false);
    DestructionListener& listener = DestructionListener::instance();
    listener.addDelegate(&low);
    listener.addDelegate(&high);
    listener.addDelegate(&low);
    // The scene itself is a delegate too, and claims nothing.
    EXPECT_EQ(listener.delegateCount(), 3u);
    worldtest::TestPolygon* a = nullptr;
    jointPair(a);
    // Destroying a body destroys its joints implicitly: the listener is asked.
    a->destroyB2Body();
    // Nobody claims, so the joint goes to everyone; two lines that differ mean one visit for each
    // recorder. Which came first is left open.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0], log[1]);
    listener.removeDelegate(&low);
    listener.removeDelegate(&high);
    EXPECT_EQ(listener.delegateCount(), 1u);
}

TEST_F(ContactDispatchTest, ADelegateThatClaimsAJointStopsTheOffer) {
    Recorder claimer(log, "claimer", true), other(log, "other", true);
    DestructionListener::instance().addDelegate(&claimer);
    DestructionListener::instance().addDelegate(&other);
    worldtest::TestPolygon* a = nullptr;
    // Here the second body goes, where the test before destroyed the first: the joint falls with
    // either end.
    jointPair(a)->destroyB2Body();
    EXPECT_EQ(log.size(), 1u);
    DestructionListener::instance().removeDelegate(&claimer);
    DestructionListener::instance().removeDelegate(&other);
}

namespace {

// Asks for the second object's removal from inside the step, or (misusing it) frees it there.
class Remover : public ContactBeginDelegate {
public:
    // With kinds 64 and 2048 the second object of the pair is the hero, so it is the hero that is
    // removed and the candy that stays.
    Remover(GameScene* scene, bool freeAtOnce) : scene_(scene), freeAtOnce_(freeAtOnce) {}
    bool handleBeginCollision(SingleBodyObject*, SingleBodyObject* b, b2Contact*) override {
        if (freeAtOnce_) {
            scene_->removeChild(b);
        } else {
            scene_->scheduleRemoveGameObject(b);
        }
        // Claims the contact, so that no later delegate is offered an object that is on its way
        // out.
        return true;
    }

private:
    GameScene* scene_;
    bool freeAtOnce_;
};

} // namespace

TEST_F(ContactDispatchTest, ObjectsLeaveTheWorldAfterTheStepNeverInsideIt) {
    for (bool freeAtOnce : {false, true}) {
        // Hides the fixture's log of the same name: this one captures the program's messages, not
        // recorder lines.
        brixtest::LogCapture log;
        Remover remover(scene, freeAtOnce);
        ContactListener::instance().addContactBeginDelegate(&remover);
        disc(GameBody::Candy, "100", "100");
        disc(GameBody::Hero, "105", "100");
        // Empties the autorelease pool first, so that references still waiting there cannot keep
        // the removed disc alive through the step.
        KaAutoReleasePool::instance()->clearPool(true);
        const int bodies = scene->world->GetBodyCount();
        // The scene's own update is needed here, as scheduled removals are the scene's work and a
        // bare world step would not carry them out.
        scene->update(GameScene::kStep);
        // Freed inside the step or not, the body is gone once the step ends: none is left without its owner.
        EXPECT_EQ(scene->world->GetBodyCount(), bodies - 1) << freeAtOnce;
        for (b2Body* body = scene->world->GetBodyList(); body; body = body->GetNext()) {
            EXPECT_NE(SingleBodyObject::objectOf(body), nullptr) << freeAtOnce;
        }
        EXPECT_FALSE(log.contains("inside a step")) << freeAtOnce;
        // The remover goes out of scope at the end of this pass.
        ContactListener::instance().resetDelegates();
        // Rebuilds the scene so that the candy left over does not touch the second pass's discs,
        // and so that the scene is set up again when the test ends.
        scene->deinitScene();
        scene->initScene();
    }
}
