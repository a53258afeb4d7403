// Every pack of the catalogue loaded from a bundle folder (the test bundle made at build time): nothing fails,
// every element-tree name constant finds its part, and quads come out in design units at either resolution.

#include "game/resources/ElementNames.h"
#include "game/resources/ResourceCatalogue.h"
#include "game/resources/ResourcePacks.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/visual/text/TrueTypeFont.h"
#include "tests/game/resourcemgr/GameResourcesFixture.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

using brixtest::GameResources;

namespace {

ResourceBundle everyPack() {
    ResourceBundle bundle;
    for (const ResourcePackInfo& pack : RESOURCE_PACKS) {
        bundle.addResources(pack.ids);
    }
    return bundle;
}

class CountingDelegate : public ResourceMgrDelegate {
public:
    void resourceLoaded(int) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++loaded;
    }
    void allResourcesLoaded() override {
        std::lock_guard<std::mutex> lock(mutex);
        ++finished;
    }
    std::mutex mutex;
    int loaded = 0;
    int finished = 0;
};

} // namespace

TEST_F(GameResources, EveryPackLoadsFromTheBundle) {
    brixtest::LogCapture log;
    const ResourceBundle bundle = everyPack();
    manager->initLoading();
    for (int id : bundle.resources) {
        manager->addResourceToLoadQueue(id);
    }
    manager->loadImmediately(false);
    EXPECT_EQ(manager->failedCount(), 0);
    EXPECT_FALSE(log.contains("failed to load"));
    EXPECT_FALSE(log.contains("has no pixels"));
    EXPECT_TRUE(manager->isAllLoaded());
    for (int id : bundle.resources) {
        EXPECT_TRUE(manager->hasResource(id)) << id;
    }
    EXPECT_EQ(manager->loadedResources().resources, bundle.resources);

    // Every name constant finds its part in its tree.
    for (const ElementNameInfo& name : ELEMENT_NAMES) {
        auto* tree = static_cast<BaseElement*>(manager->getResource(name.tree));
        if (!tree) {
            continue; // trees in no pack (bowl and sponsorship variants, the popup) are loaded by id below
        }
        EXPECT_NE(tree->getChildWithName(*name.constant), nullptr) << name.tree << " " << name.text;
    }
    auto* loading = static_cast<BaseElement*>(manager->getResource(19));
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->name->getUtf8(), "loading.pb");
    EXPECT_NE(loading->getChildWithName(ElementNames::loading::N_flash), nullptr);

    // Resources in no pack load by id; freeing every pack leaves nothing loaded.
    manager->initLoading();
    for (int id : {22, 60, 71, 132, 162, 194}) {
        manager->addResourceToLoadQueue(id);
    }
    manager->loadImmediately(false);
    EXPECT_EQ(manager->failedCount(), 0);
    EXPECT_NE(static_cast<BaseElement*>(manager->getResource(60))->getChildWithName(ElementNames::popup::N_btn_close),
              nullptr);
    for (const ResourcePackInfo& pack : RESOURCE_PACKS) {
        manager->freePack(pack.ids);
    }
    for (int id : {22, 60, 71, 132, 162, 194}) {
        manager->freeResource(id);
    }
    EXPECT_TRUE(manager->loadedResources().resources.empty());
}

TEST_F(GameResources, QuadsInDesignUnitsAtBothResolutions) {
    for (float width : {640.0f, 1920.0f}) {
        useScreen(width, width * 1.5f);
        manager->initLoading();
        for (int id : {91, 188, 122, 167, 191}) {
            manager->addResourceToLoadQueue(id);
        }
        manager->loadImmediately(false);
        ASSERT_EQ(manager->failedCount(), 0) << width;
        auto* buttons = static_cast<Texture2D*>(manager->getResource(91));
        ASSERT_EQ(buttons->quadsCount, 40);
        const Rectangle first = buttons->quadRects[0];
        EXPECT_NEAR(first.width, 321, 0.6) << width;
        EXPECT_NEAR(first.height, 119, 0.6) << width;
        EXPECT_NEAR(buttons->quadOffsets[0].x, 101, 0.6) << width;
        EXPECT_EQ(buttons->quadRotated[0], 1);
        EXPECT_EQ(buttons->uncutWidth, 521) << width;
        EXPECT_EQ(buttons->uncutHeight, 428) << width;

        auto* bar = static_cast<Texture2D*>(manager->getResource(188));
        EXPECT_NEAR(bar->quadRects[0].width, 178, 0.6) << width;
        EXPECT_TRUE(std::isnan(bar->uncutWidth));
        auto* loading = static_cast<Texture2D*>(manager->getResource(122));
        EXPECT_EQ(loading->quadRects[0].width, 640) << width;
        // The atlas is as wide as its quads reach, in the variant's pixels (twice the design units when large).
        float reach = 0;
        for (int q = 0; q < loading->quadsCount; ++q) {
            reach = std::max(reach, loading->quadRects[q].x + loading->quadRects[q].width);
        }
        EXPECT_EQ(loading->width, static_cast<unsigned>(std::lround(width > 1000 ? reach * 2 : reach))) << width;
        // Raw files hold pixels already in the atlas's format.
        EXPECT_EQ(static_cast<Texture2D*>(manager->getResource(191))->pixelFormat, kTexture2DPixelFormat_RGBA4444);
        EXPECT_NE(static_cast<Texture2D*>(manager->getResource(167))->pixels, nullptr);
    }
}

TEST_F(GameResources, HeaviestPackOnTheLoadingThread) {
    CountingDelegate delegate;
    manager->initLoading();
    manager->delegate = &delegate;
    manager->loadPack(PACK_MENU_MAP);
    const int queued = manager->queuedCount;
    manager->loadAsync();
    ResourceMgr::waitForLoadingThreads();
    EXPECT_TRUE(manager->isAllLoaded());
    EXPECT_EQ(manager->getPercentLoaded(), 100);
    EXPECT_EQ(delegate.loaded, queued);
    EXPECT_EQ(delegate.finished, 1);
}

// Under ThreadSanitizer: the loading thread makes the catalogue's fonts while this thread makes and frees fonts on
// the same glyph atlas and FreeType library.
TEST_F(GameResources, FontsLoadOnTheThreadWhileTheMainThreadMakesFonts) {
    manager->initLoading();
    manager->loadPack(PACK_FONTS_BIN);
    manager->loadImmediately(false);
    // A copy of its own: counts of objects are not shared between threads.
    KaData* bytes =
        KaData::dataWithContentsOfFile(ResourceMgr::getBundlePath(manager->getResPath(332, RESOLUTION_ANY)));
    ASSERT_NE(bytes, nullptr);
    std::shared_ptr<KaF::FontTextureManager> atlas = KaF::TextServices::current().fontTextureManager();

    manager->initLoading();
    manager->loadPack(PACK_FONTS);
    manager->loadAsync();
    for (int i = 0; i < 20; ++i) {
        auto* font = kaAlloc<KaF::TrueTypeFont>();
        font->init(atlas, nullptr, bytes, 20, nullptr, {}, 0);
        release(font);
    }
    ResourceMgr::waitForLoadingThreads();
    EXPECT_TRUE(manager->isAllLoaded());
    EXPECT_EQ(manager->failedCount(), 0);
    EXPECT_NE(manager->getResource(84), nullptr);
}

// Under ThreadSanitizer: the loading thread gives the candy the page it shares with the effects while this thread
// frees the effects, the page's other image; whichever comes first, the candy draws from a page with pixels.
TEST_F(GameResources, APageIsSharedOnTheThreadWhileTheMainThreadFreesItsOtherImage) {
    constexpr int kCandy = 92, kEffects = 99;
    manager->initLoading();
    manager->addResourceToLoadQueue(kEffects);
    manager->loadImmediately(false);
    ASSERT_NE(static_cast<Texture2D*>(manager->getResource(kEffects))->sharedPage(), nullptr);
    KaAutoReleasePool::instance()->clearPool(true);

    manager->initLoading();
    manager->addResourceToLoadQueue(kCandy);
    manager->loadAsync();
    manager->freeResource(kEffects);
    ResourceMgr::waitForLoadingThreads();
    EXPECT_EQ(manager->failedCount(), 0);
    auto* candy = static_cast<Texture2D*>(manager->getResource(kCandy));
    ASSERT_NE(candy, nullptr);
    ASSERT_NE(candy->sharedPage(), nullptr);
    EXPECT_NE(candy->sharedPage()->pixels, nullptr);
    EXPECT_EQ(candy->quadsCount, 26);
}
