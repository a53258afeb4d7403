#pragma once
// A picture test of a level player drawn with the generated bundle's own art: the atlases and element trees the
// test names are loaded before each test and let go after it.

#include "tests/game/elements/BundleArt.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace elementtest {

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
