// The store's, the energy popup's and the tie-in banner's trees, cut and played the way their screens use them: a
// store card stacks copies that keep only the parts of its scene sets, the sponsor's offer plays a copy of the whole
// tree, and the energy popup and the banner play whole copies clip by clip. A part left in the wrong clip shows as a
// stray piece on the screen; a clip whose root does not end leaves the code that waits for it stuck.

#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/Timeline.h"
#include "tests/game/resourcemgr/GameResourcesFixture.h"

#include <initializer_list>
#include <string>
#include <vector>

using brixtest::GameResources;

namespace {

constexpr int kShopTree = 77, kEnergyTree = 8, kTieinTree = 65;

struct StoreFinished : TimelineDelegate {
    void timelineFinished(Timeline*) override { ++count; }
    int count = 0;
};

BaseElement* part(BaseElement* tree, const std::string& name) {
    return tree->getChildWithName(KaString::createWithUtf8(name.c_str(), -1));
}

// Each named part exists and is shown (or hidden).
void expectParts(BaseElement* tree, const std::vector<std::string>& names, bool shown) {
    for (const std::string& name : names) {
        BaseElement* p = part(tree, name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->visible, shown) << name;
    }
}

// Steps the tree until the root's clip has ended; the number of steps, or -1 when it did not end within limit.
int playToEnd(FlashAnimation* tree, int clip, float limit) {
    StoreFinished finished;
    Timeline* root = tree->getTimeline(clip);
    if (!root) {
        return -1;
    }
    root->delegate = &finished;
    tree->playTimeline(clip);
    tree->update(0);
    int steps = 0;
    for (; finished.count == 0 && steps < int(limit * 60); ++steps) {
        tree->update(1.0f / 60);
    }
    root->delegate = nullptr;
    return finished.count ? steps : -1;
}

class StoreTrees : public GameResources {
protected:
    void SetUp() override {
        GameResources::SetUp();
        manager->initLoading();
        for (int id : {192, 193, 97, 119, 159, 168, 196, kShopTree, kEnergyTree, kTieinTree}) {
            manager->addResourceToLoadQueue(id);
        }
        manager->loadImmediately(false);
    }
    FlashAnimation* whole(int tree) {
        auto* resource = static_cast<BaseElement*>(manager->getResource(tree));
        return resource ? static_cast<FlashAnimation*>(resource->clone(true, true, true)) : nullptr;
    }
};

} // namespace

// Each scene set of a store card (idle, pressed, released) keeps its own parts and none of the others', shows them
// through the whole press, and its release ends soon (the store unlocks its cards then). The card's back draws the
// back of its kind.
TEST_F(StoreTrees, EachCardLayerKeepsItsOwnPartsThroughAPress) {
    struct Layer {
        int idle;
        std::vector<std::string> in, out;
        int back; // the back's quad of atlas 192, or -1 when the layer has no back
    };
    const Layer layers[] = {
        {6, {"shelf", "crown", "tape_middle_best", "_text_best_deal"}, {"_price", "_text_free", "tape_middle_b_v"}, 14},
        {9, {"shelf", "tape_middle_b_v", "_text_most_popular"}, {"crown", "_text_best_deal"}, 15},
        {12, {"shelf", "tape_middle_discount", "_text_free", "_timer_text", "timer"}, {"crown", "_quantity"}, 16},
        {15, {"shelf"}, {"crown", "_text_free", "_text_most_popular"}, 13},
        {18, {"price_tag", "_quantity"}, {"shelf", "_price"}, -1},
        {23, {"_image", "_part"}, {"_price", "shelf"}, -1},
        {0, {"button_shop", "_price"}, {"Stardust_button", "_bonus"}, -1},
        {3, {"Stardust_button", "_price"}, {"button_shop", "_header_text"}, -1},
    };
    for (const Layer& l : layers) {
        SCOPED_TRACE("scene set " + std::to_string(l.idle));
        FlashAnimation* card = FlashAnimation::createWithScenes(kShopTree, l.idle, l.idle + 1, l.idle + 2);
        ASSERT_NE(card, nullptr);
        for (const std::string& name : l.out) {
            EXPECT_EQ(part(card, name), nullptr) << name;
        }
        for (int clip = l.idle; clip < l.idle + 3; ++clip) {
            SCOPED_TRACE("clip " + std::to_string(clip));
            EXPECT_GE(playToEnd(card, clip, 2), 0) << "does not end";
            expectParts(card, l.in, true);
        }
        EXPECT_LT(playToEnd(card, l.idle + 2, 2), 30) << "the release holds the cards locked";
        if (l.back >= 0) {
            auto* back = static_cast<Image*>(part(card, "shelf"));
            EXPECT_EQ(back->quadToDraw, l.back);
        }
    }
}

// The banners are cut from the same tree: each keeps its own paper and text holders, shown once unrolled.
TEST_F(StoreTrees, TheBannersUnrollTheirOwnPartsOnly) {
    struct Banner {
        int scene;
        std::vector<std::string> in, out;
    };
    const Banner banners[] = {
        {21, {"feed_description_1", "rolled_1", "_header_text", "_text_description"}, {"feed_description_2", "shelf"}},
        {22, {"feed_description_2", "rolled_2", "swadows_2"}, {"_header_text", "price_tag"}},
    };
    for (const Banner& b : banners) {
        SCOPED_TRACE("scene " + std::to_string(b.scene));
        FlashAnimation* banner = FlashAnimation::createWithScenes(kShopTree, b.scene);
        ASSERT_NE(banner, nullptr);
        EXPECT_GE(playToEnd(banner, b.scene, 2), 0);
        expectParts(banner, b.in, true);
        for (const std::string& name : b.out) {
            EXPECT_EQ(part(banner, name), nullptr) << name;
        }
    }
}

// The sponsor's offer plays a copy of the whole store tree: only the offer shows, and taking it turns the card over
// from "_bonus" to "_bonus_2".
TEST_F(StoreTrees, TheOfferShowsNothingButItsCardAndTurnsOverWhenTaken) {
    FlashAnimation* offer = whole(kShopTree);
    ASSERT_NE(offer, nullptr);
    ASSERT_GE(playToEnd(offer, 27, 3), 0);
    KaArray<BaseElement>* parts = offer->getChildren();
    for (int i = 0; i <= parts->lastIndex; ++i) {
        BaseElement* p = parts->items[i];
        if (p && p->name && p->visible) {
            const std::string name = p->name->getUtf8();
            EXPECT_EQ(name, "_bonus") << name << " shows beside the offer";
        }
    }
    EXPECT_FALSE(part(offer, "_bonus_2")->visible);
    for (int clip : {28, 29}) {
        EXPECT_GE(playToEnd(offer, clip, 1), 0);
        EXPECT_TRUE(part(offer, "_bonus")->visible);
    }
    ASSERT_GE(playToEnd(offer, 30, 2), 0);
    EXPECT_FALSE(part(offer, "_bonus")->visible);
    EXPECT_TRUE(part(offer, "_bonus_2")->visible);
    EXPECT_NEAR(part(offer, "_bonus_2")->scaleX, 1, 1e-3);
}

// The energy popup and the tie-in banner play whole copies clip by clip: each clip shows its own hero (or prize)
// and hides the others', and ends (the banner's end brings the chest in).
TEST_F(StoreTrees, WholeTreesShowOnlyTheClipsOwnParts) {
    struct Clip {
        int tree, clip;
        std::vector<std::string> shown, hidden;
    };
    const Clip clips[] = {
        {kEnergyTree, 2, {"body_2_2", "eyes_2", "potion", "light_potion"}, {"body", "body_1", "potion_1", "tongue"}},
        {kEnergyTree, 0, {"body", "eyes", "head"}, {"body_2_2", "body_1", "potion", "light_gobbo"}},
        {kEnergyTree, 1, {"body_1", "eyes_1", "head_1"}, {"body", "body_2_2", "potion_1", "potion"}},
        {kTieinTree, 0, {"popup_tiein", "tiein", "_icon_popup", "_text_tiein", "_popup"}, {"popup_prize_tiein"}},
        {kTieinTree, 1, {"popup_tiein", "popup_prize_tiein", "_popup"}, {}},
    };
    for (const Clip& c : clips) {
        SCOPED_TRACE("tree " + std::to_string(c.tree) + " clip " + std::to_string(c.clip));
        FlashAnimation* tree = whole(c.tree);
        ASSERT_NE(tree, nullptr);
        EXPECT_GE(playToEnd(tree, c.clip, 4), 0);
        expectParts(tree, c.shown, true);
        expectParts(tree, c.hidden, false);
    }
}
