// The house interstitial's view: how its picture fills screens of each shape, and what taps, the back button and
// its animations tell its owner.

#include "kaframework/helpers/Banners/InterstitialBanner.h"
#include "tests/kaframework/helpers/Banners/BannerTestSupport.h"

namespace {

using brixtest::BannerTest;

class Owner : public InterstitialBannerDelegate {
public:
    void interstitialActionPressed(BaseBanner*) override { calls.push_back("action"); }
    void interstitialCancelPressed(BaseBanner*) override { calls.push_back("cancel"); }
    void interstitialOpened(BaseBanner*) override { calls.push_back("opened"); }
    void interstitialClosed(BaseBanner*) override { calls.push_back("closed"); }
    Button* provideActionButton(BaseBanner*) override { return nullptr; }
    Button* provideCloseButton(BaseBanner*) override { return nullptr; }
    std::vector<std::string> calls;
};

class InterstitialBannerTest : public BannerTest {
protected:
    InterstitialBanner* make(Owner& owner) {
        putPicture(3);
        banner = BaseBanner::createWithRecord({1, 3, 0, 1, "u", {}});
        InterstitialBanner* view = InterstitialBanner::allocAndAutorelease()->initWithBannerAndDelegate(banner, &owner);
        parent = kaAlloc<BaseElement>()->init();
        parent->addChild(view);
        return view;
    }
    void TearDown() override {
        release(parent);
        BannerTest::TearDown();
    }
    // Frames of 1/60 s for the given time.
    static void run(BaseElement* e, float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60.0f) {
            e->update(1.0f / 60.0f);
        }
    }
    BaseBanner* banner = nullptr;
    BaseElement* parent = nullptr;
};

TEST(InterstitialBannerScale, WidthOrHeightFillsTheScreenByItsShape) {
    struct Case {
        float w, h;
        bool byWidth;
    };
    const Case cases[] = {
        {1536, 2048, false}, // r just above 4:3 in single precision
        {768, 1024, false},  {640, 960, false},   {640, 1136, true}, {750, 1334, false},
        {480, 600, true},    {1080, 2340, false}, {900, 1400, true},
    };
    const Vector fullscreen(700, 1000);
    const Vector image(350, 250);
    for (const Case& c : cases) {
        float scale = InterstitialBanner::imageScale(c.w, c.h, fullscreen, image);
        EXPECT_FLOAT_EQ(c.byWidth ? 2.0f : 4.0f, scale) << c.w << "x" << c.h;
    }
    EXPECT_FLOAT_EQ(1.0f, InterstitialBanner::imageScale(0, 0, fullscreen, image));
    EXPECT_FLOAT_EQ(1.0f, InterstitialBanner::imageScale(640, 960, fullscreen, Vector(0, 0)));
}

// A window wider than tall shows the picture whole, however it is shaped: filling the width cut a phone's picture
// down to a strip across its middle.
TEST(InterstitialBannerScale, AWindowWiderThanTallShowsThePictureWhole) {
    struct Case {
        float w, h;
        Vector fullscreen;
        Vector image;
        float scale;
    };
    const Case cases[] = {
        {1280, 720, Vector(1706.667f, 960), Vector(640, 960), 1.0f},      // a phone's picture: its height
        {900, 400, Vector(2160, 960), Vector(640, 960), 1.0f},            // very wide: the same
        {1280, 720, Vector(1706.667f, 960), Vector(1200, 400), 1.42222f}, // a wide picture: its width
        {1000, 999, Vector(960, 960), Vector(240, 480), 2.0f},            // just wider than tall
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.scale, InterstitialBanner::imageScale(c.w, c.h, c.fullscreen, c.image), 1e-4f)
            << c.w << "x" << c.h;
    }
}

TEST_F(InterstitialBannerTest, TapsOnTheBackdropAreActionsAndItStaysOpen) {
    Owner owner;
    InterstitialBanner* view = make(owner);
    EXPECT_EQ(1, view->childrenCount()) << "the picture";
    run(parent, 0.6f);
    EXPECT_EQ((std::vector<std::string>{"opened"}), owner.calls);
    for (int tap = 0; tap < 2; ++tap) {
        EXPECT_TRUE(view->processTouchDown(5, 5, 0));
        EXPECT_TRUE(view->processTouchUp(5, 5, 0));
    }
    EXPECT_EQ((std::vector<std::string>{"opened", "action", "action"}), owner.calls);
    run(parent, 1.0f);
    EXPECT_EQ(view, parent->getChild(0)) << "an action never closes it";
}

TEST_F(InterstitialBannerTest, BackDuringTheAppearAnimationClosesWithoutOpening) {
    Owner owner;
    InterstitialBanner* view = make(owner);
    run(parent, 0.2f);
    EXPECT_TRUE(view->processButtonDown(KA_BUTTON_BACK));
    EXPECT_EQ(0u, view->touchFlags & TOUCH_FLAG_TOUCHABLE);
    // One long frame moves the animation by at most 0.032 s.
    view->update(10.0f);
    EXPECT_FALSE(view->markedForRemoval);
    run(parent, 0.6f);
    EXPECT_EQ((std::vector<std::string>{"cancel", "closed"}), owner.calls);
    run(parent, 0.1f);
    EXPECT_EQ(nullptr, parent->getChild(0)) << "removed at the parent's next update";
}

} // namespace
