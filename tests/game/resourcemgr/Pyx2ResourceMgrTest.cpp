// The game's resource manager: resolution choice by screen size, the catalogue it installs, its percentage, the
// composite text fonts, and resource bundles ordered by type.

#include "game/resources/ResourceCatalogue.h"
#include "game/resources/ResourcePacks.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/visual/text/CompositeFont.h"
#include "tests/game/resourcemgr/GameResourcesFixture.h"

#include <vector>

using brixtest::GameResources;

// Each case goes through useScreen, which sets the screen size first and then builds a new
// manager, so nothing from the previous case carries over. The sizes sit on the edges of the
// choice: 1024x767 still gives 640x960 while 1024x768 gives the intermediate resolution, and 1919
// wide stays intermediate while 1920 wide gives 1536x2048.
TEST_F(GameResources, ResolutionByScreenSize) {
    struct Case {
        float width, height;
        int32_t resolution;
        std::vector<int32_t> fallbacks;
        int32_t imageVariant; // the resolution of the image entry it loads
        float scale;          // that entry's normal scale
    };
    const Case cases[] = {
        {320, 480, RESOLUTION_SMALL, {2}, RESOLUTION_640x960, 1.0f},
        {640, 960, RESOLUTION_640x960, {1, 5}, RESOLUTION_640x960, 1.0f},
        {1024, 767, RESOLUTION_640x960, {1, 5}, RESOLUTION_640x960, 1.0f},
        {1024, 768, RESOLUTION_INTERMEDIATE, {2, 1}, RESOLUTION_640x960, 1.0f},
        {1919, 1080, RESOLUTION_INTERMEDIATE, {2, 1}, RESOLUTION_640x960, 1.0f},
        {1920, 1080, RESOLUTION_1536x2048, {3, 2, 1}, RESOLUTION_1536x2048, 2.0f},
    };
    for (const Case& c : cases) {
        useScreen(c.width, c.height);
        EXPECT_EQ(manager->resolution, c.resolution) << c.width << "x" << c.height;
        std::vector<int32_t> fallbacks;
        // The fallback list ends at its first 0, so 0 can't be used as a fallback value.
        for (int i = 0; manager->fallbackResolutions[i] != 0; ++i) {
            fallbacks.push_back(manager->fallbackResolutions[i]);
        }
        EXPECT_EQ(fallbacks, c.fallbacks) << c.width << "x" << c.height;
        // Row 92 has entries for 640x960 and 1536x2048 only. A small or intermediate screen
        // therefore finds no entry of its own resolution and gets the 640x960 one through its
        // fallbacks.
        const ResEntry image = manager->getResourceEntry(92, RESOLUTION_ANY);
        EXPECT_EQ(image.resolution, c.imageVariant) << c.width << "x" << c.height;
        EXPECT_EQ(manager->getNormalScaleX(image), c.scale) << c.width << "x" << c.height;
        // Element trees have one entry, served to every device.
        EXPECT_EQ(manager->getResPath(19, RESOLUTION_ANY)->getUtf8(), "loading.pb");
    }
    // From here on the checks see the manager left by the last case, 1920x1080. That is why row 0,
    // which has two entries, answers with its 1536x2048 film at the end; another last case could
    // change that path.
    EXPECT_EQ(manager->resList, RES_DATA);
    EXPECT_EQ(manager->normalScales[RESOLUTION_SMALL], 0.5f);
    EXPECT_EQ(manager->normalScales[RESOLUTION_SCALE_1_5], 1.5f);
    EXPECT_EQ(manager->normalScales[RESOLUTION_INTERMEDIATE], 1.0f);
    EXPECT_STREQ(manager->className(), "Pyx2ResourceMgr");
    EXPECT_EQ(manager->getResPath(0, RESOLUTION_ANY)->getUtf8(), "intro_1536_2048.mp4");
}

// An empty queue must read 0, not 100, and queueing a pack alone must not move the figure. Only
// the loading itself takes it to 100.
TEST_F(GameResources, PercentageStartsAtZero) {
    EXPECT_EQ(manager->getPercentLoaded(), 0);
    manager->initLoading();
    manager->loadPack(PACK_STRINGS);
    EXPECT_EQ(manager->getPercentLoaded(), 0);
    manager->loadImmediately(false);
    EXPECT_EQ(manager->getPercentLoaded(), 100);
}

TEST_F(GameResources, BundlesOrderByTypeThenId) {
    ResourceBundle bundle;
    // Id lists end with -1, which is not stored as a resource.
    const int ids[] = {331, 83, 92, 19, -1};
    bundle.addResources(ids);
    // One id of each type shows the type order: image 92, binary 331, element 19, font 83. Sorting
    // by id alone would have put 19 first.
    EXPECT_EQ(std::vector<int>(bundle.resources.begin(), bundle.resources.end()), (std::vector<int>{92, 331, 19, 83}));

    // Font files sort before the fonts made from them.
    ResourceBundle fonts;
    // The fonts are added before their files on purpose: the order comes from the bundle's
    // sorting, not from the order of the calls.
    fonts.addResources(PACK_FONTS);
    fonts.addResources(PACK_FONTS_BIN);
    EXPECT_EQ(std::vector<int>(fonts.resources.begin(), fonts.resources.end()),
              (std::vector<int>{331, 332, 333, 83, 84, 85}));

    EXPECT_TRUE(bundle.difference(bundle).resources.empty());
    EXPECT_EQ(bundle.difference(ResourceBundle()).resources, bundle.resources);
    ResourceBundle merged = fonts;
    merged.addResources(bundle);
    // Six font ids and four from the other bundle make 8, because 83 and 331 are in both and are
    // kept once.
    EXPECT_EQ(merged.resources.size(), 8u);
    const ResourceBundle rest = merged.difference(fonts);
    EXPECT_EQ(std::vector<int>(rest.resources.begin(), rest.resources.end()), (std::vector<int>{92, 19}));
}

TEST_F(GameResources, CompositeTextFonts) {
    // Not loaded: null, and nothing cached.
    EXPECT_EQ(manager->getResource(83), nullptr);
    EXPECT_FALSE(manager->hasResource(85));
    manager->initLoading();
    manager->loadPack(PACK_FONTS_BIN);
    manager->loadPack(PACK_FONTS);
    manager->loadImmediately(false);
    ASSERT_EQ(manager->failedCount(), 0);

    // The cast is unchecked, so the null check has to come before the members are read. Asking a
    // second time must return the same object.
    auto* big = static_cast<KaF::CompositeFont*>(manager->getResource(83));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(manager->getResource(83), big);
    ASSERT_EQ(big->fonts.size(), 2u);
    EXPECT_EQ(big->fonts[1]->className(), std::string("FontWithShadow"));
    auto* small = static_cast<KaF::CompositeFont*>(manager->getResource(85));
    ASSERT_EQ(small->fonts.size(), 2u);
    EXPECT_EQ(small->fonts[1]->className(), std::string("SystemFont"));
    // The numbers font is no composite of the cache.
    EXPECT_EQ(manager->getResource(84)->className(), std::string("CompositeFont"));

    // Latin from the catalogue's files, Chinese from the system font behind them.
    const KaF::FontGlyph latin = big->getGlyphForUnicodeCodepoint('A');
    EXPECT_GE(latin.glyph, 0);
    // U+4E2D lies outside the Arabic ranges of the first font file. Font 85 is asked because its
    // second member is a plain SystemFont, whereas that of 83 is a FontWithShadow.
    const KaF::FontGlyph chinese = small->getGlyphForUnicodeCodepoint(0x4E2D);
    ASSERT_TRUE(chinese.font);
    EXPECT_EQ(chinese.font->className(), std::string("SystemFont"));

    // The cache keeps its composite when the font is freed and loaded again.
    manager->freeResource(83);
    EXPECT_EQ(manager->getResource(83), big);
    // The two answers differ on purpose: getResource still serves the cached composite, while the
    // bundle of loaded resources no longer lists 83.
    EXPECT_EQ(manager->loadedResources().resources.count(83), 0u);
}

TEST_F(GameResources, LoadedResourcesAsABundle) {
    manager->initLoading();
    manager->loadPack(PACK_STRINGS);
    manager->loadPack(PACK_STARTUP);
    manager->loadImmediately(false);
    const ResourceBundle loaded = manager->loadedResources();
    // The startup pack lists 318 first and 190 before 189. The bundle sorts them into images 188
    // to 190, sound 318, strings 330 and element tree 76.
    EXPECT_EQ(std::vector<int>(loaded.resources.begin(), loaded.resources.end()),
              (std::vector<int>{188, 189, 190, 318, 330, 76}));
}
