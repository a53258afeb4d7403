// Every kind of banner picture through its one way in: a large picture from the banner server is decoded on the picture
// worker, not by the frame that builds the banner, and lands no larger than the banner draws it on this screen.

#include "game/promotion/MapCrossPromo.h"
#include "game/promotion/MoreGames.h"
#include "game/promotion/PromoBanner.h"
#include "game/world/level/MasterGameDesign.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/InterstitialBanner.h"
#include "kaframework/helpers/Banners/MoreGamesBannerSystem.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/game/elements/BundleArt.h"
#include "tests/game/promotion/PromotionTestSupport.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"

#include <cmath>
#include <functional>
#include <memory>

namespace {

using brixtest::BannerTest;

// Side in pixels of the square picture the server hands out. It has to stay above the width at
// which a banner draws it, since a decoded width below kSide is the proof that the picture was
// reduced.
constexpr int kSide = 2048;
// The picture id that ties the pieces together: both configured banners and the interstitial's
// record name it, and the set-up waits for it.
constexpr int kPicture = 501;

// Answers null for both buttons and ignores each event, so an interstitial can be built around its
// picture alone.
class NoButtons : public InterstitialBannerDelegate {
public:
    void interstitialActionPressed(BaseBanner*) override {}
    void interstitialCancelPressed(BaseBanner*) override {}
    void interstitialOpened(BaseBanner*) override {}
    void interstitialClosed(BaseBanner*) override {}
    Button* provideActionButton(BaseBanner*) override { return nullptr; }
    Button* provideCloseButton(BaseBanner*) override { return nullptr; }
};

// Sets up one downloaded picture shared by every case. The systems are registered before the
// fetch, and the fetch and the picture's check both finish before a test builds a banner, so what
// is left to happen there is the decoding.
class BannerPictures : public promotiontest::PromotionTest {
protected:
    void SetUp() override {
        PromotionTest::SetUp();
        ::setenv("BRIX_BUNDLE", BRIX_BUNDLE_SOURCES, 1);
        // An instance made before BRIX_BUNDLE was set must not carry over into this test.
        MasterGameDesign::dropInstance();
        // The bundle's own art: the sizes each banner draws its picture at are those of its frames and places.
        art = std::make_unique<elementtest::BundleArt>(
            std::vector<int>{MapCrossPromo::ATLAS_FRAME, MoreGames::IMAGE_SIDE, PromoBanner::IMAGE_PROMO, 91, 142},
            std::vector<int>{MapCrossPromoElement::TREE_STAND, MoreGames::TREE_OFFER, PromoBanner::TREE_BUTTONS, 4});
        // A failure here leaves SetUp early, yet TearDown still runs: text is then null, and
        // resetting it does nothing.
        ASSERT_TRUE(art->loaded());
        text = std::make_unique<widgettest::WidgetServices>(true);
        manager = BannerSystemManager::sharedInstance();
        for (int location : {BANNER_LOCATION_PAUSE_MENU, BANNER_LOCATION_BETWEEN_LEVELS, BANNER_LOCATION_MAP_POP_UP}) {
            CurtainBannerSystem* s = kaAlloc<CurtainBannerSystem>()->initWithLocation(location);
            s->curtainSessions = -1;
            manager->addBannerSystem(s);
            release(s);
        }
        MoreGamesBannerSystem* shelf = kaAlloc<MoreGamesBannerSystem>()->initWithLocation(BANNER_LOCATION_MAIN_MENU);
        manager->addBannerSystem(shelf);
        release(shelf);
        // The loopback banner server: one banner of each kind, their picture far larger than any banner draws it.
        const std::string picture = "image_id=\"" + std::to_string(kPicture) + "\" weight=\"1\"><url>u</url></banner>";
        // The shared tail closes the opening tag and the element, so each banner adds only its id,
        // type and locations in front. The first lists three locations, one for each curtain
        // system registered above.
        server.route("/feeder/csp",
                     brixtest::Answer::text(changed(
                         "<banner id=\"1\" type=\"curtain\" location=\"pause_menu,between_levels,map_pop_up\" " +
                         picture + "<banner id=\"2\" type=\"more_games\" location=\"main_menu\" " + picture)));
        server.route("/feeder/images", brixtest::Answer::text(bigPng()));
        // The service address and the offline setting must be in place before fetchXml starts the
        // download.
        env.set("BRIX_BANNER_SERVICE", (server.baseUrl() + "/").c_str());
        env.set("BRIX_OFFLINE", nullptr);
        manager->fetchXml();
        ASSERT_TRUE(brixtest::deliverUntil([this] { return !manager->isBusy(); }, 120.0));
        ASSERT_TRUE(hasPicture(kPicture));
        BaseBanner::requestPictureCheck(kPicture);
        BaseBanner::waitForPictureChecks();
    }
    void TearDown() override {
        // The worker's jobs end and their pictures land first, then the pool lets its elements go,
        // all while the text services and the art still exist.
        PromoBanner::waitForWorker(30);
        landPictures();
        KaAutoReleasePool::instance()->clearPool(true);
        text.reset();
        art.reset();
        MasterGameDesign::dropInstance();
        ::unsetenv("BRIX_BUNDLE");
        PromotionTest::TearDown();
    }

    // A smooth picture, as a banner's is, written as PNG.
    static std::string bigPng() {
        // 2048 * 2048 * 4 = 16,777,216 bytes, row after row: the pixel at x 3, y 1 starts at (2048
        // + 3) * 4 = 8204.
        std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                uint8_t* p = &rgba[(size_t(y) * kSide + x) * 4];
                // Integer division keeps the ramp within a byte: x 1024 gives 127 and the last
                // column, 2047, gives 254.
                p[0] = static_cast<uint8_t>(x * 255 / kSide);
                p[1] = static_cast<uint8_t>(y * 255 / kSide);
                p[2] = 128;
                p[3] = 255;
            }
        }
        const std::string path = brixtest::homePath("big.png");
        std::string bytes;
        // If the file cannot be written, the answer is an empty string.
        if (brixtest::writeRgbaPng(path, rgba, kSide, kSide)) {
            KaNative::FileManager::readFile(path, bytes);
        }
        return bytes;
    }

    // The picture's decoded size against the size it is drawn at (pixels; scale: what its ancestors add).
    static void expectNoLargerThanDrawn(BaseElement* element, float scale) {
        // A failed ASSERT leaves only this helper, so the calling loop still releases its banner.
        // The class name is checked before the cast below relies on it.
        ASSERT_NE(nullptr, element);
        ASSERT_STREQ("Image", element->className());
        const Texture2D* texture = static_cast<Image*>(element)->texture;
        ASSERT_NE(nullptr, texture);
        // maxS and maxT are the parts of the texture the picture fills: 101 pixels padded to 102
        // give a used width of about 101, and the padding check below then allows up to 102.
        const float usedWidth = texture->width * texture->maxS;
        const float usedHeight = texture->height * texture->maxT;
        // A width of 100 at scaleX 0.5, with scale 1 and a screen scale of 2, is drawn 100 pixels
        // wide, so up to 101 decoded pixels pass.
        const float drawnWidth = element->width * element->scaleX * scale * SCREEN_SCALE.x;
        const float drawnHeight = element->height * element->scaleY * scale * SCREEN_SCALE.y;
        EXPECT_LT(usedWidth, kSide) << "reduced";
        EXPECT_LE(usedWidth, std::ceil(drawnWidth) + 1);
        EXPECT_LE(usedHeight, std::ceil(drawnHeight) + 1);
        // Padded to even sides at most: the upload is the decoded picture.
        EXPECT_LE(texture->width, usedWidth + 1);
    }

    std::unique_ptr<elementtest::BundleArt> art;
    std::unique_ptr<widgettest::WidgetServices> text;
    BannerSystemManager* manager = nullptr;
    brixtest::LoopbackHttpServer server;
};

// Each case goes through the same steps: build, wait for the worker, land, measure, let go. The
// lambdas share the local pointers by reference, so a case's build must run before its picture or
// scale.
TEST_F(BannerPictures, EveryKindDecodesOnTheWorkerAndLandsNoLargerThanItIsDrawn) {
    struct Case {
        const char* name;
        // Builds the banner; answers its picture element once landed (null before).
        std::function<BaseElement*()> build;
        std::function<BaseElement*()> picture;
        std::function<float()> scale = [] { return 1.0f; };
    };
    NoButtons owner;
    InterstitialBanner* interstitial = nullptr;
    MapCrossPromo* popup = nullptr;
    MoreGames* shelf = nullptr;
    PromoBanner* curtain = nullptr;
    PromoBanner* strip = nullptr;
    int maskChildren = 0;
    const Case cases[] = {
        {"after-load interstitial",
         [&] {
             // This banner comes from a record written here; the other cases are given none.
             BaseBanner* banner = static_cast<BaseBanner*>(BaseBanner::createWithRecord({1, kPicture, 0, 1, "u", {}}));
             interstitial = InterstitialBanner::allocAndAutorelease()->initWithBannerAndDelegate(banner, &owner);
             return interstitial;
         },
         [&]() -> BaseElement* { return interstitial->image; }},
        {"cross-promotion popup",
         [&] {
             popup = MapCrossPromo::create();
             return popup;
         },
         [&]() -> BaseElement* { return popup->image; }},
        {"more-games shelf",
         [&] {
             shelf = MoreGames::create();
             // Counted before the picture can land: with one child now, the picture is later child
             // 1.
             maskChildren = shelf && !shelf->descriptions.empty() && shelf->descriptions[0].picture
                                ? shelf->descriptions[0].picture->childrenCount()
                                : 0;
             return shelf;
         },
         [&]() -> BaseElement* {
             // The card's mask comes first; the picture follows it when it lands.
             BaseElement* card = shelf->descriptions.at(0).picture;
             return card->childrenCount() > maskChildren ? card->getChild(maskChildren) : nullptr;
         }},
        {"curtain",
         [&] {
             curtain = PromoBanner::allocAndAutorelease()->initWithLocation(BANNER_LOCATION_BETWEEN_LEVELS, {});
             return curtain;
         },
         [&]() -> BaseElement* {
             // A frame of no duration lets the page built on the worker take its place before it
             // is read.
             curtain->update(0);
             return curtain->previousBannerElement;
         }},
        {"pause strip",
         [&] {
             strip = PromoBanner::allocAndAutorelease()->initWithLocation(BANNER_LOCATION_PAUSE_MENU, {}, 150);
             if (strip) {
                 strip->fitToRoom(150);
             }
             return strip;
         },
         [&]() -> BaseElement* {
             strip->update(0);
             // The strip is itself scaled, which its picture's own scale does not show, so the
             // case passes scaleY on as the ancestors' share.
             return strip->previousBannerElement;
         },
         [&] { return strip->scaleY; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaseElement* made = c.build();
        ASSERT_NE(nullptr, made);
        // Keeps the banner alive until the release below, whatever the autorelease pool does
        // meanwhile.
        retain(made);
        // The curtain and the strip are left out because asking for their picture runs a further
        // update, no longer just the building frame.
        if (std::string(c.name) != "curtain" && std::string(c.name) != "pause strip") {
            EXPECT_EQ(nullptr, c.picture()) << "the frame that builds it decodes nothing";
        }
        // Waiting comes before landing: a picture still being decoded would not be there to land.
        PromoBanner::waitForWorker(30);
        landPictures();
        expectNoLargerThanDrawn(c.picture(), c.scale());
        release(made);
        // Empties the pool and lands what is still queued, so that nothing of this case reaches
        // the next.
        KaAutoReleasePool::instance()->clearPool(true);
        landPictures();
    }
}

} // namespace
