#pragma once
// GameHud: the layer over the level: the collected-star icons, the level number that appears and fades, the pause,
// restart and hint buttons (the hint counter and its badge) and the leaves in the bottom left corner. Every press
// goes to the owner, the game controller, as an EventId; the HUD hears the stars from the game state and draws the
// scene's hint on top of itself. Made by the game controller (autoreleased; the controller keeps it). It observes
// the store while it lives (the store made before it, as the root controller's init makes it), so hints bought in
// the level show on its counter at once.
//
// The tutorial overlays sit on top: fingers on the ability or hint buttons, the darkness with its holes, and the
// sparkling lure on the restart button that a tutorial level raises.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Store/Store.h"
#include "game/world/level/LevelTemplate.h"
#include "game/world/state/GameState.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/widgets/Button.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class AbilityButton;
class AnimatedButtonEx;
class FlashAnimation;
class GameScene;
class Image;
class SceneAbilities;
class TutorialFinger;

class GameHudDelegate {
public:
    virtual ~GameHudDelegate() = default;
    virtual void onGameHudEvent(int eventId) = 0;
};

class GameHud : public BaseElement, public ButtonDelegate, public GameStateDelegate, public StoreObserver {
public:
    enum EventId : int32_t { PAUSE = 0, RESTART = 1, HINT = 2, ABILITY = 0x10000 };

    // Art of the HUD: the element trees of the buttons and the star, and the layout atlases.
    static constexpr int kHintTree = 14;
    static constexpr int kPauseTree = 15;
    static constexpr int kRestartTree = 16;
    static constexpr int kStarTree = 18;
    static constexpr int kLayout = 117;
    static constexpr int kShop = 192;
    // Timelines of the star icon: the catch, and the empty socket a reset goes back to.
    static constexpr int kStarCaught = 0;
    static constexpr int kStarEmpty = 18;
    static constexpr int kLevelWord = 21626999;
    static constexpr int kCounterFont = 85;
    static constexpr float kCounterMaxScale = 0.85f;
    static constexpr float kBadgeInterval = 5;
    static constexpr int kMaxAbilities = LevelTemplate::kMaxAbilities;
    static constexpr float kUnavailableHintOpacity = 0.5f;
    // The ability finger points up at its button; the hint nudge's finger from the lower left.
    static constexpr float kAbilityFingerAngle = -130;
    static constexpr float kHintFingerAngle = 150;

    // Null when the element cannot be made; the scene is not retained and may be null.
    static GameHud* create(GameHudDelegate* delegate, GameScene* scene = nullptr);
    GameHud* initWith(GameHudDelegate* delegate, GameScene* scene);

    const char* className() const override { return "GameHud"; }
    // Leaves the game state.
    void dealloc() override;
    void update(float dt) override;
    // The children, then the scene's hint.
    void draw() override;
    // During a hint replay a touch on an ability button is swallowed.
    bool processTouchDown(float x, float y, int finger) override;
    bool processTouchUp(float x, float y, int finger) override;
    bool processTouchMove(float x, float y, int finger) override;

    void onButtonPressed(int id) override;
    void onStarCollected(int count) override;
    void onChallengeChanged(Challenge::Type type) override { setChallenge(type); }
    void onPowerupUsed(Power) override { updateHintsCount(); }
    // The store credited hints (it posts no hint-count change for them).
    void onPurchased(PaidHints const&) override { updateHintsCount(); }
    void onPurchased(F2pHints const&) override { updateHintsCount(); }

    // Star icons for a level of n stars, all empty.
    void setStars(int n);
    void recreateLevelNumber();
    void updateHintsCount();
    // With a hint journal for the level the hint button takes presses at full opacity; without one it is drawn
    // at half opacity and takes none (the badge goes with it).
    void setHintAvailable(bool available);
    bool isHintBadgeEnabled();
    // Back to the start of an attempt: the level number again, empty stars, no overlays. The owner calls it at every
    // start, before the level is built again (the build may raise the hint nudge).
    void reset();
    // Recorded; no challenge indicator is drawn.
    void setChallenge(Challenge::Type type) { challenge = type; }
    bool isInAbilityButtonTouchZone(Vector point);
    // The ability controller's buttons, in ability order; a click sends ABILITY + the ability's id. The scene
    // learns where each button stands (GameScene::abilityButtonCentre), for the hints of a replay's presses.
    void addAbility(unsigned long index, AbilityButton* button);
    // The buttons of the level's abilities, in the controller's order (none without one).
    void addAbilitiesOf(SceneAbilities* abilities);
    // Where the centre of the ability button in that place of the row stands on the screen: the row's first layout
    // quad's centre plus that many steps to the second, anchored bottom left. A press of it is journaled there.
    static Vector abilityButtonCentre(size_t place);
    // A darkness over the scene and the HUD with holes over the hero and the first ability button, after a delay.
    void highlightAbilities(float delay);
    // The nudge of a player stuck on a level: a darkness with a hole over the hint button and a finger on it.
    void showHintTutorial();
    // A tap finger on ability button i after the delay, on top of the HUD; the scene draws neither its hint nor its
    // own fingers while it shows. Nothing while a finger is shown or without that button. Returns the finger.
    TutorialFinger* addFingerToAbility(int index, float delay);
    // The finger goes at once; the scene draws its hint and fingers again.
    void removeFinger();
    // After the delay, a lure on the restart button (it stays until the next reset). A later call replaces it.
    void addRestartFX(float delay);

    // The hints held and whether a hints sale is unseen; empty: the player's balance and the configuration's sales.
    std::function<int()> hintsCount;
    std::function<bool()> unwatchedHintsSale;

    // Not retained.
    GameHudDelegate* delegate = nullptr;
    GameScene* scene = nullptr;
    // The level's stars; an icon each when the star's tree is loaded.
    int stars = 0;
    std::vector<utility::shared<FlashAnimation>> starIcons;
    BaseElement* levelNumber = nullptr;
    Challenge::Type challenge = Challenge::NONE;
    AnimatedButtonEx* pauseButton = nullptr;
    AnimatedButtonEx* restartButton = nullptr;
    AnimatedButtonEx* hintButton = nullptr;
    std::vector<AbilityButton*> abilityButtons;
    // The ability id of each button, in the same order.
    std::vector<unsigned long> abilityIds;
    std::vector<Image*> bottomLeftImages;
    BaseElement* hintCounter = nullptr;
    Image* hintPaidImage = nullptr;
    BaseElement* hintBadge = nullptr;
    BaseElement* tutorialFinger = nullptr;
    BaseElement* restartEffect = nullptr;
    // The texts last shown, for the tests and the log.
    std::string levelNumberText;
    std::string hintCounterText;

private:
    // The counter bubble's size, read while the level's atlas is loaded: the HUD outlives its level behind the map,
    // which does not load that atlas, and still hears the purchases made there.
    Vector counterBox;
    // The element centred on the quad's place, kept at the screen corner the flags name.
    void place(BaseElement* e, int quad, unsigned corner);
    void makeHintButton();
    void makeHintBadge();
    int hints();
    void showSceneFingers(bool shown);
    void showRestartFX();
    // The darkness of the hint nudge; its going ends the nudge's hold on the finger slot.
    utility::weak<BaseElement> hintNudge;
    bool nudging = false;

    SubscriptionHandle hintNumberChanged;
    int starsPlaced = 0;
    // A reset or a later call makes a pending restart effect stale.
    int restartFxRequest = 0;
};
