/*
 * Lays the controls of a level over its scene: the pause, restart and hint buttons, the star row,
 * the level number and the row of ability buttons. A press ends in onButtonPressed, which hands
 * its event id to the delegate; an ability press is first noted in the scene. One finger slot is
 * shared by the ability finger and the hint tutorial, and while it is taken the scene's own hints
 * and fingers are switched off. reset brings the HUD back to the start of an attempt, and update
 * frees the slot when a finger ends by itself. Delayed and subscribed work holds the HUD weakly,
 * as it may run after the HUD is gone.
 */
#include "game/screens/game/GameHud.h"

#include "game/elements/abilities/AbilityButton.h"
#include "game/elements/abilities/AbilityController.h"

#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/ServerConfig/SaleConfiguration.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/elements/hint/Darkness.h"
#include "game/elements/tutorial/TutorialFinger.h"
#include "game/resources/SceneConstants.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/AnimatedButton.h"

#include <algorithm>

namespace {

// Places on the layout atlas.
constexpr int LEAVES[3] = {quadId(GameHud::kLayout, 0), quadId(GameHud::kLayout, 1), quadId(GameHud::kLayout, 2)};
constexpr int RESTART_PLACE = quadId(GameHud::kLayout, 5);
constexpr int PAUSE_PLACE = quadId(GameHud::kLayout, 14);
constexpr int COUNTER_BUBBLE = quadId(GameHud::kLayout, 17);
// The layout gives two places of the row; their difference is the step by which further places are
// computed. The star row works the same way.
constexpr int ABILITY_ROW_FIRST = quadId(GameHud::kLayout, 35);
constexpr int ABILITY_ROW_SECOND = quadId(GameHud::kLayout, 36);
constexpr int STAR_ROW_FIRST = quadId(GameHud::kLayout, 37);
constexpr int STAR_ROW_SECOND = quadId(GameHud::kLayout, 38);
constexpr int HINT_PLACE = quadId(GameHud::kLayout, 41);
constexpr int HINT_PAID = quadId(GameHud::kLayout, 51);
constexpr int BADGE_PLACE = quadId(GameHud::kLayout, 52);
constexpr int BADGE_BACK = quadId(GameHud::kShop, 80);
constexpr int BADGE_FRONT = quadId(GameHud::kShop, 81);

constexpr uint8_t LINEAR = 0;

// The centre of the ability button in that place of the row on the design screen, before its anchoring.
Vector abilityRowPlace(size_t place) {
    // Place 0 is the first quad's centre and place 1 the second's; later places go on in a
    // straight line. With centres at x 100 and 220, place 2 is at 100 + 120 * 2 = 340.
    const Vector first = getQuadCenter(ABILITY_ROW_FIRST);
    return first + (getQuadCenter(ABILITY_ROW_SECOND) - first) * static_cast<float>(place);
}

// Button timelines of the HUD's trees.
constexpr int PRESS = 0;
constexpr int RELEASE = 1;

const RGBAColor COUNTER_COLOUR(34 / 255.0f, 75 / 255.0f, 148 / 255.0f, 1);
// Share of the design screen's width that the level number's text box takes.
constexpr float LEVEL_NUMBER_BOX = 0.9f;
// The plate behind the level number: the counter's blue, deepened, so that the pale text reads over every sky.
const RGBAColor LEVEL_PLATE_COLOUR(12 / 255.0f, 26 / 255.0f, 60 / 255.0f, 0.75f);
// Added twice to the width but once to the height, so the text has 16 on the left and right and 8
// above and below: a text of 200 by 40 gets a plate of 232 by 56.
constexpr float LEVEL_PLATE_MARGIN = 16;

// The level number over a plate that fits the text once it is laid out (child 0 the plate, child 1 the text).
class LevelNumberPlate : public BaseElement {
public:
    // Takes a text that is already built and returns an autoreleased holder, or null when the
    // holder cannot be initialised. The plate is added before the label, so that it lies beneath
    // the text.
    static LevelNumberPlate* create(KaF::TextElement* label) {
        LevelNumberPlate* holder = kaAllocAndAutorelease<LevelNumberPlate>();
        if (!holder->init()) {
            return nullptr;
        }
        RectangleElement* plate = RectangleElement::create();
        plate->color = LEVEL_PLATE_COLOUR;
        plate->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        plate->touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
        holder->addChild(plate);
        label->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        holder->addChild(label);
        holder->plate_ = plate;
        holder->label_ = label;
        return holder;
    }
    const char* className() const override { return "LevelNumberPlate"; }
    void draw() override {
        // Faded out (as it is for nearly all of a level): its plate would still cut the frame's batch in two.
        if (color.a <= 0) {
            return;
        }
        // The text's size is known once it is laid out, so the layout comes first, then the plate
        // is fitted to it, and last both are drawn. Drawing earlier would show the plate at a
        // stale size.
        label_->relayoutText();
        plate_->setSize(Vector(label_->width + 2 * LEVEL_PLATE_MARGIN, label_->height + LEVEL_PLATE_MARGIN));
        BaseElement::draw();
    }

private:
    RectangleElement* plate_ = nullptr; // a child
    KaF::TextElement* label_ = nullptr; // a child
};

constexpr unsigned TOP_LEFT = ScreenSizeMgr::TOP | ScreenSizeMgr::LEFT;
constexpr unsigned TOP_RIGHT = ScreenSizeMgr::TOP | ScreenSizeMgr::RIGHT;
constexpr unsigned BOTTOM_LEFT = ScreenSizeMgr::BOTTOM | ScreenSizeMgr::LEFT;
constexpr unsigned BOTTOM_RIGHT = ScreenSizeMgr::BOTTOM | ScreenSizeMgr::RIGHT;

// Without preferences the answer is 0, which the HUD reads as the first pack or the first level.
int hudIntPreference(const KaString* key) {
    return Preferences::instance ? Preferences::instance->getIntForKey(key) : 0;
}

// Builds an autoreleased button from an animation tree; the caller has to place it in the HUD to
// keep it. The tree may be missing, so the button's animation can be null and has to be checked
// before use.
AnimatedButtonEx* treeButton(int tree, int id, ButtonDelegate* delegate) {
    AnimatedButtonEx* button = AnimatedButtonEx::allocAndAutorelease();
    button->initWith(copyAnimationResource(tree), nullptr, PRESS, RELEASE, id);
    if (button->animation) {
        button->animation->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    }
    button->delegate = delegate;
    return button;
}

// Takes the pointer by reference and clears it even when there is no parent to remove from, so
// that a caller's field does not go on pointing at a removed element. Calling it again is
// harmless.
void removeFrom(BaseElement* parent, BaseElement*& child) {
    if (parent && child) {
        parent->removeChild(child);
    }
    child = nullptr;
}

} // namespace

// A HUD that fails to initialise is released here and null is returned. A good one is
// autoreleased: the caller must add it to a parent or retain it.
GameHud* GameHud::create(GameHudDelegate* d, GameScene* s) {
    GameHud* hud = kaAlloc<GameHud>();
    if (!hud->initWith(d, s)) {
        release(hud);
        return nullptr;
    }
    return autorelease(hud);
}

GameHud* GameHud::initWith(GameHudDelegate* d, GameScene* s) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    delegate = d;
    scene = s;
    setSize(ScreenSizeMgr::SCREEN);
    touchFlags |= TOUCH_FLAG_MULTI_TOUCH;
    // Undone in dealloc, like the hint subscription and the store observer below; a new
    // registration needs its counterpart there.
    GameState::instance()->addDelegate(this);

    setStars(3);
    recreateLevelNumber();

    pauseButton = treeButton(kPauseTree, PAUSE, this);
    place(pauseButton, PAUSE_PLACE, TOP_RIGHT);
    restartButton = treeButton(kRestartTree, RESTART, this);
    place(restartButton, RESTART_PLACE, TOP_RIGHT);
    makeHintButton();
    makeHintBadge();
    for (int leaf : LEAVES) {
        if (Image* image = Image::createWithQuad(leaf)) {
            place(image, leaf, BOTTOM_LEFT);
            bottomLeftImages.push_back(image);
        }
    }

    // Comes after the stars and buttons are made, since it puts them into the state in which an
    // attempt begins.
    reset();
    setChallenge(GameState::instance()->challengeTypeValue);
    // The subscription must not keep the HUD alive, and a late event must find out that it is
    // gone; the weak reference does both.
    utility::weak<GameHud> self(this);
    hintNumberChanged = sharedEventBus().subscribe<Events::HintNumberChanged>([self](Events::HintNumberChanged) {
        if (GameHud* hud = self.get()) {
            hud->updateHintsCount();
        }
    });
    if (Store* store = Store::existingInstance()) {
        store->addObserver(this);
    }
    return this;
}

// Leaves the store, the event bus and the game state before the base class tears the element down,
// so that none of them calls into a HUD that is half gone.
void GameHud::dealloc() {
    if (Store* store = Store::existingInstance()) {
        store->removeObserver(this);
    }
    hintNumberChanged.unsubscribe();
    GameState::instance()->removeDelegate(this);
    starIcons.clear();
    BaseElement::dealloc();
}

// Centres the element on its quad of the layout atlas, adds it to the HUD and then ties it to a
// screen corner. The position is given on the design screen and must be set before the attachment.
// A null element is ignored, so callers may pass the result of a failed build.
void GameHud::place(BaseElement* e, int quadId, unsigned corner) {
    if (!e) {
        return;
    }
    e->setAnchors(HCENTER | VCENTER, TOP | LEFT);
    e->setPos(getQuadCenter(quadId));
    addChild(e);
    ScreenSizeMgr::attach(e, corner);
}

void GameHud::makeHintButton() {
    // Measured before the early return below, as updateHintsCount fits the number into this box.
    counterBox = getQuadSize(COUNTER_BUBBLE);
    hintButton = treeButton(kHintTree, HINT, this);
    place(hintButton, HINT_PLACE, BOTTOM_RIGHT);
    if (!hintButton->animation) {
        return;
    }
    hintPaidImage = Image::createWithQuad(HINT_PAID);
    // The child is found by this exact text, so its spelling has to follow the tree's.
    // updateHintsCount looks up the same name, and the two must change together.
    if (BaseElement* counter = hintButton->animation->getChildWithName(KaString::createWithAscii("_hint_namber"))) {
        if (hintPaidImage) {
            hintPaidImage->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
            counter->addChild(hintPaidImage);
        }
    }
    updateHintsCount();
}

// Must follow makeHintButton: whether the badge shows depends on the hint button and its paid
// mark. A sale can begin or end without the HUD being told, so the scheduled command asks again at
// intervals.
void GameHud::makeHintBadge() {
    hintBadge = BaseElement::create();
    hintBadge->setSize(getQuadSize(BADGE_BACK));
    for (int face : {BADGE_BACK, BADGE_FRONT}) {
        if (Image* image = Image::createWithQuad(face)) {
            image->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
            hintBadge->addChild(image);
        }
    }
    // The badge is decoration and must not take the touches meant for the controls around it.
    hintBadge->touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
    place(hintBadge, BADGE_PLACE, BOTTOM_RIGHT);
    hintBadge->setEnabled(isHintBadgeEnabled());
    utility::weak<GameHud> self(this);
    scheduleCommand(
        kBadgeInterval,
        [self] {
            if (GameHud* hud = self.get(); hud && hud->hintBadge) {
                hud->hintBadge->setEnabled(hud->isHintBadgeEnabled());
            }
        },
        true);
}

// Replaces the whole row. A negative number counts as none.
void GameHud::setStars(int n) {
    for (auto& icon : starIcons) {
        // The icon's parent is its holder, not the HUD, so the holder is what has to go; the icon
        // goes with it.
        if (BaseElement* holder = icon->parent.get()) {
            holder->markedForRemoval = true;
        }
    }
    starIcons.clear();
    stars = std::max(0, n);
    const Vector first = getQuadCenter(STAR_ROW_FIRST);
    const Vector step = getQuadCenter(STAR_ROW_SECOND) - first;
    for (int i = 0; i < stars; ++i) {
        FlashAnimation* icon = FlashAnimation::createWithScenes(kStarTree, FL_HUD_STAR_STAR);
        if (!icon) {
            // A star that cannot be built leaves its place in the row empty. starIcons is then
            // shorter than stars, so indexes must be checked against the list and not against the
            // count.
            continue;
        }
        // The star's timelines move its root: it sits centred in a holder that keeps the place.
        BaseElement* holder = BaseElement::create();
        holder->setSize(Vector(icon->width, icon->height));
        holder->touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
        icon->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        icon->setToInitialStateOfTimeline(kStarEmpty);
        holder->addChild(icon);
        holder->setAnchors(HCENTER | VCENTER, TOP | LEFT);
        // Counted from the first place: with a first centre at x 60 and a step of 50, the third
        // star (i = 2) is at 160.
        holder->setPos(first + step * static_cast<float>(i));
        addChild(holder);
        ScreenSizeMgr::attach(holder, TOP_LEFT);
        starIcons.emplace_back(icon);
    }
}

void GameHud::onStarCollected(int count) {
    // The count starts at 1 and names the star just caught: a count of 3 plays starIcons[2]. Zero,
    // or a count beyond the icons that were built, does nothing.
    if (count >= 1 && count <= static_cast<int>(starIcons.size())) {
        starIcons[count - 1]->playTimeline(kStarCaught);
    }
}

// Removes the old label first, so it can be called again whenever the pack or level has changed.
// The preferences count from 0 and the label from 1: pack 0, level 4 reads "1-5" after the word.
// If the text cannot be built, the HUD goes on without a label.
void GameHud::recreateLevelNumber() {
    removeFrom(this, levelNumber);
    KaString* word = KaF::TextServices::current().getString(kLevelWord);
    const int pack = hudIntPreference(Pyx2Preferences::PREFS_CURRENT_PACK);
    const int level = hudIntPreference(Pyx2Preferences::PREFS_CURRENT_LEVEL);
    levelNumberText =
        (word ? word->getUtf8() : std::string()) + " " + std::to_string(pack + 1) + "-" + std::to_string(level + 1);
    TextBuilder text(KaString::createWithUtf8(levelNumberText.c_str()));
    const Vector place = getQuadSize(RESTART_PLACE);
    text.boxSize = Vector(ScreenSizeMgr::SCREEN.x * LEVEL_NUMBER_BOX, place.y);
    text.singleLine = true;
    KaF::TextElement* built = text.build();
    BaseElement* label = built ? LevelNumberPlate::create(built) : nullptr;
    if (!label) {
        return;
    }
    label->setSize(text.boxSize);
    label->setAnchors(HCENTER | VCENTER, TOP | LEFT);
    // The label is centred across the screen and not attached to a corner, so the vertical screen
    // offset is taken off by hand to bring it up to the restart button's row.
    label->setPos(Vector(ScreenSizeMgr::SCREEN.x / 2, getQuadCenter(RESTART_PLACE).y - SCREEN_OFFSET.y));
    // Appears, stays a second and fades away.
    Timeline* fade = Timeline::createWithMaxKeyFrames(5);
    // Key times count from the key before: hidden until 0.5, full at 1.0, held until 2.0 and gone
    // at 2.5 seconds. The two transparent keys at the start make the opening pause.
    fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 0), LINEAR, 0));
    fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 0), LINEAR, 0.5f));
    fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 1), LINEAR, 0.5f));
    fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 1), LINEAR, 1.0f));
    fade->addKeyFrame(KeyFrame::makeColor(RGBAColor(1, 1, 1, 0), LINEAR, 0.5f));
    label->addTimelinewithID(fade, 0);
    label->touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
    label->playTimeline(0);
    levelNumber = label;
    addChild(label);
}

// Rebuilds what the hint button's counter shows. A level whose hint is paid for shows the paid
// mark and no number; otherwise 3 held hints read "3" and none reads "+".
void GameHud::updateHintsCount() {
    if (!hintButton || !hintButton->animation) {
        return;
    }
    BaseElement* counter = hintButton->animation->getChildWithName(KaString::createWithAscii("_hint_namber"));
    removeFrom(counter, hintCounter);
    const int pack = hudIntPreference(Pyx2Preferences::PREFS_CURRENT_PACK);
    const int level = hudIntPreference(Pyx2Preferences::PREFS_CURRENT_LEVEL);
    // The level status is a set of bits; other bits may be set beside this one, so it is masked
    // and not compared.
    const bool paid = StateHelper::getLevelStatus(pack, level) & StateHelper::HINT_BOUGHT;
    // Switched before the early return, because isHintBadgeEnabled reads this image's state to
    // learn whether the hint is paid.
    if (hintPaidImage) {
        hintPaidImage->setEnabled(paid);
    }
    if (paid) {
        hintCounterText.clear();
        return;
    }
    const int held = hints();
    hintCounterText = held > 0 ? std::to_string(held) : "+";
    TextBuilder text(KaString::createWithUtf8(hintCounterText.c_str()));
    text.font = kCounterFont;
    text.colour = COUNTER_COLOUR;
    text.outlined = false;
    text.singleLine = true;
    text.boxSize = counterBox;
    text.maxScale = kCounterMaxScale;
    hintCounter = text.build();
    if (hintCounter && counter) {
        hintCounter->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        hintCounter->touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
        counter->addChild(hintCounter);
    } else {
        // Without the counter element the text has no parent to hold it, so its pointer is not
        // kept.
        hintCounter = nullptr;
    }
}

// Changes the touches and the opacity but leaves the button enabled and in its place. The badge is
// judged again at the end.
void GameHud::setHintAvailable(bool available) {
    if (!hintButton) {
        return;
    }
    if (available) {
        hintButton->touchFlags |= TOUCH_FLAG_TOUCHABLE;
    } else {
        hintButton->touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
    }
    hintButton->color.a = available ? 1.0f : kUnavailableHintOpacity;
    if (hintBadge) {
        hintBadge->setEnabled(isHintBadgeEnabled());
    }
}

// The badge needs the hint button showing, a level whose hint is not paid for, no hints held and a
// running sale. The unwatchedHintsSale function, when set, answers for the sale in place of the
// configuration; with no configuration there is no badge.
bool GameHud::isHintBadgeEnabled() {
    const bool hintShown = hintButton && hintButton->isEnabled();
    const bool paidShown = hintPaidImage && hintPaidImage->isEnabled();
    if (!hintShown || paidShown || hints() != 0) {
        return false;
    }
    if (unwatchedHintsSale) {
        return unwatchedHintsSale();
    }
    Configuration* config = Configuration::instance();
    return config && config->sales && config->sales->isUnwatchedHintsSale(false);
}

// The hintsCount function, when set, takes the place of the stored number, so code here should ask
// hints() and not read the store of hints itself.
int GameHud::hints() {
    return hintsCount ? hintsCount() : SecureProps::SS_HINTS.get();
}

namespace {

// Where the element is drawn, its centre; (-1, -1) once it is gone.
std::function<Vector()> drawnCentreOf(BaseElement* element) {
    // The position is read when the returned function is called, so it follows an element that
    // moves or is laid out again. drawX and drawY are the top left corner: drawn at x 500 with a
    // width of 80, the centre is 540.
    utility::weak<BaseElement> weak(element);
    return [weak] {
        const BaseElement* b = weak.get();
        return b ? Vector(b->drawX + b->width / 2, b->drawY + b->height / 2) : Vector(-1, -1);
    };
}

// A darkness over the whole screen, on top of the HUD; the hint button's place and touch zone when there is one.
Darkness* addDarknessTo(GameHud* hud, GameScene* scene, float delay, Darkness::HightlightType type,
                        BaseElement* hintButton) {
    Darkness* darkness = kaAlloc<Darkness>()->initWith(scene, delay, type);
    if (!darkness) {
        return nullptr;
    }
    autorelease(darkness);
    darkness->setSize(FULLSCREEN);
    darkness->setAnchors(LEFT | TOP, LEFT | TOP);
    // Full screen reaches beyond the design screen by the screen offset, so the darkness starts
    // that far outside: with an offset of 40 its left edge is at -40.
    darkness->x = -SCREEN_OFFSET.x;
    darkness->y = -SCREEN_OFFSET.y;
    if (hintButton) {
        utility::weak<BaseElement> button(hintButton);
        darkness->onHintButton = [button](float px, float py) {
            const BaseElement* b = button.get();
            // The left and top edges belong to the button, the right and bottom ones do not. Once
            // the button is gone, no point hits it.
            return b && px >= b->drawX && px < b->drawX + b->width && py >= b->drawY && py < b->drawY + b->height;
        };
        darkness->hintButtonCentre = drawnCentreOf(hintButton);
    }
    hud->addChild(darkness);
    return darkness;
}

} // namespace

// Points the darkness at the first ability button, so the abilities must have been added before;
// with an empty row it gets no ability centre.
void GameHud::highlightAbilities(float delay) {
    Darkness* darkness = addDarknessTo(this, scene, delay, Darkness::HERO_AND_ABILITY, hintButton);
    if (darkness && !abilityButtons.empty()) {
        darkness->abilityButtonCentre = drawnCentreOf(abilityButtons.front());
    }
}

void GameHud::showHintTutorial() {
    // The finger slot holds one finger at a time: a second call, or a call while an ability finger
    // is shown, does nothing.
    if (!hintButton || tutorialFinger) {
        return;
    }
    Darkness* darkness = addDarknessTo(this, scene, 0, Darkness::HINT_BUTTON, hintButton);
    if (!darkness) {
        return;
    }
    TutorialFinger* finger = kaAlloc<TutorialFinger>();
    // Where the button is laid out, not where it was last drawn: a rebuilt HUD has not been drawn yet. The darkness
    // lies at minus the screen offset; level units are half design pixels; the finger stands just right of the
    // button's centre.
    const Vector at(hintButton->x + Darkness::kHintHoleShift + SCREEN_OFFSET.x, hintButton->y + SCREEN_OFFSET.y);
    // The finger is a child of the darkness, so the screen offset is added back to the button's
    // position and the sum halved: a button at y 900 with an offset of 30 is at 930 in the
    // darkness, which is 465 in level units.
    if (finger->initWith(nullptr, at.x / 2, at.y / 2, 1, kHintFingerAngle, TutorialFinger::TAP)) {
        finger->setAnchors(hintButton->anchor, hintButton->parentAnchor);
        // It loops until the darkness goes: the player's touches do not take it away.
        finger->touchEnabled = false;
        darkness->addChild(autorelease(finger));
    } else {
        release(finger);
    }
    // An empty stand-in holds the finger slot, so that no ability finger joins this one.
    BaseElement* holder = BaseElement::create();
    addChild(holder);
    tutorialFinger = holder;
    hintNudge = darkness;
    nudging = true;
    showSceneFingers(false);
}

// The index is the place in the row, not the ability's id. Returns null when the slot is taken,
// the index is outside the row or the finger cannot be made.
TutorialFinger* GameHud::addFingerToAbility(int index, float delay) {
    if (tutorialFinger || index < 0 || static_cast<size_t>(index) >= abilityButtons.size()) {
        return nullptr;
    }
    const AbilityButton* button = abilityButtons[static_cast<size_t>(index)];
    TutorialFinger* finger = kaAlloc<TutorialFinger>();
    // Level units are half design pixels: the finger stands where the button does.
    if (!finger->initWith(nullptr, button->x / 2, button->y / 2, delay, kAbilityFingerAngle, TutorialFinger::TAP)) {
        release(finger);
        return nullptr;
    }
    // The position was copied from the button and means the same spot only with the button's
    // anchors.
    finger->setAnchors(button->anchor, button->parentAnchor);
    addChild(autorelease(finger));
    tutorialFinger = finger;
    showSceneFingers(false);
    return finger;
}

// Switches the scene's hints and fingers on again even when no finger was there. A darkness is
// left in place; reset takes those away.
void GameHud::removeFinger() {
    if (tutorialFinger) {
        removeFrom(this, tutorialFinger);
        tutorialFinger = nullptr;
    }
    showSceneFingers(true);
}

// The scene's hints and its own tutorial fingers go on and off together, so that they do not
// compete with a finger of the HUD.
void GameHud::showSceneFingers(bool shown) {
    if (scene) {
        scene->hintDrawingEnabled = shown;
        scene->tutorialFingersShown = shown;
    }
}

void GameHud::reset() {
    recreateLevelNumber();
    if (hintButton) {
        hintButton->visible = true;
    }
    for (auto& icon : starIcons) {
        icon->stopAllTimelines();
        icon->setToInitialStateOfTimeline(kStarEmpty);
    }
    // Asked before the finger is removed, since the removal clears the pointer that tells whether
    // the scene's fingers were switched off.
    if (tutorialFinger) {
        showSceneFingers(true);
    }
    nudging = false;
    removeFrom(this, tutorialFinger);
    removeFrom(this, restartEffect);
    // Makes a restart effect that is still waiting for its delay out of date, so that it does not
    // appear in the new attempt.
    ++restartFxRequest;
    // Gathered first and removed afterwards, because removing a child while walking the list of
    // children would upset the loop.
    std::vector<BaseElement*> darkness;
    for (BaseElement* child : *children) {
        if (dynamic_cast<Darkness*>(child)) {
            darkness.push_back(child);
        }
    }
    for (BaseElement* d : darkness) {
        removeChild(d);
    }
}

void GameHud::addRestartFX(float delay) {
    // The command remembers its own number and runs if that is still the latest. Request 4
    // followed by a reset leaves the counter at 5, so the command for 4 does nothing; a newer call
    // overrides an older one in the same way.
    const int request = ++restartFxRequest;
    utility::weak<GameHud> self(this);
    scheduleCommand(std::max(0.0f, delay), [self, request] {
        if (GameHud* hud = self.get(); hud && hud->restartFxRequest == request) {
            hud->showRestartFX();
        }
    });
}

void GameHud::showRestartFX() {
    // A repeated call replaces the effect instead of laying a second one over it.
    removeFrom(this, restartEffect);
    // A bundle without the effect shows the button without it.
    if (!FxFactory::shared()->available(FxFactory::restartb_fx_tutorial)) {
        return;
    }
    BaseElement* holder = BaseElement::create();
    holder->setSize(getQuadSize(RESTART_PLACE));
    // The effect lies over the restart button without being its child, so it must let touches
    // through.
    holder->touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
    BaseElement* fx = FxFactory::shared()->createCenteredFx(FxFactory::restartb_fx_tutorial, nullptr, nullptr, true);
    fx->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    holder->addChild(fx);
    place(holder, RESTART_PLACE, TOP_RIGHT);
    restartEffect = holder;
}

void GameHud::onButtonPressed(int id) {
    // The owner may rebuild the view, and this element with it, from inside the event.
    KaKeepAlive alive(this);
    if (delegate) {
        delegate->onGameHudEvent(id);
    }
}

bool GameHud::isInAbilityButtonTouchZone(Vector point) {
    return std::any_of(abilityButtons.begin(), abilityButtons.end(),
                       [&](AbilityButton* b) { return b->isInTouchZone(point); });
}

Vector GameHud::abilityButtonCentre(size_t place) {
    // Computed from the layout and the shift of the corner, not from where a button was drawn, so
    // it holds before the first frame too.
    return abilityRowPlace(place) + ScreenSizeMgr::edgeShift(BOTTOM_LEFT);
}

void GameHud::addAbilitiesOf(SceneAbilities* abilities) {
    // The cast is not checked at run time: the abilities handed in must be an AbilityController,
    // or null, which adds nothing. The order of its descriptors becomes the order of the row.
    if (auto* controller = static_cast<AbilityController*>(abilities)) {
        for (const auto& d : controller->descriptors) {
            addAbility(d->id, d->button.get());
        }
    }
}

void GameHud::addAbility(unsigned long index, AbilityButton* button) {
    // A missing button, or one beyond kMaxAbilities, is left out and takes up no place.
    if (!button || abilityButtons.size() >= static_cast<size_t>(kMaxAbilities)) {
        return;
    }
    // The event id carries the low 16 bits of the ability's id: 0x10002 gives ABILITY + 2. The
    // full id is kept in abilityIds.
    const int eventId = ABILITY + static_cast<int>(index & 0xffff);
    utility::weak<GameHud> self(this);
    utility::weak<AbilityButton> pressed(button);
    // This function is stored in the button itself, so it holds the button and the HUD weakly;
    // strong references would keep them alive through each other.
    button->clickAction = [self, pressed, eventId] {
        GameHud* hud = self.get();
        if (!hud) {
            return;
        }
        // The journal keeps where the press was, so that a hint replay can point at the button.
        if (const AbilityButton* b = pressed.get(); b && hud->scene) {
            hud->scene->addPauseRatioTap(Vector(b->drawX + b->width / 2, b->drawY + b->height / 2));
        }
        hud->onButtonPressed(eventId);
    };
    button->setAnchors(HCENTER | VCENTER, TOP | LEFT);
    // The list's size is the new button's place, so this must come before the button is added to
    // the list: the third button is placed at 2.
    button->setPos(abilityRowPlace(abilityButtons.size()));
    addChild(button);
    ScreenSizeMgr::attach(button, BOTTOM_LEFT);
    abilityButtons.push_back(button);
    // Must stay in step with abilityButtons: the lookup below turns an id's position in this list
    // into a place in the row.
    abilityIds.push_back(index);
    if (scene) {
        // Set anew with each ability, but one function serves the whole row, as it searches the
        // HUD's current list. With ids 7 and 9, asking for 9 gives place 1. An unknown id or a HUD
        // that is gone returns false and leaves the centre untouched.
        scene->abilityButtonCentre = [self](unsigned long id, Vector* centre) {
            const GameHud* hud = self.get();
            if (!hud) {
                return false;
            }
            const auto it = std::find(hud->abilityIds.begin(), hud->abilityIds.end(), id);
            if (it == hud->abilityIds.end()) {
                return false;
            }
            *centre = abilityButtonCentre(static_cast<size_t>(it - hud->abilityIds.begin()));
            return true;
        };
    }
}

bool GameHud::processTouchDown(float px, float py, int finger) {
    // While a replay runs, the player's own touches on the ability buttons are refused; the other
    // controls still work. The up and move handlers make the same test, and the three must agree
    // or a button would see half a touch.
    if (scene && scene->replayMode && isInAbilityButtonTouchZone(Vector(px, py))) {
        return false;
    }
    return BaseElement::processTouchDown(px, py, finger);
}

bool GameHud::processTouchUp(float px, float py, int finger) {
    // Releasing a button can make the owner drop this HUD from inside the call, so it is kept
    // alive until the handler returns.
    KaKeepAlive alive(this);
    if (scene && scene->replayMode && isInAbilityButtonTouchZone(Vector(px, py))) {
        return false;
    }
    return BaseElement::processTouchUp(px, py, finger);
}

bool GameHud::processTouchMove(float px, float py, int finger) {
    if (scene && scene->replayMode && isInAbilityButtonTouchZone(Vector(px, py))) {
        return false;
    }
    return BaseElement::processTouchMove(px, py, finger);
}

void GameHud::update(float dt) {
    // A finger that ended by itself gives the scene its hints back.
    if (nudging && (!hintNudge || hintNudge->markedForRemoval)) {
        nudging = false;
        if (tutorialFinger) {
            tutorialFinger->markedForRemoval = true;
        }
    }
    if (tutorialFinger && tutorialFinger->markedForRemoval) {
        // The pointer is dropped as soon as the mark is seen, before the base update runs, so that
        // it does not outlast the element.
        tutorialFinger = nullptr;
        showSceneFingers(true);
    }
    BaseElement::update(dt);
}

void GameHud::draw() {
    if (!visible) {
        return;
    }
    BaseElement::draw();
    if (scene) {
        // Drawn after the HUD's children, so the scene's hint lies over the buttons. A hidden HUD
        // returns earlier and draws no hint either.
        scene->drawHint();
    }
}
