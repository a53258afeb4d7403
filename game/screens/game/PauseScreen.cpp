/*
 * Builds a menu from a dimming rectangle and a scaling panel whose buttons sit in named holders of
 * an animation tree, and reports presses to a delegate. initWith makes the elements and subscribes
 * to two events; show and hide then play matching timelines on both, and the end of the panel's
 * hide timeline disables the screen. Interstitials, banners and the store are reached through
 * optional hooks, each tested before it is called. The flags shown and promoBannerShown together
 * decide when a banner is announced, once for each banner made.
 */
#include "game/screens/game/PauseScreen.h"

#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/Store/Sources.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ElementHelpers.h"
#include "kaframework/widgets/ToggleButton.h"

namespace {

constexpr uint8_t PAUSE_LINEAR = 0;
constexpr float DIM = 0.5f;
// The panel grows into place from this scale.
constexpr float PANEL_FROM = 0.8f;

// The ids whose press asks the house interstitial (status 1) and the banner system.
bool asksInterstitial(int id) {
    return id == PauseScreen::RESUME || id == PauseScreen::RESTART || id == PauseScreen::NEXT_LEVEL;
}
// Compared with the list above, RESUME and RESTART are in both, NEXT_LEVEL asks for the
// interstitial alone and EXIT for the banner alone.
bool showsBanner(int id) {
    return id == PauseScreen::RESUME || id == PauseScreen::EXIT || id == PauseScreen::RESTART;
}

Timeline* colourTimeline(RGBAColor from, RGBAColor to) {
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    t->addKeyFrame(KeyFrame::makeColor(from, PAUSE_LINEAR, 0));
    t->addKeyFrame(KeyFrame::makeColor(to, PAUSE_LINEAR, PauseScreen::kFadeTime));
    return t;
}

// Scale and opacity share one time span, so the panel reaches its full size at the moment it
// becomes opaque, and the reverse when hiding.
Timeline* panelTimeline(float fromScale, float toScale, float fromAlpha, float toAlpha) {
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    t->addKeyFrame(KeyFrame::makeScale(fromScale, fromScale, PAUSE_LINEAR, 0));
    t->addKeyFrame(KeyFrame::makeScale(toScale, toScale, PAUSE_LINEAR, PauseScreen::kFadeTime));
    t->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, fromAlpha), PAUSE_LINEAR, 0));
    t->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, toAlpha), PAUSE_LINEAR, PauseScreen::kFadeTime));
    return t;
}

} // namespace

PauseScreen::Hooks& PauseScreen::installedHooks() {
    static Hooks hooks;
    return hooks;
}

PauseScreen* PauseScreen::create(PauseScreenDelegate* d, BannerFilter filter, Hooks h) {
    PauseScreen* screen = kaAlloc<PauseScreen>();
    // Until autorelease the new object belongs to this function, so a failed init has to release
    // it here.
    if (!screen->initWith(d, std::move(filter), std::move(h))) {
        release(screen);
        return nullptr;
    }
    return autorelease(screen);
}

PauseScreen* PauseScreen::initWith(PauseScreenDelegate* d, BannerFilter filter, Hooks h) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    delegate = d;
    bannerFilter = std::move(filter);
    hooks = std::move(h);
    setName(KaString::createWithAscii("PauseScreen"));
    setSize(ScreenSizeMgr::SCREEN);

    RectangleElement* dim = RectangleElement::create();
    dim->setSize(ScreenSizeMgr::SCREEN);
    dim->rectangleColor = RGBAColor(0, 0, 0, 1);
    // The black itself is opaque; the see-through part comes from the element's colour. It starts
    // at alpha 0, so the screen is not darkened before SHOW runs.
    dim->color = RGBAColor(1, 1, 1, 0);
    dim->addTimelinewithID(colourTimeline(RGBAColor(1, 1, 1, 0), RGBAColor(1, 1, 1, DIM)), SHOW);
    dim->addTimelinewithID(colourTimeline(RGBAColor(1, 1, 1, DIM), RGBAColor(1, 1, 1, 0)), HIDE);
    background = dim;
    addChild(background);
    ScreenSizeMgr::attach(background, ScreenSizeMgr::LEFT | ScreenSizeMgr::TOP | ScreenSizeMgr::FULLSCREEN_WIDTH |
                                          ScreenSizeMgr::FULLSCREEN_HEIGHT);

    // The board is the panel's picture; without it the panel is an empty element of the board's size.
    panel = Image::createWithQuad(kPanelQuad);
    if (!panel) {
        panel = BaseElement::create();
        panel->setSize(getQuadSize(kPanelQuad));
    }
    panel->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    panel->setRotationCenter(HCENTER | VCENTER);
    panel->addTimelinewithID(panelTimeline(PANEL_FROM, 1, 0, 1), SHOW);
    panel->addTimelinewithID(panelTimeline(1, PANEL_FROM, 1, 0), HIDE);
    // The panel's HIDE is the one timeline that reports back, and timelineFinished uses it to
    // switch the screen off. The reference is weak because the panel, and its timelines with it,
    // belongs to this screen.
    panel->getTimeline(HIDE)->delegate = utility::weak<TimelineDelegate>(this);
    addChild(panel);

    content = copyAnimationResource(kContentTree);
    // Without the tree the screen is still made, as a dimmed panel with no buttons. addButton and
    // addToggle use content untested, so they must stay inside this branch.
    if (content) {
        content->setPivotQuadId(kContentQuad);
        content->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        panel->addChild(content);
        addButton("_resume", kResumeQuad, RESUME);
        mapButton = addButton("_map", kMapQuad, EXIT);
        addButton("_restart", kRestartQuad, RESTART);
        storeButton = addButton("_shop", kStoreQuad, STORE);
        soundToggle = addToggle("_sound", kSoundQuad, SOUND, AUDIO_EFFECTS);
        musicToggle = addToggle("_music", kMusicQuad, MUSIC, AUDIO_MUSIC);
        // A missing hook counts as no store. The answer picks which timeline of the tree plays,
        // and the store button is added either way.
        const bool store = hooks.isStoreEnabled && hooks.isStoreEnabled();
        content->playTimeline(store ? WITH_STORE : WITHOUT_STORE);
    }

    // Set before show is ever called, so a banner made in the meantime is announced at once
    // instead of waiting.
    shown = true;
    // The handlers hold the screen weakly: a strong hold would keep it alive through its own
    // subscriptions, and dealloc, which ends them, would never run.
    utility::weak<PauseScreen> self(this);
    pauseButtonPressed = sharedEventBus().subscribe<Events::PauseButtonPressed>([self](Events::PauseButtonPressed) {
        PauseScreen* screen = self.get();
        if (!screen) {
            return;
        }
        // The owner makes the first banner when it shows the menu; every later pause gets a fresh one.
        if (!screen->firstPause) {
            screen->firstPause = true;
        } else {
            screen->replacePromoBanner();
        }
    });
    storeClosed = sharedEventBus().subscribe<Events::StoreClosed>([self](Events::StoreClosed) {
        PauseScreen* screen = self.get();
        if (screen && screen->hooks.bannerEvent) {
            screen->hooks.bannerEvent(kBannerStoreClosed);
        }
    });
    return this;
}

void PauseScreen::dealloc() {
    // Both subscriptions end before the base class tears the element down, so no event reaches a
    // half-destroyed screen.
    pauseButtonPressed.unsubscribe();
    storeClosed.unsubscribe();
    BaseElement::dealloc();
}

AnimatedButtonEx* PauseScreen::addButton(const char* holderName, int quadId, int id) {
    // The button becomes a centred child of the named holder, so it follows whatever the tree's
    // timeline does to that holder. Null when the holder or the button is missing.
    BaseElement* holder = content->getChildWithName(KaString::createWithAscii(holderName));
    AnimatedButtonEx* button = Factory::createSmallAnimatedButtonExWithQuadBidDelegate(quadId, id, this);
    if (!holder || !button) {
        return nullptr;
    }
    button->id = id;
    button->delegate = this;
    button->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    holder->addChild(button);
    return button;
}

AnimatedToggleButton* PauseScreen::addToggle(const char* holderName, int quadId, int id, int soundBits) {
    BaseElement* holder = content->getChildWithName(KaString::createWithAscii(holderName));
    AnimatedToggleButton* toggle = Factory::createRoundAnimatedToggleButtonWithQuadBidDelegate(quadId, id, this);
    if (!holder || !toggle) {
        return nullptr;
    }
    // The second face, dimmed and marked, is the switched-off one.
    SoundMgr* s = SoundMgr::current();
    // Puts the toggle in step with the sound settings when the menu is built; soundBits chooses
    // effects or music. Without a sound manager it keeps its first face.
    if (s && !s->isEnabled(soundBits)) {
        toggle->toggle();
    }
    toggle->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    holder->addChild(toggle);
    return toggle;
}

void PauseScreen::onButtonPressed(int id) {
    // The owner may rebuild the view, and this element with it, from inside the event.
    KaKeepAlive alive(this);
    // The delegate comes last because it may rebuild the view. RESUME asks for the interstitial,
    // then for the next banner if there is one, then tells the delegate; STORE reports the
    // opening, opens the store, then tells the delegate; SOUND and MUSIC go straight to the
    // delegate.
    if (asksInterstitial(id) && hooks.houseInterstitial) {
        hooks.houseInterstitial(1);
    }
    if (showsBanner(id) && promoBanner && hooks.showNextBanner) {
        hooks.showNextBanner(promoBanner);
    }
    if (id == STORE) {
        if (hooks.bannerEvent) {
            hooks.bannerEvent(kBannerStoreOpened);
        }
        if (hooks.openStore) {
            hooks.openStore(Sources::PAUSEMENU);
        }
    }
    if (delegate) {
        delegate->onPauseScreenEvent(id);
    }
}

// While visible and touchable the menu claims the touch whether or not a button was hit, so the
// caller sees it as handled. Otherwise it returns false and its children are not asked.
bool PauseScreen::processTouchDown(float px, float py, int finger) {
    if (!visible || !(touchFlags & TOUCH_FLAG_TOUCHABLE)) {
        return false;
    }
    BaseElement::processTouchDown(px, py, finger);
    return true;
}

bool PauseScreen::processTouchUp(float px, float py, int finger) {
    // A release can press a button, and its handler may drop the last hold on this screen before
    // the call returns.
    KaKeepAlive alive(this);
    if (!visible || !(touchFlags & TOUCH_FLAG_TOUCHABLE)) {
        return false;
    }
    BaseElement::processTouchUp(px, py, finger);
    return true;
}

bool PauseScreen::processTouchMove(float px, float py, int finger) {
    if (!visible || !(touchFlags & TOUCH_FLAG_TOUCHABLE)) {
        return false;
    }
    BaseElement::processTouchMove(px, py, finger);
    return true;
}

void PauseScreen::replacePromoBanner() {
    if (!hooks.makePromoBanner) {
        return;
    }
    if (promoBanner) {
        removeChild(promoBanner);
        // Cleared before the new one is made, so the pointer never refers to the removed banner.
        // The shown flag is reset as well, or the new banner would not be announced.
        promoBanner = nullptr;
    }
    promoBannerShown = false;
    // Over the screen's top rather than on the panel: the strip and its picture never cover the panel's buttons.
    promoBanner = hooks.makePromoBanner(kPromoLocation, bannerFilter, promoBannerRoom());
    if (promoBanner) {
        addChild(promoBanner);
        showPromoBannerInView();
    }
}

float PauseScreen::promoBannerRoom() {
    // Half the height the content leaves free, plus the screen offset: a SCREEN height of 480 and
    // content of 400 give 40 plus SCREEN_OFFSET.y.
    return (ScreenSizeMgr::SCREEN.y - getQuadSize(kContentQuad).y) / 2 + SCREEN_OFFSET.y;
}

void PauseScreen::showPromoBannerInView() {
    // Called both when a banner is made and when the menu is shown, so whichever happens second
    // announces it. The flag is set before the hook runs, so a call back into here does not
    // announce it twice.
    if (shown && promoBanner && !promoBannerShown && hooks.showPromoBanner) {
        promoBannerShown = true;
        hooks.showPromoBanner(promoBanner);
    }
}

void PauseScreen::show() {
    setEnabled(true);
    shown = true;
    for (BaseElement* e : {background, panel}) {
        // A fade still under way is stopped first, or HIDE and SHOW would both drive the same
        // colour and scale.
        e->stopAllTimelines();
        e->playTimeline(SHOW);
    }
    showPromoBannerInView();
}

void PauseScreen::hide(bool immediately) {
    // Cleared before the fade starts, since timelineFinished disables the screen only while this
    // is false. promoBannerShown is kept, so showing the menu again does not announce the same
    // banner twice.
    shown = false;
    if (immediately) {
        setEnabled(false);
        return;
    }
    // Nothing under the menu is touched while it fades.
    touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
    for (BaseElement* e : {background, panel}) {
        e->stopAllTimelines();
        e->playTimeline(HIDE);
    }
}

void PauseScreen::timelineFinished(Timeline* t) {
    // The test of shown covers a menu brought back during its fade: a late end of HIDE must not
    // disable it.
    if (panel && t == panel->getTimeline(HIDE) && !shown) {
        setEnabled(false);
    }
}

// Puts back an empty set of hooks, so nothing installed earlier survives the reset.
PROCESS_HOOK_RESET(ProcessHook::PauseScreenHooks, [] { PauseScreen::installedHooks() = PauseScreen::Hooks(); })
