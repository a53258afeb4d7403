// The level backgrounds' looped clips and the thanks animation's text box, stepped with a fixed step on copies of
// the generated bundle's trees, and the placing of the decors' border pieces.

#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/game/resourcemgr/GameResourcesFixture.h"

#include <cmath>
#include <string>
#include <vector>

using brixtest::GameResources;

namespace {

struct Pose {
    float x, y, scaleX, scaleY, skewY, alpha;
};

Pose poseOf(const BaseElement* e) {
    return {e->x, e->y, e->scaleX, e->scaleY, e->skewY, e->color.a};
}

FlashAnimation* loadTree(Pyx2ResourceMgr* manager, int tree, std::initializer_list<int> images) {
    manager->initLoading();
    for (int id : images) {
        manager->addResourceToLoadQueue(id);
    }
    manager->addResourceToLoadQueue(tree);
    manager->loadImmediately(false);
    auto* resource = static_cast<BaseElement*>(manager->getResource(tree));
    return resource ? static_cast<FlashAnimation*>(resource->clone(true, true, true)) : nullptr;
}

} // namespace

// The game replays a background's clip when it ends: every piece that shows at the start must be back in the same
// place, size, lean and light at the end, or the scene jumps once a loop. Pieces that start hidden (falling leaves,
// rising bubbles) may start over anywhere.
TEST_F(GameResources, EveryBackgroundLoopsWithoutAJump) {
    struct Case {
        int tree;
        std::initializer_list<int> images;
    };
    const Case cases[] = {
        {10, {101, 102}}, {11, {106, 107}}, {12, {111, 112}}, {69, {172, 173, 174}}, {70, {178, 179}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("tree " + std::to_string(c.tree));
        FlashAnimation* tree = loadTree(manager, c.tree, c.images);
        ASSERT_NE(tree, nullptr);
        tree->playTimeline(0);
        tree->update(0);
        std::vector<Pose> start;
        for (int i = 0; i < tree->childrenCount(); ++i) {
            start.push_back(poseOf(tree->getChild(i)));
        }
        // Just short of the clip's 6 s end, where the last keys have been reached but the clip has not restarted.
        for (int step = 0; step < 359; ++step) {
            tree->update(1.0f / 60);
        }
        for (int i = 0; i < tree->childrenCount(); ++i) {
            BaseElement* piece = tree->getChild(i);
            if (start[i].alpha < 0.01f || !piece->visible) {
                continue;
            }
            SCOPED_TRACE(piece->name ? piece->name->getUtf8() : std::string("?"));
            const Pose end = poseOf(piece);
            EXPECT_NEAR(end.x, start[i].x, 0.5f);
            EXPECT_NEAR(end.y, start[i].y, 0.5f);
            EXPECT_NEAR(end.scaleX, start[i].scaleX, 0.01f);
            EXPECT_NEAR(end.scaleY, start[i].scaleY, 0.01f);
            EXPECT_NEAR(end.skewY, start[i].skewY, 0.1f);
            EXPECT_NEAR(end.alpha, start[i].alpha, 0.02f);
        }
        for (int id : c.images) {
            manager->freeResource(id);
        }
        manager->freeResource(c.tree);
        KaAutoReleasePool::instance()->clearPool(true);
    }
}

// The store fits its thanks text to quad 4 of the thanks atlas and puts it in "_text": that holder must be as large
// as the quad and, once the board has settled, lie on the ribbon's band.
TEST_F(GameResources, TheThanksTextBoxIsItsQuadAndLiesOnTheRibbon) {
    FlashAnimation* tree = loadTree(manager, 79, {196});
    ASSERT_NE(tree, nullptr);
    Image* box = Image::createWithQuad(quadId(196, 4));
    ASSERT_NE(box, nullptr);
    BaseElement* text = tree->getChildWithName(KaString::createWithUtf8("_text", -1));
    BaseElement* ribbon = tree->getChildWithName(KaString::createWithUtf8("white_part_2", -1));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(ribbon, nullptr);
    EXPECT_FLOAT_EQ(text->width, box->width);
    EXPECT_FLOAT_EQ(text->height, box->height);

    tree->playTimeline(0);
    for (int step = 0; step < 60; ++step) {
        tree->update(1.0f / 60);
    }
    EXPECT_TRUE(text->visible);
    EXPECT_GT(text->color.a, 0.99f);
    // Both hang from the root's centre by their own centres, so their positions compare directly.
    const float ribbonWidth = ribbon->width * ribbon->scaleX, ribbonHeight = ribbon->height * ribbon->scaleY;
    const float textWidth = text->width * text->scaleX, textHeight = text->height * text->scaleY;
    EXPECT_LE(textWidth, ribbonWidth * 0.75f) << "the text would run over the ribbon's tails";
    EXPECT_NEAR(text->x, ribbon->x, 1.0f);
    // The ribbon's band is the middle two thirds of its height, a little above its centre.
    EXPECT_GE(text->y - textHeight / 2, ribbon->y - ribbonHeight / 2);
    EXPECT_LE(text->y + textHeight / 2, ribbon->y + ribbonHeight / 2);
    EXPECT_LE(textHeight, ribbonHeight * 0.7f);
    manager->freeResource(79);
    manager->freeResource(196);
}

// A terrain lays a decor's border pieces (quads 2 to 8) at points of its outline, each by its offset from the
// reference quad 9: every piece must then straddle the point, its base line three quarters down, or the tufts and
// roots float beside the terrain they belong to.
TEST_F(GameResources, EveryDecorsBorderPiecesStraddleTheOutlinePoint) {
    const int decorAtlases[] = {175, 180, 103, 108, 113};
    manager->initLoading();
    for (int id : decorAtlases) {
        manager->addResourceToLoadQueue(id);
    }
    manager->loadImmediately(false);
    ASSERT_EQ(manager->failedCount(), 0);
    for (int id : decorAtlases) {
        auto* atlas = static_cast<Texture2D*>(manager->getResource(id));
        ASSERT_NE(atlas, nullptr);
        ASSERT_GE(atlas->quadsCount, 10);
        const Vector reference = atlas->quadOffsets[9];
        for (int q = 2; q <= 8; ++q) {
            SCOPED_TRACE(std::to_string(id) + "/" + std::to_string(q));
            const Vector corner = atlas->quadOffsets[q] - reference;
            const Rectangle& r = atlas->quadRects[q];
            EXPECT_NEAR(-corner.x, r.width / 2, 1.0f);
            EXPECT_NEAR(-corner.y, r.height * 0.75f, 1.0f);
        }
        manager->freeResource(id);
    }
}
