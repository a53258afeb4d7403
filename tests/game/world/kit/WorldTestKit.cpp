#include "tests/game/world/kit/WorldTestKit.h"

#include "game/world/geometry/DesignValues.h"
#include "game/world/geometry/WorldScale.h"
#include "game/world/level/KaMapLoader.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/LevelPolygonRows.h"
#include "game/world/scene/MaterialPoint.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNode.h"

#include <box2d/b2_body.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_world.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace worldtest {

namespace {

// The parser reports success apart from the root, so a root that came with a failed parse is
// dropped here and callers need only test for null.
XMLNode* parseData(KaData* data) {
    bool parsed = false;
    XMLNode* root = parseXmlRoot(data, parsed);
    return parsed ? root : nullptr;
}

} // namespace

XMLNode* parseXml(const std::string& text) {
    return parseData(KaData::dataWithBytes(text.data(), static_cast<int>(text.size())));
}

XMLNode* readXml(const std::string& path) {
    return parseData(KaData::dataWithContentsOfFile(KaString::createWithUtf8(path.c_str())));
}

bool useDesignDocument(const std::string& path) {
    XMLNode* root = readXml(path);
    if (!root) {
        return false;
    }
    // This replaces state shared by the whole program: later designCopyFor calls, from whichever
    // test, read from this document.
    MasterGameDesign::instance()->xmlLoaderFinished(root, KaString::createWithUtf8(path.c_str()), true);
    return true;
}

// The copies never overwrite: std::filesystem's copy_file fails when the target exists, so
// bundleFolder must not hold these files yet. A subfolder among the sources fails too, as only
// regular files are copied.
bool useShippedLevels(const std::string& bundleSources, const std::string& bundleFolder) {
    namespace fs = std::filesystem;
    const fs::path maps = fs::path(bundleFolder) / "maps";
    const fs::path design = maps / "!_MasterGameDesignDocument.xml";
    std::error_code error;
    fs::create_directories(maps, error);
    bool copied = !error;
    for (const auto& entry : fs::directory_iterator(fs::path(bundleSources) / "levels", error)) {
        // The copy stands before "&& copied" so that one failure does not keep the remaining files
        // from being tried, while the result still stays false.
        copied = fs::copy_file(entry.path(), maps / entry.path().filename(), error) && copied;
    }
    // Testing the error first catches a levels folder that could not be opened: its loop runs zero
    // times and would otherwise leave copied true.
    copied = !error && fs::copy_file(fs::path(bundleSources) / design.filename(), design, error) && copied;
    auto copyFolder = [&](const fs::path& folder) {
        const fs::path target = fs::path(bundleFolder) / folder;
        fs::create_directories(target, error);
        // A source folder that cannot be opened gives an empty loop and leaves copied as it was,
        // so a bundle without this folder still succeeds; only a file that fails to copy counts.
        for (const auto& entry : fs::directory_iterator(fs::path(bundleSources) / folder, error)) {
            copied = fs::copy_file(entry.path(), target / entry.path().filename(), error) && copied;
        }
    };
    // The levels' hint journals, where the bundle has them.
    copyFolder(fs::path("replays") / "lightweight");
    // The effects the levels' elements show (an ability button's glow, the hero's transformation).
    copyFolder("fx");
    if (!copied) {
        return false;
    }
    ::setenv("BRIX_BUNDLE", bundleFolder.c_str(), 1);
    // The environment is switched only after every copy succeeded, so a failed copy leaves the
    // previous bundle and design in use.
    return useDesignDocument(design.string());
}

// The result depends on body order as well as on values, so two worlds compare equal only if their
// bodies were also created and destroyed in a matching order. A world without bodies gives the
// starting value.
uint64_t transformHash(const b2World* world) {
    uint64_t h = 1469598103934665603ULL;
    auto feed = [&](float value) {
        uint32_t bits;
        // Hashing the raw bits makes the comparison exact: a difference in the last bit shows, and
        // 0 and -0 count as different.
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            // Bytes are taken by shifting, lowest first, so the order does not depend on the
            // machine's byte order.
            h = (h ^ ((bits >> (8 * i)) & 0xff)) * 1099511628211ULL;
        }
    };
    for (const b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        feed(body->GetPosition().x);
        feed(body->GetPosition().y);
        feed(body->GetAngle());
        feed(body->GetLinearVelocity().x);
        feed(body->GetLinearVelocity().y);
        feed(body->GetAngularVelocity());
    }
    return h;
}

template <class Base>
DesignBody<Base>* DesignBody<Base>::initWith(GameScene* scene, KaDictionary* bodyDesign, GameBodyType bodyKind) {
    // A missing design ends in null here, which lets the create functions pass on a failed lookup
    // without testing it themselves. The object is not released on this path; that is left to the
    // caller.
    if (!Base::initWithGameSceneAndDesign(scene, bodyDesign, 0) || !bodyDesign) {
        return nullptr;
    }
    // The object holds its own reference for getDesignCopy to use later; dealloc gives it back.
    retainInto(design, bodyDesign);
    this->attachB2Body(createBodyFor(scene->world, bodyDesign, nullptr));
    this->kind = bodyKind;
    return this;
}

// Callers get a fresh dictionary, so changing it does not alter the design this body keeps. Null
// when initWith never got as far as storing one.
template <class Base>
KaDictionary* DesignBody<Base>::getDesignCopy() {
    return design ? KaDictionary::dictionaryWithDictionary(design) : nullptr;
}

template <class Base>
void DesignBody<Base>::dealloc() {
    releaseAndNull(design);
    Base::dealloc();
}

template class DesignBody<SceneHero>;
template class DesignBody<SceneCandy>;
template class DesignBody<ScenePolygon>;
template class DesignBody<SceneGrab>;

namespace {

// The level's attributes go in last, so they win over the design's entries of the same name. Null
// when there is no such design.
KaDictionary* mergedDesign(const char* id, KaDictionary* attributes) {
    KaDictionary* design = MasterGameDesign::designCopyFor(id);
    if (design) {
        design->addEntriesFromDictionary(attributes);
    }
    return design;
}

// Keeps a made object in the scene's list and in its layer, and enters its id when asked; false for none.
template <class T, class List>
bool keep(LevelBuild& level, XMLNode* node, T* object, List* list, SceneLayer layer, bool entered) {
    // Null comes from a create function that could not make its object; the row then reports that
    // it built nothing, and neither list nor layer is touched.
    if (!object) {
        return false;
    }
    list->addObject(object);
    level.keep(object, layer);
    if (entered) {
        level.enter(node->attributes(), object);
    }
    return true;
}

} // namespace

// The rows capture this and call the virtual create functions only when a level is built, so a
// derived factory's overrides take effect although the rows are filled in the base constructor.
// The rows of a copied factory would still call the original.
TestFactory::TestFactory() {
    rows = {
        LevelRow{.tags = {"gobbo"},
                 .designs = {"gobbo"},
                 .build =
                     [this](LevelBuild& level, XMLNode* node) {
                         return keep(level, node, createHero(level.scene, node->attributes()),
                                     level.scene->objects.heroes, SceneLayer::Heroes, true);
                     }},
        // A walking candy stands in as a plain candy.
        LevelRow{.tags = {"candy", "walking_candy"},
                 .designs = {"candy"},
                 .pass = LevelPass::Candies,
                 .build =
                     [this](LevelBuild& level, XMLNode* node) {
                         return keep(level, node, createCandy(level.scene, node->attributes()),
                                     level.scene->objects.candies, SceneLayer::Candies, true);
                     }},
        LevelRow{.tags = {"grab"},
                 .designs = {"grab", "rope_design", "ropeMaterialPoint"},
                 .build =
                     [this](LevelBuild& level, XMLNode* node) {
                         SceneGrab* grab = createGrab(level.scene, node->attributes());
                         if (!keep(level, node, grab, level.scene->objects.grabs, SceneLayer::Grabs, false)) {
                             return false;
                         }
                         KaDictionary* attributes = node->attributes();
                         // The target may not exist yet when the grab's node is read, so the rope
                         // waits for a later pass. The closure holds level by reference and the
                         // grab and attributes as plain pointers, so it must run while the level
                         // is still being built.
                         level.later(LevelPass::GrabRopes, [this, &level, grab, attributes] {
                             KaString* id = design::text(attributes, "target_id");
                             // A grab that names no target hangs on to the object with the id
                             // "candy". If nothing is found, the grab stays without a rope.
                             SingleBodyObject* target = level.find(id ? id : KaString::createWithUtf8("candy"));
                             SceneRope* rope = target ? createGrabRope(level.scene, grab, target,
                                                                       2 * design::number(attributes, "length", 0))
                                                      : nullptr;
                             if (rope) {
                                 level.scene->addRope(rope);
                                 grab->setRope(rope);
                                 // The target is told here and not in createGrabRope, so an
                                 // override of that function should only make the rope.
                                 // createRope, in contrast, tells both its ends itself.
                                 target->onAttachedToRope(rope);
                             }
                         });
                         return true;
                     }},
        LevelRow{.tags = {"star"},
                 .designs = {"star"},
                 .numbered = true,
                 .build =
                     [this](LevelBuild& level, XMLNode* node) {
                         return keep(level, node, createStar(level.scene, node->attributes(), level.objectId()),
                                     level.scene->objects.stars, SceneLayer::Stars, false);
                     }},
        LevelRow{.tags = {"rope_instance"},
                 .designs = {"rope_design", "ropeMaterialPoint"},
                 .pass = LevelPass::Ropes,
                 .build =
                     [this](LevelBuild& level, XMLNode* node) {
                         // Both ends are looked up at once in the level's id table, so the bodies
                         // must have been entered before this row runs.
                         SceneRope* rope = createRope(level.scene, node->attributes(), level.ids());
                         level.scene->addRope(rope);
                         return rope != nullptr;
                     }},
        LevelRow{.tags = {"tutorial_tap", "tutorial_swipe"},
                 .build =
                     [this](LevelBuild& level, XMLNode* node) {
                         const int type = node->name->getUtf8() == "tutorial_swipe" ? 1 : 0;
                         // The default createTutorialFinger returns null, so this row builds
                         // nothing unless a test overrides it.
                         BaseElement* finger = createTutorialFinger(level.scene, node->attributes(), type);
                         if (finger) {
                             level.scene->objects.tutorialFingers.emplace_back(finger);
                             level.keep(finger, SceneLayer::TutorialFingers);
                         }
                         return finger != nullptr;
                     }},
        LevelRow{.tags = {"pump"}, .designs = {"pump_design"}, .numbered = true},
        LevelRow{.tags = {"trigger"}, .designs = {"trigger"}, .numbered = true},
        LevelRow{.tags = {"surface_object"}, .designAttribute = "area_type"},
    };
    // The tags and designs of polygons come from the game's own rows; only the making of the
    // object is redirected to createPolygon.
    for (LevelRow& row : levelPolygonRows([this](GameScene*scene, KaDictionary*design, int polygonKind) {
             return createPolygon(scene, design, polygonKind);
         })) {
        rows.push_back(std::move(row));
    }
}

void TestStar::dealloc() {
    // Undoes the registration made in createStar; otherwise the shared listener would keep a
    // pointer to a destroyed star.
    ContactListener::instance().removeContactBeginDelegate(this);
    CollectibleItem::dealloc();
}

SceneHero* TestFactory::createHero(GameScene* scene, KaDictionary* attributes) {
    TestHero* hero = kaAlloc<TestHero>();
    return madeOrNull(hero, hero->initWith(scene, mergedDesign("gobbo", attributes), GameBody::Hero));
}

// Only the position is taken from the level, with 0 for a missing coordinate; the candy's other
// attributes are ignored, unlike a hero's or star's.
SceneCandy* TestFactory::createCandy(GameScene* scene, KaDictionary* attributes) {
    KaDictionary* design = MasterGameDesign::designCopyFor("candy");
    if (design) {
        design::setNumber(design, "x", design::number(attributes, "x", 0));
        design::setNumber(design, "y", design::number(attributes, "y", 0));
    }
    TestCandy* candy = kaAlloc<TestCandy>();
    return madeOrNull(candy, candy->initWith(scene, design, GameBody::Candy));
}

SceneGrab* TestFactory::createGrab(GameScene* scene, KaDictionary* attributes) {
    KaDictionary* design = MasterGameDesign::designCopyFor("grab");
    if (design) {
        // A grab's coordinates are read as whole numbers, where a candy's are read as they stand.
        design::setNumber(design, "x", static_cast<float>(design::integer(attributes, "x", 0)));
        design::setNumber(design, "y", static_cast<float>(design::integer(attributes, "y", 0)));
    }
    TestGrab* grab = kaAlloc<TestGrab>();
    return madeOrNull(grab, grab->initWith(scene, design, GameBody::None));
}

CollectibleItem* TestFactory::createStar(GameScene* scene, KaDictionary* attributes, unsigned long long id) {
    // Noted before anything can fail, so the list also holds the numbers of stars that were asked
    // for but not made.
    starIds.push_back(id);
    KaDictionary* design = mergedDesign("star", attributes);
    TestStar* star = kaAlloc<TestStar>();
    if (!design || !star->initWith(scene, design, id)) {
        release(star);
        return nullptr;
    }
    // Must be set before createBodyFor reads the design, or the body is built without it.
    design::setText(design, "normalizeShape", "true");
    star->attachB2Body(createBodyFor(scene->world, design, nullptr));
    star->kind = GameBody::Star;
    star->collectorMask = GameBody::Candy | GameBody::WalkingCandy | GameBody::Hero;
    // Registered last, once body, kind and mask are in place, so no contact reaches a half-made
    // star.
    ContactListener::instance().addContactBeginDelegate(star);
    return autorelease(star);
}

ScenePolygon* TestFactory::createPolygon(GameScene* scene, KaDictionary* design, int polygonKind) {
    TestPolygon* polygon = kaAlloc<TestPolygon>();
    polygon->polygonKind = polygonKind;
    // A polygon whose design yields no body counts as a failure, even though its initWith
    // succeeded.
    return madeOrNull(polygon, polygon->initWith(scene, design, GameBody::LevelPolygon) && polygon->body);
}

SceneRope* TestFactory::createRope(GameScene* scene, KaDictionary* attributes, const LevelIdTable& ids) {
    auto find = [&](const char* key) -> SingleBodyObject* {
        // A missing attribute and an unknown id both end as null, and the rope is then not made.
        KaString* id = design::text(attributes, key);
        auto found = id ? ids.find(id) : ids.end();
        return found == ids.end() ? nullptr : found->second;
    };
    SingleBodyObject* first = find("body1_id");
    SingleBodyObject* second = find("body2_id");
    if (!first || !second || !first->body || !second->body) {
        return nullptr;
    }
    // The rope's pixel length is four times the attribute, against twice for a grab's rope: a
    // length of 25 gives 100 pixels here and 50 there.
    ChainRope* rope = ChainRope::create(scene, first->body, second->body, 4 * design::number(attributes, "length", 0));
    first->onAttachedToRope(rope);
    second->onAttachedToRope(rope);
    return rope;
}

SceneRope* TestFactory::createGrabRope(GameScene* scene, SceneGrab* grab, SingleBodyObject* target, float length) {
    if (!grab->body || !target->body) {
        return nullptr;
    }
    return ChainRope::create(scene, grab->body, target->body, length);
}

// Splits the length into full segments plus a shorter last one. With a bone_length of 15 a segment
// is 30 pixels, so 100 pixels give three full segments and a rest of 10: five points, four joints.
// 90 pixels leave no rest and give four points and three full joints.
ChainRope* ChainRope::create(GameScene* scene, b2Body* first, b2Body* second, float lengthPixels) {
    ChainRope* rope = kaAlloc<ChainRope>();
    rope->init();
    rope->world = first->GetWorld();
    rope->kept = kaAlloc<KaArray<SingleBodyObject>>()->init();
    KaDictionary* design = MasterGameDesign::designCopyFor("rope_design");
    const float segment = toWorld(2 * design::number(design, "bone_length", 0));
    const float length = toWorld(lengthPixels);
    // These values stand when the split below is skipped, for a zero segment or length or 500
    // segments and more: the two ends are then tied by one joint of the whole length.
    int pointCount = 2;
    float lastSegment = length;
    // A stand-in keeps its ropes short: the fuzz targets hand it any length.
    if (segment > 0 && length > 0 && length / segment < 500) {
        const int r = static_cast<int>(length / segment);
        const float rest = length - static_cast<float>(r) * segment;
        // The rest is compared with float epsilon because the subtraction may leave a rounding
        // error, which would otherwise add a point and a joint of almost no length.
        pointCount = std::fabs(rest) < 1.1920929e-7f ? r + 1 : r + 2;
        lastSegment = std::fabs(rest) < 1.1920929e-7f ? segment : rest;
    }
    const int inner = pointCount - 2;
    const b2Vec2 p1 = first->GetPosition();
    const b2Vec2 p2 = second->GetPosition();
    rope->points.push_back(first);
    for (int k = 1; k <= inner; ++k) {
        // Points start evenly spaced on the straight line between the ends, whatever the rope's
        // length; with three they lie at 1/3, 2/3 and on the second end itself. Without inner
        // points the loop does not run, so inner is never a zero divisor.
        MaterialPoint* point = MaterialPoint::allocAndAutorelease()->initWith(
            rope->world, KaString::createWithUtf8("ropeMaterialPoint"),
            p1 + (static_cast<float>(k) / static_cast<float>(inner)) * (p2 - p1));
        point->scene = scene;
        // The points vector holds bare b2Body pointers, so this array is what keeps the
        // autoreleased point objects, and with them their bodies, alive.
        rope->kept->addObject(point);
        rope->points.push_back(point->body);
    }
    rope->points.push_back(second);
    for (size_t i = 0; i + 1 < rope->points.size(); ++i) {
        if (!rope->points[i] || !rope->points[i + 1]) {
            continue;
        }
        b2DistanceJointDef def;
        def.bodyA = rope->points[i];
        def.bodyB = rope->points[i + 1];
        def.minLength = 0;
        // Only the joint to the second end gets the rest; for a rope of two points that is the
        // sole joint.
        def.maxLength = i + 2 == rope->points.size() ? lastSegment : segment;
        def.length = def.maxLength;
        // Box2D stops directly joined bodies from colliding unless told otherwise. With just two
        // points the joint ties the end bodies themselves, which should still bump into each
        // other.
        def.collideConnected = rope->points.size() == 2;
        rope->world->CreateJoint(&def);
    }
    return autorelease(rope);
}

void ChainRope::dealloc() {
    releaseAndNull(kept);
    SceneRope::dealloc();
}

// Returns 1 when an end was dropped and 0 for an inner or foreign body. After a cut the
// neighbouring inner point becomes the new end. The empty test must come first, as front and back
// need an element.
int ChainRope::cutWithBodyDestroyed(b2Body* body) {
    if (points.empty() || (body != points.front() && body != points.back())) {
        return 0;
    }
    // The world destroys the joint with the body; the rope only forgets the end.
    if (body == points.front()) {
        points.erase(points.begin());
    } else {
        points.pop_back();
    }
    return 1;
}

// This rope cannot be moved to another body: 0 reports that nothing was re-attached, and points
// and joints stay as they are.
int ChainRope::detachAndAttach(b2Body*, b2Body*) {
    return 0;
}

} // namespace worldtest
