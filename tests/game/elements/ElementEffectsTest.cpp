// Every particle effect a level's elements play, in a level built by the game's own loader and stepped with the
// fixed step: the effect's file read from the bundle's sources as the game reads it, its particles alive and drawn on
// the headless screen. The particle atlas is flat white quads in memory, so a particle shows wherever it is drawn.

#include "game/elements/abilities/AbilityController.h"
#include "game/elements/bubble/Bubble.h"
#include "game/elements/candy/Candy.h"
#include "game/elements/hero/Gobbo2.h"
#include "game/elements/hero/GobboView.h"
#include "game/elements/pin/Pin.h"
#include "game/elements/star/Star.h"
#include "game/elements/trigger/Trigger.h"
#include "game/elements/water/Water.h"
#include "game/world/scene/GameCamera.h"
#include "kaframework/visual/AnimationsPool.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/ParticleEffectParams.h"
#include "tests/game/elements/AirLevelKit.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/MemoryAtlas.h"
#include "tests/support/TestResources.h"

#include <box2d/b2_body.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using KaF::ParticleSystem::KaEmitter;

// The particle atlas (8 x 8 opaque white quads of 32 px) and the trees of the trigger and the star from their
// descriptions in the bundle's sources; whatever was installed before for the rest.
class EffectArt : public brixtest::TestResources {
public:
    EffectArt() : TestResources(nullptr, PREVIOUS) {
        addTexture(KaF::ParticleSystem::kParticleAtlasResource,
                   brixtest::newGridAtlas(KaF::ParticleSystem::kParticleAtlasResource, 256, 8, {{255, 255, 255, 255}}));
        addTreeSource(std::string(BRIX_BUNDLE_SOURCES) + "/elements",
                      {{Trigger::kTreeResource, "triger"}, {Star::kAnimationResource, "star"}});
    }
};

// The particles alive in an element and below it: those its emitters keep and those given to other elements.
int liveParticles(BaseElement* element) {
    if (!element) {
        return 0;
    }
    int count = 0;
    if (std::string(element->className()) == "KaEmitter") {
        count += static_cast<KaEmitter*>(element)->particleCount();
    } else if (std::string(element->className()) == "KaParticle") {
        ++count;
    }
    if (element->children) {
        for (BaseElement* child : *element->children) {
            count += liveParticles(child);
        }
    }
    return count;
}

// The nth child of that class, or null.
BaseElement* childOfClass(BaseElement* parent, const char* className, int nth = 0) {
    if (!parent || !parent->children) {
        return nullptr;
    }
    for (BaseElement* child : *parent->children) {
        if (child && std::string(child->className()) == className && nth-- == 0) {
            return child;
        }
    }
    return nullptr;
}

// A falling wooden disc of radius 20 design pixels (level units x, y).
std::string woodenDisc(int x, int y) {
    return "<circle_materialized material=\"wood\" body_type=\"dynamic\" gravityScale=\"1\" radius=\"20\" x=\"" +
           std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/>";
}

class ElementEffectsTest : public brixtest::GLTest {
public:
    void SetUp() override {
        GLTest::SetUp();
        player.setUp();
        // The effects' files as the game has them (the world's fixture bundle holds only a few).
        setenv("BRIX_BUNDLE", BRIX_BUNDLE_SOURCES, 1);
        art = std::make_unique<EffectArt>();
    }
    void TearDown() override {
        art.reset();
        player.tearDown();
        GLTest::TearDown();
    }
    GameScene* scene() { return player.scene; }
    // Steps until the effect is there (at most that many steps); null when it never comes.
    BaseElement* stepUntil(const std::function<BaseElement*()>& effect, int most) {
        for (int i = 0; i < most; ++i) {
            if (BaseElement* found = effect()) {
                return found;
            }
            player.play({}, player.step + 1);
        }
        return effect();
    }
    // The screen pixels the effect changes: the scene drawn with it, then with it shrunk to nothing. The frame with
    // it is written to BRIX_DUMP_DIR, when set, for a look.
    int pixelsOf(BaseElement* effect, const std::string& name) {
        beginFrame();
        scene()->draw();
        const std::vector<uint8_t> with = readScreen();
        if (const char* dump = std::getenv("BRIX_DUMP_DIR")) {
            brixtest::writeRgbaPng(std::string(dump) + "/effect_" + name + ".png", with, 320, 480);
        }
        const float sx = effect->scaleX;
        const float sy = effect->scaleY;
        effect->scaleX = effect->scaleY = 0;
        beginFrame();
        scene()->draw();
        const std::vector<uint8_t> without = readScreen();
        effect->scaleX = sx;
        effect->scaleY = sy;
        int changed = 0;
        for (size_t i = 0; i + 3 < with.size() && i + 3 < without.size(); i += 4) {
            int difference = 0;
            for (size_t c = 0; c < 3; ++c) {
                difference += std::abs(static_cast<int>(with[i + c]) - static_cast<int>(without[i + c]));
            }
            changed += difference > 24 ? 1 : 0;
        }
        return changed;
    }
    Vector screenAt(const Vector& level) { return scene()->camera->levelToScreen(level); }

    playtest::Player player;
    std::unique_ptr<EffectArt> art;
};

struct EffectCase {
    const char* effect;
    std::string objects;
    // What the player (or the level) does for the effect to play; then steps until it is found.
    std::function<void(ElementEffectsTest&)> act;
    std::function<BaseElement*(GameScene*)> find;
    // The level's abilities (settings layer), when it needs any.
    std::string abilities;
};

TEST_F(ElementEffectsTest, EveryEffectOfTheLevelsElementsShowsParticles) {
    const auto tapTheBubble = [](ElementEffectsTest& t) {
        t.player.play({}, 2);
        Bubble* bubble = airtest::first<Bubble>(t.scene(), "Bubble");
        ASSERT_NE(bubble, nullptr);
        const Vector at = t.screenAt(Vector(bubble->x, bubble->y));
        // A player's tap through the scene's input, down and up.
        t.player.play({playtest::Swipe{2, at.x, at.y, at.x, at.y, 1}}, 5);
    };
    const auto nothing = [](ElementEffectsTest&) {};
    const auto throwDown = [](ElementEffectsTest& t) {
        t.scene()->objects.dynamicPolygons->items[0]->body->SetLinearVelocity(b2Vec2(0, 6));
    };
    const auto poolEffect = [](GameScene* s) { return childOfClass(s->frontEffects, "KaParticleSystem"); };
    const auto starOf = [](GameScene* s) { return airtest::first<Star>(s, "Star"); };
    const std::string ball = R"(<circle x="160" y="200" body_type="dynamic" density="1" radius="10"/>)";
    const std::string motorPinAndTrigger = woodenDisc(40, 40) +
                                           R"(<pin x="40" y="40" pin_to_world="true" motorized="true"/>)" +
                                           woodenDisc(150, 100) + R"(<trigger x="150" y="140"/>)";
    const auto crawl = [](ElementEffectsTest& t) {
        t.player.play({}, 10);
        ASSERT_TRUE(static_cast<AbilityController*>(t.scene()->abilities.get())->activateNextAbility());
    };
    const std::string heroAndCandyOnTheGround =
        R"(<rectangle_materialized material="stone" body_type="static" x="160" y="456" width="640" height="32"/>)"
        R"(<gobbo id="gobbo" x="100" y="417" body_type="dynamic" density="1" gravityScale="1"/>)"
        R"(<candy id="candy" x="240" y="420"/>)";
    const EffectCase cases[] = {
        {"blob (a tapped bubble bursts)",
         R"(<bubble x="160" y="300"/><candy id="candy" x="160" y="300"/>)",
         tapTheBubble,
         [](GameScene* s) -> BaseElement* {
             Bubble* b = airtest::first<Bubble>(s, "Bubble");
             return b ? b->view->burst : nullptr;
         },
         {}},
        {"water_part (the candy falls into the water)",
         R"(<water y="300"/><candy id="candy" x="160" y="100"/>)",
         nothing,
         [](GameScene* s) -> BaseElement* {
             Water* w = airtest::first<Water>(s, "Water");
             return w && !w->splashes.empty() ? w->splashes.front() : nullptr;
         },
         {}},
        {"trigger_pulsar (a trigger spins a motorized pin)",
         motorPinAndTrigger,
         nothing,
         [](GameScene* s) -> BaseElement* {
             auto* pin = static_cast<Pin*>(s->objects.pins->objectAt(0));
             return childOfClass(pin->binding, "KaParticleSystem");
         },
         {}},
        {"trigger_idle (a trigger fires)",
         motorPinAndTrigger,
         nothing,
         [](GameScene* s) -> BaseElement* {
             auto* trigger = static_cast<Trigger*>(s->objects.triggers->objectAt(0));
             return childOfClass(trigger->animation, "KaParticleSystem", 0);
         },
         {}},
        {"trigger_constant (a trigger fires)",
         motorPinAndTrigger,
         nothing,
         [](GameScene* s) -> BaseElement* {
             auto* trigger = static_cast<Trigger*>(s->objects.triggers->objectAt(0));
             return childOfClass(trigger->animation, "KaParticleSystem", 1);
         },
         {}},
        {"star_part__idle (a star waits)",
         R"(<star x="160" y="200"/>)",
         nothing,
         [starOf](GameScene* s) -> BaseElement* {
             Star* star = starOf(s);
             return star ? star->idleParticles : nullptr;
         },
         {}},
        {"star__collecting (the candy takes a star)",
         R"(<star x="160" y="250"/><candy id="candy" x="160" y="200"/>)",
         nothing,
         [starOf](GameScene* s) -> BaseElement* {
             Star* star = starOf(s);
             return star ? star->collectParticles : nullptr;
         },
         {}},
        {"blok (a ball lands hard on a shelf)",
         R"(<rectangle_materialized material="wood" body_type="static" x="160" y="300" width="100" height="10"/>)" +
             ball,
         throwDown,
         poolEffect,
         {}},
        {"iceb_crach (a ball breaks a pane)",
         R"(<rectangle_materialized material="glass_pane" x="160" y="300" width="100" height="10" hardness="0.001"/>)" +
             ball,
         throwDown,
         poolEffect,
         {}},
        {"transformation (the hero changes form)", heroAndCandyOnTheGround, crawl,
         [](GameScene* s) -> BaseElement* {
             auto* hero = static_cast<Gobbo2*>(s->objects.firstHero());
             // Its particles fly in the holder beside it.
             return hero && hero->view && hero->view->effect ? hero->view->effectHolder.get() : nullptr;
         },
         R"(<gobbo_abilities_ordered a="crawl"/>)"},
        {"transformation_candy (the candy turns to cheese for the mouse)", heroAndCandyOnTheGround, crawl,
         [](GameScene* s) -> BaseElement* {
             auto* candy = static_cast<CandyBase*>(s->objects.firstCandy());
             return candy ? childOfClass(candy->rootVisual.get(), "KaParticleSystem") : nullptr;
         },
         R"(<gobbo_abilities_ordered a="crawl"/>)"},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.effect);
        player.step = 0;
        if (c.abilities.empty()) {
            ASSERT_TRUE(airtest::loadLevel(player, c.objects));
        } else {
            ASSERT_TRUE(scene()->loadMap(worldtest::parseXml(
                R"(<level><layer name="settings"><gameDesign id="level_design" location="sky"/>)" + c.abilities +
                R"(<map width="320" height="480"/></layer><layer name="Objects">)" + c.objects + "</layer></level>")));
        }
        player.step = 0;
        c.act(*this);
        BaseElement* effect = stepUntil([&] { return c.find(scene()); }, 120);
        ASSERT_NE(effect, nullptr) << "the effect never played";
        // Its particles come out over the next frames (a slow one sends a few a second).
        const std::string name(c.effect, std::string(c.effect).find(' '));
        int particles = 0;
        int pixels = 0;
        for (int frame = 0; frame < 10 && pixels <= 20; ++frame) {
            player.play({}, player.step + 6);
            particles = std::max(particles, liveParticles(effect));
            pixels = std::max(pixels, pixelsOf(effect, name));
        }
        EXPECT_GT(particles, 0);
        EXPECT_GT(pixels, 20);
    }
}

} // namespace
