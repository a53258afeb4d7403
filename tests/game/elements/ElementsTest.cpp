// The game's elements on their own: finger traces, candy skins and the dying candy's path, and the rope strip.

#include "game/elements/candy/Candy.h"
#include "game/elements/hint/TouchableHint.h"
#include "game/elements/rope/Bungee.h"
#include "game/elements/rope/Rope.h"
#include "game/elements/traces/FingerTraceSystem.h"
#include "game/elements/traces/FireflyParticles.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/replay/RecordableObject.h"
#include "game/world/scene/GameCamera.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryAtlas.h"
#include "tests/support/TestResources.h"

#include <box2d/b2_body.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_world.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A trace of one segment is one pair of samples, from half-width 1 to half-width 1.
TEST(FingerTrace, OneSegmentIsAThinStripAndSegmentsExpire) {
    ClassicFingerTrace* trace = kaAlloc<ClassicFingerTrace>();
    trace->init();
    trace->addSegment(Vector(0, 0), Vector(10, 0));
    const std::vector<Vector> strip = trace->stripVertices();
    ASSERT_EQ(strip.size(), 4u);
    EXPECT_FLOAT_EQ(strip[0].y, 1);
    EXPECT_FLOAT_EQ(strip[1].y, -1);
    EXPECT_FLOAT_EQ(strip[2].y, 1);
    EXPECT_FLOAT_EQ(strip[3].y, -1);
    // Expired segments go even while the finger keeps still.
    trace->addSegment(Vector(10, 0), Vector(20, 0));
    trace->update(0.06f);
    trace->addSegment(Vector(20, 0), Vector(30, 0));
    trace->update(0.05f);
    EXPECT_EQ(trace->segments.size(), 1u);
    release(trace);
}

class ElementsTest : public ::testing::Test {
protected:
    void SetUp() override { player.setUp(); }
    void TearDown() override { player.tearDown(); }
    playtest::Player player;
};

TEST_F(ElementsTest, FingersBeyondTheMaximumLeaveNoTrace) {
    FingerTraceSystem* traces = FingerTraceSystem::alloc();
    ASSERT_NE(traces->initWithMaximumFingersRopes(player.scene, 2), nullptr);
    traces->addCut(2, Vector(0, 0), Vector(5, 5));
    traces->addCut(-1, Vector(0, 0), Vector(5, 5));
    traces->addCut(1, Vector(0, 0), Vector(5, 5));
    EXPECT_TRUE(traces->traces[0]->segments.empty());
    EXPECT_EQ(traces->traces[1]->segments.size(), 1u);
    // A move without a down starts the tip as a down would.
    EXPECT_FALSE(traces->processTouchMove(100, 100, 0));
    EXPECT_TRUE(traces->fingerDown);
    release(traces);
}

// The firefly's sparks emit while the finger is down, keep to the tip, and stop (their clock reset) when it lifts.
TEST_F(ElementsTest, TheFireflysSparksFollowTheFingerWhileItIsDown) {
    brixtest::OneAtlasProvider pictures;
    FingerTraceSystem* traces = autorelease(FingerTraceSystem::alloc());
    ASSERT_NE(traces->initWithMaximumFingersRopes(player.scene, 2), nullptr);
    ASSERT_NE(traces->sparks, nullptr);
    EXPECT_FALSE(traces->sparks->active);
    traces->processTouchDown(100, 100, 0);
    EXPECT_TRUE(traces->sparks->active);
    traces->addCut(0, Vector(100, 100), Vector(160, 120));
    for (int i = 0; i < 30; ++i) {
        traces->update(1.0f / 60);
    }
    EXPECT_GT(traces->sparks->particleCount, 0);
    EXPECT_EQ(Vector(traces->sparks->x, traces->sparks->y), Vector(traces->tip->x, traces->tip->y));
    traces->processTouchUp(160, 120, 0);
    EXPECT_FALSE(traces->sparks->active);
    EXPECT_EQ(traces->sparks->elapsed, 0);
}

// A firefly hint throws its ten sparks when it shows and again at every turn of a swipe's loop; a tap's appearance
// goes on to its glowing loop.
TEST_F(ElementsTest, FireflyHintsBurstTheirSparksAndLoopTheirGlow) {
    // Every picture one white atlas; the firefly's tree from the bundle.
    brixtest::TestResources resources([](int) { return brixtest::newGridAtlas(0, 16, 2, {{255, 255, 255, 255}}); });
    resources.addTreeSource(std::string(BRIX_BUNDLE_SOURCES) + "/elements",
                            {{FireflyTouchableHint::kTreeResource, "hint_firefly"}});
    auto playing = [](BaseElement* e, int id) {
        const Timeline* t = e->getTimeline(id);
        KaArray<Timeline>* now = e->getCurrentTimelines();
        return t && now && std::find(now->begin(), now->end(), t) != now->end();
    };
    auto* swipe = autorelease(kaAlloc<FireflyTouchableHint>());
    ASSERT_NE(swipe->initWith(70, Vector(100, 100), 0, TouchableHint::SWIPE), nullptr);
    ASSERT_NE(swipe->visual, nullptr);
    ASSERT_NE(swipe->particles, nullptr);
    EXPECT_EQ(swipe->particles->particleCount, HintParticles::kSparks);
    EXPECT_TRUE(playing(swipe->visual, FireflyTouchableHint::kSwipeTimeline));
    // The sparks live 0.9 s at most and none follow.
    for (int i = 0; i < 60; ++i) {
        swipe->update(1.0f / 60);
    }
    EXPECT_EQ(swipe->particles->particleCount, 0);
    swipe->timelineFinished(swipe->visual->getTimeline(FireflyTouchableHint::kSwipeTimeline));
    EXPECT_EQ(swipe->particles->particleCount, HintParticles::kSparks);
    EXPECT_TRUE(playing(swipe->visual, FireflyTouchableHint::kSwipeTimeline));

    auto* tap = autorelease(kaAlloc<FireflyTouchableHint>());
    ASSERT_NE(tap->initWith(70, Vector(100, 100), 0, TouchableHint::TAP), nullptr);
    ASSERT_NE(tap->visual, nullptr);
    EXPECT_TRUE(playing(tap->visual, FireflyTouchableHint::kTapTimeline));
    tap->timelineFinished(tap->visual->getTimeline(FireflyTouchableHint::kTapTimeline));
    Timeline* glow = tap->visual->getTimeline(FireflyTouchableHint::kTapLoopTimeline);
    ASSERT_NE(glow, nullptr);
    EXPECT_TRUE(playing(tap->visual, FireflyTouchableHint::kTapLoopTimeline));
    EXPECT_EQ(glow->loopType, TIMELINE_REPLAY);
    // The glowing parts add their light.
    BaseElement* part = tap->visual->getChildWithName(KaString::createWithAscii("sparkle_07"));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->blendingMode, BLENDING_ADDITIVE);
}

TEST_F(ElementsTest, CandySkinsAreMadeOnceAndADyingCandyStopsAtItsEnd) {
    ASSERT_TRUE(player.load("candy_one_rope.xml"));
    CandyBase* candy = static_cast<CandyBase*>(player.scene->objects.firstCandy());
    CandyElement* classic = candy->currentSkinElement;
    candy->switchToSkin(CandyBase::CLASSIC);
    EXPECT_EQ(candy->currentSkinElement, classic);
    candy->switchToSkin(CandyBase::CHEESE);
    EXPECT_NE(candy->currentSkinElement, classic);
    candy->switchToSkin(CandyBase::CLASSIC);
    EXPECT_EQ(candy->currentSkinElement, classic);

    const b2Vec2 end(1, 4);
    candy->dieAt(end, 0.1f);
    EXPECT_EQ(candy->kind, GameBody::DeadCandy);
    for (int i = 0; i < 20; ++i) {
        candy->update(GameScene::kStep);
    }
    EXPECT_NEAR(candy->body->GetPosition().x, end.x, 1e-5);
    EXPECT_NEAR(candy->body->GetPosition().y, end.y, 1e-5);
}

// The lit candy at a few places on the screen: the parts shift toward the edges (at most 3.72), the gloss turns
// with the horizontal place (at most 45 degrees), the light element points at the screen centre, and it squashes
// the candy more the farther it is from the centre.
TEST_F(ElementsTest, TheClassicCandyIsLitFromTheScreensCentre) {
    brixtest::OneAtlasProvider pictures;
    ClassicCandyElement* candy = ClassicCandyElement::create(16);
    ASSERT_NE(candy, nullptr);
    const Vector screen = ScreenSizeMgr::SCREEN;
    struct Case {
        Vector at;
        float shiftX, shiftY, turn, lightRotation, lightScale;
    };
    const Case cases[] = {
        {Vector(screen.x / 2, screen.y / 2), 0, 0, 0, 0, 0.93f},
        {Vector(screen.x, screen.y / 2), 3.72f, 0, 45, 180,
         0.93f * (0.95f + 0.05f * (1 - screen.x / std::hypot(screen.x, screen.y)))},
        // In a corner the light comes along the diagonal, and the squash is the strongest.
        {Vector(0, 0), -3.72f, -3.72f, -45, std::atan2(screen.y, screen.x) * 180 / static_cast<float>(M_PI), 0.8835f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        candy->light(c.at);
        BaseElement* gloss = candy->part(ClassicCandyElement::GLOSS);
        ASSERT_NE(gloss, nullptr);
        EXPECT_NEAR(gloss->x, c.shiftX, 1e-3f);
        EXPECT_NEAR(gloss->y, c.shiftY, 1e-3f);
        EXPECT_NEAR(gloss->rotation, -c.turn, 1e-3f);
        BaseElement* light = candy->getChild(ClassicCandyElement::LIGHT);
        EXPECT_NEAR(std::remainder(light->rotation - c.lightRotation, 360.0f), 0, 1e-2f);
        EXPECT_NEAR(light->scaleX, c.lightScale, 1e-3f);
        // The parts cancel the light's turn, so they stay upright on the screen.
        EXPECT_NEAR(candy->getChild(ClassicCandyElement::BODY)->rotation, -light->rotation, 1e-3f);
    }
}

// A rope stretched to twice its length is thinner (half width 4 x (1 - 0.4 ln 2)) and redder than a slack one.
TEST_F(ElementsTest, AStretchedRopeIsDrawnThinnerAndRedder) {
    ASSERT_TRUE(player.load("candy_one_rope.xml"));
    Rope* rope = static_cast<Rope*>(player.scene->objects.liveRopes().front());
    Bungee* strip = rope->strip;
    const std::vector<Vector> straight = {Vector(0, 0), Vector(0, 100)};
    auto halfWidth = [&] {
        strip->vertices.clear();
        strip->colors.clear();
        strip->prepareToDraw(straight, 3, Bungee::PLAIN);
        float widest = 0;
        for (const Vector& v : strip->vertices) {
            widest = std::max(widest, std::fabs(v.x));
        }
        return widest;
    };
    b2Body* candy = rope->secondBody;
    b2Body* grab = rope->firstBody;
    // Slack: the candy half the rope's length from the grab.
    candy->SetTransform(grab->GetPosition() + b2Vec2(0, rope->ropeLength / 2), 0);
    EXPECT_NEAR(halfWidth(), 4, 1e-4);
    ASSERT_FALSE(strip->colors.empty());
    const RGBAColor slackColor = strip->colors[1];
    // Stretched: twice the rope's length.
    candy->SetTransform(grab->GetPosition() + b2Vec2(0, 2 * rope->ropeLength), 0);
    const float stretched = halfWidth();
    EXPECT_NEAR(stretched, 4 * (1 - 0.4f * std::log(2.0f)), 1e-3);
    EXPECT_GT(strip->colors[1].r, slackColor.r);
}

// A long rope is drawn as a chain of curves, each through a few of its points: the strip follows the rope (a curve
// through all of them sags far inside an arc, and costs the cube of its points), and its vertices grow with the
// points alone. A rope of ordinary length keeps its one curve.
TEST_F(ElementsTest, ALongRopeIsDrawnPieceByPieceAlongItsPoints) {
    ASSERT_TRUE(player.load("candy_one_rope.xml"));
    Bungee* strip = static_cast<Rope*>(player.scene->objects.liveRopes().front())->strip;
    auto arc = [](int count) {
        // A quarter circle of radius 300 round the origin.
        std::vector<Vector> points;
        for (int i = 0; i < count; ++i) {
            const float a = 1.5707964f * static_cast<float>(i) / static_cast<float>(count - 1);
            points.emplace_back(300 * std::cos(a), 300 * std::sin(a));
        }
        return points;
    };
    auto farthestFromTheArc = [&](int count) {
        strip->vertices.clear();
        strip->colors.clear();
        strip->prepareToDraw(arc(count), 3, Bungee::PLAIN);
        float farthest = 0;
        for (const Vector& v : strip->vertices) {
            farthest = std::max(farthest, std::fabs(std::hypot(v.x, v.y) - 300));
        }
        return farthest;
    };
    // Within the strip's half width and a little sag.
    EXPECT_LT(farthestFromTheArc(1000), 6);
    const size_t thousand = strip->vertices.size();
    EXPECT_LT(farthestFromTheArc(200), 6);
    const size_t twoHundred = strip->vertices.size();
    EXPECT_NEAR(static_cast<double>(thousand) / static_cast<double>(twoHundred), 999.0 / 199.0, 0.1);
    // An ordinary rope: the one curve through every point, whose middle lies inside the arc's.
    std::vector<Vector> few = arc(12);
    strip->vertices.clear();
    strip->prepareToDraw(few, 3, Bungee::PLAIN);
    ASSERT_FALSE(strip->vertices.empty());
    const Vector middle = calcPathBezier(few.data(), static_cast<int>(few.size()), 0.5f);
    EXPECT_LT(std::hypot(middle.x, middle.y), 300);
}

// A rope that goes taut makes its stretch joint in its update, after the world's step: it acts on the joint's pull
// only from the next update on, once the joint has stepped, and then the pull is a real one (finite, towards the
// grab). Read in the update that made it, the pull came from memory Box2D had not set.
TEST_F(ElementsTest, ATautRopeActsOnItsStretchJointsPullOnlyOnceTheJointHasStepped) {
    ASSERT_TRUE(player.load("candy_one_rope.xml"));
    Rope* rope = static_cast<Rope*>(player.scene->objects.liveRopes().front());
    // Slack: the candy just below the grab falls until the rope holds it.
    rope->secondBody->SetTransform(rope->firstBody->GetPosition() + b2Vec2(0, rope->ropeLength / 4), 0);
    rope->secondBody->SetLinearVelocity(b2Vec2(0, 0));
    ASSERT_FALSE(rope->taut);
    int madeAt = -1;
    int step = 0;
    bool knownWhenMade = true;
    bool knownAfter = false;
    b2Vec2 pullAfter(0, 0);
    b2Vec2 towardsGrab(0, 0);
    player.playMoves({}, 240, [&](GameScene*) {
        ++step;
        if (madeAt < 0 && rope->stretchJoint) {
            madeAt = step;
            knownWhenMade = rope->stretchPullKnown;
        } else if (madeAt > 0 && step == madeAt + 1) {
            knownAfter = rope->stretchPullKnown;
            pullAfter = rope->stretchPull;
            towardsGrab = rope->firstBody->GetPosition() - rope->secondBody->GetPosition();
        }
    });
    ASSERT_GT(madeAt, 0) << "the rope never went taut";
    ASSERT_LT(madeAt, step) << "no step after the rope went taut";
    EXPECT_FALSE(knownWhenMade);
    EXPECT_TRUE(knownAfter);
    EXPECT_TRUE(std::isfinite(pullAfter.x) && std::isfinite(pullAfter.y));
    EXPECT_GT(b2Dot(pullAfter, towardsGrab), 0);
}

// A journal's cut of a link the rope does not have (negative, one past the end, the int's top) cuts nothing and
// leaves the taut rope's stretch joint; a real link is cut. The top used to wrap past the check and read far beyond
// the points.
TEST_F(ElementsTest, ACutOfALinkTheRopeHasNotChangesNothing) {
    ASSERT_TRUE(player.load("candy_one_rope.xml"));
    Rope* rope = static_cast<Rope*>(player.scene->objects.liveRopes().front());
    for (int i = 0; i < 240 && !rope->stretchJoint; ++i) {
        player.scene->update(GameScene::kStep);
    }
    ASSERT_NE(rope->stretchJoint, nullptr) << "the rope never went taut";
    const int links = static_cast<int>(rope->points.size()) - 1;
    for (int segment : {-1, links, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(segment);
        EXPECT_EQ(rope->cutWithReplayData(Vector(0, 0), segment), 0);
        EXPECT_NE(rope->stretchJoint, nullptr);
        EXPECT_EQ(rope->pieceCount, 1);
    }
    EXPECT_EQ(rope->cutWithReplayData(rope->getBodyPosition(0), 0), 1);
    EXPECT_EQ(rope->stretchJoint, nullptr);
    EXPECT_EQ(rope->pieceCount, 2);
}

// A level of one grab over a shelf and a candy under it: however short its rope, the shelf keeps the candy from the
// grab, so that the rope of two points is stretched and taut (its stretch spring beside its one link) and a swipe
// between the grab and the shelf crosses it.
std::string shortRopeLevel(const std::string& lengthAttribute) {
    return "<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"sky\"/><gobbo_abilities/>"
           "<map width=\"320\" height=\"480\"/></layer><layer name=\"Objects\"><grab x=\"160\" y=\"60\" " +
           lengthAttribute +
           "/><rectangle x=\"160\" y=\"70\" width=\"200\" height=\"8\" body_type=\"static\"/>"
           "<candy id=\"candy\" x=\"160\" y=\"85\"/><gobbo id=\"gobbo\" x=\"160\" y=\"405\"/></layer></level>";
}

// Ropes of every odd length are one link, or more, and a swipe across cuts them. Shorter than a link (or of no
// length) a rope of two points joins the grab and the candy twice once taut, by its link and by its stretch spring:
// the cut found the spring as the link and destroyed it twice (SEGV in b2Joint::Destroy).
TEST(RopeLengths, ShortAndOddRopesAreCutByASwipeAcrossThem) {
    const char* const lengths[] = {"",
                                   "length=\"0\"",
                                   "length=\"5\"",
                                   "length=\"9.99\"",
                                   "length=\"10\"",
                                   "length=\"nan\"",
                                   "length=\"inf\"",
                                   "length=\"-5\""};
    playtest::PlayerSeries series;
    // A length past what a level file may say is brought to that bound, and a rope that long builds more bodies
    // than a level may have: refused with one line, nothing to cut.
    for (const char* length : {"length=\"1e300\"", "length=\"3e38\""}) {
        SCOPED_TRACE(length);
        playtest::Player& player = series.fresh();
        brixtest::LogCapture log;
        EXPECT_FALSE(player.scene->loadMap(worldtest::parseXml(shortRopeLevel(length))));
        EXPECT_TRUE(log.contains("it is not loaded"));
    }
    for (const char* length : lengths) {
        SCOPED_TRACE(length);
        playtest::Player& player = series.fresh();
        ASSERT_TRUE(player.scene->loadMap(worldtest::parseXml(shortRopeLevel(length))));
        ASSERT_EQ(player.scene->objects.liveRopes().size(), 1u);
        Rope* rope = static_cast<Rope*>(player.scene->objects.liveRopes().front());
        EXPECT_EQ(rope->points.size(), 2u);
        EXPECT_TRUE(std::isfinite(rope->ropeLength));
        EXPECT_LE(toDesign(rope->ropeLength), 20.001f);
        player.play({}, 30);
        ASSERT_TRUE(rope->taut);
        ASSERT_NE(rope->stretchJoint, nullptr);
        ASSERT_TRUE(rope->joined(0)) << "the link is the stretch spring's twin, not the spring";
        const int jointsBefore = player.scene->world->GetJointCount();
        // Between the grab (y 120) and the shelf (y 136 to 144).
        player.play({{31, 200, 128, 440, 128, 3}}, 40);
        EXPECT_TRUE(rope->isCut());
        EXPECT_EQ(rope->stretchJoint, nullptr);
        // The link and the spring gone, two links to the two new points made.
        EXPECT_EQ(player.scene->world->GetJointCount(), jointsBefore);
        // The candy falls free; the pieces burn away and the rope goes (whatever the level's outcome).
        for (int i = 0; i < 150; ++i) {
            player.scene->update(GameScene::kStep);
        }
        EXPECT_TRUE(player.scene->objects.liveRopes().empty());
    }
}

// The rope itself, made with lengths and offsets no level file gives any more (the design's reading drops them), is
// as sound: no length is the shortest rope, an endless one is the shortest too, an offset out of range is none, each
// with one line; one beyond the most points is cut short. Several ropes between the same two bodies (and the level's
// own) each cut only their own link and spring.
TEST_F(ElementsTest, RopesOfOddLengthsBetweenTheSameBodiesCutOnlyTheirOwnJoints) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float length;
        Vector offset;
        size_t points;
        const char* says;
    } cases[] = {
        {nan, Vector(0, 0), 2, "is no length"},
        {inf, Vector(0, 0), 2, "is no length"},
        {-inf, Vector(0, 0), 2, "is no length"},
        {-20, Vector(0, 0), 2, "is no length"},
        {0, Vector(nan, 0), 2, "end offset"},
        {0, Vector(0, inf), 2, "end offset"},
        // Beyond the level's body bound, which the scene says when it loads a level: cut short there, unsaid.
        {1e30f, Vector(0, 0), 0, nullptr},
    };
    ASSERT_TRUE(player.load("candy_one_rope.xml"));
    GameScene* scene = player.scene;
    Rope* levelRope = static_cast<Rope*>(scene->objects.liveRopes().front());
    b2Body* grab = levelRope->firstBody;
    b2Body* candy = levelRope->secondBody;
    std::vector<Rope*> ropes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        brixtest::LogCapture log;
        Rope* rope = Rope::alloc();
        ASSERT_EQ(rope->initWith(scene, grab, candy, c.length, Vector(0, 0), c.offset), rope);
        EXPECT_EQ(log.lines().size(), c.says ? 1u : 0u);
        EXPECT_TRUE(!c.says || log.contains(c.says));
        EXPECT_TRUE(std::isfinite(rope->ropeLength));
        EXPECT_TRUE(std::isfinite(rope->secondOffset.x) && std::isfinite(rope->secondOffset.y));
        if (c.points) {
            EXPECT_EQ(rope->points.size(), c.points);
        } else {
            EXPECT_LE(rope->points.size(), static_cast<size_t>(GameScene::kMaxLevelBodies) + 2);
        }
        scene->addRope(autorelease(rope));
        ropes.push_back(rope);
    }
    // A rope whose two ends are one body would join it to itself.
    {
        brixtest::LogCapture log;
        Rope* rope = Rope::alloc();
        EXPECT_EQ(rope->initWith(scene, candy, candy, 10, Vector(0, 0), Vector(0, 0)), nullptr);
        release(rope);
        EXPECT_TRUE(log.contains("two ends are one body"));
    }
    // The long one would hang in a heap: it goes.
    ropes.back()->destroy();
    ropes.pop_back();
    player.play({}, 30);
    // Each cut takes its own link (and its spring when taut), and no other rope's.
    int tautCuts = 0;
    for (size_t i = 0; i < ropes.size(); ++i) {
        SCOPED_TRACE(i);
        const int joints = scene->world->GetJointCount();
        const bool taut = ropes[i]->stretchJoint != nullptr;
        tautCuts += taut ? 1 : 0;
        ASSERT_TRUE(ropes[i]->cutAfterPoint(0));
        EXPECT_EQ(scene->world->GetJointCount(), joints - (taut ? 2 : 1));
        EXPECT_FALSE(ropes[i]->cutAfterPoint(0));
        for (size_t j = i + 1; j < ropes.size(); ++j) {
            EXPECT_TRUE(ropes[j]->joined(0)) << j;
        }
        EXPECT_TRUE(levelRope->joined(static_cast<int>(levelRope->points.size()) - 2));
        player.scene->update(GameScene::kStep);
    }
    EXPECT_GT(tautCuts, 0);
    player.play({}, 60);
    EXPECT_TRUE(std::isfinite(candy->GetPosition().x) && std::isfinite(candy->GetPosition().y));
}

// A level of one grab and a candy on a rope of 400 design px: the candy starts level with the grab (it swings down
// and across under it) or right under it (the rope hangs still). The hero waits in a corner out of the candy's way.
std::string swingingRopeLevel(bool swinging) {
    return std::string("<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"sky\"/>"
                       "<gobbo_abilities/><map width=\"320\" height=\"480\"/></layer><layer name=\"Objects\">"
                       "<grab x=\"100\" y=\"40\" length=\"200\"/><candy id=\"candy\" ") +
           (swinging ? "x=\"300\" y=\"40\"" : "x=\"100\" y=\"240\"") +
           "/><gobbo id=\"gobbo\" x=\"300\" y=\"440\"/></layer></level>";
}

// Where the rope as it is now crosses the level's row y (design pixels): the first segment's crossing, NaN when none.
float ropeXAt(Rope* rope, float y) {
    for (int i = 0; i + 1 < static_cast<int>(rope->points.size()); ++i) {
        const Vector p = rope->getBodyPosition(i);
        const Vector q = rope->getBodyPosition(i + 1);
        if (p.y != q.y && (p.y - y) * (q.y - y) <= 0) {
            return p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
        }
    }
    return std::numeric_limits<float>::quiet_NaN();
}

// The distance of a point from the segment p-q.
float distanceFromSegment(const Vector& x, const Vector& p, const Vector& q) {
    const Vector d = q - p;
    const float length2 = d.x * d.x + d.y * d.y;
    const float t = length2 > 0 ? std::clamp(((x.x - p.x) * d.x + (x.y - p.y) * d.y) / length2, 0.0f, 1.0f) : 0;
    return std::hypot(x.x - (p.x + t * d.x), x.y - (p.y + t * d.y));
}

// The cut a rope tells its listeners (the recorders): where and which link.
struct CutWitness : RecordableObjectListener {
    void onRopeCut(RecordableObject*, Vector point, int segment) override {
        at = point;
        link = segment;
    }
    Vector at;
    int link = -1;
};

// A fast swinging rope and a finger moving the other way across it: between two touch samples the rope passes the
// finger, while neither sample's stretch of swipe crosses the rope where it is then. The swipe cuts it, at the link
// whose swept area it meets, at a point of the rope as it is now. A finger at rest that the rope sweeps over (a tap),
// or one that follows the rope without reaching it, cuts nothing; a stretch across the rope as it is now cuts as
// ever. Each touch sample is one step after the last, as a game frame takes it.
TEST(RopeSweep, ASwipeMeetsARopeThatSwungAcrossItBetweenTwoTouchSamples) {
    // The row of the swipe, 300 px under the grab (at design y 80), where the swinging rope moves fast.
    const float row = 380;
    playtest::PlayerSeries series;
    // Where the rope crosses the row at each step of the swing (a probe run: every play of the level is the same).
    int fastest = -1;
    float swing = 0;
    {
        playtest::Player& player = series.fresh();
        ASSERT_TRUE(player.scene->loadMap(worldtest::parseXml(swingingRopeLevel(true))));
        Rope* rope = static_cast<Rope*>(player.scene->objects.liveRopes().front());
        float before = ropeXAt(rope, row);
        for (int step = 1; step <= 90; ++step) {
            player.scene->update(GameScene::kStep);
            const float now = ropeXAt(rope, row);
            if (std::isfinite(before) && std::isfinite(now) && std::fabs(now - before) > std::fabs(swing)) {
                fastest = step - 1;
                swing = now - before;
            }
            before = now;
        }
    }
    ASSERT_GE(fastest, 0) << "the rope never crossed the row";
    // Fast enough that a finger's stretch fits between where the rope was and where it is.
    ASSERT_GT(std::fabs(swing), 9) << "the rope swings too slowly for the fixture";
    const float third = swing / 3;
    const struct {
        const char* what;
        // Finger samples as offsets from where the rope crossed the row at the first sample.
        float from, to;
        bool crossesNow;
        bool cuts;
    } cases[] = {
        // Behind the rope at the first sample, ahead of it at the second; the stretch never reaches either.
        {"against the swing, between two samples", third, -third, false, true},
        {"across the rope as it is now", swing + third, swing - third, true, true},
        {"a finger at rest the rope sweeps over", swing / 2, swing / 2, false, false},
        {"following the rope, behind where it was", -4 * third, -third, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        playtest::Player& player = series.fresh();
        GameScene* scene = player.scene;
        ASSERT_TRUE(scene->loadMap(worldtest::parseXml(swingingRopeLevel(true))));
        Rope* rope = static_cast<Rope*>(scene->objects.liveRopes().front());
        CutWitness witness;
        rope->addRecordListener(&witness);
        for (int step = 0; step < fastest; ++step) {
            scene->update(GameScene::kStep);
        }
        const float was = ropeXAt(rope, row);
        const Vector from(was + c.from, row);
        const Vector to(was + c.to, row);
        const Vector down = scene->camera->levelToScreen(from);
        scene->processTouchDown(down.x, down.y, 0);
        scene->update(GameScene::kStep);
        EXPECT_NEAR(ropeXAt(rope, row) - was, swing, 0.01f);
        // Where the rope is now, the stretch crosses it only when the case says so.
        EXPECT_EQ(rope->canBeCutWithVector(from, to, scene->frameCounter, nullptr), c.crossesNow);
        EXPECT_EQ(rope->canBeCutWithVector(from, to, scene->frameCounter - 1, nullptr), c.cuts);
        std::vector<Vector> now;
        for (int i = 0; i < static_cast<int>(rope->points.size()); ++i) {
            now.push_back(rope->getBodyPosition(i));
        }
        const Vector move = scene->camera->levelToScreen(to);
        scene->processTouchMove(move.x, move.y, 0);
        scene->processTouchUp(move.x, move.y, 0);
        EXPECT_EQ(rope->isCut(), c.cuts);
        rope->removeRecordListener(&witness);
        EXPECT_EQ(witness.link >= 0, c.cuts);
        if (witness.link >= 0 && witness.link + 1 < static_cast<int>(now.size())) {
            const Vector p = now[static_cast<size_t>(witness.link)];
            const Vector q = now[static_cast<size_t>(witness.link) + 1];
            // The link cut is one that swept the row (the rope also moves along it), and the cut point lies on the
            // link as it is now, next to the row.
            EXPECT_LT(distanceFromSegment(witness.at, p, q), 0.01f);
            EXPECT_LT(std::fabs(witness.at.y - row), std::fabs(swing));
        }
    }
}

// A rope at rest is cut where the swipe crosses it, the same link at the same point, whether or not the rope knows
// where it was at the finger's last sample.
TEST(RopeSweep, ARopeAtRestIsCutWhereTheSwipeCrossesItAsEver) {
    playtest::PlayerSeries series;
    Vector at[2];
    int link[2] = {-1, -1};
    for (int knowsThePast = 0; knowsThePast < 2; ++knowsThePast) {
        SCOPED_TRACE(knowsThePast);
        playtest::Player& player = series.fresh();
        GameScene* scene = player.scene;
        ASSERT_TRUE(scene->loadMap(worldtest::parseXml(swingingRopeLevel(false))));
        Rope* rope = static_cast<Rope*>(scene->objects.liveRopes().front());
        CutWitness witness;
        rope->addRecordListener(&witness);
        for (int step = 0; step < 120; ++step) {
            scene->update(GameScene::kStep);
        }
        // Across the hanging rope (design x 200, from y 80 down) between two of its points.
        const Vector a(150, 251), b(250, 263);
        EXPECT_EQ(rope->cutWithVector(a, b, scene->frameCounter - knowsThePast), 1);
        at[knowsThePast] = witness.at;
        link[knowsThePast] = witness.link;
        rope->removeRecordListener(&witness);
    }
    EXPECT_GT(link[0], 0);
    EXPECT_EQ(link[1], link[0]);
    EXPECT_EQ(at[1].x, at[0].x);
    EXPECT_EQ(at[1].y, at[0].y);
}

} // namespace
