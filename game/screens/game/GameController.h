#pragma once
// GameController: the top-level screen of a level (VIEW_GAME). It reads the level file of the current pack and
// level, asks for the level's resources, builds the game view (scene, HUD, pause screen, popup layer) and starts
// play; then it hears the level's lifecycle from the game state and the players' buttons from the HUD and the pause
// screen, and wires the outcome to the view: the result screen after a win, the automatic restart after a loss,
// restarts, and the screen of the next level or the map. What each outcome stores is LevelOutcome's. Made by the screen
// factory (autoreleased); the root controller keeps it while it is shown.

#include "common/classes/Local/General/Pyx2View.h"
#include "common/classes/Local/General/ViewIds.h"
#include "game/screens/game/GameHud.h"
#include "game/screens/game/LevelPicker.h"
#include "game/screens/game/MusicFader.h"
#include "game/screens/game/PauseScreen.h"
#include "game/screens/result/Pyx3ResultScreen.h"
#include "game/world/level/KaMapLoader.h"
#include "game/world/scene/GameScene.h"
#include "game/world/state/GameState.h"
#include "kaframework/core/MovieMgr.h"
#include "kaframework/helpers/Banners/InterstitialBanner.h"
#include "kaframework/widgets/Popup.h"

#include <functional>
#include <string>

class KaMapLoader;
class RectangleElement;

class GameController : public Pyx2View,
                       public GameSceneDelegate,
                       public LevelDocumentDelegate,
                       public GameStateDelegate,
                       public GameHudDelegate,
                       public PauseScreenDelegate,
                       public Pyx3ResultScreenDelegate,
                       public MapPickerParent,
                       public InterstitialBannerDelegate,
                       public MovieMgrDelegate,
                       public PopupDelegate {
public:
    enum Menu { DEBUG_MENU = 0, PAUSE_MENU = 1, RESULT_MENU = 2 };
    // The result screen's buttons.
    enum ResultEvent { RESULT_REPLAY = 3, RESULT_NEXT = 6, RESULT_MAP = 7, RESULT_HINT = 8 };

    static GameController* create();

    GameController* init() override;
    void dealloc() override;
    const char* className() const override { return "GameController"; }
    void update(float dt) override;
    void onActivated() override;
    void onDeactivated() override;
    int id() override { return VIEW_GAME; }

    // The loading protocol.
    void startPreLoading() override;
    bool isPleLoaded() override { return levelDocument != nullptr; }
    ResourceBundle requiredResources() override;
    void startPostLoading() override;

    void xmlLoaderFinished(XMLNode* document, KaString* url, bool ok) override;
    // Builds the game view and the level from the level document.
    void loadLevel();
    // A level that cannot be read or built: back to the map, which says so.
    void backToMapUnopened();
    void createView();
    void createGameView();
    void start(bool fade);
    // The intro movie is over (ended, skipped or unplayable): the level starts.
    void moviePlaybackFinished(KaString* url) override;
    // The catalogue resource of the intro movie.
    static constexpr int kIntroMovieResource = 0;
    // Pack 0's levels from which the bowl tutorial and the first boss must have been seen before "next level"
    // comes first on the result screen.
    static constexpr int kBowlTutorialLevel = 3;
    static constexpr int kFirstBossLevel = 6;
    // The result screen's buttons after a win of the current level with the attempt's stars.
    static Pyx3ResultScreen::ButtonsLayout resultLayout(int stars);

    // GameStateDelegate.
    void onStart(int32_t reason) override;
    void onWin() override;
    void onLose() override;
    void onPause() override;
    void onResume() override;
    void onNextLevel() override;
    void onFinish(int32_t reason) override;
    void onRestart(int32_t reason) override;
    void onRestartFailed(int32_t error) override;

    // The win begins: the challenge keeps the play time, in whole seconds rounded up.
    void onGamePreWon() override;
    void onGameHudEvent(int eventId) override;
    // The level's ability buttons join the HUD, in ability order.
    void showAbilityButtons();
    void onPauseScreenEvent(int eventId) override;
    void onResultScreenEvent(int eventId);
    void onResultScreenEvent(Pyx3ResultScreen::EventId id) override { onResultScreenEvent(static_cast<int>(id)); }

    // A level file chosen in the level picker: the whole view is built anew from it and play starts.
    void loadPickedMap(KaString* name) override;
    // The hint button, the result screen's hint: a running replay stops; otherwise, when the level has a hint
    // journal, the hint is paid (once per level: one hint, or the store when none is left) and the level restarts
    // playing it.
    void onReplayHints();
    // After some restarts without three stars, the hint button is shown off.
    void offerHintTutorial();
    // Opens the store on its first tab for a source; empty: no store. A new controller takes the installed one.
    std::function<void(const std::string& source)> openStore;
    // What the store's screens lend the level; installed with them, empty until then.
    struct StoreHooks {
        std::function<void(const std::string& source)> openStore;
        // The animation of a power-up use, autoreleased; null: none.
        std::function<Popup*(Power power)> makePowerupPopup;
    };
    static StoreHooks& storeHooks();
    // The power-up animation over the level once the attempt that uses it has started (its slot in the popup
    // layer).
    static constexpr int kPowerupSlot = 1;
    Power pendingPowerup = POWER_NONE;
    void showPowerupPopup();
    // The power-up animation ended: play goes on unless a menu covers the level.
    void popupClosed(Popup* popup) override;

    void showMenu(Menu menu);
    // Tells the interstitials of the event, lets play and sound go on, then runs the action.
    void processAdEventAndContinue(int event, const std::function<void()>& next);
    // Where the ad events go (empty: the game's interstitial system). Not owned.
    std::function<void(int event)> interstitialEvent;
    // The house interstitial between attempts: asked for by the interstitial policy, shown at the next update.
    void requestHouseInterstitial() { interstitialPending = true; }
    void interstitialActionPressed(BaseBanner* banner) override;
    void interstitialCancelPressed(BaseBanner*) override {}
    void interstitialOpened(BaseBanner* banner) override;
    void interstitialClosed(BaseBanner* banner) override;
    // A link of the game's own ("lk:..."): only the hints replay is one here.
    void openInternalLink(const std::string& link);
    static constexpr const char* kInternalLink = "lk:";
    static constexpr const char* kStoreLink = "lk:app:";
    static constexpr const char* kHintsLink = "lk:hints";
    Button* provideActionButton(BaseBanner* banner) override;
    Button* provideCloseButton(BaseBanner* banner) override;
    bool interstitialPending = false;
    // Over the level: the between-levels system's banner, or (none to show) the policy's count starts again.
    void showHouseInterstitial();
    // An interstitial asked for while an action left the level: the next attempt shows it (outlives the screen).
    static bool interstitialAtNextStart;
    // The music back up after the pause screen.
    void fadeMusicIn();
    // An integer preference one higher (saved with the next save).
    static void raiseCount(const KaString* key);
    void hideMenu(bool immediately);

    bool deleteOnDeactivation = false;
    bool justStarted = false;
    bool paused = false;
    // A pause-menu toggle switched sound or music: the level's music starts again when the menu goes.
    bool soundChanged = false;
    bool menuShown = false;
    int32_t deferredRestartReason = -1;
    bool startPaused = false;
    GameScene* scene = nullptr; // a child
    // The level's scripts (a child, made with the scene).
    BaseElement* scriptLayer = nullptr;
    GameHud* hud = nullptr;             // retained
    PauseScreen* pauseScreen = nullptr; // a child
    // Hidden until a win; should it be missing, a win goes on to the next level by itself.
    Pyx3ResultScreen* resultScreen = nullptr;  // a child
    BaseElement* popupLayer = nullptr;         // a child
    MusicFader* musicFader = nullptr;          // a child
    RectangleElement* fadeRectangle = nullptr; // a child until the start
    bool firstActivation = true;
    XMLNode* levelDocument = nullptr; // retained
    ResourceBundle levelResources;
    int musicTrack = -1;
    // The next level build plays the hint journal.
    bool hintReplayPending = false;
    KaMapLoader* loader = nullptr; // retained
    // The level picker over the loader (VIEW_LEVEL_PICKER of the root; retained).
    Pyx2MapPickerController* picker = nullptr;
    bool resultShown = false;
};
