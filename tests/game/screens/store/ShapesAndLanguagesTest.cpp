// The first screens over the generated bundle's own art, in the window shapes a player meets and in every language.
// The store: every text the frame draws stands on its plate (the banner's paper clear of its stars and trim, a
// ribbon clear of the quantity's tag, the tag, the sale's band and tape, the sponsor's boxes) at a readable height,
// on both tabs with a sale and a sponsor's offer in the list; each tab's icon stands whole above the board; a window
// resized under the open store takes the screen behind it along. Arabic is drawn as large as Latin in the same box.
// The splash and its logo stand whole in the window; a tall window's map has no empty band over the page.
// BRIX_SCREENS_DIR=<dir> writes each checked frame there as <shape>-<screen>.png.

#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/ServerConfig/SaleConfiguration.h"
#include "common/classes/Local/General/ServerConfig/ServerTime.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "game/promotion/SponsorshipManager.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapView.h"
#include "game/screens/promotion/PromotionScreens.h"
#include "game/screens/root/GameScreens.h"
#include "game/screens/root/LoadingControllers.h"
#include "game/screens/root/StartupController.h"
#include "game/screens/root/ViewFactory.h"
#include "game/screens/store/StoreButton.h"
#include "game/screens/store/StorePopup.h"
#include "game/screens/store/StoreScreens.h"
#include "kaframework/core/KaBuildConfig.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/ScrollableContainer.h"
#include "tests/game/screens/root/ScreenShapes.h"
#include "tests/game/screens/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Named: the test executable is built as one unit, and its other files have helpers of the same names.
namespace shapesandlanguages {

using flowtest::WindowShape;

constexpr int64_t kNow = 1800000000;
// The least line height, in design units, a store text may be drawn at: 9 pixels in the lowest window below.
constexpr float kReadableLine = 22;

// The walks' five shapes.
const auto& kShapes = flowtest::kWindowShapes;

struct Rect {
    float left, top, right, bottom;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
    bool holds(const Rect& r, float slack) const {
        return r.left >= left - slack && r.right <= right + slack && r.top >= top - slack && r.bottom <= bottom + slack;
    }
    bool overlaps(const Rect& r) const { return r.left < right && r.right > left && r.top < bottom && r.bottom > top; }
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

// The element's rectangle as last drawn, in screen design units.
Rect drawn(const BaseElement* e) {
    Rect r{1e9f, 1e9f, -1e9f, -1e9f};
    for (auto [fx, fy] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}}) {
        const Vector p = flowtest::drawnPoint(e, fx, fy);
        r = {std::min(r.left, p.x), std::min(r.top, p.y), std::max(r.right, p.x), std::max(r.bottom, p.y)};
    }
    return r;
}

BaseElement* named(BaseElement* e, const char* name) {
    for (int i = 0; e && i <= e->children->lastIndex; ++i) {
        BaseElement* child = e->children->items[i];
        if (!child) {
            continue;
        }
        if (child->name && child->name->getUtf8() == name) {
            return child;
        }
        if (BaseElement* found = named(child, name)) {
            return found;
        }
    }
    return nullptr;
}

void textsUnder(BaseElement* e, std::vector<KaF::TextElement*>& out) {
    for (int i = 0; e && i <= e->children->lastIndex; ++i) {
        BaseElement* child = e->children->items[i];
        if (!child || !child->visible || child->color.a <= 0) {
            continue;
        }
        if (std::strcmp(child->className(), "TextElement") == 0) {
            auto* text = static_cast<KaF::TextElement*>(child);
            if (flowtest::wasDrawn(text) && text->width > 0 && text->lineCount > 0) {
                out.push_back(text);
            }
        }
        textsUnder(child, out);
    }
}

// The median height of the glyph quads a text draws, in its own units.
float medianGlyphHeight(KaF::TextElement* text) {
    text->relayoutText(false);
    std::vector<float> heights;
    for (size_t i = 0; i + 3 < text->vertices.size(); i += 4) {
        heights.push_back(text->vertices[i + 2].y - text->vertices[i].y);
    }
    if (heights.empty()) {
        return 0;
    }
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    return heights[heights.size() / 2];
}

// Every element under e keeps the transform of its next draw (only elements with their own touch handlers do).
void keepTransforms(BaseElement* e) {
    for (int i = 0; e && i <= e->children->lastIndex; ++i) {
        if (BaseElement* child = e->children->items[i]) {
            child->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
            keepTransforms(child);
        }
    }
}

std::string nameOf(const BaseElement* e) {
    for (; e; e = e->parent.get()) {
        if (e->name) {
            return e->name->getUtf8();
        }
    }
    return "";
}

// The card (a StoreButton) a text belongs to, or null.
BaseElement* cardOf(BaseElement* e) {
    for (; e; e = e->parent.get()) {
        if (std::strcmp(e->className(), "StoreButton") == 0) {
            return e;
        }
    }
    return nullptr;
}

// The running game over the generated bundle with the store installed, in a window of the test's shape.
class BundleScreens : public settingstest::SettingsBundleFlow {
protected:
    void SetUp() override {
        SettingsBundleFlow::SetUp();
        ::setenv("BRIX_BUNDLE", BRIX_REAL_BUNDLE, 1);
        ::unsetenv("BRIX_STORE_OUTCOME");
        installStore();
        // The sponsor's offer at the head of the store's list.
        installPromotionScreens();
        setScreen(shape().width, shape().height);
        // Each read of the screen follows a draw of its own (look()): the waits end on frames drawn for places alone.
        lastFramePixels = false;
    }
    virtual WindowShape shape() const { return {"480x720", 480, 720}; }
    void TearDown() override {
        brix::Time::setClocks({}, {});
        SettingsBundleFlow::TearDown();
    }

    // The map with the shipped catalogue described, a sale on a card of each tab and a sponsor's offer.
    MapView* mapWithSalesAndSponsor() {
        MapView* map = firstLevelWonThenMap();
        if (!map) {
            return nullptr;
        }
        brix::Time::setClocks([] { return kNow; }, [] { return kNow; });
        std::string watched;
        for (const char* product : {"hints_10", "dust_100"}) {
            Configuration::instance()->sales->add(product, Sale{product, 50, kNow - 10, kNow + 3600, false}, kNow, "",
                                                  watched);
        }
        Preferences::instance->setIntForKey(SponsorshipManager::SUNLINE,
                                            KaString::createWithAscii(SponsorshipManager::SPONSOR_KEY), false);
        Preferences::instance->setStringForKey(KaString::createWithAscii("sp-41"),
                                               KaString::createWithAscii(SponsorshipManager::ID_KEY), false);
        CommonProps::COMMON_STORE_HINTS_OPENED.set(true);
        CommonProps::COMMON_STORE_MONEY_OPENED.set(true);
        Store::instance()->requestProductsData();
        run(0.1f);
        return map;
    }
    StorePopup* open(StorePopup::Tab tab) {
        StorePopup::show(tab, "test", false);
        // The banners unroll, the cards come in one by one, the list scrolls to the card on sale.
        run(1.6f);
        return StorePopup::current();
    }
    void closeStore() {
        if (StorePopup* popup = StorePopup::current()) {
            popup->markedForRemoval = true;
        }
        run(0.1f);
    }
    // The frame as drawn, written to BRIX_SCREENS_DIR when asked.
    void look(const std::string& what) {
        frame();
        if (const std::string folder = flowtest::screensFolder(); !folder.empty()) {
            const Vector window = ScreenSizeMgr::PHYSICAL_SCREEN;
            brixtest::writeRgbaPng(folder + "/" + shape().name + "-" + what + ".png", readScreen(),
                                   static_cast<int>(window.x), static_cast<int>(window.y));
        }
    }
};

class StoreTexts : public BundleScreens, public ::testing::WithParamInterface<WindowShape> {
protected:
    WindowShape shape() const override { return GetParam(); }

    // Draws the frame and checks every drawn text of the popup against its plate.
    void checkTexts(StorePopup* popup, const std::string& what) {
        SCOPED_TRACE(what);
        keepTransforms(popup);
        flowtest::forgetDrawn(root);
        // Where the texts and plates are drawn is all the check reads: the pixels only when a person asked for them.
        if (flowtest::screensFolder().empty()) {
            place();
        } else {
            look(what);
        }
        std::vector<KaF::TextElement*> texts;
        textsUnder(popup, texts);
        EXPECT_GE(texts.size(), 6u) << "the store draws too few texts";
        for (KaF::TextElement* text : texts) {
            checkText(text);
        }
    }
    // Each tab's icon stands whole in its tab, above the board that covers the tabs' feet.
    void checkTabIcons(StorePopup* popup) {
        keepTransforms(popup);
        flowtest::forgetDrawn(root);
        place();
        BaseElement* board = named(popup, StorePopup::kBoardName);
        ASSERT_TRUE(board && flowtest::wasDrawn(board));
        for (const char* icon : {StorePopup::kHintsTabIcon, StorePopup::kDustTabIcon}) {
            BaseElement* e = named(popup, icon);
            ASSERT_TRUE(e && flowtest::wasDrawn(e)) << icon;
            const Rect r = drawn(e);
            EXPECT_LE(r.bottom, drawn(board).top + 0.5f) << icon << " at " << r << " reaches under the board";
            EXPECT_GT(r.height(), 40) << icon << " shrunk to " << r;
        }
    }
    void checkText(KaF::TextElement* text) {
        const Rect r = drawn(text);
        const std::string name = nameOf(text);
        SCOPED_TRACE(name + " at " + std::to_string(r.left) + ", " + std::to_string(r.top));
        const float line = r.height() / static_cast<float>(text->lineCount);
        EXPECT_GE(line, kReadableLine) << name << ": lines of " << line << " design units";
        BaseElement* card = cardOf(text);
        auto plate = [&](BaseElement* inside, const char* plateName) -> BaseElement* {
            BaseElement* p = named(inside, plateName);
            if (!p || !flowtest::wasDrawn(p)) {
                ADD_FAILURE() << "no drawn " << plateName << " for " << name;
                return nullptr;
            }
            return p;
        };
        if (name == "_header_text" || name == "_text_description") {
            // The banner's paper: its outline a thirty-third of its height in, its stars in both ends, its trim.
            BaseElement* paper = plate(text->parent.get()->parent.get(), "feed_description_1");
            BaseElement* trim = plate(text->parent.get()->parent.get(), "feed_description_edge_1");
            if (!paper || !trim) {
                return;
            }
            const Rect p = drawn(paper);
            const float star = 3.2f * 0.13f * p.height();
            const Rect clear{p.left + star, p.top + p.height() * 0.03f, p.right - star,
                             std::min(p.bottom - p.height() * 0.03f, drawn(trim).top)};
            EXPECT_TRUE(clear.holds(r, 1)) << name << " at " << r << " leaves the paper's clear part " << clear;
        } else if (name == "_text_best_deal" || name == "_text_most_popular") {
            ASSERT_NE(nullptr, card);
            EXPECT_FALSE(static_cast<StoreButton*>(card)->sale) << "a ribbon's caption on a card on sale";
            BaseElement* ribbon = plate(card, name == "_text_best_deal" ? "tape_middle_best" : "tape_middle_b_v");
            BaseElement* tag = plate(card, "price_tag");
            if (ribbon && tag) {
                EXPECT_TRUE(drawn(ribbon).holds(r, 1))
                    << name << " at " << r << " runs off its ribbon " << drawn(ribbon);
                EXPECT_FALSE(drawn(tag).overlaps(r)) << name << " at " << r << " runs under the tag " << drawn(tag);
            }
        } else if (name == "_quantity" || name == "_text_free" || name == "_timer_text") {
            ASSERT_NE(nullptr, card);
            const char* under = name == "_quantity"    ? "price_tag"
                                : name == "_text_free" ? "tape_middle_discount"
                                                       : "tape_timer";
            if (BaseElement* p = plate(card, under)) {
                EXPECT_TRUE(drawn(p).holds(r, 1)) << name << " at " << r << " leaves " << under << " " << drawn(p);
            }
        } else if (BaseElement* box = text->parent.get(); box && box->width > 0 && box->height > 0) {
            // Any other text (the price, the counters, the sponsor's label and word) stays in the box it is put in.
            EXPECT_TRUE(drawn(box).holds(r, 1)) << name << " at " << r << " leaves its box " << drawn(box);
        }
    }
};

// The launch, the first level won and the map are the walk's own: each tab's icon is checked on the way, in the first
// language.
TEST_P(StoreTexts, EveryTextStandsOnItsPlateAtAReadableSizeInEveryLanguage) {
    ASSERT_NE(nullptr, mapWithSalesAndSponsor());
    bool iconsChecked = false;
    for (const char* language : KaBuildConfig::SUPPORTED_LANGS) {
        Preferences::instance->setStringForKey(KaString::createWithAscii(language), Preferences::PREFS_LOCALE, false);
        for (StorePopup::Tab tab : {StorePopup::HINTS, StorePopup::MONEY}) {
            StorePopup* popup = open(tab);
            ASSERT_NE(nullptr, popup);
            const std::string what =
                std::string("store-") + (tab == StorePopup::HINTS ? "hints" : "stardust") + "-" + language;
            ASSERT_NE(nullptr, popup->container);
            if (!iconsChecked) {
                SCOPED_TRACE(what + ", the tabs' icons");
                checkTabIcons(popup);
            }
            // The list from its head (the sponsor's offer) and scrolled to its end.
            popup->container->setScroll(Vector(0, 0));
            run(0.1f);
            checkTexts(popup, what);
            popup->container->setScroll(Vector(0, popup->container->getMaxScroll().y));
            run(0.1f);
            checkTexts(popup, what + "-end");
            closeStore();
        }
        iconsChecked = true;
    }
}

// A window that turns tall under the open store: the map behind it is drawn at the new shape (its page on the new
// window's foot) and dimmed there, not left as the picture of the old window.
TEST_F(BundleScreens, AWindowResizedUnderTheStoreTakesTheMapBehindItAlong) {
    MapView* map = mapWithSalesAndSponsor();
    ASSERT_NE(nullptr, map);
    StorePopup* popup = open(StorePopup::HINTS);
    ASSERT_NE(nullptr, popup);
    frame();
    const int width = 360, height = 900;
    setScreen(width, height);
    ScreenSizeMgr::updatePhysicalScreen(width, height);
    run(0.2f);
    ASSERT_EQ(popup, StorePopup::current());
    look("store-resized");
    const std::vector<uint8_t> withStore = readScreen();
    // The map alone, drawn live at the new shape.
    const std::vector<utility::shared<BaseElement>> stack = map->popups;
    map->popups.clear();
    frame();
    const std::vector<uint8_t> alone = readScreen();
    map->popups = stack;
    // Rows at the window's foot, below the store's board: the map's page there, dimmed to half.
    int compared = 0, differing = 0, lit = 0;
    for (int y = height - 40; y < height - 4; y += 6) {
        for (int x = 4; x < width - 4; x += 9) {
            const size_t i = (static_cast<size_t>(y) * width + x) * 4;
            for (int c = 0; c < 3; ++c) {
                ++compared;
                lit += alone[i + c] > 40;
                differing += std::abs(withStore[i + c] - alone[i + c] / 2) > 12;
            }
        }
    }
    EXPECT_GT(lit, compared / 4) << "the map's page does not reach the window's foot";
    EXPECT_LT(differing, compared / 20) << differing << " of " << compared << " values differ from the map dimmed";
    closeStore();
}

// The pages (a picture of an atlas file is drawn from its page) of the loaded pictures among a screen's resources.
std::vector<Texture2D*> picturePagesOf(Pyx2View* screen) {
    ResourceMgr* manager = KaF::Application::instance()->resourceManager;
    std::vector<Texture2D*> pages;
    for (int id : screen->requiredResources().resources) {
        if (manager->getResourceEntry(id, RESOLUTION_ANY).type != RES_TYPE_IMAGE || !manager->hasResource(id)) {
            continue;
        }
        auto* texture = static_cast<Texture2D*>(manager->getResource(id));
        Texture2D* page = texture->sharedPage() ? texture->sharedPage() : texture;
        if (std::find(pages.begin(), pages.end(), page) == pages.end()) {
            pages.push_back(page);
        }
    }
    return pages;
}

size_t bytesOf(const Texture2D* page) {
    return size_t(page->width) * page->height * texture2DBitsPerPixel(page->pixelFormat) / 8;
}

// Level 1-1, the first screen of a first start, makes ready the pictures its first frame draws, and no others: its
// bundle holds the pictures of all it may open (the store, the popups, the pause screen, every form of the hero),
// which wait for their own first draw instead of all going to GL. Its first frame sends nothing, and its first seconds
// decode nothing on the frame's thread. The bytes made ready are recorded beside those of the whole bundle, those the
// first frame draws and those held as pixels at the hand-over.
TEST_F(BundleScreens, ALevelMakesReadyOnlyThePicturesItsFirstFrameDraws) {
    installGameScreens();
    launch();
    // Updates only, so that the first frame drawn after the hand-over is the level's first.
    auto update = [&] {
        facade.update(flowtest::kFrame);
        ResourceMgr::waitForLoadingThreads();
    };
    auto* startup = [&]() -> StartupController* {
        for (int i = 0; i < 600 && !root->getView(VIEW_STARTUP); ++i) {
            update();
        }
        return static_cast<StartupController*>(root->getView(VIEW_STARTUP));
    }();
    ASSERT_NE(nullptr, startup);
    LoadingLogic& logic = startup->loadingLogic;
    for (int i = 0; i < 3000 && !(logic.target && logic.state == LoadingLogic::LOADING); ++i) {
        update();
    }
    ASSERT_TRUE(logic.target && logic.state == LoadingLogic::LOADING);
    Pyx2View* level = logic.target.get();
    ASSERT_STREQ(level->className(), "GameController");
    // Pictures the startup screen drew are ready already; the others are the level's own to make ready.
    std::vector<Texture2D*> readyBefore;
    for (Texture2D* page : picturePagesOf(level)) {
        if (page->isUploaded()) {
            readyBefore.push_back(page);
        }
    }
    std::vector<Texture2D*> pages;
    std::vector<bool> readyAtHandOver;
    std::vector<unsigned> drawsAtHandOver;
    size_t heldBytes = 0;
    auto handOver = logic.completion;
    logic.completion = [&](Pyx2View* screen) {
        pages = picturePagesOf(screen);
        for (Texture2D* page : pages) {
            retain(page);
            readyAtHandOver.push_back(page->isUploaded());
            drawsAtHandOver.push_back(page->drawRequests);
            heldBytes += page->pixels ? bytesOf(page) : 0;
        }
        handOver(screen);
    };
    for (int i = 0; i < 3000 && pages.empty(); ++i) {
        update();
    }
    ASSERT_FALSE(pages.empty()) << "the level never took over";
    // The switch's colour comes first: the level's first frame is the first that draws any of its pictures.
    auto drawsAny = [&] {
        for (size_t i = 0; i < pages.size(); ++i) {
            if (pages[i]->drawRequests > drawsAtHandOver[i]) {
                return true;
            }
        }
        return false;
    };
    for (int i = 0; i < 300 && !drawsAny(); ++i) {
        frame();
    }
    size_t bundleBytes = 0, preparedBytes = 0, drawnBytes = 0;
    int drawn = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        Texture2D* page = pages[i];
        const bool wasReady = std::find(readyBefore.begin(), readyBefore.end(), page) != readyBefore.end();
        const bool prepared = readyAtHandOver[i] && !wasReady;
        const bool drawnFirst = page->drawRequests > drawsAtHandOver[i];
        bundleBytes += bytesOf(page);
        preparedBytes += prepared ? bytesOf(page) : 0;
        drawnBytes += drawnFirst ? bytesOf(page) : 0;
        drawn += drawnFirst ? 1 : 0;
        SCOPED_TRACE(page->width);
        EXPECT_TRUE(!drawnFirst || readyAtHandOver[i])
            << "the first frame sent a picture of " << page->width << "x" << page->height;
        EXPECT_TRUE(!prepared || drawnFirst) << "a picture of " << page->width << "x" << page->height
                                             << " made ready that the first frame does not draw";
        release(page);
    }
    EXPECT_GT(drawn, 0);
    std::printf("Level 1-1 at 480x720: %.1f MB made ready, %.1f MB drawn by its first frame, %.1f MB in its "
                "bundle, %.1f MB held as pixels at the hand-over\n",
                preparedBytes / 1e6, drawnBytes / 1e6, bundleBytes / 1e6, heldBytes / 1e6);
    RecordProperty("prepared_bytes", std::to_string(preparedBytes));
    RecordProperty("first_frame_bytes", std::to_string(drawnBytes));
    RecordProperty("bundle_bytes", std::to_string(bundleBytes));
    RecordProperty("held_pixel_bytes", std::to_string(heldBytes));

    // Its first seconds, while what it built comes on (the HUD's entrance, the hero's greeting), decode nothing on the
    // frame's thread.
    const int decodes = Texture2D::mainThreadFileLoads();
    for (int i = 0; i < 360; ++i) {
        frame();
    }
    EXPECT_EQ(Texture2D::mainThreadFileLoads(), decodes);
}

// In the same box, Arabic letters are drawn about as large as Latin ones (the Arabic face's tall line once halved
// them): the store's titles and a settings row.
TEST_F(BundleScreens, ArabicIsDrawnAsLargeAsLatinInTheSameBox) {
    ASSERT_NE(nullptr, firstLevelWonThenMap());
    struct Case {
        int string;
        int box;
        bool highlighted;
    };
    const Case cases[] = {{576, quadId(StorePopup::kAtlas, 61), true},
                          {580, quadId(StorePopup::kAtlas, 61), true},
                          {0, quadId(StorePopup::kAtlas, 60), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.string);
        float median[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            Preferences::instance->setStringForKey(KaString::createWithAscii(i == 0 ? "en" : "ar"),
                                                   Preferences::PREFS_LOCALE, false);
            TextBuilder b(nullptr);
            b.stringId = stringIdOf(c.string);
            b.fitQuad = c.box;
            b.highlighted = c.highlighted;
            KaF::TextElement* text = b.build();
            ASSERT_NE(nullptr, text);
            median[i] = medianGlyphHeight(text);
        }
        ASSERT_GT(median[0], 0);
        EXPECT_GE(median[1], 0.75f * median[0]) << "Arabic " << median[1] << " against Latin " << median[0];
    }
}

// A tall window's map: the room above the page holds more of its shelves, not a black band.
class TallWindow : public BundleScreens {
protected:
    WindowShape shape() const override { return {"360x900", 360, 900}; }
};

TEST_F(TallWindow, TheMapHasNoEmptyBandAboveThePage) {
    MapView* map = firstLevelWonThenMap();
    ASSERT_NE(nullptr, map);
    run(0.5f);
    look("map");
    const std::vector<uint8_t> screen = readScreen();
    const int band = shape().height * 47 / 100;
    int lit = 0, all = 0;
    for (int y = 8; y < band; y += 4) {
        for (int x = 8; x < shape().width - 8; x += 4) {
            const size_t i = (static_cast<size_t>(y) * shape().width + x) * 4;
            lit += screen[i] + screen[i + 1] + screen[i + 2] > 60;
            ++all;
        }
    }
    EXPECT_GT(lit, all / 4) << lit << " of " << all << " points lit above the page";
    EXPECT_FALSE(map->upperShelves.empty());
    // The page itself keeps the window's foot.
    EXPECT_NEAR(map->book->y + map->book->height * map->book->scaleY, FULLSCREEN.y, 0.5f);
}

// The splash picture, its progress bar and the logo stand whole in the design area, in every shape.
class Splash : public BundleScreens, public ::testing::WithParamInterface<WindowShape> {
protected:
    WindowShape shape() const override { return GetParam(); }
    void expectWhole(BaseElement* e, const char* what) {
        ASSERT_NE(nullptr, e) << what;
        frame();
        // Scaled about its centre, unturned.
        calculateTopLeft(e, true);
        const float cx = e->drawX + e->width / 2, cy = e->drawY + e->height / 2;
        const float w = e->width * e->scaleX, h = e->height * e->scaleY;
        const Rect r{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
        const Rect design{0, 0, ScreenSizeMgr::SCREEN.x, ScreenSizeMgr::SCREEN.y};
        EXPECT_TRUE(design.holds(r, 1)) << what << " at " << r << " is cut by the design area";
    }
};

TEST_P(Splash, TheSplashAndTheLogoStandWholeInTheWindow) {
    launch();
    StartupController* startup = nullptr;
    ASSERT_TRUE(runUntil([&] {
        startup = dynamic_cast<StartupController*>(root->getView(VIEW_STARTUP));
        return startup && startup->splashImage;
    }));
    expectWhole(startup->splashImage, "the splash");
    look("splash");
    ASSERT_TRUE(runUntil([&] {
        startup = dynamic_cast<StartupController*>(root->getView(VIEW_STARTUP));
        return !startup || startup->logo;
    }));
    ASSERT_NE(nullptr, startup) << "the startup screen went without its logo";
    run(0.5f);
    expectWhole(startup->logo, "the logo");
    look("logo");
}

INSTANTIATE_TEST_SUITE_P(Shapes, Splash, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<WindowShape>& info) {
                             return std::string("w") + std::to_string(info.param.width) + "h" +
                                    std::to_string(info.param.height);
                         });

// One instantiation per shape, each its own entry of the test run: the shapes' walks run side by side.
INSTANTIATE_TEST_SUITE_P(W480h720, StoreTexts, ::testing::Values(kShapes[0]));
INSTANTIATE_TEST_SUITE_P(W1280h720, StoreTexts, ::testing::Values(kShapes[1]));
INSTANTIATE_TEST_SUITE_P(W360h900, StoreTexts, ::testing::Values(kShapes[2]));
INSTANTIATE_TEST_SUITE_P(W900h400, StoreTexts, ::testing::Values(kShapes[3]));
INSTANTIATE_TEST_SUITE_P(W2560h1080, StoreTexts, ::testing::Values(kShapes[4]));

} // namespace shapesandlanguages
