// The hero drawn in a level offscreen with the bundle's own art and read back: at rest before the cut, with its
// mouth open under the falling candy, and chewing. The pictures were reviewed by eye and are kept as expected
// images with a tolerance.

#include "game/elements/hero/Gobbo2.h"
#include "game/elements/hero/GobboView.h"
#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/game/elements/hero/HeroTrees.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// Named, so that the hero's names stay out of the global namespace of the other sources built with this one.
namespace heropicturetest {

namespace {

using namespace gobbo;
using playtest::Swipe;

// The hero's atlas and trees, the candy's and the hooks' atlases, loaded from the generated bundle and served over
// the scene tests' provider.
class BundleArt : public brixtest::TestResources {
public:
    static constexpr int kImages[] = {92, 116, 160};
    static constexpr int kTrees[] = {54, 56};

    BundleArt() : TestResources(nullptr, PREVIOUS) {
        const char* fixtureBundle = std::getenv("BRIX_BUNDLE");
        const std::string restore = fixtureBundle ? fixtureBundle : "";
        ::setenv("BRIX_BUNDLE", BRIX_TEST_BUNDLE, 1);
        manager_ = kaAlloc<Pyx2ResourceMgr>()->init();
        manager_->initLoading();
        // Trees last: their image parts take their textures when they are made.
        for (int id : kImages) {
            manager_->addResourceToLoadQueue(id);
        }
        for (int id : kTrees) {
            manager_->addResourceToLoadQueue(id);
        }
        manager_->loadImmediately(false);
        ::setenv("BRIX_BUNDLE", restore.c_str(), 1);
        // The manager installed itself to load; the catalogue takes its place again.
        install(this);
        for (int id : kImages) {
            if (auto* texture = static_cast<Texture2D*>(manager_->getResource(id))) {
                // The catalogue takes a count of its own: the manager goes first.
                retain(texture);
                addTexture(id, texture);
            }
        }
        for (int id : kTrees) {
            if (auto* tree = static_cast<BaseElement*>(manager_->getResource(id))) {
                addElementTree(id, tree);
            }
        }
    }
    ~BundleArt() override {
        ResourceMgr::waitForLoadingThreads();
        release(manager_);
    }

    bool loaded() { return manager_->failedCount() == 0 && manager_->getResource(56) && manager_->getResource(160); }

private:
    Pyx2ResourceMgr* manager_ = nullptr;
};

class HeroPictureTest : public brixtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        player.setUp();
        art = std::make_unique<BundleArt>();
        ASSERT_TRUE(art->loaded());
        level = herotest::loadDroppingCandyLevel(player.scene);
        ASSERT_NE(level, nullptr);
        hero = static_cast<Gobbo2*>(player.scene->objects.firstHero());
        ASSERT_NE(hero, nullptr);
    }
    void TearDown() override {
        art.reset();
        player.tearDown();
        release(level);
        GLTest::TearDown();
    }
    // Steps until the hero's act is `act` (at most `limit` steps), then `more` steps.
    bool playUntil(Act act, int more, int limit = 600) {
        while (hero->act != act && player.step < limit) {
            player.play(cut, player.step + 1);
        }
        player.play(cut, player.step + more);
        return hero->act == act;
    }
    void drawScene() {
        beginFrame();
        player.scene->draw();
    }

    playtest::Player player;
    std::unique_ptr<BundleArt> art;
    XMLDocument* level = nullptr;
    Gobbo2* hero = nullptr;
    const std::vector<Swipe> cut = {{30, 200, 200, 440, 200, 4}};
};

TEST_F(HeroPictureTest, RestsOpensItsMouthAndChews) {
    player.play(cut, 20);
    drawScene();
    EXPECT_TRUE(screenMatches("hero_rest", 12));

    ASSERT_TRUE(playUntil(OPEN_MOUTH, 3));
    drawScene();
    EXPECT_TRUE(screenMatches("hero_mouth_open", 12));

    ASSERT_TRUE(playUntil(CHEW, 20));
    drawScene();
    EXPECT_TRUE(screenMatches("hero_chewing", 12));
}

} // namespace

} // namespace heropicturetest
