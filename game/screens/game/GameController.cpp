/*
 * Runs one level from its file to the way out: it picks the resources the level needs, builds
 * scene, HUD, pause and result screens, and turns their buttons into game actions. Buttons mostly
 * go to the shared GameState, whose start, pause, restart and finish calls land back here and do
 * the actual work. A first load keeps the parsed file until startPostLoading builds from it; a
 * restart marks the scene as restarting, and the re-read file then rebuilds the view on arrival.
 * Music, touches and the scene's updates are stopped and resumed together through the paused,
 * menuShown and resultShown flags. Interstitials earned in one attempt wait for the start of the
 * next.
 */
#include "game/screens/game/GameController.h"
#include "game/screens/game/LevelScripts.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ScreenFlow.h"
#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/ads/HouseInterstitialLogic.h"
#include "game/ads/Pyx3InterstitialSystem.h"
#include "game/promotion/PromoBanner.h"
#include "game/promotion/SponsorshipManager.h"
#include "game/resources/ResourceCatalogue.h"
#include "game/resources/ResourcePacks.h"
#include "game/screens/game/LevelOutcome.h"
#include "game/screens/popups/PopupHelper.h"
#include "game/world/level/MasterGameDesign.h"
#include "game/world/scene/LevelRows.h"
#include "game/world/scene/MovableBodyObject.h"
#include "game/world/state/GameRandom.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/MovieMgr.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/helpers/Banners/BannerConfiguration.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/InterstitialBannerSystem.h"
#include "kaframework/helpers/GameCenter/GameCenter.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/XMLNode.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/widgets/AnimatedButton.h"

#include <cmath>
#include <string>

namespace {

constexpr int kPauseSoundA = 290;
constexpr int kPauseSoundB = 291;
// Replaces the random track when the level file holds a boss node.
constexpr int kBossMusic = 304;
// What the interstitials hear before an action runs.
constexpr int kAdResultNext = 4;
constexpr int kAdResultReplay = 5;
constexpr int kAdResultMap = 7;
constexpr int kAdHudRestart = 8;
constexpr int kAdPauseRestart = 9;
constexpr int kAdLevelLost = 10;
// What the banner controller hears.
constexpr int kBannerPauseShown = 0;
constexpr int kBannerPauseButton = 1;
constexpr int kBannerResultShown = 2;
constexpr int kBannerResultButton = 3;
constexpr int kBannerPauseExit = 4;
// Highest id that onPauseScreenEvent still reports as a button press when it has no case of its
// own; ids outside 0 to 9 are dropped there.
constexpr int kLastPauseEvent = 9;

void playPauseSound() {
    // A draw of zero plays A, anything else plays B.
    playSound(game_random::uniform(2) ? kPauseSoundB : kPauseSoundA);
}

} // namespace

GameController* GameController::create() {
    GameController* controller = kaAlloc<GameController>();
    // init answers null when the base view fails, and the half-built object is then released here,
    // so callers get either a ready controller or null.
    if (!controller->init()) {
        release(controller);
        return nullptr;
    }
    // The caller receives no ownership and has to retain the controller to keep it.
    return autorelease(controller);
}

GameController* GameController::init() {
    if (!Pyx2View::init()) {
        return nullptr;
    }
    // -1 means that no restart is waiting; update compares against exactly this value.
    deferredRestartReason = -1;
    // Stays negative until a level file has been read, and start plays nothing for a negative
    // track.
    musicTrack = -1;
    firstActivation = true;
    // Copied once, so a store hook installed after this point does not reach this controller;
    // makePowerupPopup, in contrast, is looked up each time a popup is due.
    openStore = storeHooks().openStore;
    // The level's own back action, asked after whatever lies over the level (a popup, the interstitial, the result
    // screen's pulled-down curtain, which rolls up): the result screen goes to the map, a paused level resumes, a
    // running one pauses.
    utility::weak<GameController> self(this);
    // The handler holds a weak reference, so it neither keeps the controller alive nor touches one
    // that is gone. Each path returns true.
    setButtonHandler(KA_BUTTON_BACK, [self] {
        GameController* game = self.get();
        if (!game) {
            return true;
        }
        // Going to the map can end in the root deleting this view, so the object is held until the
        // handler has returned.
        KaKeepAlive alive(game);
        // An open popup swallows the press: no sound is played and the level's state stays as it
        // is.
        if (game->popupLayer && game->popupLayer->getChild(0)) {
            return true;
        }
        playPauseSound();
        if (game->resultShown) {
            game->onResultScreenEvent(RESULT_MAP);
        } else if (game->paused) {
            game->onPauseScreenEvent(PauseScreen::RESUME);
        } else {
            game->onGameHudEvent(GameHud::PAUSE);
        }
        return true;
    });
    return this;
}

GameController::StoreHooks& GameController::storeHooks() {
    // Built on the first call and shared by all controllers, which lets the hooks be installed
    // before any level exists.
    static StoreHooks hooks;
    return hooks;
}

// Cuts the back references held by longer-lived objects before letting go of its own members. Each
// delegate slot is cleared only if it still points here, so a successor that has already
// registered itself keeps its slot.
void GameController::dealloc() {
    GameState::instance()->removeDelegate(this);
    // The movie manager keeps its delegate; a level left during its intro must not be called afterwards.
    if (KaF::Application* app = KaF::Application::instance()) {
        if (app->movieManager && app->movieManager->delegate == this) {
            app->movieManager->delegate = nullptr;
        }
    }
    if (scene && scene->delegate == this) {
        scene->delegate = nullptr;
    }
    releaseAndNull(hud);
    releaseAndNull(levelDocument);
    if (loader) {
        // The picker was given the same loader, so the loader may survive the release below and
        // must not report a finished file to a dead controller.
        loader->delegate = nullptr;
    }
    releaseAndNull(loader);
    releaseAndNull(picker);
    Pyx2View::dealloc();
}

// Starts reading the current level's file; the answer arrives in xmlLoaderFinished. The loader is
// created once and kept, while the picker is made anew on each call.
void GameController::startPreLoading() {
    if (!loader) {
        retainInto(loader, KaMapLoader::create(KaString::createWithUtf8("pyx3"), this));
    }
    retainInto(picker, Pyx2MapPickerController::create(this, loader));
    if (ScreenFlow* flow = ScreenFlow::installed()) {
        flow->registerView(picker, VIEW_LEVEL_PICKER);
    }
    // Levels count from 0 but the loader's packs from 1, so pack 0, level 0 is asked for as
    // loadMap(1, 0).
    loader->loadMap(LevelOutcome::currentPack() + 1, LevelOutcome::currentLevel());
}

// Receives both the first read and later re-reads. The first one collects resources and leaves the
// building to startPostLoading; a re-read with the restarting flag set skips the resources and
// builds at once. A failed read, or one without a document, leads back to the map.
void GameController::xmlLoaderFinished(XMLNode* document, KaString* url, bool ok) {
    if (!ok || !document) {
        KaLog::error("GameController: the level file \"%s\" could not be read; back to the map",
                     url ? url->getUtf8().c_str() : "");
        backToMapUnopened();
        return;
    }
    retainInto(levelDocument, document);
    // The flag is set by onRestart and loadPickedMap before they cause a read. In that case the
    // resource bundle and the music track chosen earlier stay as they are.
    const bool rebuilding = scene && scene->restarting;
    if (!rebuilding) {
        SponsorshipManager* sponsorship = SponsorshipManager::instance();
        sponsorship->updateState();
        // Starts from an empty bundle, so nothing gathered from an earlier file is requested
        // again.
        levelResources = ResourceBundle();
        if (sponsorship->sponsor == SponsorshipManager::TIE_IN) {
            levelResources.addResources(PACK_GAME_SPONSORSHIP_TIEIN);
        }
        bool boss = false;
        // Only the first design block sets the level's look, as it sets its rules.
        bool designSeen = false;
        for (XMLNode* layer : *document->children()) {
            for (XMLNode* node : *layer->children()) {
                const std::string tag = levelTagOf(node);
                if (tag == "gameDesign") {
                    if (designSeen) {
                        continue;
                    }
                    designSeen = true;
                    KaString* location = node->stringAttr(KaString::createWithUtf8("location"), nullptr);
                    const std::string l = location ? location->getUtf8() : std::string();
                    // Location "4", for example, adds PACK_GAME_DECOR_4. A location that is not
                    // listed gives null and adds no pack.
                    const int* pack = l == "sky"      ? PACK_GAME_SKY
                                      : l == "snails" ? PACK_GAME_SNAILS
                                      : l == "3"      ? PACK_GAME_DECOR_3
                                      : l == "4"      ? PACK_GAME_DECOR_4
                                      : l == "5"      ? PACK_GAME_DECOR_5
                                                      : nullptr;
                    if (pack) {
                        levelResources.addResources(pack);
                    }
                } else if (tag == "water") {
                    levelResources.addResources(PACK_GAME_ELEMENT_WATER);
                } else if (tag == "boss") {
                    levelResources.addResources(PACK_GAME_ELEMENT_BOSS);
                    boss = true;
                } else if (tag == "modifiable_terrain") {
                    levelResources.addResources(PACK_GAME_ELEMENT_ICEBREAKER);
                }
            }
        }
        // Chosen once per first load, so restarting the level keeps the same tune.
        musicTrack = boss ? kBossMusic : PACK_OPTIONAL_GAME_MUSIC[game_random::uniform(4)];
        // The list is passed without a length; the -1 marks its end.
        const int track[] = {musicTrack, -1};
        levelResources.addResources(track);
    }
    // The design document again, so that a level always plays with the bundle's tuning.
    if (MasterGameDesign* designs = MasterGameDesign::instance(); designs->fileLoader) {
        designs->fileLoader->loadMap(KaString::createWithUtf8(MasterGameDesign::kDocumentName));
    }
    if (rebuilding) {
        // The old scene and screens go first, because loadLevel creates a complete new set and
        // adds it to the same parent.
        removeAllChildren();
        loadLevel();
    }
}

// Joins the fixed packs with those found in the level file, so it has to be asked after
// xmlLoaderFinished.
ResourceBundle GameController::requiredResources() {
    ResourceBundle bundle;
    for (const int* pack : {PACK_COMMON, PACK_GAME, PACK_GAME_SOUNDS, PACK_STORE, PACK_STRINGS}) {
        bundle.addResources(pack);
    }
    bundle.addResources(levelResources);
    // The level's part is handed out once; a second call without a new file in between returns the
    // fixed packs alone.
    levelResources = ResourceBundle();
    return bundle;
}

// Uses the document that xmlLoaderFinished kept.
void GameController::startPostLoading() {
    loadLevel();
}

// The way out when a level cannot be read or built. Without an installed screen flow it does
// nothing.
void GameController::backToMapUnopened() {
    if (ScreenFlow* flow = ScreenFlow::installed()) {
        // The notice is left with the flow before the switch, since it is meant for the map and
        // not for this screen.
        flow->noticeOnArrival(PopupHelper::LEVEL_UNREADABLE);
        flow->loadView(-1, nullptr, flow->createMapView());
    }
}

// Builds the view first and then fills the scene from the kept document. The order matters: the
// scene, HUD and script layer used below are created by createView. Without a document the bare
// view remains.
void GameController::loadLevel() {
    createView();
    if (!levelDocument) {
        return;
    }
    scene->setEnabled(true);
    KaString* fileName = loader ? loader->getCurrentFileName() : nullptr;
    scene->levelFileName = fileName ? fileName->getUtf8() : std::string();
    // Valid only after createView, which takes the challenge type from the loading parameters.
    scene->challengeType = GameState::instance()->challengeType();
    if (!scene->loadMap(levelDocument)) {
        KaLog::error("GameController: the level could not be built; back to the map");
        // The hint replay asked for belonged to this level.
        hintReplayPending = false;
        // A failed document is dropped too, so a later build cannot pick it up again.
        releaseAndNull(levelDocument);
        backToMapUnopened();
        return;
    }
    // The document serves a single build; the next attempt reads the file again.
    releaseAndNull(levelDocument);
    // The scene knows its abilities and its hint journal only once the map is loaded, hence these
    // two calls come after loadMap.
    showAbilityButtons();
    hud->setHintAvailable(scene->hasHintJournal());
    // A hint replay plays the journal without the tutorial.
    if (!hintReplayPending) {
        levelscripts::addLevelScript(scriptLayer, levelscripts::gameHost(scene, hud), LevelOutcome::currentPack(),
                                     LevelOutcome::currentLevel());
    }
    // Has to run before the pending flag is cleared below, because it stays silent when a hint
    // replay is about to begin.
    offerHintTutorial();
    if (hintReplayPending) {
        hintReplayPending = false;
        scene->switchToPowers(POWER_HINT);
        // The use is reported only if the scene really entered replay mode after the switch.
        if (scene->replayMode) {
            GameState::instance()->onPowerupUsed(POWER_HINT);
        }
    }
    // A scene without a star list shows zero stars.
    hud->setStars(scene->objects.stars ? scene->objects.stars->count() : 0);
}

void GameController::showAbilityButtons() {
    if (scene && hud) {
        hud->addAbilitiesOf(scene->abilities.get());
    }
}

// Prepares everything around the level: touch mode, game state link, challenge type, child screens
// and the white cover that start takes away again.
void GameController::createView() {
    touchFlags |= TOUCH_FLAG_MULTI_TOUCH;
    GameState::instance()->addDelegate(this);
    KaObject* challenge = loadingParams ? loadingParams->numberForKey(KaString::createWithUtf8("chType")) : nullptr;
    // The class name is compared as text before the cast. A missing parameter or one of another
    // class leaves value null, and the challenge type becomes 0.
    KaValuable* value =
        challenge && challenge->className() == std::string("KaNumber") ? static_cast<KaNumber*>(challenge) : nullptr;
    GameState::instance()->setChallengeType(
        static_cast<Challenge::Type>(value ? static_cast<KaNumber*>(value)->int64Value() : 0));
    createGameView();
    // Puts the new screens and the menu flags into the playing state, with the result screen
    // disabled and the scene and HUD enabled.
    hideMenu(true);
    // An opaque white sheet of full screen size, added last so that it covers the level until
    // start removes it.
    fadeRectangle = RectangleElement::create();
    fadeRectangle->setSize(Vector(ScreenSizeMgr::SCREEN.x, ScreenSizeMgr::SCREEN.y));
    fadeRectangle->color = RGBAColor(1, 1, 1, 1);
    addChild(fadeRectangle);
    LevelOutcome::resetLoseSequence();
}

// Creates the layers in stacking order: scene, script overlays, HUD, pause screen, result screen,
// popups. The music fader is a child as well. The scene is held as a child, while the HUD gets a
// reference of its own here and another one in the scene.
void GameController::createGameView() {
    // Every effect read before play: no frame of the level reads an effect's file.
    FxFactory::shared()->reloadAll();
    scene = GameScene::create();
    scene->delegate = this;
    addChild(scene);
    scriptLayer = BaseElement::create();
    addChild(scriptLayer);
    // On a rebuild the member still holds the previous attempt's HUD.
    releaseAndNull(hud);
    retainInto(hud, GameHud::create(this, scene));
    addChild(hud);
    // The pause menu's promo banner never offers hints.
    // The store's hooks as installed, with the banners' added.
    PauseScreen::Hooks pauseHooks = PauseScreen::installedHooks();
    pauseHooks.bannerEvent = [](int event) { KaF::Application::bannerEvent(event); };
    pauseHooks.houseInterstitial = [](int adEvent) {
        HouseInterstitialLogic* policy = HouseInterstitialLogic::instance();
        // The house interstitial appears only when the policy answers with exactly this status;
        // without a policy the event passes silently.
        if (policy && policy->adInterstitialStatus(adEvent) == ExtInterstitial::AD_STATUS_SHOW_HOUSE) {
            policy->showHouseInterstitial();
        }
    };
    pauseHooks.makePromoBanner = [](int location, const PauseScreen::BannerFilter& linkFilter,
                                    float maxHeight) -> BaseElement* {
        PromoBanner* promo = PromoBanner::allocAndAutorelease()->initWithLocation(
            location, [linkFilter](BaseBanner* b) { return !linkFilter || linkFilter(b->url); }, maxHeight);
        if (promo) {
            promo->fitToRoom(maxHeight);
        }
        return promo;
    };
    // The cast relies on the promo element being the one that makePromoBanner returned, since both
    // hooks belong to the same set.
    pauseHooks.showPromoBanner = [](BaseElement* promo) { static_cast<PromoBanner*>(promo)->showBanner(); };
    pauseHooks.showNextBanner = [](BaseElement* promo) { static_cast<PromoBanner*>(promo)->advanceRotation(); };
    pauseScreen = PauseScreen::create(
        this, [](const std::string& link) { return link.rfind("lk:hints", 0) != 0; }, std::move(pauseHooks));
    addChild(pauseScreen);
    resultScreen = Pyx3ResultScreen::create();
    if (resultScreen) {
        resultScreen->delegate = this;
        // Read when the result screen asks, so it gets the count at that moment and not the one at
        // build time.
        resultScreen->collectedStars = [] { return GameState::instance()->collectedStars; };
        addChild(resultScreen);
    }
    popupLayer = BaseElement::create();
    popupLayer->setSize(Vector(ScreenSizeMgr::SCREEN.x, ScreenSizeMgr::SCREEN.y));
    addChild(popupLayer);
    musicFader = MusicFader::create();
    // The fader is new for each build and has to be told the track again.
    musicFader->track = musicTrack;
    addChild(musicFader);
    retainInto(scene->hud, hud);
}

// Begins the attempt, or plays the intro movie first. The movie is due when the preference asks
// for it or when this controller opens pack 0, level 0 for the first time; restarting that level
// comes through here again without the movie.
void GameController::onActivated() {
    // A restart shows the same view again, so a deletion ordered earlier no longer applies.
    deleteOnDeactivation = false;
    const bool intro = CommonProps::COMMON_SHOULD_PLAY_INTRO.get() ||
                       (firstActivation && LevelOutcome::currentPack() == 0 && LevelOutcome::currentLevel() == 0);
    firstActivation = false;
    if (intro) {
        // Seen once asked for: the next start goes to the map even when this one is left during the movie.
        CommonProps::COMMON_SHOULD_PLAY_INTRO.set(false);
        KaF::Application* app = KaF::Application::instance();
        MovieMgr* movies = app ? app->movieManager : nullptr;
        // The variant of the window's resolution, as every image resource is chosen.
        KaString* movie = app && app->resourceManager
                              ? app->resourceManager->getResPath(kIntroMovieResource, RESOLUTION_ANY)
                              : resData()[kIntroMovieResource].entries[0].path;
        // With the movie running, the start is left to moviePlaybackFinished. If the player, its
        // view or the path is missing, the level starts right away.
        if (movies && movies->movieView && movie) {
            movies->delegate = this;
            movies->movieView->playURL(movie);
            return;
        }
        start(true);
        return;
    }
    start(false);
}

void GameController::moviePlaybackFinished(KaString*) {
    start(true);
}

// Common entry to play for activations, the end of the movie, picked maps and restarts without a
// root. It starts the music, lets the game state announce the start, which reaches onStart, and
// then uncovers the level.
void GameController::start(bool) {
    if (musicTrack >= 0) {
        playSound(musicTrack);
    }
    GameState::instance()->onStart();
    if (fadeRectangle) {
        // The cover exists only until the first start after a build; the pointer is cleared
        // because the removed child may be gone.
        removeChild(fadeRectangle);
        fadeRectangle = nullptr;
    }
    // onStart may have paused the level again through startPaused. In that case the scene must
    // stay stopped and the menu flag set.
    if (!paused) {
        menuShown = false;
        if (scene) {
            scene->updateable = true;
        }
    }
    // Brings the music back from the lowered volume left by a win, unless a fade upwards is
    // already running.
    if (musicFader && !musicFader->isRunning(MusicFader::FROM_HALF) && !musicFader->isRunning(MusicFader::FADE_IN) &&
        musicFader->volume < 1) {
        musicFader->play(MusicFader::FROM_HALF);
    }
}

// Quiets the level and, if onFinish or the result screen asked for it, removes the view from the
// root. The deletion comes last, as it may destroy this object.
void GameController::onDeactivated() {
    if (SoundMgr* s = SoundMgr::current()) {
        // Left while paused: the next screen's music and effects need the manager running.
        if (s->paused) {
            s->unpause();
        }
        s->stopAllEffects();
    }
    if (deleteOnDeactivation) {
        deleteOnDeactivation = false;
        // The root holds its screens as child views, not as elements: the element parent is unset. By its own slot,
        // so that a new level already put in the game's slot stays.
        if (View* root = parentView.get(); root && root->getViewIndex(this) >= 0) {
            root->deleteView(root->getViewIndex(this));
        }
    }
}

// Sets up the attempt according to its reason. An interstitial carried over from the previous
// attempt becomes pending for restarts and is dropped for a new level or a hint replay. Example:
// with a pending interstitial the player restarts from the HUD; processAdEventAndContinue sets
// interstitialAtNextStart, this start turns it into interstitialPending, and update shows it.
void GameController::onStart(int32_t reason) {
    LevelOutcome::started(reason);
    if (reason == GameState::START_NEW_LEVEL) {
        interstitialAtNextStart = false;
        interstitialPending = false;
    } else if (reason == GameState::START_HINT_REPLAY) {
        interstitialAtNextStart = false;
        // The level file's arrival builds the level that plays the hint.
        hintReplayPending = true;
    }
    // Before the level is built again: the build raises the attempt's tutorial overlays (the hint nudge).
    if (hud) {
        hud->reset();
    }
    // A new level is left out here because its file has already been requested by startPreLoading
    // or loadPickedMap.
    if ((reason == GameState::START_SAME_LEVEL || reason == GameState::START_HINT_REPLAY) && loader) {
        // A new attempt: the level file again; with the scene's restarting flag its arrival rebuilds the view.
        if (picker) {
            picker->reloadMap();
        } else {
            loader->reloadMap();
        }
    }
    if (reason != GameState::START_NEW_LEVEL) {
        interstitialPending = interstitialAtNextStart;
        // Consumed by this start, so one earned interstitial is not shown after two restarts.
        interstitialAtNextStart = false;
    }
    hideMenu(true);
    paused = false;
    // Works once, and only at this place: onPause ignores the call while paused or menuShown is
    // still set, and both were cleared just above.
    if (startPaused) {
        startPaused = false;
        GameState::instance()->onPause();
    }
    // Holds until the end of the next update, which is the moment a waiting powerup popup may
    // appear.
    justStarted = true;
}

// Replaces the running level with a chosen file without leaving the screen. The restarting flag
// must be set before the load, since xmlLoaderFinished reads it to decide on a rebuild.
void GameController::loadPickedMap(KaString* name) {
    if (!picker || !name) {
        return;
    }
    if (scene) {
        scene->restarting = true;
    }
    picker->loadMap(name);
    // Named as a new level, so onStart does not ask for a reload on top of the file just
    // requested.
    GameState::instance()->nextStartReason = GameState::START_NEW_LEVEL;
    start(false);
}

// Ignored while any menu, result or interstitial has set menuShown, so a pause menu is not opened
// over them. onResume undoes the three steps: menu, touches and sound.
void GameController::onPause() {
    if (paused || menuShown) {
        return;
    }
    paused = true;
    showMenu(PAUSE_MENU);
    if (scene) {
        // Clears this one bit and leaves the scene's other touch flags alone.
        scene->touchFlags &= ~static_cast<uint32_t>(TOUCH_FLAG_TOUCHABLE);
    }
    if (SoundMgr* s = SoundMgr::current()) {
        s->pause();
    }
}

void GameController::onResume() {
    paused = false;
    hideMenu(false);
    if (scene) {
        scene->touchFlags |= TOUCH_FLAG_TOUCHABLE;
    }
    if (SoundMgr* s = SoundMgr::current()) {
        s->unpause();
    }
}

// Common path for actions that leave the attempt: report the ad event, put the level back into a
// running state, then call next. The action runs directly and comes last, because it may restart
// or finish the level.
void GameController::processAdEventAndContinue(int event, const std::function<void()>& next) {
    // An installed handler replaces the interstitial system for the event; the two are not both
    // told.
    if (interstitialEvent) {
        interstitialEvent(event);
    } else {
        Pyx3InterstitialSystem::event(event);
    }
    // The action leaves this attempt: the interstitial waits for the next one.
    if (interstitialPending) {
        interstitialPending = false;
        interstitialAtNextStart = true;
    }
    // Whatever covered the level is gone by the time the action runs: play goes on, and so does the sound.
    if (menuShown) {
        menuShown = false;
        if (scene) {
            scene->updateable = true;
        }
    }
    if (SoundMgr* s = SoundMgr::current(); s && s->paused) {
        s->unpause();
    }
    next();
}

// Stops the scene and HUD and opens the chosen menu. A pause leaves both enabled but not updating,
// whereas the result screen disables them altogether.
void GameController::showMenu(Menu menu) {
    if ((menu == DEBUG_MENU || menu == PAUSE_MENU) && musicFader) {
        musicFader->play(MusicFader::FADE_OUT);
    }
    if (menu == PAUSE_MENU) {
        KaF::Application::bannerEvent(kBannerPauseShown);
        // The menu's first promo banner; later pauses replace it themselves.
        if (pauseScreen && !pauseScreen->promoBanner) {
            pauseScreen->replacePromoBanner();
        }
    } else if (menu == RESULT_MENU) {
        // Weak, because the bonus banner may call collect after the result screen has been
        // removed.
        utility::weak<Pyx3ResultScreen> screen(resultScreen);
        auto collect = [screen] {
            if (Pyx3ResultScreen* r = screen.get()) {
                r->showHudCollectAnim(Pyx3ResultScreen::Reward("stardust", 0));
            }
        };
        // The sponsor's bonus banner takes the place of the screen's own banner event.
        if (!resultScreen || !SponsorshipManager::instance()->showResultBanner(resultScreen, collect)) {
            KaF::Application::bannerEvent(kBannerResultShown);
        }
    }
    if (menu == PAUSE_MENU && pauseScreen) {
        pauseScreen->show();
    }
    if (menu == RESULT_MENU) {
        resultShown = true;
        if (resultScreen) {
            resultScreen->setEnabled(true);
        }
        if (scene) {
            scene->setEnabled(false);
        }
        if (hud) {
            hud->setEnabled(false);
        }
    }
    // From here on onPause refuses to act until hideMenu, start or a closed overlay clears the
    // flag.
    menuShown = true;
    if (scene) {
        scene->updateable = false;
    }
    if (hud) {
        hud->updateable = false;
    }
}

// Returns from any menu to play, whichever was open. It also runs on a fresh view, where nothing
// is shown yet, so each screen is tested first.
void GameController::hideMenu(bool immediately) {
    if (pauseScreen && pauseScreen->isShown()) {
        pauseScreen->hide(immediately);
    }
    if (resultScreen) {
        resultScreen->setEnabled(false);
    }
    if (scene) {
        scene->setEnabled(true);
    }
    resultShown = false;
    menuShown = false;
    if (scene) {
        scene->updateable = true;
    }
    if (hud) {
        hud->setEnabled(true);
    }
    // A sound switch was pressed in the pause menu. The level's track is played anew if music is
    // now enabled, as it may have been off until then.
    if (soundChanged) {
        soundChanged = false;
        if (SoundMgr* s = SoundMgr::current(); s && musicTrack >= 0 && s->isEnabled(AUDIO_MUSIC)) {
            s->play(musicTrack, 0, 1);
        }
    }
}

// Decides which button the result screen puts forward. Next level wins only if all the conditions
// below hold; an unknown pack falls back to the level selection.
Pyx3ResultScreen::ButtonsLayout GameController::resultLayout(int stars) {
    const int pack = LevelOutcome::currentPack();
    const int level = LevelOutcome::currentLevel();
    const auto& packs = GameMetainfo::defaultInfo().packs;
    if (pack < 0 || static_cast<size_t>(pack) >= packs.size()) {
        return Pyx3ResultScreen::LEVEL_SELECT_FIRST;
    }
    const auto& levels = packs[static_cast<size_t>(pack)].levels;
    // Next level first only while there is a next level to play and nothing on the map waits for the player.
    const bool nextDue = StateHelper::getTotalCollectedStars() + stars < StateHelper::getTotalStarsInGame() &&
                         level >= 0 && static_cast<size_t>(level) + 1 < levels.size() &&
                         !levels[static_cast<size_t>(level)].boss && !levels[static_cast<size_t>(level) + 1].boss &&
                         (pack != 0 || level < kBowlTutorialLevel || CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.get()) &&
                         (pack != 0 || level < kFirstBossLevel || CommonProps::COMMON_MY_FIRST_BOSS_SHOWN.get());
    if (!nextDue) {
        return Pyx3ResultScreen::LEVEL_SELECT_FIRST;
    }
    // A waiting sponsor bonus on the map also turns the choice back to the level selection.
    return SponsorshipManager::instance()->needShowMapBonus() ? Pyx3ResultScreen::LEVEL_SELECT_FIRST
                                                              : Pyx3ResultScreen::NEXT_LEVEL_FIRST;
}

// Shows the result and then stores it. The order is deliberate: the result screen receives the
// stars stored so far, and resultLayout counts on totals without this win, so keepBest has to
// follow both.
void GameController::onWin() {
    const int stars = GameState::instance()->collectedStars;
    const LevelOutcome::Win win = LevelOutcome::won(stars);
    if (musicFader) {
        musicFader->play(MusicFader::TO_HALF);
    }
    if (SoundMgr* s = SoundMgr::current()) {
        s->stopAllEffects();
    }
    if (resultScreen) {
        resultScreen->onShowWith(win.storedStars, resultLayout(stars));
    }
    showMenu(RESULT_MENU);
    LevelOutcome::keepBest(win, stars);
    if (BrixCloudAccessor* cloud = brixCloudAccessor(); cloud && cloud->hasNewProgressNotification()) {
        PopupHelper::createCloudNotificationPopup();
    }
    if (!resultScreen) {
        // With no screen there is no button to press, so the game goes on as if the next level had
        // been chosen.
        onResultScreenEvent(RESULT_NEXT);
    }
}

void GameController::onLose() {
    LevelOutcome::lost();
    menuShown = false;
    if (scene) {
        scene->updateable = true;
    }
    // Restarted from the next update: the loss arrives in the middle of the scene's step.
    processAdEventAndContinue(kAdLevelLost, [this] { deferredRestartReason = GameState::RESTART_AUTO; });
}

// Prepares the next attempt of the same level. A call during a screen switch returns before
// anything is changed, so the restarting flag is not left set.
void GameController::onRestart(int32_t reason) {
    ScreenFlow* flow = ScreenFlow::installed();
    if (flow && flow->switching()) {
        KaLog::info("GameController: a restart during a screen switch is ignored");
        return;
    }
    LevelOutcome::restarted(reason);
    if (scene) {
        scene->restarting = true;
    }
    // The game state names the start after this broadcast; the start must hear it now.
    GameState::instance()->nextStartReason =
        reason == GameState::RESTART_HINT ? GameState::START_HINT_REPLAY : GameState::START_SAME_LEVEL;
    // The same view again, through the root's switch to itself: its activation starts the next attempt, and the
    // level file's arrival rebuilds the view. Without a root the attempt starts at once.
    if (!flow || !flow->showAgain(this)) {
        start(false);
    }
}

void GameController::onRestartFailed(int32_t error) {
    if (error == GameState::RESTART_ERROR_NONE) {
        GameState::instance()->onFinish(GameState::FINISH_RESTART_FAILED);
    }
}

// Skipping ahead also ends the run of losses on this level.
void GameController::onNextLevel() {
    LevelOutcome::resetLoseSequence();
    GameState::instance()->onFinish(GameState::FINISH_NEXT_LEVEL);
}

// Leaves the level, either to the map or to the next level. The view is marked for deletion, which
// onDeactivated performs once another screen has taken over.
void GameController::onFinish(int32_t reason) {
    deleteOnDeactivation = true;
    ScreenFlow* flow = ScreenFlow::installed();
    if (reason != GameState::FINISH_NEXT_LEVEL) {
        if (SoundMgr* s = SoundMgr::current()) {
            s->stopAllEffects();
        }
        if (flow) {
            flow->loadView(-1, nullptr, flow->createMapView());
        }
        BrixCloudAccessor* cloud = brixCloudAccessor();
        // While the cloud has a notice of new progress waiting, no sync is started.
        if (cloud && !cloud->hasNewProgressNotification()) {
            cloud->syncProgressWithCloud();
        }
        return;
    }
    const int pack = LevelOutcome::currentPack();
    // The loader counts packs from 1.
    const LevelOutcome::Next next =
        LevelOutcome::next(pack, LevelOutcome::currentLevel(), loader ? loader->getLevelsCount(pack + 1) : 0,
                           loader ? loader->getPacksCount() : 0);
    // The position must move before the next game view is created and loaded, because
    // startPreLoading reads the pack and level from there.
    LevelOutcome::moveTo(next);
    if (!flow) {
        return;
    }
    if (next.toMap) {
        flow->loadView(-1, nullptr, flow->createMapView());
        return;
    }
    Pyx2View* view = flow->createGameView();
    // A change of pack goes through the full loadView, a level of the same pack through the simple
    // loading.
    if (next.pack != pack) {
        flow->loadView(-1, nullptr, view);
    } else {
        // Otherwise the next level would take over this one's parameters, including the challenge
        // type.
        flow->setLoadingParams(nullptr);
        flow->showSimpleLoading(view);
    }
}

// Handles the HUD's buttons and does nothing once the result is shown.
void GameController::onGameHudEvent(int eventId) {
    if (resultShown) {
        return;
    }
    switch (eventId) {
    case GameHud::PAUSE:
        GameState::instance()->onPause();
        sharedEventBus().post(Events::PauseButtonPressed{});
        playPauseSound();
        break;
    case GameHud::RESTART:
        playPauseSound();
        processAdEventAndContinue(kAdHudRestart, [] { GameState::instance()->onRestart(GameState::RESTART_HUD); });
        break;
    case GameHud::HINT:
        onReplayHints();
        break;
    default:
        // Ability buttons send one id made of the ABILITY flag and the ability's number in the low
        // 16 bits; 0x0002 in those bits becomes clickAbility(2).
        if ((eventId & GameHud::ABILITY) && scene) {
            scene->clickAbility(static_cast<unsigned long>(eventId & 0xffff));
        }
        break;
    }
}

void GameController::fadeMusicIn() {
    if (musicFader) {
        musicFader->play(MusicFader::FADE_IN);
    }
}

// Reports each known button to the banners and passes the action to the game state. Resume,
// restart and next level also raise the music that the pause faded out.
void GameController::onPauseScreenEvent(int eventId) {
    switch (eventId) {
    case PauseScreen::RESUME:
        KaF::Application::bannerEvent(kBannerPauseButton);
        GameState::instance()->onResume();
        fadeMusicIn();
        break;
    case PauseScreen::EXIT:
        KaF::Application::bannerEvent(kBannerPauseExit);
        GameState::instance()->onFinish(GameState::FINISH_PAUSE_EXIT);
        break;
    case PauseScreen::RESTART:
        KaF::Application::bannerEvent(kBannerPauseButton);
        fadeMusicIn();
        // Cleared directly, because a restart does not pass through onResume;
        // processAdEventAndContinue takes care of the menu flag and the sound.
        paused = false;
        processAdEventAndContinue(kAdPauseRestart, [] { GameState::instance()->onRestart(GameState::RESTART_PAUSE); });
        break;
    case PauseScreen::NEXT_LEVEL:
        KaF::Application::bannerEvent(kBannerPauseButton);
        fadeMusicIn();
        GameState::instance()->onNextLevel();
        break;
    case PauseScreen::SOUND:
    case PauseScreen::MUSIC:
        if (SoundMgr* s = SoundMgr::current()) {
            s->toggle(eventId == PauseScreen::SOUND ? AUDIO_EFFECTS : AUDIO_MUSIC);
        }
        // The track is not touched while the menu is open; hideMenu restarts it if needed.
        soundChanged = true;
        break;
    default:
        if (eventId >= 0 && eventId <= kLastPauseEvent) {
            KaF::Application::bannerEvent(kBannerPauseButton);
        }
        break;
    }
}

void GameController::onResultScreenEvent(int eventId) {
    // The first of these presses offers the sign-in once. It is not held back for the answer: a sign-in that never
    // answers would swallow the press and leave the player on the result screen.
    if ((eventId == RESULT_REPLAY || eventId == RESULT_NEXT || eventId == RESULT_MAP) && Preferences::instance &&
        !Preferences::instance->getBooleanForKey(Pyx2Preferences::PREFS_APPLE_GAMECENTER_POPUP_SHOWN)) {
        // Marked before asking, and also when the service is unavailable or the player is already
        // signed in, so the question is not raised a second time.
        Preferences::instance->setBooleanForKey(true, Pyx2Preferences::PREFS_APPLE_GAMECENTER_POPUP_SHOWN, false);
        GameCenter* gameCenter = GameCenter::instance();
        if (gameCenter->isAvailable() && !gameCenter->isLoggedIn()) {
            gameCenter->authenticateLocalPlayer();
        }
    }
    KaF::Application::bannerEvent(kBannerResultButton);
    switch (eventId) {
    case RESULT_REPLAY:
        processAdEventAndContinue(kAdResultReplay, [] {
            // Replaying from the result screen drops a challenge before the restart is announced.
            GameState::instance()->setChallengeType(Challenge::NONE);
            GameState::instance()->onRestart(GameState::RESTART_RESULT_REPLAY);
        });
        break;
    case RESULT_NEXT:
        processAdEventAndContinue(kAdResultNext, [] { GameState::instance()->onFinish(GameState::FINISH_NEXT_LEVEL); });
        break;
    case RESULT_MAP:
        processAdEventAndContinue(kAdResultMap, [this] {
            deleteOnDeactivation = true;
            GameState::instance()->onFinish(GameState::FINISH_RESULT_MAP);
        });
        break;
    case RESULT_HINT:
        onReplayHints();
        break;
    default:
        break;
    }
}

// Notes the play time for the challenge while the scene's timers are still at hand. Fractions are
// rounded up: 12.2 becomes 13.
void GameController::onGamePreWon() {
    if (scene) {
        Challenge::instance()->time = static_cast<int32_t>(std::ceil(scene->timers.play));
    }
}

// Draws attention to the hint button after repeated restarts. It keeps quiet up to the second
// restart, on levels with three stars, on pack 0 level 2, during a hint replay, and when the
// button or the journal is missing.
void GameController::offerHintTutorial() {
    const int pack = LevelOutcome::currentPack();
    const int level = LevelOutcome::currentLevel();
    const int restarts = GameState::instance()->restartCount;
    // Three stars need both bits of the mask: a status of 0x18 passes, 0x10 or 0x08 alone does
    // not.
    const bool threeStars = (StateHelper::getLevelStatus(pack, level) & 0x18) == 0x18;
    if (hintReplayPending || restarts <= 2 || threeStars || (pack == 0 && level == 2) || !hud->hintButton ||
        !hud->hintButton->isEnabled() || !scene->hasHintJournal()) {
        return;
    }
    // A player stuck for a while is shown the hint button: its attention animation, or, after five restarts
    // without ever taking a hint, the darkness with a finger on it.
    if (CommonProps::COMMON_HINTS_USED.get() != 0 || restarts < 5) {
        hud->hintButton->playTimeline(2);
    } else {
        hud->showHintTutorial();
    }
}

// Switches the hint replay on or off. A level whose hint was bought replays free of charge;
// otherwise one hint is spent, the purchase is recorded in the level's status, and the attempt
// restarts with the hint.
void GameController::onReplayHints() {
    if (scene && scene->replayMode) {
        // A second press during the replay gives the level back to the player at no cost.
        scene->switchToPowers(POWER_NONE);
        return;
    }
    const int pack = LevelOutcome::currentPack();
    const int level = LevelOutcome::currentLevel();
    if (pack < 0 || level < 0 || !scene || !scene->hasHintJournal()) {
        return;
    }
    const int status = StateHelper::getLevelStatus(pack, level);
    if (!(status & StateHelper::HINT_BOUGHT)) {
        const int hints = SecureProps::SS_HINTS.get();
        if (hints < 1) {
            // With no hints left the store opens instead, and neither the level nor any counter
            // changes.
            if (openStore) {
                openStore("levscr");
            }
            return;
        }
        SecureProps::SS_HINTS.set(hints - 1);
        CommonProps::COMMON_HINTS_USED.set(CommonProps::COMMON_HINTS_USED.get() + 1);
        CommonProps::COMMON_HINTS_USED_ANALYTICS.set(CommonProps::COMMON_HINTS_USED_ANALYTICS.get() + 1);
        if (BrixCloudAccessor* cloud = brixCloudAccessor()) {
            cloud->storePurchasesInCloud();
        }
        // Adds the bought bit and keeps the others. With 3 hints left, the first press leaves 2,
        // and later presses on this level skip this whole block.
        StateHelper::setLevelStatus(pack, level, status | StateHelper::HINT_BOUGHT);
        if (Preferences::instance) {
            // Saved right away, so the spent hint and the purchase are written before the restart.
            Preferences::instance->savePreferences();
        }
    }
    GameState::instance()->onRestart(GameState::RESTART_HINT);
    // Shown by update once the new attempt has started, not in the one being left.
    pendingPowerup = POWER_HINT;
}

// Does at most one waiting job per update, in order of urgency: restart, powerup popup,
// interstitial. If a popup and an interstitial are both due, the popup comes in the first update
// and the interstitial in the following one.
void GameController::update(float dt) {
    Pyx2View::update(dt);
    if (deferredRestartReason != -1) {
        const int32_t reason = deferredRestartReason;
        // Cleared before the call, so a restart that is ignored or that leads back here is not
        // repeated with the old reason.
        deferredRestartReason = -1;
        GameState::instance()->onRestart(static_cast<GameState::RestartReason>(reason));
    } else if (pendingPowerup != POWER_NONE && justStarted) {
        showPowerupPopup();
    } else if (interstitialPending) {
        interstitialPending = false;
        showHouseInterstitial();
    }
    justStarted = false;
}

// The request is used up even when no popup can be shown, for instance because the slot is taken
// or no hook is installed.
void GameController::showPowerupPopup() {
    const Power power = pendingPowerup;
    pendingPowerup = POWER_NONE;
    if (!popupLayer || popupLayer->getChild(kPowerupSlot) || !storeHooks().makePowerupPopup) {
        return;
    }
    if (Popup* popup = storeHooks().makePowerupPopup(power)) {
        popup->delegate = this;
        popupLayer->addChildwithID(popup, kPowerupSlot);
    }
}

// Sets the level running again after the powerup popup. Other popups are ignored, and so is a
// close under the pause menu or the result screen, which keep the level stopped.
void GameController::popupClosed(Popup* popup) {
    if (!popupLayer || popupLayer->getChild(kPowerupSlot) != popup || paused || resultShown) {
        return;
    }
    menuShown = false;
    if (scene) {
        scene->updateable = true;
    }
    if (musicFader && musicFader->volume < 1 && !musicFader->isRunning(MusicFader::FROM_HALF)) {
        musicFader->play(MusicFader::FROM_HALF);
    }
}

// Puts the between-levels banner over the level with this controller as its delegate. A missing
// manager, system or banner ends in the same branch, which resets the count of events without ads.
void GameController::showHouseInterstitial() {
    BannerSystemManager* manager = BannerSystemManager::existingInstance();
    auto* system = static_cast<InterstitialBannerSystem*>(
        manager ? manager->getBannerSystemWithTypeLocation(BANNER_TYPE_INTERSTITIAL, BANNER_LOCATION_BETWEEN_LEVELS)
                : nullptr);
    BaseBanner* banner = system ? system->getBannerToShow() : nullptr;
    InterstitialBanner* interstitial =
        banner ? InterstitialBanner::allocAndAutorelease()->initWithBannerAndDelegate(banner, this) : nullptr;
    if (!interstitial) {
        HouseInterstitialLogic::setEventsWithoutAds(0);
        return;
    }
    interstitial->setName(KaString::createWithAscii("interstitial"));
    addChild(interstitial);
}

// Follows the banner's link, then counts and logs the press. Opening the link may restart or leave
// the level, so the controller is held for the whole call.
void GameController::interstitialActionPressed(BaseBanner* banner) {
    KaKeepAlive alive(this);
    const std::string link = banner ? banner->url : std::string();
    // The game's own links stay in the game; a store link ("lk:app:") goes out like any address.
    if (link.rfind(kInternalLink, 0) == 0 && link.rfind(kStoreLink, 0) != 0) {
        openInternalLink(link);
    } else {
        Pyx3InterstitialSystem::openLink(banner);
    }
    raiseCount(Pyx2Preferences::INTERSTITIAL_TIMES_CLICKED);
    Pyx3InterstitialSystem::logInterstitialEvent(banner, Pyx3InterstitialSystem::LOG_PRESSED,
                                                 BANNER_LOCATION_BETWEEN_LEVELS);
}

// Knows a single internal link, the hints one; others have no effect here.
void GameController::openInternalLink(const std::string& link) {
    if (link == kHintsLink) {
        onReplayHints();
    }
}

void GameController::interstitialOpened(BaseBanner* banner) {
    // Nothing of the level runs or sounds under the interstitial.
    if (hud) {
        hud->updateable = false;
    }
    if (scene) {
        scene->updateable = false;
        scene->touchFlags &= ~static_cast<uint32_t>(TOUCH_FLAG_TOUCHABLE);
    }
    // Keeps onPause from opening the pause menu while the interstitial is up.
    menuShown = true;
    if (SoundMgr* s = SoundMgr::current()) {
        s->pause();
    }
    raiseCount(Pyx2Preferences::INTERSTITIAL_TIMES_SHOWN);
    HouseInterstitialLogic::setEventsWithoutAds(0);
    Pyx3InterstitialSystem::logInterstitialEvent(banner, Pyx3InterstitialSystem::LOG_SHOWN,
                                                 BANNER_LOCATION_BETWEEN_LEVELS);
}

void GameController::interstitialClosed(BaseBanner*) {
    if (scene) {
        // Touches return in either case, whereas updates and sound below depend on the pause menu.
        scene->touchFlags |= TOUCH_FLAG_TOUCHABLE;
    }
    if (hud) {
        hud->visible = true;
    }
    // A pause menu opened meanwhile keeps the level stopped and silent.
    if (!pauseScreen || !pauseScreen->isShown()) {
        menuShown = false;
        if (scene) {
            scene->updateable = true;
        }
        if (hud) {
            hud->updateable = true;
        }
        if (SoundMgr* s = SoundMgr::current()) {
            s->unpause();
        }
    }
    HouseInterstitialLogic::setEventsWithoutAds(0);
}

// Adds one to a stored counter; without preferences the event goes uncounted.
void GameController::raiseCount(const KaString* key) {
    if (Preferences* p = Preferences::instance) {
        p->setIntForKey(p->getIntForKey(key) + 1, key, false);
    }
}

Button* GameController::provideActionButton(BaseBanner* banner) {
    return Pyx3InterstitialSystem::makeActionButton(banner);
}

Button* GameController::provideCloseButton(BaseBanner*) {
    return Pyx3InterstitialSystem::makeCloseButton();
}

// Shared by all controllers, so an interstitial still owed survives the deletion of the view that
// earned it.
bool GameController::interstitialAtNextStart = false;

// As a static the flag outlives any single level, so the process reset has to put it back to false
// explicitly.
PROCESS_HOOK_RESET(ProcessHook::InterstitialCarryOver, [] { GameController::interstitialAtNextStart = false; })
