/*
 * Plays the show that follows a won level: stars land, the new ones move the stars way on, gifts
 * open, their rewards fly to the counter, and the buttons come. The element tree is built once in
 * init, and onShowWith resets the state and starts the show on it. From there timelineFinished
 * drives everything, each ended animation starting the next, with the star counts, collectIndex,
 * busy and rewardsPending as the shared state. Balances are paid before the animations start,
 * which then only display them. The owner sets collectedStars before onShowWith, because the
 * default reports no stars.
 */
#include "game/screens/result/Pyx3ResultScreen.h"

#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/Helpers/TextHelpers.h"
#include "common/classes/Local/Store/DustHelper.h"
#include "common/classes/Local/Store/Sources.h"
#include "game/promotion/PromoBanner.h"
#include "game/resources/SceneConstants.h"
#include "game/screens/result/StarsWay.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/helpers/Banners/BannerConfiguration.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ElementHelpers.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Element trees of the screen.
constexpr int TREE_BUTTON = 4;
constexpr int TREE_COUNTER = 17;
constexpr int TREE_HERO = 57;
constexpr int TREE_BACKGROUND = 64;
constexpr int TREE_RESULT = 67;
// Images.
constexpr int IMAGE_BUTTONS = 91;
constexpr int IMAGE_HUD = 118;
constexpr int IMAGE_ICONS = 119;
constexpr int IMAGE_HERO_PLACES = 161;
constexpr int IMAGE_RESULT = 169;
// The hint offer, a text of the strings resource.
constexpr int TEXT_HINT_OFFER = 347;

// Scenes and timelines of tree 67 that the catalogue does not name.
constexpr int GIFT_SHOW = 5;
constexpr int PANEL_NEXT_FIRST = 9;
constexpr int PANEL_SELECT_FIRST = 10;
constexpr int STAR_BEFORE = 12; // + k - 1: a star earned before
constexpr int STAR_EARNED = 15; // + k - 1: a star of this play lands
constexpr int STAR_FLIGHT = 18; // + k - 1: the star flies into the way
// The others have the catalogue's names (SceneConstants.h); star k's part is FL_RESULT_SCREEN_STARS_01_PART + k - 1.
// The counter's timelines.
constexpr int COUNTER_RESET = 0;
constexpr int COUNTER_BUMP = 2;
// The hero's timelines: its entrance, then a loop by the stars.
constexpr int HERO_ENTRANCE = 0;
// Button timelines of the hint button (tree 4).
constexpr int HINT_PRESS = 7;
constexpr int HINT_RELEASE = 8;

// Sounds.
constexpr int SOUND_STARS_APPEAR = 286;
constexpr int SOUND_STAR_LANDS = 287; // + k - 1
constexpr int SOUND_GIFT = 219;
constexpr int SOUND_FLIGHT = 309;
constexpr float GIFT_SOUND_DELAY = 1.0f;

const RGBAColor HINT_TEXT_COLOUR(0.1216f, 0.8235f, 0.9608f, 1);

// The reward's icon in the gift and the counter, and the counter's flash.
int giftIcon(StarWayConfiguration::Reward::Type type) {
    // A type without an icon gives -1, which icon() turns into null and replaceContent into an
    // empty holder.
    switch (type) {
    case StarWayConfiguration::Reward::Stardust:
        return quadId(IMAGE_ICONS, 5);
    case StarWayConfiguration::Reward::Hints:
        return quadId(IMAGE_ICONS, 3);
    case StarWayConfiguration::Reward::Potion:
        return quadId(IMAGE_ICONS, 4);
    default:
        return -1;
    }
}

// The same types with other quads of the same atlas, used for the counter's flashes: Stardust is
// quad 5 in the gift and quad 2 here.
int hudIcon(StarWayConfiguration::Reward::Type type) {
    switch (type) {
    case StarWayConfiguration::Reward::Stardust:
        return quadId(IMAGE_ICONS, 2);
    case StarWayConfiguration::Reward::Hints:
        return quadId(IMAGE_ICONS, 0);
    case StarWayConfiguration::Reward::Potion:
        return quadId(IMAGE_ICONS, 1);
    default:
        return -1;
    }
}

// A null tree gives null, so callers can pass an animation that failed to load and need to check
// only the result.
BaseElement* part(BaseElement* tree, const char* name) {
    return tree ? tree->getChildWithName(KaString::createWithAscii(name)) : nullptr;
}

// The holder's content replaced by the element (none for null), centred in it. False without a holder: the element
// then belongs to nothing.
bool replaceContent(BaseElement* holder, BaseElement* content) {
    if (!holder) {
        return false;
    }
    holder->removeAllChildren();
    if (content) {
        content->setAnchors(HCENTER | VCENTER);
        holder->addChild(content);
    }
    return true;
}

// A button placed into its holder of the panel; null (logged) when the panel's tree has no such holder, so that no
// pointer to the unplaced, soon freed button is kept.
template <class Button>
Button* placeButton(BaseElement* panel, const char* holder, Button* button) {
    if (replaceContent(panel ? panel->getChildWithName(KaString::createWithAscii(holder)) : nullptr, button)) {
        return button;
    }
    KaLog::error("Result screen: the buttons' panel has no \"%s\"; that button is left out", holder);
    return nullptr;
}

// An icon image, or null for no quad.
Image* icon(int quadId) {
    return quadId >= 0 ? Image::createWithQuad(quadId) : nullptr;
}

bool hasTimeline(BaseElement* element, int index) {
    return element && element->getTimeline(index);
}

// Tells which animation has ended by comparing pointers. The check of t matters: without it a null
// t would match every index that has no timeline.
bool isTimeline(BaseElement* element, Timeline* t, int index) {
    return element && t && element->getTimeline(index) == t;
}

void loop(FlashAnimation* animation, std::initializer_list<int> timelines) {
    if (animation) {
        for (int t : timelines) {
            animation->setTimelineLoopType(t, TIMELINE_REPLAY);
        }
    }
}

void play(FlashAnimation* animation, int timeline) {
    if (animation) {
        animation->playTimeline(timeline);
    }
}

// Unlike play(), ends whatever the animation is still running, so that a restarted show does not
// mix with the rest of the previous one.
void stopAndPlay(FlashAnimation* animation, int timeline) {
    if (animation) {
        animation->stopAllTimelines();
        animation->playTimeline(timeline);
    }
}

// Changes the touchable bit alone and keeps the element's other touch flags.
void setTouchable(BaseElement* e, bool on) {
    if (e) {
        e->touchFlags = on ? (e->touchFlags | TOUCH_FLAG_TOUCHABLE) : (e->touchFlags & ~TOUCH_FLAG_TOUCHABLE);
    }
}

// The bouncing button's attention animation: its bounce, looped.
void startAttention(BouncingButton* button) {
    if (button && button->animation) {
        button->bounce = true;
        button->animation->playTimeline(button->bounceTimeline);
    }
}

// Adds in 64 bits and then cuts to the int range: 2147483640 + 10 gives 2147483647 instead of
// overflowing. There is no lower bound, so negative amounts have to be kept out by the caller, as
// payRewards does.
int addSaturating(int balance, int amount) {
    return static_cast<int>(std::min<int64_t>(int64_t{balance} + amount, std::numeric_limits<int>::max()));
}

// The reward into its balance.
void pay(const StarWayConfiguration::Reward& reward) {
    // Potions and hints are added to their balance here, while dust goes through DustHelper with
    // its source. Hints are also sent to the cloud, when there is an accessor. A type outside
    // these three pays nothing.
    switch (reward.type) {
    case StarWayConfiguration::Reward::Potion:
        SecureProps::SS_POTIONS.set(addSaturating(SecureProps::SS_POTIONS.get(), reward.amount));
        break;
    case StarWayConfiguration::Reward::Hints:
        SecureProps::SS_HINTS.set(addSaturating(SecureProps::SS_HINTS.get(), reward.amount));
        if (BrixCloudAccessor* cloud = brixCloudAccessor()) {
            cloud->storePurchasesInCloud();
        }
        break;
    case StarWayConfiguration::Reward::Stardust:
        DustHelper::gainDust(reward.amount, Sources::STARSTRING);
        break;
    default:
        break;
    }
}

} // namespace

// The screen is autoreleased, so the caller must retain it or add it to a parent. Null when the
// base element's init fails.
Pyx3ResultScreen* Pyx3ResultScreen::create() {
    Pyx3ResultScreen* screen = kaAllocAndAutorelease<Pyx3ResultScreen>();
    return screen->init();
}

Pyx3ResultScreen* Pyx3ResultScreen::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    setSize(ScreenSizeMgr::SCREEN);
    // Keeps the callback callable until the owner installs its own.
    collectedStars = [] { return 0; };
    // The children, in drawing order.
    createBackgrounds();
    createHero();
    createStars();
    createStarsWay();
    // Read after the stars way exists, since the hint offer and the gift both stand at the place
    // the way gives. Without a way they stand at the origin.
    const Vector giftPosition = starsWay ? starsWay->getGiftPosition() : Vector(0, 0);
    createHintOffer(giftPosition);
    createGift(giftPosition);
    createButtons();
    // Comes after the other layers so that the counter, and above it the flying reward, are drawn
    // over them.
    createCounter();
    // No curtain yet: it is made when the screen is shown (onShowWith), not with every level that may never be won.
    setEnabled(false);
    return this;
}

void Pyx3ResultScreen::createBackgrounds() {
    background = Image::createWithQuad(quadId(IMAGE_RESULT, 0));
    if (background) {
        background->setAnchors(HCENTER | VCENTER, TOP | LEFT);
        background->setPos(Vector(ScreenSizeMgr::SCREEN.x / 2, ScreenSizeMgr::SCREEN.y / 2));
        addChild(background);
        // The size manager now refers to this image; dealloc has to detach it.
        ScreenSizeMgr::attach(background,
                              ScreenSizeMgr::SCALE_SELF_TO_FULLSCREEN_X | ScreenSizeMgr::SCALE_SELF_TO_FULLSCREEN_Y);
    }

    backgrounds[0] = FlashAnimation::createWithScenes(TREE_BACKGROUND, 1, 2, 3);
    // Timelines are addressed by the scene's number in the tree, not by the position in this list:
    // this animation plays 5 and then 6, the next one 7 and then 8.
    backgrounds[1] = FlashAnimation::createWithScenes(TREE_BACKGROUND, 5, 6);
    backgrounds[2] = FlashAnimation::createWithScenes(TREE_BACKGROUND, 7, 8);
    loop(backgrounds[0], {1, 3});
    // Only the second scene of the pair repeats. The first has to end, because its end is what
    // makes timelineFinished start the loop.
    loop(backgrounds[1], {6});
    loop(backgrounds[2], {8});
    if (BaseElement* cycle = part(backgrounds[0], "cycle_05")) {
        cycle->blendingMode = BLENDING_ALPHA;
    }
    if (backgrounds[2]) {
        // Shown by playBackgrounds for a result of three stars only.
        backgrounds[2]->visible = false;
    }
    for (FlashAnimation* b : backgrounds) {
        if (b) {
            b->setDelegate(this);
            addChild(b);
        }
    }
}

void Pyx3ResultScreen::createHero() {
    hero = copyAnimationResource(TREE_HERO);
    if (hero) {
        // The last timelines of the hero's chains in timelineFinished; the ones that lead to them
        // must end and are not looped.
        loop(hero, {3, 5, 7});
        hero->setAnchors(HCENTER | VCENTER, TOP | LEFT);
        hero->setPos(getQuadCenter(quadId(IMAGE_HERO_PLACES, 17)));
        hero->setDelegate(this);
        addChild(hero);
    }
}

void Pyx3ResultScreen::createStars() {
    starsAppear = FlashAnimation::createWithScenes(TREE_RESULT, FL_RESULT_SCREEN_STARS_APPEAR);
    if (starsAppear) {
        starsAppear->setDelegate(this);
        addChild(starsAppear);
    }
    // The parts of all three stars are added before any star itself, so a star in flight passes
    // over its neighbours' parts. In this method k counts from 0, in playStars and
    // timelineFinished from 1: the second star has the scenes 13, 16 and 19.
    for (int k = 0; k < 3; ++k) {
        starParts[k] = FlashAnimation::createWithScenes(TREE_RESULT, FL_RESULT_SCREEN_STARS_01_PART + k);
        if (starParts[k]) {
            starParts[k]->setDelegate(this);
            addChild(starParts[k]);
        }
    }
    for (int k = 0; k < 3; ++k) {
        starAnimations[k] =
            FlashAnimation::createWithScenes(TREE_RESULT, true, {STAR_BEFORE + k, STAR_EARNED + k, STAR_FLIGHT + k});
        if (starAnimations[k]) {
            starAnimations[k]->visible = false;
            starAnimations[k]->setDelegate(this);
            addChild(starAnimations[k]);
        }
    }
}

void Pyx3ResultScreen::createStarsWay() {
    starsWay = StarsWay::create();
    if (starsWay) {
        // The way is a child of the screen and stores this handler. The weak reference keeps the
        // two from owning each other, and a reward reported after the screen has gone is dropped.
        utility::weak<Pyx3ResultScreen> self(this);
        starsWay->rewardHandler = [self](const Reward& reward) {
            if (Pyx3ResultScreen* screen = self.get()) {
                screen->showReward(reward);
            }
        };
        addChild(starsWay);
    }
}

void Pyx3ResultScreen::createHintOffer(Vector position) {
    hint = FlashAnimation::createWithScenes(TREE_RESULT, FL_RESULT_SCREEN_HINT);
    if (hint) {
        hint->setPos(position);
        FlashAnimation* look = FlashAnimation::createWithScenes(TREE_BUTTON, HINT_PRESS, HINT_RELEASE);
        hintButton = AnimatedButtonEx::allocAndAutorelease();
        hintButton->initWith(look, Image::createWithQuad(quadId(IMAGE_BUTTONS, 35)), HINT_PRESS, HINT_RELEASE, HINT);
        hintButton->delegate = this;
        // The member is overwritten with the result, so it is null when the art has no place for
        // the button.
        hintButton = placeButton(hint, "_hint_button", hintButton);
        TextBuilder text(nullptr);
        text.stringId = stringIdOf(TEXT_HINT_OFFER);
        text.fitQuad = quadId(IMAGE_RESULT, 73);
        text.colour = HINT_TEXT_COLOUR;
        replaceContent(part(hint, "_hint_text"), text.build());
        hint->setDelegate(this);
        // The offer takes no touches until requestHintBtnPopup plays it.
        setTouchable(hint, false);
        addChild(hint);
    }
}

void Pyx3ResultScreen::createGift(Vector position) {
    gift = FlashAnimation::createWithScenes(TREE_RESULT, GIFT_SHOW, FL_RESULT_SCREEN_GIFT_OPEN);
    if (gift) {
        gift->setPos(position);
        if (BaseElement* flash = part(gift, "gift_flash")) {
            flash->blendingMode = BLENDING_ALPHA_ADDITIVE;
        }
        // Hidden until showReward has filled in the icon and the amount.
        gift->visible = false;
        gift->setDelegate(this);
        addChild(gift);
    }
}

void Pyx3ResultScreen::createButtons() {
    // One panel with two scenes for the same three buttons; showButtons picks the scene by the
    // layout.
    buttonsPanel = FlashAnimation::createWithScenes(TREE_RESULT, PANEL_NEXT_FIRST, PANEL_SELECT_FIRST);
    if (buttonsPanel) {
        replayButton = Factory::createSmallAnimatedButtonExWithQuadBidDelegate(quadId(IMAGE_BUTTONS, 27), REPLAY, this);
        if (replayButton) {
            replayButton->id = REPLAY;
            replayButton->delegate = this;
        }
        levelSelectButton =
            Factory::createBouncingButtonWithQuadBidDelegate(quadId(IMAGE_BUTTONS, 33), LEVEL_SELECT, this);
        nextLevelButton = Factory::createBouncingButtonWithQuadBidDelegate(quadId(IMAGE_BUTTONS, 26), NEXT_LEVEL, this);
        // The members take the results, so a button without a holder becomes null, which
        // startAttention accepts.
        replayButton = placeButton(buttonsPanel, "_icon_restart", replayButton);
        levelSelectButton = placeButton(buttonsPanel, "_icon_lvl_select", levelSelectButton);
        nextLevelButton = placeButton(buttonsPanel, "_icon_next_lvl", nextLevelButton);
        buttonsPanel->setDelegate(this);
        addChild(buttonsPanel);
    }
}

namespace {

// The counter stands at the design's top right, clear of the curtain's rope, which hangs from the middle of the top
// over where the counter's art puts it. Its plate is quad 0 of the HUD atlas.
Vector counterShift() {
    // Moves the plate's right edge to 16 short of the screen's. With a screen 1000 wide and a
    // plate 200 wide at x 400, the shift is 1000 - 16 - 400 - 200 = 384, and the plate then covers
    // 784 to 984.
    constexpr float kMargin = 16;
    const int plate = quadId(IMAGE_HUD, 0);
    return Vector(ScreenSizeMgr::SCREEN.x - kMargin - getQuadOffset(plate).x - getQuadSize(plate).x, 0);
}

} // namespace

void Pyx3ResultScreen::createCounter() {
    counter = copyAnimationResource(TREE_COUNTER);
    if (counter) {
        // showHudCollectAnim adds the same shift to its target; the two must change together or
        // the reward flies to a place beside the counter.
        counter->x += counterShift().x;
        counter->setDelegate(this);
        addChild(counter);
        updateHudText(getResourceAmount(Reward::Stardust));
    }

    // The container carries the icon along its path while the icon plays its own animation inside
    // it, so the two movements do not disturb each other.
    container = BaseElement::create();
    flyingIcon = FlashAnimation::createWithScenes(TREE_RESULT, FL_RESULT_SCREEN_GIFT_COUNT);
    if (flyingIcon) {
        flyingIcon->visible = false;
        flyingIcon->setDelegate(this);
        container->addChild(flyingIcon);
    }
    addChild(container);
}

void Pyx3ResultScreen::dealloc() {
    // The next result screen shows another banner.
    if (BaseElement* promo = curtain ? curtain->getChildWithName(KaString::createWithAscii(kPromoName)) : nullptr) {
        // The curtain is made in onShowWith, so a screen that was built but never shown does not
        // move the rotation on. The cast holds because createCurtain gives this name to the banner
        // only.
        static_cast<PromoBanner*>(promo)->advanceRotation();
    }
    if (background) {
        // Undoes the attach of createBackgrounds while the image still exists, before the base
        // class gives up the children.
        ScreenSizeMgr::detach(background);
        background = nullptr;
    }
    BaseElement::dealloc();
}

void Pyx3ResultScreen::createCurtain() {
    // The promo banner of the result screen: the curtain of the between-levels banners.
    if (curtain) {
        // A repeated showing gets a new curtain and banner instead of a second one on top of the
        // first.
        removeChild(curtain);
    }
    curtain = BaseElement::create();
    curtain->setName(KaString::createWithAscii("promo_curtain"));
    // As large as the screen: the banner hangs from the middle of its holder's top edge.
    curtain->setSize(ScreenSizeMgr::SCREEN);
    curtain->setAnchors(TOP | LEFT);
    addChild(curtain);
    // Without a banner the curtain stays as an empty element, so onShowWith can search it without
    // a null check.
    if (PromoBanner* promo = PromoBanner::allocAndAutorelease()->initWithLocation(BANNER_LOCATION_BETWEEN_LEVELS, {})) {
        promo->setName(KaString::createWithAscii(kPromoName));
        curtain->addChild(promo);
    }
}

// The buttons are created with EventId values as their ids, which is what makes the cast valid; a
// new button needs an id from that enum. Without a delegate the press is dropped.
void Pyx3ResultScreen::onButtonPressed(int buttonId) {
    if (delegate) {
        delegate->onResultScreenEvent(static_cast<EventId>(buttonId));
    }
}

// Starts the whole show and may be called again on the same screen. The order matters: the star
// counts come first because everything after them reads them, the counter is filled before the
// rewards are paid, and the buttons are decided last.
void Pyx3ResultScreen::onShowWith(int previousBestStars, ButtonsLayout layout) {
    // Holds the screen until the method returns, whatever the callbacks called from here do with
    // it.
    KaKeepAlive alive(this);
    buttonsLayout = layout;
    // The count is used as an array index further on, so it is cut to 0..3; a missing callback
    // counts as 0.
    stars = std::clamp(collectedStars ? collectedStars() : 0, 0, 3);
    playBackgrounds();
    previousBest = std::clamp(previousBestStars, 0, 3);
    busy = false;
    rewardsPending = false;
    collectIndex = 0;
    playStars();
    stopAndPlay(hero, HERO_ENTRANCE);
    if (buttonsPanel) {
        // The panel waits in its first frame until showButtons plays it.
        buttonsPanel->setToInitialStateOfTimeline(PANEL_NEXT_FIRST);
    }

    // Zero or negative when the earlier result was as good or better: 1 star after a best of 3
    // gives -2. Then no reward is paid and no star flies.
    newStars = stars - previousBest;
    // Read as the total without this play's new stars, since payRewards counts on from it. Storing
    // the new result before this call would shift the rewards by the same number of stars.
    const int total = StateHelper::getTotalCollectedStars();
    const std::map<int, Reward>& rewards = Configuration::instance()->resultRewards;
    // The counter shows the balance from the start; a reward's flight counts on from it.
    updateHudText(getResourceAmount(Reward::Stardust));
    // Must follow the counter's update above, which would otherwise show the new balance before
    // any gift has opened.
    payRewards(rewards, total);
    if (starsWay) {
        starsWay->show(0, total, rewards);
    }
    resetOffers();
    if (rewardsPending && !canShowRewards()) {
        // Art without the scenes that lead to the buttons would leave the player without a way on.
        KaLog::error("Result screen: the animations that show the rewards are missing; the buttons come at once");
        rewardsPending = false;
    }
    if (!rewardsPending) {
        // With no reward waiting the buttons come while the stars are still landing. Otherwise
        // they wait for the end of the first gift, which clears the flag.
        showButtons();
    }
    // Shown only now that the player sees the screen: a forced campaign opens it in view, and the show counts once.
    createCurtain();
    if (BaseElement* promo = curtain->getChildWithName(KaString::createWithAscii(kPromoName))) {
        static_cast<PromoBanner*>(promo)->showBanner();
    }
}

// Three stars add the third background and start another timeline of the first; the second
// background plays for every result. Reads only stars, so it can run before previousBest is set.
void Pyx3ResultScreen::playBackgrounds() {
    if (FlashAnimation* first = backgrounds[0]) {
        first->stopAllTimelines();
        first->playTimeline(stars == 3 ? 2 : 0);
    }
    if (FlashAnimation* third = backgrounds[2]) {
        third->visible = stars == 3;
        if (stars == 3) {
            third->playTimeline(7);
        }
    }
    play(backgrounds[1], 5);
}

// The stars appear; each of this play lands, each earned before shows as it was.
void Pyx3ResultScreen::playStars() {
    playSound(SOUND_STARS_APPEAR);
    play(starsAppear, FL_RESULT_SCREEN_STARS_APPEAR);
    for (int k = 1; k <= 3; ++k) {
        FlashAnimation* star = starAnimations[k - 1];
        if (star) {
            star->visible = false;
            // Puts a star back to its start, since an earlier showing may have left it at the end
            // of its flight.
            star->setToInitialStateOfTimeline(STAR_EARNED + k - 1);
        }
        if (BaseElement* empty = part(starParts[k - 1], "_stars_empty_part")) {
            // Removes the effect that timelineFinished put here when the star landed in an earlier
            // showing.
            empty->removeAllChildren();
        }
        // Every star of this play lands, even one earned before. With 2 stars after a best of 3,
        // stars 1 and 2 land and star 3 simply shows as earned before.
        if (k <= stars) {
            if (star) {
                star->visible = true;
                star->playTimeline(STAR_EARNED + k - 1);
            }
            play(starParts[k - 1], FL_RESULT_SCREEN_STARS_01_PART + k - 1);
        } else if (k <= previousBest && star) {
            star->visible = true;
            star->playTimeline(STAR_BEFORE + k - 1);
        }
    }
}

// Paid here, at once: a player who leaves during the animations keeps them.
void Pyx3ResultScreen::payRewards(const std::map<int, Reward>& rewards, int total) {
    // Looks at each total that this play passes, so two new stars can bring two rewards. With a
    // total of 10 and 2 new stars it checks 11 and 12; with newStars at 0 or below it does not
    // run.
    for (int t = total + 1; t <= total + newStars; ++t) {
        auto found = rewards.find(t);
        if (found == rewards.end()) {
            continue;
        }
        rewardsPending = true;
        if (found->second.amount < 0) {
            KaLog::error("Result screen: the reward at %d stars has the amount %d; nothing is paid", t,
                         found->second.amount);
            continue;
        }
        pay(found->second);
    }
}

// The hint offer and the counter wait in their first frames.
void Pyx3ResultScreen::resetOffers() {
    // The offer may have been left open and touchable by an earlier showing.
    if (hint) {
        hint->setToInitialStateOfTimeline(FL_RESULT_SCREEN_HINT);
        setTouchable(hint, false);
    }
    if (counter) {
        counter->setToInitialStateOfTimeline(COUNTER_RESET);
    }
}

// Checks the chain from a landed star to the buttons: landing, flight, a step of the way, gift,
// flying icon, counter. The buttons wait for a timeline to end, and a timeline that does not exist
// never ends, so one missing link would hold them back for good.
bool Pyx3ResultScreen::canShowRewards() const {
    // Only the new stars fly, so only their timelines are needed.
    for (int k = previousBest + 1; k <= stars; ++k) {
        if (!hasTimeline(starAnimations[k - 1], STAR_EARNED + k - 1) ||
            !hasTimeline(starAnimations[k - 1], STAR_FLIGHT + k - 1)) {
            return false;
        }
    }
    return starsWay && starsWay->steps > 0 && hasTimeline(gift, GIFT_SHOW) &&
           hasTimeline(gift, FL_RESULT_SCREEN_GIFT_OPEN) && hasTimeline(flyingIcon, FL_RESULT_SCREEN_GIFT_COUNT) &&
           hasTimeline(counter, COUNTER_BUMP);
}

// The hub of the show: every animation of the screen has it as its delegate, and the ended
// timeline is recognised by element and index. An animation added to the screen needs its delegate
// set and a branch here if something is to follow it.
void Pyx3ResultScreen::timelineFinished(Timeline* t) {
    KaKeepAlive alive(this);
    // The backgrounds go on to their loops.
    if (isTimeline(backgrounds[0], t, 2)) {
        backgrounds[0]->playTimeline(3);
    } else if (isTimeline(backgrounds[0], t, 0)) {
        backgrounds[0]->playTimeline(1);
    } else if (isTimeline(backgrounds[1], t, 5)) {
        backgrounds[1]->playTimeline(6);
    } else if (isTimeline(backgrounds[2], t, 7)) {
        backgrounds[2]->playTimeline(8);
    }

    // The hero's entrance goes on to the look of the stars, then to its loop.
    if (isTimeline(hero, t, HERO_ENTRANCE)) {
        // Indexed by the star count. No star plays 1 and one star plays 2, both going on to loop
        // 3; two stars play 4, then 5; three stars play 6, then 7.
        static constexpr int BY_STARS[4] = {1, 2, 4, 6};
        hero->playTimeline(BY_STARS[stars]);
    } else if (isTimeline(hero, t, 1) || isTimeline(hero, t, 2)) {
        hero->playTimeline(3);
    } else if (isTimeline(hero, t, 4)) {
        hero->playTimeline(5);
    } else if (isTimeline(hero, t, 6)) {
        hero->playTimeline(7);
    }

    // Without stars no landing will end, so the end of the stars' appearance has to bring the hint
    // offer.
    if (isTimeline(starsAppear, t, FL_RESULT_SCREEN_STARS_APPEAR) && stars == 0 && previousBest <= 2) {
        requestHintBtnPopup();
    }

    for (int k = 1; k <= 3; ++k) {
        if (isTimeline(starParts[k - 1], t, FL_RESULT_SCREEN_STARS_01_PART + k - 1)) {
            playSound(SOUND_STAR_LANDS + k - 1);
            if (BaseElement* empty = part(starParts[k - 1], "_stars_empty_part")) {
                const FxFactory::Fxname effect = k == 3 ? FxFactory::star_3 : FxFactory::star_1_2;
                empty->addChild(FxFactory::shared()->createCenteredFx(effect, empty, empty, false));
            }
        }
        FlashAnimation* star = starAnimations[k - 1];
        // The lower stars land too, but only the highest one goes on, so the collecting starts
        // once.
        if (isTimeline(star, t, STAR_EARNED + k - 1) && k == stars) {
            // The last star of this play has landed.
            if (newStars < 1) {
                // Nothing to collect, so the show goes straight to the offer.
                requestHintBtnPopup();
            } else {
                // As an index from 0, the old best is the first new star: after a best of 1 the
                // collecting starts at index 1, the second star.
                collectIndex = previousBest;
                runNextCollectAnimation();
            }
        } else if (isTimeline(star, t, STAR_FLIGHT + k - 1)) {
            // The end of one flight starts the next, unless a gift has opened meanwhile; then the
            // call returns at once and the counter's bump goes on instead.
            runNextCollectAnimation();
        }
    }

    if (isTimeline(gift, t, GIFT_SHOW)) {
        gift->playTimeline(FL_RESULT_SCREEN_GIFT_OPEN);
    } else if (isTimeline(gift, t, FL_RESULT_SCREEN_GIFT_OPEN)) {
        if (starsWay) {
            starsWay->resume();
        }
        gift->visible = false;
        // Cleared before the reward flies, because the bump at the end of that flight calls
        // runNextCollectAnimation, which does nothing while busy is set.
        busy = false;
        showHudCollectAnim(openReward);
        // The first gift to end brings the buttons; later gifts find the flag cleared and do not
        // play the panel again.
        if (rewardsPending) {
            rewardsPending = false;
            showButtons();
        }
    }

    if (isTimeline(flyingIcon, t, FL_RESULT_SCREEN_GIFT_COUNT)) {
        // The reward has arrived: the counter bumps and the icon disappears until the next flight.
        stopAndPlay(counter, COUNTER_BUMP);
        flyingIcon->visible = false;
    }
    if (isTimeline(counter, t, COUNTER_BUMP)) {
        // Takes up the collecting that the gift interrupted.
        runNextCollectAnimation();
    }
}

// Sends one new star into the way per call and moves collectIndex on. With 2 stars after a best of
// 0, the first call flies star 1, the second star 2, and the third finds none left, raises the
// index to 3 and asks for the hint offer.
void Pyx3ResultScreen::runNextCollectAnimation() {
    if (busy) {
        // A gift is open. The index stays as it is, so no star is skipped.
        return;
    }
    const int i = collectIndex;
    collectIndex = i + 1;
    // Limits the index to the three stars of the array and to those that are new in this play.
    if (i + 1 <= 3 && i < stars && i >= previousBest) {
        play(starAnimations[i], STAR_FLIGHT + i);
        if (starsWay) {
            starsWay->stepOnce();
        }
    }
    // True only once the index has gone past the last star, which is one call after its flight
    // began, so the offer does not cover the flight.
    if (stars < collectIndex) {
        requestHintBtnPopup();
    }
}

// Offers a hint only while three stars have not been reached, neither in this play nor before. A
// call while the offer is already playing changes nothing, so the several paths that end here need
// no check of their own.
void Pyx3ResultScreen::requestHintBtnPopup() {
    if (stars > 2 || previousBest > 2 || !hint) {
        return;
    }
    if (!hint->isTimelineAtIndexPlaying(FL_RESULT_SCREEN_HINT)) {
        hint->stopAllTimelines();
        hint->playTimeline(FL_RESULT_SCREEN_HINT);
        setTouchable(hint, true);
    }
}

// Called by the stars way when it reaches a reward. It pays nothing, since payRewards has done
// that; it fills the gift and the counter with the reward's icons and amount and opens the gift.
void Pyx3ResultScreen::showReward(const Reward& reward) {
    // Kept for timelineFinished, which needs the reward again when the gift has opened.
    openReward = reward;
    if (gift) {
        replaceContent(part(gift, "_gift"), icon(giftIcon(reward.type)));
        if (BaseElement* amount = part(gift, "_gift_text")) {
            KaString* text = KaString::format("%1", reward.amount);
            // The art may hold a text element here or a plain placeholder. The first only gets a
            // new string, and the class check is what allows the cast; the second gets a new text
            // in its own colour.
            if (std::string(amount->className()) == "TextElement") {
                TH::updateString(static_cast<KaF::TextElement*>(amount), text);
            } else {
                TextBuilder b(text);
                b.colour = amount->color;
                replaceContent(amount, b.build());
            }
        }
    }
    // Stops runNextCollectAnimation from sending the next star while the gift is open.
    busy = true;
    if (counter) {
        replaceContent(part(counter, "_icon"), icon(giftIcon(reward.type)));
        replaceContent(part(counter, "_icon_up_flash"), icon(hudIcon(reward.type)));
        replaceContent(part(counter, "_icon_up_flash_2"), icon(hudIcon(reward.type)));
    }
    // The balance already contains the reward, so it is taken off again for display: 100 plus a
    // reward of 20 is stored as 120 and shown as 100 until the reward flies.
    updateHudText(getResourceAmount(reward.type) - reward.amount);
    stopAndPlay(counter, COUNTER_RESET);
    if (gift) {
        stopAndPlay(gift, GIFT_SHOW);
        gift->visible = true;
        gift->scheduleCommand(GIFT_SOUND_DELAY, [] { playSound(SOUND_GIFT); });
    } else {
        // Nothing to open: the reward is shown as if its gift had ended.
        busy = false;
        if (starsWay) {
            starsWay->resume();
        }
        showHudCollectAnim(reward);
        if (rewardsPending) {
            rewardsPending = false;
            showButtons();
        }
    }
}

void Pyx3ResultScreen::showHudCollectAnim(const Reward& reward) {
    // Flies the reward from the gift to the counter. The end of the icon's own timeline, not of
    // the container's path, is what timelineFinished waits for.
    if (!flyingIcon) {
        return;
    }
    flyingIcon->visible = true;
    const Vector from = starsWay ? starsWay->getGiftPosition() : Vector(0, 0);
    // The quad gives the place in the original art, so the counter's shift has to be added.
    const Vector to = getQuadCenter(quadId(IMAGE_HUD, 2)) + counterShift();
    // The flight lasts as long as the icon's own animation, along an arc over the straight line.
    Timeline* own = flyingIcon->getTimeline(FL_RESULT_SCREEN_GIFT_COUNT);
    // A missing or empty timeline falls back to 0.6. Each of the two legs below takes half, so at
    // 0.6 they last 0.3 each and the path ends together with the icon's animation.
    const float length = own && own->getLength() > 0 ? own->getLength() : 0.6f;
    // The top of the arc lies halfway across and 100 above the higher end; y grows downwards, so
    // min finds that end. From (200, 500) to (900, 60) it is (550, -40).
    const Vector middle((from.x + to.x) / 2, std::min(from.y, to.y) - 100);
    // Drops the path of the previous reward; otherwise each reward would leave one more timeline
    // on the container.
    container->removeAllTimelines(false);
    Timeline* flight = Timeline::createWithMaxKeyFrames(3);
    flight->addKeyFrame(KeyFrame::makePos(from.x, from.y, 0, 0));
    flight->addKeyFrame(KeyFrame::makePos(middle.x, middle.y, 3, length / 2));
    flight->addKeyFrame(KeyFrame::makePos(to.x, to.y, 2, length / 2));
    container->addTimeline(flight);
    replaceContent(part(flyingIcon, "_gift"), icon(giftIcon(reward.type)));
    // The full balance appears as the flight starts; the counter's bump follows when the icon
    // arrives.
    updateHudText(getResourceAmount(reward.type));
    container->playTimeline(container->getTimelineIndex(flight));
    stopAndPlay(flyingIcon, FL_RESULT_SCREEN_GIFT_COUNT);
    playSound(SOUND_FLIGHT);
}

// Builds a new text for each value. Without a counter, or a text holder in its art, the call does
// nothing, so callers need no check.
void Pyx3ResultScreen::updateHudText(int value) {
    BaseElement* holder = part(counter, "_text");
    if (!holder) {
        return;
    }
    TextBuilder b(KaString::format("%1", value));
    b.colour = RGBAColor(1, 1, 1, 1);
    b.fitQuad = quadId(IMAGE_HUD, 1);
    KaF::TextElement* text = b.build();
    holder->removeAllChildren();
    if (text) {
        // Anchored on the left, so a number with more digits grows to the right from a fixed
        // start.
        text->setAnchors(LEFT | VCENTER);
        holder->addChild(text);
    }
}

// Reads the stored balance, which during the show already includes the rewards paid by payRewards.
// A type without a balance gives -1.
int Pyx3ResultScreen::getResourceAmount(Reward::Type type) const {
    switch (type) {
    case Reward::Stardust:
        return SecureProps::SS_STARDUST.get();
    case Reward::Hints:
        return SecureProps::SS_HINTS.get();
    case Reward::Potion:
        return SecureProps::SS_POTIONS.get();
    default:
        return -1;
    }
}

void Pyx3ResultScreen::showButtons() {
    if (!buttonsPanel) {
        return;
    }
    // Any layout other than NEXT_LEVEL_FIRST puts level select first, and its button bounces on
    // every level.
    if (buttonsLayout != NEXT_LEVEL_FIRST) {
        buttonsPanel->playTimeline(PANEL_SELECT_FIRST);
        startAttention(levelSelectButton);
        return;
    }
    buttonsPanel->playTimeline(PANEL_NEXT_FIRST);
    Preferences* prefs = Preferences::instance;
    // The next-level button bounces only for levels 0 to 2 of pack 0; at level 3, or without
    // preferences, the panel plays but the button stays still.
    if (prefs && prefs->getIntForKey(Pyx2Preferences::PREFS_CURRENT_PACK) == 0 &&
        prefs->getIntForKey(Pyx2Preferences::PREFS_CURRENT_LEVEL) <= 2 &&
        prefs->getIntForKey(Pyx2Preferences::PREFS_CURRENT_LEVEL) >= 0) {
        startAttention(nextLevelButton);
    }
}
