#pragma once
// A picture test of a level player drawn with the generated bundle's own art: the atlases and element trees the
// test names are loaded before each test and let go after it.

#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/game/elements/BundleArt.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace elementtest {

// Every catalogue picture that drawFrame asks for is among those the element (a scene, or one of its elements that
// drawFrame draws) names for its first frame (each as its page), so that a level showing it has it ready and its
// first frame sends nothing.
inline void expectItNamesWhatItsFrameDraws(BaseElement* element, const std::function<void()>& drawFrame) {
    auto pageOf = [](Texture2D* t) { return t->sharedPage() ? t->sharedPage() : t; };
    std::vector<Texture2D*> named;
    element->collectPictures(named);
    std::transform(named.begin(), named.end(), named.begin(), pageOf);
    const std::vector<Texture2D*> live = Texture2D::liveTextures();
    std::vector<unsigned> before;
    for (Texture2D* t : live) {
        retain(t);
        before.push_back(t->drawRequests);
    }
    drawFrame();
    int drawn = 0;
    for (size_t i = 0; i < live.size(); ++i) {
        Texture2D* t = live[i];
        // Pages of the catalogue: render targets and glyph pages are made, not loaded.
        if (t->sharedPage() || !t->isParkable() || t->drawRequests == before[i]) {
            continue;
        }
        ++drawn;
        EXPECT_NE(std::find(named.begin(), named.end(), t), named.end())
            << "a picture of " << t->width << "x" << t->height << " (resource " << t->valueTag
            << ") drawn and not named";
    }
    for (Texture2D* t : live) {
        release(t);
    }
    EXPECT_GT(drawn, 0);
}

class ArtPictureTest : public brixtest::GLTest {
protected:
    ArtPictureTest(std::vector<int> images, std::vector<int> trees)
        : images_(std::move(images)), trees_(std::move(trees)) {}
    void SetUp() override {
        GLTest::SetUp();
        player.setUp();
        art = std::make_unique<BundleArt>(images_, trees_);
        ASSERT_TRUE(art->loaded());
    }
    void TearDown() override {
        art.reset();
        player.tearDown();
        GLTest::TearDown();
    }

    playtest::Player player;
    std::unique_ptr<BundleArt> art;

private:
    std::vector<int> images_;
    std::vector<int> trees_;
};

} // namespace elementtest
