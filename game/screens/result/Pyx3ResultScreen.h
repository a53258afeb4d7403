#pragma once
// Pyx3ResultScreen: the curtain that slides over a won level. It shows the stars of this play, flies the new ones
// into the stars way, pays at once the rewards the way holds for the new star totals and then shows each flying into
// its counter, offers the level's hint below three stars, and ends with three buttons: replay, next level, level
// select. It decides nothing about where they lead: every press goes to its delegate, the game view.
//
// The game view builds one with its view (hidden) and calls onShowWith at each win, before it raises the level's
// stored stars. Every step after that is driven by the ends of the animations' timelines and by the frame update.
// Main thread only.

#include "common/classes/Local/General/ServerConfig/StarWayConfiguration.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/widgets/Button.h"

#include <cstdint>
#include <functional>
#include <map>

class AnimatedButtonEx;
class BouncingButton;
class FlashAnimation;
class Image;
class Pyx3ResultScreenDelegate;
class StarsWay;

class Pyx3ResultScreen : public BaseElement, public TimelineDelegate, public ButtonDelegate {
public:
    using Reward = StarWayConfiguration::Reward;

    // The game view's menu events. The result screen sends the four named here (its button ids); the others of
    // the enumeration (0 to 2, 4, 5, 9, 10) come from other elements of the game view.
    enum EventId : int32_t {
        REPLAY = 3,
        NEXT_LEVEL = 6,
        LEVEL_SELECT = 7,
        HINT = 8,
    };
    // 0: next level first; any other value: level select first.
    enum ButtonsLayout : int32_t {
        NEXT_LEVEL_FIRST = 0,
        LEVEL_SELECT_FIRST = 1,
    };

    // Built and hidden; null when the screen's element trees are not loaded.
    static Pyx3ResultScreen* create();

    Pyx3ResultScreen* init() override;
    void dealloc() override;
    const char* className() const override { return "Pyx3ResultScreen"; }

    // Forwards the button's id to the delegate.
    void onButtonPressed(int buttonId) override;
    // Starts the whole showing for the stars of this play against the level's stars before it.
    virtual void onShowWith(int previousBestStars, ButtonsLayout layout);
    void timelineFinished(Timeline* timeline) override;

    // The promo banner's name in the curtain.
    static constexpr const char* kPromoName = "promo_banner";
    // The promo curtain at the top, made again; onShowWith makes it (null until the first show).
    void createCurtain();
    void showButtons();
    // Offers the level's hint while this play and the level stay below three stars.
    void requestHintBtnPopup();
    // The next new star flies into the way and moves it by one slot.
    void runNextCollectAnimation();
    // The stars way's reward handler: the gift opens over the way with the reward.
    void showReward(const Reward& reward);
    // The reward's icon flies from the gift into the counter.
    void showHudCollectAnim(const Reward& reward);
    void updateHudText(int value);
    // The balance the reward went to ("SS_STARDUST", "SS_HINTS", "SS_POTIONS"); -1 for an unknown type.
    int getResourceAmount(Reward::Type type) const;

    Pyx3ResultScreenDelegate* delegate = nullptr; // not retained
    ButtonsLayout buttonsLayout = NEXT_LEVEL_FIRST;
    // The stars of this play; the game view installs the game state's count (0 without one).
    std::function<int()> collectedStars;

    // Children, in drawing order (null when their element tree lacks the scene).
    Image* background = nullptr;
    FlashAnimation* backgrounds[3] = {};
    FlashAnimation* hero = nullptr;
    FlashAnimation* starsAppear = nullptr;
    FlashAnimation* starParts[3] = {};
    FlashAnimation* starAnimations[3] = {};
    StarsWay* starsWay = nullptr;
    FlashAnimation* hint = nullptr;
    FlashAnimation* gift = nullptr;
    FlashAnimation* buttonsPanel = nullptr;
    FlashAnimation* counter = nullptr;
    BaseElement* container = nullptr;
    FlashAnimation* flyingIcon = nullptr; // in the container
    BaseElement* curtain = nullptr;
    AnimatedButtonEx* replayButton = nullptr;
    BouncingButton* levelSelectButton = nullptr;
    BouncingButton* nextLevelButton = nullptr;
    AnimatedButtonEx* hintButton = nullptr;

    int stars = 0;
    int previousBest = 0;
    int newStars = 0;
    bool rewardsPending = false;
    bool busy = false;
    int collectIndex = 0;

private:
    // The steps of init, each making its children (left null when their element tree lacks the scene).
    void createBackgrounds();
    void createHero();
    void createStars();
    void createStarsWay();
    // The hint offer and the gift stand where the stars way puts its gifts.
    void createHintOffer(Vector position);
    void createGift(Vector position);
    void createButtons();
    // The counter and the icon that flies into it.
    void createCounter();

    // The steps of onShowWith.
    void playBackgrounds();
    void playStars();
    // The rewards the way holds for the totals after total, up to this play's new stars.
    void payRewards(const std::map<int, Reward>& rewards, int total);
    void resetOffers();
    // Whether the scenes that carry a reward to the buttons are all there.
    bool canShowRewards() const;

    // The reward whose gift is open, for the continuation at the end of the gift.
    Reward openReward{"", 0};
};

// The game view's side of the result screen.
class Pyx3ResultScreenDelegate {
public:
    virtual ~Pyx3ResultScreenDelegate() = default;
    virtual void onResultScreenEvent(Pyx3ResultScreen::EventId id) = 0;
};
