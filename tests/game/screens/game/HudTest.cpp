// The HUD and the pause screen on the headless context, built from the bundle's element trees over the test
// bundle's flat pictures: presses at the buttons' places reach the owner with their ids, stars fill as they are
// caught, the level number and the hint counter read right, the menu's toggles follow the sound manager, and two
// pictures reviewed by eye.

#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/elements/abilities/AbilityButton.h"
#include "game/promotion/PromoBanner.h"
#include "game/screens/game/GameHud.h"
#include "game/screens/game/PauseScreen.h"
#include "game/world/replay/LwRecorder.h"
#include "game/world/scene/GameScene.h"
#include "game/world/state/GameState.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/CurtainBannerSystem.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ToggleButton.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The bundle's trees of the HUD and the menu, read from their sources; pictures from the test bundle; anything
// else from the widget tests' catalogue underneath.
class HudCatalogue : public brixtest::TestResources {
public:
    HudCatalogue() : TestResources(brixtest::catalogueImages(BRIX_TEST_BUNDLE), PREVIOUS) {
        addTreeSource(std::string(BRIX_BUNDLE_SOURCES) + "/elements", {{4, "buttons"},
                                                                       {14, "hud_btn_hint"},
                                                                       {15, "hud_btn_pause"},
                                                                       {16, "hud_btn_restart"},
                                                                       {13, "hud_abilities"},
                                                                       {18, "hud_star"},
                                                                       {59, "promo"},
                                                                       {42, "btm_popup_more_apps"}});
    }
};

// The text of an element or of its first child that is one.
KaF::TextElement* textElementIn(BaseElement* e) {
    if (!e) {
        return nullptr;
    }
    if (std::string(e->className()) == "TextElement") {
        return static_cast<KaF::TextElement*>(e);
    }
    for (BaseElement* child : *e->getChildren()) {
        if (KaF::TextElement* text = textElementIn(child)) {
            return text;
        }
    }
    return nullptr;
}

class RecordingOwner : public GameHudDelegate, public PauseScreenDelegate {
public:
    void onGameHudEvent(int id) override { hudEvents.push_back(id); }
    void onPauseScreenEvent(int id) override { menuEvents.push_back(id); }
    std::vector<int> hudEvents;
    std::vector<int> menuEvents;
};

class HudTest : public widgettest::WidgetTest {
protected:
    bool realFonts() const override { return true; }

    void SetUp() override {
        widgettest::WidgetTest::SetUp();
        brixtest::forgetProcessState();
        prefs = kaAlloc<BrixPreferences>()->init();
        resources = std::make_unique<HudCatalogue>();
        services->strings[GameHud::kLevelWord] = "Level";
        setLevel(0, 4);
    }
    void TearDown() override {
        // A promo strip's worker gives its strip back on the main thread.
        PromoBanner::waitForWorker(10);
        KaNative::MainThreadQueue::deliver(0);
        root()->removeAllChildren();
        KaAutoReleasePool::instance()->clearPool(true);
        resources.reset();
        release(prefs);
        prefs = nullptr;
        brixtest::forgetProcessState();
        widgettest::WidgetTest::TearDown();
    }

    void setLevel(int pack, int level) {
        prefs->setIntForKey(pack, Pyx2Preferences::PREFS_CURRENT_PACK, false);
        prefs->setIntForKey(level, Pyx2Preferences::PREFS_CURRENT_LEVEL, false);
    }

    GameHud* makeHud() {
        GameHud* hud = GameHud::create(&owner);
        show(hud);
        return hud;
    }

    PauseScreen* makeMenu(PauseScreen::Hooks hooks = {}) {
        PauseScreen* menu = PauseScreen::create(&owner, {}, std::move(hooks));
        show(menu);
        menu->show();
        run(0.6f);
        return menu;
    }

    // A tap at the middle of a quad's place, then time for the button's release animation.
    void tapQuad(int quadId) {
        const Vector c = getQuadCenter(quadId);
        tap(c.x, c.y);
        run(1.0f);
    }
    void tapElement(BaseElement* e) {
        ASSERT_NE(nullptr, e);
        const Rectangle r = e->getBounds();
        tap(r.x + r.width / 2, r.y + r.height / 2);
        run(1.0f);
    }

    BrixPreferences* prefs = nullptr;
    std::unique_ptr<HudCatalogue> resources;
    RecordingOwner owner;
};

TEST_F(HudTest, ButtonsAtTheirPlacesSendTheirIds) {
    GameHud* hud = makeHud();
    ASSERT_NE(nullptr, hud->pauseButton->animation);
    const struct {
        int quad;
        int id;
    } cases[] = {
        {quadId(117, 14), GameHud::PAUSE},
        {quadId(117, 5), GameHud::RESTART},
        {quadId(117, 41), GameHud::HINT},
    };
    for (const auto& c : cases) {
        owner.hudEvents.clear();
        tapQuad(c.quad);
        EXPECT_EQ(owner.hudEvents, std::vector<int>{c.id}) << "quad " << (c.quad & 0xffff);
    }
    // Between the buttons nothing is pressed.
    owner.hudEvents.clear();
    tap(320, 480);
    run(1.0f);
    EXPECT_TRUE(owner.hudEvents.empty());
}

// A level without a hint journal dims the hint button and a tap on it sends nothing; a journal brings it back.
TEST_F(HudTest, AnUnavailableHintIsDimmedAndTakesNoTap) {
    GameHud* hud = makeHud();
    hud->unwatchedHintsSale = [] { return true; };
    hud->setHintAvailable(false);
    EXPECT_FLOAT_EQ(hud->hintButton->color.a, GameHud::kUnavailableHintOpacity);
    EXPECT_FALSE(hud->hintBadge->isEnabled());
    tapQuad(quadId(117, 41));
    EXPECT_TRUE(owner.hudEvents.empty());
    hud->setHintAvailable(true);
    EXPECT_FLOAT_EQ(hud->hintButton->color.a, 1.0f);
    EXPECT_TRUE(hud->hintBadge->isEnabled());
    tapQuad(quadId(117, 41));
    EXPECT_EQ(owner.hudEvents, std::vector<int>{GameHud::HINT});
}

TEST_F(HudTest, StarsFillAsTheyAreCaughtAndEmptyAgainAtReset) {
    GameHud* hud = makeHud();
    hud->setStars(2);
    run(0.1f);
    ASSERT_EQ(hud->starIcons.size(), 2u);
    // The second icon sits one star-row step right of the first.
    EXPECT_FLOAT_EQ(hud->starIcons[1]->drawX - hud->starIcons[0]->drawX,
                    getQuadCenter(quadId(117, 38)).x - getQuadCenter(quadId(117, 37)).x);
    GameState::instance()->onStarCollected();
    GameState::instance()->onStarCollected();
    EXPECT_TRUE(hud->starIcons[0]->isTimelineAtIndexPlaying(GameHud::kStarCaught));
    EXPECT_TRUE(hud->starIcons[1]->isTimelineAtIndexPlaying(GameHud::kStarCaught));
    // A count outside the row changes nothing.
    hud->onStarCollected(3);
    hud->onStarCollected(0);
    run(1.0f);
    BaseElement* caught = hud->starIcons[1]->getChildWithName(KaString::createWithAscii("star_collected"));
    ASSERT_NE(nullptr, caught);
    EXPECT_TRUE(caught->visible);
    hud->reset();
    EXPECT_FALSE(caught->visible);
    // A new row replaces the old icons.
    hud->setStars(3);
    EXPECT_EQ(hud->starIcons.size(), 3u);
}

TEST_F(HudTest, TheLevelNumberAppearsStaysAndFades) {
    GameHud* hud = makeHud();
    EXPECT_EQ(hud->levelNumberText, "Level 1-5");
    ASSERT_NE(nullptr, hud->levelNumber);
    const struct {
        float at;
        float alpha;
    } frames[] = {{0.25f, 0}, {0.75f, 0.5f}, {1.5f, 1}, {2.25f, 0.5f}, {3.0f, 0}};
    float now = 0;
    for (const auto& f : frames) {
        run(f.at - now, 1 / 120.0f);
        now = f.at;
        EXPECT_NEAR(hud->levelNumber->color.a, f.alpha, 0.05f) << "at " << f.at;
    }
    // Faded out, it takes no draw call: its plate would cut the frame's run of quads in two.
    auto callsOfAFrame = [&] {
        beginFrame();
        const uint64_t before = kaGLDrawCallCount();
        hud->draw();
        flushHeldTexturedQuads();
        return kaGLDrawCallCount() - before;
    };
    const uint64_t faded = callsOfAFrame();
    hud->levelNumber->visible = false;
    EXPECT_EQ(callsOfAFrame(), faded);
    hud->levelNumber->visible = true;
    setLevel(2, 11);
    hud->recreateLevelNumber();
    EXPECT_EQ(hud->levelNumberText, "Level 3-12");
}

// The level number stays readable over the palest and the darkest sky: behind the pale letters the picture is
// dark, whatever lies under the HUD.
TEST_F(HudTest, TheLevelNumberReadsOverEveryBackground) {
    const RGBAColor skies[] = {{0.86f, 0.94f, 1, 1}, {1, 1, 0.9f, 1}, {0.05f, 0.05f, 0.1f, 1}};
    for (const RGBAColor& sky : skies) {
        SCOPED_TRACE(sky.r);
        root()->removeAllChildren();
        RectangleElement* background = RectangleElement::create();
        background->setSize(Vector(ScreenSizeMgr::SCREEN.x, ScreenSizeMgr::SCREEN.y));
        background->color = sky;
        root()->addChild(background);
        GameHud* hud = makeHud();
        // Fully shown a second and a half in.
        run(1.5f);
        KaF::TextElement* label = textElementIn(hud->levelNumber);
        ASSERT_NE(label, nullptr);
        std::vector<float> lightness;
        for (float x = label->drawX; x < label->drawX + label->width; x += 2) {
            for (float fy : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
                const brixtest::Pixel p = designPixel(x, label->drawY + label->height * fy);
                lightness.push_back((0.3f * p.r + 0.59f * p.g + 0.11f * p.b) / 255);
            }
        }
        ASSERT_GT(lightness.size(), 50u);
        std::sort(lightness.begin(), lightness.end());
        // Most of the box is the dark around the letters; the letters themselves are light.
        EXPECT_LT(lightness[lightness.size() * 2 / 5], 0.45f);
        EXPECT_GT(lightness.back(), 0.8f);
    }
}

TEST_F(HudTest, TheHintCounterShowsTheHintsOrThePaidTick) {
    GameHud* hud = makeHud();
    ASSERT_NE(nullptr, hud->hintPaidImage);
    int hints = 0;
    hud->hintsCount = [&] { return hints; };
    const struct {
        int hints;
        bool paid;
        const char* text;
    } cases[] = {{0, false, "+"}, {12, false, "12"}, {3, true, ""}};
    for (const auto& c : cases) {
        hints = c.hints;
        StateHelper::setLevelStatus(0, 4, StateHelper::UNLOCKED | (c.paid ? StateHelper::HINT_BOUGHT : 0));
        sharedEventBus().post(Events::HintNumberChanged{});
        EXPECT_EQ(hud->hintCounterText, c.text);
        EXPECT_EQ(hud->hintCounter != nullptr, !c.paid);
        EXPECT_EQ(hud->hintPaidImage->isEnabled(), c.paid);
    }
}

TEST_F(HudTest, TheHintBadgeNeedsNoHintsAndAnUnwatchedSale) {
    GameHud* hud = makeHud();
    int hints = 0;
    bool sale = true;
    hud->hintsCount = [&] { return hints; };
    hud->unwatchedHintsSale = [&] { return sale; };
    hud->updateHintsCount();
    EXPECT_TRUE(hud->isHintBadgeEnabled());
    // The badge follows within its 5 s check.
    run(5.1f);
    EXPECT_TRUE(hud->hintBadge->isEnabled());
    hints = 1;
    EXPECT_FALSE(hud->isHintBadgeEnabled());
    hints = 0;
    sale = false;
    EXPECT_FALSE(hud->isHintBadgeEnabled());
    run(5.1f);
    EXPECT_FALSE(hud->hintBadge->isEnabled());
}

TEST_F(HudTest, AbilityButtonsSendTheirIndexAndLineUpBottomLeft) {
    GameHud* hud = makeHud();
    // The buttons' effects come from the bundle's sources.
    const char* oldBundle = std::getenv("BRIX_BUNDLE");
    const std::string restore = oldBundle ? oldBundle : "";
    ::setenv("BRIX_BUNDLE", BRIX_BUNDLE_SOURCES, 1);
    AbilityTemplate ghost;
    ASSERT_TRUE(AbilityTemplate::forWord("ghost", 1, ghost));
    for (unsigned long i = 0; i < 2; ++i) {
        hud->addAbility(i, AbilityButton::create(ghost));
    }
    ASSERT_EQ(hud->abilityButtons.size(), 2u);
    const Vector step = getQuadCenter(quadId(117, 36)) - getQuadCenter(quadId(117, 35));
    EXPECT_FLOAT_EQ(hud->abilityButtons[1]->x - hud->abilityButtons[0]->x, step.x);
    run(0.1f);
    GameScene* scene = GameScene::create();
    ASSERT_NE(nullptr, scene);
    retain(scene);
    hud->scene = scene;
    scene->secondRecorder = std::make_unique<LwRecorder>("hud");
    scene->secondRecorder->startRecording(LwRecorder::BY_OBJECT);
    tapElement(hud->abilityButtons[1]);
    EXPECT_EQ(owner.hudEvents, std::vector<int>{GameHud::ABILITY + 1});
    // The press is journaled at the button's centre as a fraction of the full screen: what a hint points at.
    const std::vector<RecordLw::Event> events = scene->secondRecorder->getEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type(), RecordLw::Event::PAUSE_RATIO_TAP);
    const AbilityButton* b = hud->abilityButtons[1];
    EXPECT_NEAR(events[0].x() * FULLSCREEN.x - SCREEN_OFFSET.x, b->drawX + b->width / 2, 0.01f);
    EXPECT_NEAR(events[0].y() * FULLSCREEN.y - SCREEN_OFFSET.y, b->drawY + b->height / 2, 0.01f);
    // Where the HUD says a button stands, without the button, is where it stands: the level tool's scripted presses
    // are journaled there.
    for (size_t i = 0; i < hud->abilityButtons.size(); ++i) {
        const AbilityButton* placed = hud->abilityButtons[i];
        EXPECT_NEAR(GameHud::abilityButtonCentre(i).x, placed->drawX + placed->width / 2, 0.01f) << i;
        EXPECT_NEAR(GameHud::abilityButtonCentre(i).y, placed->drawY + placed->height / 2, 0.01f) << i;
    }

    // During a hint replay a touch on an ability button does nothing; the other buttons still work.
    scene->replayMode = true;
    owner.hudEvents.clear();
    tapElement(hud->abilityButtons[0]);
    EXPECT_TRUE(owner.hudEvents.empty());
    tapQuad(quadId(117, 14));
    EXPECT_EQ(owner.hudEvents, std::vector<int>{GameHud::PAUSE});
    hud->scene = nullptr;
    release(scene);
    if (oldBundle) {
        ::setenv("BRIX_BUNDLE", restore.c_str(), 1);
    } else {
        ::unsetenv("BRIX_BUNDLE");
    }
}

TEST_F(HudTest, MenuButtonsSendTheirIds) {
    PauseScreen* menu = makeMenu();
    ASSERT_NE(nullptr, menu->content);
    const struct {
        const char* holder;
        int id;
    } cases[] = {
        {"_resume", PauseScreen::RESUME}, {"_map", PauseScreen::EXIT},    {"_restart", PauseScreen::RESTART},
        {"_sound", PauseScreen::SOUND},   {"_music", PauseScreen::MUSIC},
    };
    for (const auto& c : cases) {
        owner.menuEvents.clear();
        tapElement(menu->content->getChildWithName(KaString::createWithAscii(c.holder))->getChild(0));
        EXPECT_EQ(owner.menuEvents, std::vector<int>{c.id}) << c.holder;
    }
    // The dimmed level under the menu gets no touch.
    EXPECT_TRUE(down(10, 10));
    EXPECT_TRUE(up(10, 10));
}

// A pause-menu curtain banner with a small wide picture: stretched across the screen it is taller than the room
// above the panel's buttons.
PauseScreen::Hooks promoStripHooks() {
    BannerSystemManager* manager = BannerSystemManager::sharedInstance();
    std::string bytes;
    KaNative::FileManager::readFile(brixtest::fixturePath("images/rgb8.png"), bytes);
    KaNative::FileManager::writeBytes(bytes.data(), bytes.size(), BaseBanner::getImagePath(501)->getUtf8());
    BaseBanner::requestPictureCheck(501);
    BaseBanner::waitForPictureChecks();
    CurtainBannerSystem* system = kaAlloc<CurtainBannerSystem>()->initWithLocation(BANNER_LOCATION_PAUSE_MENU);
    system->banners->addObject(
        BaseBanner::createWithRecord({51, 501, 0, 1, "https://brixgame.org/sample/sky", {{"en", "Sky islands"}}}));
    manager->addBannerSystem(system);
    release(system);
    PauseScreen::Hooks hooks;
    hooks.makePromoBanner = [](int location, const PauseScreen::BannerFilter&, float room) -> BaseElement* {
        PromoBanner* promo = PromoBanner::allocAndAutorelease()->initWithLocation(location, {});
        if (promo) {
            promo->fitToRoom(room);
        }
        return promo;
    };
    hooks.showPromoBanner = [](BaseElement* promo) { static_cast<PromoBanner*>(promo)->showBanner(); };
    return hooks;
}

// The strip over the top of the screen leaves every button of the panel its taps, and is reported shown when the
// menu shows, not when it is made.
TEST_F(HudTest, ThePromoStripLeavesTheMenuButtonsTheirTaps) {
    std::vector<int> shown;
    SubscriptionHandle subscription =
        sharedEventBus().subscribe<Events::AdShown>([&](Events::AdShown e) { shown.push_back(e.location); });
    PauseScreen* menu = PauseScreen::create(&owner, {}, promoStripHooks());
    show(menu);
    menu->hide(true);
    menu->replacePromoBanner();
    ASSERT_NE(nullptr, menu->promoBanner);
    // Its page is built on the worker and lands at the strip's next frame.
    ASSERT_TRUE(PromoBanner::waitForWorker(10));
    EXPECT_TRUE(shown.empty()) << "made on a hidden menu";
    menu->show();
    run(0.6f);
    EXPECT_EQ(shown, std::vector<int>{3}) << "the pause menu's strip, once in view";
    const Rectangle strip = menu->promoBanner->getBounds();
    const float bottom = strip.y + strip.height * menu->promoBanner->scaleY;
    const char* holders[] = {"_resume", "_map", "_restart", "_sound", "_music"};
    const int ids[] = {PauseScreen::RESUME, PauseScreen::EXIT, PauseScreen::RESTART, PauseScreen::SOUND,
                       PauseScreen::MUSIC};
    for (size_t i = 0; i < std::size(ids); ++i) {
        BaseElement* button = menu->content->getChildWithName(KaString::createWithAscii(holders[i]))->getChild(0);
        EXPECT_LE(bottom, button->getBounds().y) << holders[i] << ": the strip ends above it";
        owner.menuEvents.clear();
        tapElement(button);
        EXPECT_EQ(owner.menuEvents, std::vector<int>{ids[i]}) << holders[i];
    }
    subscription.unsubscribe();
}

TEST_F(HudTest, TheStoreButtonOpensTheStoreAndStillReports) {
    std::vector<std::string> opened;
    std::vector<int> bannerEvents;
    PauseScreen::Hooks hooks;
    hooks.isStoreEnabled = [] { return true; };
    hooks.openStore = [&](const std::string& source) { opened.push_back(source); };
    hooks.bannerEvent = [&](int e) { bannerEvents.push_back(e); };
    PauseScreen* menu = makeMenu(hooks);
    EXPECT_FALSE(menu->content->isTimelineAtIndexPlaying(PauseScreen::WITHOUT_STORE));
    tapElement(menu->storeButton);
    EXPECT_EQ(opened, std::vector<std::string>{"pausemenu"});
    EXPECT_EQ(bannerEvents, std::vector<int>{PauseScreen::kBannerStoreOpened});
    EXPECT_EQ(owner.menuEvents, std::vector<int>{PauseScreen::STORE});
    sharedEventBus().post(Events::StoreClosed{});
    EXPECT_EQ(bannerEvents.back(), PauseScreen::kBannerStoreClosed);
}

// Without the store the content takes its other layout: no store button, the rest at full size at once.
TEST_F(HudTest, WithoutTheStoreTheContentTakesItsOtherLayout) {
    PauseScreen* menu = makeMenu();
    ASSERT_NE(nullptr, menu->content);
    auto holder = [&](const char* name) { return menu->content->getChildWithName(KaString::createWithAscii(name)); };
    EXPECT_FALSE(holder("_shop")->visible);
    for (const char* name : {"_resume", "_map", "_restart", "_sound", "_music"}) {
        EXPECT_TRUE(holder(name)->visible) << name;
        EXPECT_FLOAT_EQ(holder(name)->scaleX, 1) << name;
    }
}

// The toggles start switched off when the sound manager has that kind off.
TEST_F(HudTest, TogglesStartFromTheSoundManager) {
    const struct {
        AudioState state;
        bool soundOff;
        bool musicOff;
    } cases[] = {
        {AUDIO_MASTER | AUDIO_EFFECTS | AUDIO_MUSIC, false, false},
        {AUDIO_MASTER | AUDIO_MUSIC, true, false},
        {AUDIO_MASTER | AUDIO_EFFECTS, false, true},
    };
    for (const auto& c : cases) {
        sounds()->state = c.state;
        PauseScreen* menu = PauseScreen::create(&owner);
        ASSERT_NE(nullptr, menu->soundToggle);
        EXPECT_EQ(menu->soundToggle->on(), c.soundOff);
        EXPECT_EQ(menu->musicToggle->on(), c.musicOff);
    }
}

TEST_F(HudTest, TheMenuHidesAtOnceOrAfterItsAnimation) {
    PauseScreen* menu = PauseScreen::create(&owner);
    show(menu);
    EXPECT_TRUE(menu->isShown());
    menu->hide(true);
    EXPECT_FALSE(menu->visible);
    menu->show();
    run(0.3f);
    menu->hide(false);
    EXPECT_FALSE(menu->isShown());
    EXPECT_TRUE(menu->visible);
    run(0.3f);
    EXPECT_FALSE(menu->visible);
}

// The promo banner made at the first pause stays; each later pause replaces it.
TEST_F(HudTest, LaterPausesReplaceThePromoBanner) {
    int made = 0;
    PauseScreen::Hooks hooks;
    hooks.makePromoBanner = [&](int location, const PauseScreen::BannerFilter&, float) -> BaseElement* {
        EXPECT_EQ(location, PauseScreen::kPromoLocation);
        ++made;
        return BaseElement::create();
    };
    PauseScreen* menu = makeMenu(hooks);
    sharedEventBus().post(Events::PauseButtonPressed{});
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(menu->firstPause);
    sharedEventBus().post(Events::PauseButtonPressed{});
    BaseElement* first = menu->promoBanner;
    sharedEventBus().post(Events::PauseButtonPressed{});
    EXPECT_EQ(made, 2);
    EXPECT_NE(menu->promoBanner, first);
}

// Pictures: the HUD of a three-star level with one star caught while the level number shows, and the pause menu
// over it.
TEST_F(HudTest, HudPicture) {
    GameHud* hud = makeHud();
    hud->hintsCount = [] { return 3; };
    hud->updateHintsCount();
    GameState::instance()->onStarCollected();
    run(1.2f);
    EXPECT_TRUE(regionMatches("hud/hud", 0, 0, 320, 480, 24, 200));
}

TEST_F(HudTest, PauseMenuPicture) {
    // Sound effects on, music off: both faces of the toggles.
    sounds()->state = AUDIO_MASTER | AUDIO_EFFECTS;
    makeHud();
    run(3.0f);
    makeMenu();
    EXPECT_TRUE(regionMatches("hud/pause-menu", 0, 0, 320, 480, 24, 200));
}

} // namespace
