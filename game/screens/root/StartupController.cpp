/*
 * Brings the game from its splash pictures to its first real screen. Activation queues the packs
 * and starts a LoadingLogic run; after that each update steps the run, turns its state into the
 * progress bar's width and, once the bar has been full long enough, swaps the splash for the logo.
 * The end of the logo's timeline, a tap on it and a logo without animation all meet in proceed,
 * which takes effect once and deactivates the screen. A request for another first screen is only
 * stored when it is made; the next update carries it out.
 */
#include "game/screens/root/StartupController.h"

#include "common/classes/Local/General/Pyx2View.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "game/resources/ResourcePacks.h"
#include "game/screens/root/BrixRootController.h"
#include "game/screens/root/CoppaController.h"
#include "game/screens/root/ViewFactory.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/screen/ScreenLayout.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/CroppedImage.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/widgets/SmallWidgets.h"

#include <algorithm>

namespace {

void startupCentre(BaseElement* e) {
    e->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
}

// An image over the whole texture of a resource, of the given kind; null (logged) when it is not loaded.
template <class T>
T* wholeTexture(int resource) {
    // A failure at either step gives null, and callers then go on without the picture. The result
    // is autoreleased, so it has to be added to a parent to outlive the pool.
    Texture2D* texture = textureOfResource(resource);
    if (!texture) {
        KaLog::error("StartupController: picture %d is not loaded", resource);
        return nullptr;
    }
    T* image = kaAlloc<T>();
    if (!image->initWithTexture(texture)) {
        release(image);
        return nullptr;
    }
    image->setDrawFullImage();
    return autorelease(image);
}

bool configurationApplied() {
    return Configuration::instance()->loaded;
}

} // namespace

void removeLogicScale(BaseElement* element) {
    ResourceMgr* manager =
        KaF::Application::existingInstance() ? KaF::Application::instance()->resourceManager : nullptr;
    // Without an application there is no manager, and a zero screen scale would be divided by
    // below; in these cases the element keeps the scale it has.
    if (!element || !manager || SCREEN_SCALE.x == 0 || SCREEN_SCALE.y == 0) {
        return;
    }
    const float normal = manager->normalScales[manager->resolution];
    // The scale is assigned, not multiplied in, so calling this every frame does not add up. With
    // a normal scale of 2 and a screen scale of 4 the element is drawn at 0.5.
    element->scaleX = normal / SCREEN_SCALE.x;
    element->scaleY = normal / SCREEN_SCALE.y;
}

void fitSplashPicture(BaseElement* element) {
    removeLogicScale(element);
    if (!element || element->width <= 0 || element->height <= 0) {
        return;
    }
    // Drawn at its own pixel size it may be larger than the design area in a window narrower or lower than the
    // design's shape (a logo made for a wider screen): then it shrinks, keeping its proportions, to stand whole in it.
    const Vector room = ScreenLayout::content();
    // The tighter axis decides. A 1000 by 400 picture at scale 1 in an 800 by 600 area gives
    // min(0.8, 1.5) = 0.8 and is drawn 800 by 320; a result of 1 or more leaves the picture as it
    // is, so nothing is enlarged.
    const float fit =
        std::min(room.x / (element->width * element->scaleX), room.y / (element->height * element->scaleY));
    if (fit < 1) {
        element->scaleX *= fit;
        element->scaleY *= fit;
    }
}

StartupController* StartupController::allocAndAutorelease() {
    return autorelease(kaAlloc<StartupController>());
}

StartupController* StartupController::initWithParent(View* parent) {
    if (!View::init()) {
        return nullptr;
    }
    parentView = parent;
    soundDelay = kSoundDelay;
    splashMinimum = kSplash;
    timeAtFullProgress = 0;
    allLoaded = false;
    soundCountdown = 0;

    RectangleElement* page = RectangleElement::create();
    page->setSize(ScreenSizeMgr::SCREEN);
    startupCentre(page);
    addChild(page);
    // Reports its taps to onButtonPressed, which ignores them until the logo is there.
    TouchElement* tapArea = TouchElement::create(0, this);
    tapArea->setSize(ScreenSizeMgr::SCREEN);
    startupCentre(tapArea);
    addChild(tapArea);
    splashImage = wholeTexture<Image>(kSplashImage);
    if (splashImage) {
        startupCentre(splashImage);
        fitSplashPicture(splashImage);
        addChild(splashImage);
    }
    progressImage = wholeTexture<CroppedImage>(kProgressImage);
    if (progressImage) {
        // The bar starts empty; update widens it from the loading state.
        progressImage->visibleFraction = 0;
        startupCentre(progressImage);
        fitSplashPicture(progressImage);
        addChild(progressImage);
    }
    return this;
}

void StartupController::onActivated() {
    ResourceBundle keep;
    for (const int* pack : {PACK_FONTS, PACK_COMMON, PACK_STARTUP, PACK_STRINGS, PACK_FONTS_BIN}) {
        keep.addResources(pack);
    }
    Preferences* prefs = Preferences::instance;
    // Missing preferences count as the question not having been shown, so its resources are loaded
    // as well.
    if (!prefs || !prefs->getBooleanForKey(Pyx2Preferences::PREFS_COPPA_SHOWN)) {
        // The age question may follow at once: its resources come now, with no loading screen of their own.
        CoppaController* coppa = autorelease(kaAlloc<CoppaController>());
        // The qualified call runs only the base initialisation: the controller builds no content
        // and is never added to a view, it just has to be able to name its required resources.
        if (coppa->Pyx2View::init()) {
            keep.addResources(coppa->requiredResources());
        }
    }
    loadingLogic.keep = keep;
    loadingLogic.keepIsRequired = true;
    Pyx2View* target =
        CommonProps::COMMON_SHOULD_PLAY_INTRO.get() ? ViewFactory::createGameView() : ViewFactory::createMapView();
    Pyx2ResourceMgr* manager = LoadingLogic::resources();
    if (manager) {
        // Has to come before start, which begins the run whose queue is being counted.
        manager->initLoading();
    }
    if (SoundMgr* sound = SoundMgr::current()) {
        sound->stopAllSounds();
        sound->stopAllEffects();
    }
    // The loaded screen waits under its id for the root controller to show it.
    loadingLogic.completion = [this](Pyx2View* screen) {
        if (View* root = parentView.get()) {
            // The parent is set before the screen is added to the root, and the id it is added
            // under is the screen's own.
            screen->parentView = root;
            root->addViewWithID(screen, screen->id());
        }
        if (BrixRootController* root = BrixRootController::shared()) {
            root->firstScreenResources = loadingLogic.targetRequired;
        }
    };
    loadingLogic.start(target);
    if (manager) {
        manager->delegate = this;
    }
}

void StartupController::update(float dt) {
    // The root controller deletes this screen once it deactivates, which can happen inside
    // showLogo; proceeded_ is still read after that call.
    KaKeepAlive alive(this);
    View::update(dt);
    // A window resized under the splash: its pictures keep their fit.
    for (BaseElement* picture :
         {static_cast<BaseElement*>(splashImage), static_cast<BaseElement*>(progressImage), logo}) {
        fitSplashPicture(picture);
    }
    Pyx2ResourceMgr* manager = LoadingLogic::resources();
    // Comes before the step, so a new target taken here is already stepped in this same frame.
    takeReplacement();
    if (loadingLogic.target) {
        loadingLogic.step(!manager || manager->isAllLoaded());
    }
    if (progressImage) {
        // Loading supplies up to 80 points and each state 5 more: state 2 with 50 percent loaded
        // shows 10 + 40 = 50. With everything loaded the bar is full only from state 4 on.
        const int percent = static_cast<int>(static_cast<float>(loadingLogic.state * 5) +
                                             static_cast<float>(loadingLogic.percentLoaded()) * 0.8f);
        progressImage->visibleFraction = static_cast<float>(percent) / 100.0f;
        if (percent >= 100) {
            timeAtFullProgress += dt;
        }
    }
    // Worked out anew each frame, because the configuration may arrive while the splash is up: in
    // a first session the wait then drops from 2.5 to 0.5 seconds, and a bar that has been full
    // for a second moves on at once.
    splashMinimum =
        CommonProps::COMMON_SESSION_NUMBER.get() == 1 && !configurationApplied() ? kFirstSessionSplash : kSplash;
    // progressImage also marks that the logo is still to come: showLogo clears it, so this branch
    // is entered once.
    if (progressImage && timeAtFullProgress >= splashMinimum) {
        showLogo();
        // showLogo has already ended the screen when the logo has no animation; there is no sound
        // left to time.
        if (proceeded_) {
            return;
        }
    }
    // The countdown starts in showLogo, so the frame that shows the logo already takes its dt off.
    // Zero means that no sound is due, which is how proceed cancels one.
    if (soundCountdown > 0) {
        soundCountdown -= dt;
        if (soundCountdown <= 0) {
            soundCountdown = 0;
            playSound(kLogoSound);
        }
    }
}

bool StartupController::replaceTarget(Pyx2View* screen) {
    if (!screen || !loadingLogic.target) {
        return false;
    }
    // Only remembered here, since the request comes from the very screen that is being brought up;
    // update makes the swap. A second request before that frame takes the place of the first.
    replacement_.reset(screen);
    return true;
}

void StartupController::takeReplacement() {
    Pyx2View* next = replacement_.get();
    // Without a target the first screen has been handed over, so a leftover request is dropped.
    if (!next || !loadingLogic.target) {
        replacement_.reset();
        return;
    }
    // Resources queued for the screen that gave up finish loading first; what the new one does not need is freed
    // by its own run.
    Pyx2ResourceMgr* manager = LoadingLogic::resources();
    if (loadingLogic.state == LoadingLogic::LOADING && manager && !manager->isAllLoaded()) {
        // The request stays stored and is tried again next frame.
        return;
    }
    // Holds the screen across the reset below, which gives up the stored reference before start
    // receives it.
    KaKeepAlive keep(next);
    replacement_.reset();
    KaLog::info("StartupController: %s gave up; %s is brought up instead", loadingLogic.target->className(),
                next->className());
    // A fresh queue for the new run, as at activation: the loading thread counts a run's queue from its start.
    if (manager) {
        manager->initLoading();
    }
    loadingLogic.start(next);
    if (manager) {
        manager->delegate = this;
    }
}

void StartupController::showLogo() {
    // The pointers are cleared along with the children, because update passes them to
    // fitSplashPicture every frame and that accepts null.
    removeChild(progressImage);
    progressImage = nullptr;
    removeChild(splashImage);
    splashImage = nullptr;
    BaseElement* tree = elementTreeOfResource(kLogoTree);
    Timeline* animation = nullptr;
    if (tree) {
        // The screen works on a copy, so anchoring, scaling and playing the logo leave the
        // resource's own tree alone.
        logo = tree->clone(true, true, true);
        startupCentre(logo);
        fitSplashPicture(logo);
        addChild(logo);
        animation = logo->getTimeline(0);
    }
    if (!animation) {
        // A logo without its animation has nothing to wait for.
        KaLog::error("StartupController: the logo (%d) has no animation; the start goes on", kLogoTree);
        proceed();
        return;
    }
    // Set before the timeline is played, so its end cannot be missed.
    animation->completion = [this](Timeline*) { proceed(); };
    logo->playTimeline(0);
    soundCountdown = soundDelay;
}

void StartupController::onButtonPressed(int id) {
    if (!logo) {
        return;
    }
    // A tap counts only while the animation is running.
    Timeline* animation = logo->getTimeline(0);
    if (animation && animation->state == TIMELINE_PLAYING) {
        logo->stopAllTimelines();
        // Called directly instead of relying on the completion; should stopping the timeline run
        // that too, the second call returns at once.
        proceed();
    }
}

void StartupController::proceed() {
    if (proceeded_) {
        return;
    }
    // Set before anything else happens, so that a call coming back in while the screen is closing
    // does nothing.
    proceeded_ = true;
    KaKeepAlive alive(this);
    soundCountdown = 0;
    if (SoundMgr* sound = SoundMgr::current()) {
        sound->stop(kLogoSound, 1);
    }
    // Done before deactivation, so that the screen coming next finds a configuration in place.
    if (!configurationApplied()) {
        Configuration::instance()->handleResponse(nullptr, false);
    }
    deactivate();
}

void StartupController::onDeactivated() {
    // The resource manager must not keep this controller as its delegate once it is gone. dealloc
    // repeats the call for a controller destroyed without having been deactivated.
    LoadingLogic::detachDelegate(this);
    if (ResourceMgr* manager = LoadingLogic::resources()) {
        manager->freePack(PACK_STARTUP);
    }
}

void StartupController::dealloc() {
    LoadingLogic::detachDelegate(this);
    replacement_.reset();
    loadingLogic.target.reset();
    View::dealloc();
}

bool StartupController::processButtonDown(KA_BASE_BUTTON_EVENT event) {
    // Reported as handled, so the back key has no effect during the start; other buttons take the
    // normal way.
    if (event == KA_BUTTON_BACK) {
        return true;
    }
    return View::processButtonDown(event);
}
