/*
 * Builds the age question, holds back its confirmation and stores the answer. initWithParent
 * assembles the title, information button, age roller, warning and continue button, and schedules
 * the command that later lets the continue button take touches. From then on update only shows
 * through the button's opacity whether the rolled age would be accepted. confirm tests the same
 * range again, then either shakes the warning or writes the preferences and deactivates the
 * screen. onDeactivated releases the two packs that requiredResources names.
 */
#include "game/screens/root/CoppaController.h"

#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/resourcemgr/Pyx2ResourceMgr.h"
#include "game/resources/ResourcePacks.h"
#include "game/screens/root/BrixRootController.h"
#include "game/screens/root/LoadingLogic.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ElementHelpers.h"
#include "kaframework/widgets/Rollbar.h"

namespace {

// The screen's pivot, the title's box, the information button's faces and caption, the warning and its text,
// the continue button's place.
constexpr int kScreenPivot = quadId(CoppaController::kAtlas, 12);
constexpr int kTitleBox = quadId(CoppaController::kAtlas, 11);
constexpr int kInfoUp = quadId(CoppaController::kAtlas, 6);
constexpr int kInfoDown = quadId(CoppaController::kAtlas, 7);
constexpr int kInfoCaption = quadId(CoppaController::kAtlas, 9);
constexpr int kWarning = quadId(CoppaController::kAtlas, 5);
constexpr int kWarningText = quadId(CoppaController::kAtlas, 8);
constexpr int kContinuePlace = quadId(CoppaController::kAtlas, 10);

const RGBAColor kTitleColour(1, 1, 0.8353f, 1);
const RGBAColor kWarningColour(0.9137f, 0.3059f, 0.0510f, 1);

// The shake: x offsets from the warning's place, 0.05 s apart.
constexpr float kShakeOffsets[] = {9, -6, 6, -9, 9, 0};
constexpr float kShakeStep = 0.05f;

KaF::TextElement* fittedText(int stringId, int box, RGBAColor colour) {
    TextBuilder b(nullptr);
    b.stringId = stringId;
    b.fitQuad = box;
    b.colour = colour;
    return b.build();
}

// An image of the quad carrying a fitted text, placed on the text's box.
Image* imageWithText(int imageQuad, int stringId, int textBox, RGBAColor colour) {
    Image* image = Image::createWithQuad(imageQuad);
    if (image) {
        // The text becomes the image's child, so whatever moves the image, such as the warning's
        // shake, carries the text along.
        image->addPivotChild(fittedText(stringId, textBox, colour));
    }
    return image;
}

// Changes the one touch bit and leaves the element's other flags as they were. Null is accepted
// because the delayed command may find its button gone and confirm may run without a continue
// button.
void setTouchable(BaseElement* e, bool touchable) {
    if (!e) {
        return;
    }
    if (touchable) {
        e->touchFlags |= TOUCH_FLAG_TOUCHABLE;
    } else {
        e->touchFlags &= ~static_cast<uint32_t>(TOUCH_FLAG_TOUCHABLE);
    }
}

} // namespace

CoppaController* CoppaController::allocAndAutorelease() {
    return autorelease(kaAlloc<CoppaController>());
}

CoppaController* CoppaController::initWithParent(View* parent) {
    if (!Pyx2View::init()) {
        return nullptr;
    }
    parentView = parent;
    setPivotQuadId(kScreenPivot);
    if (BaseElement* background = Factory::createMenuBackground(true)) {
        addChild(background);
    }
    addPivotChild(fittedText(stringIdOf(102), kTitleBox, kTitleColour));

    Image* infoUp = imageWithText(kInfoUp, stringIdOf(104), kInfoCaption, kWarningColour);
    Image* infoDown = imageWithText(kInfoDown, stringIdOf(104), kInfoCaption, kWarningColour);
    // The button needs both faces; when either is missing it is left out and the rest of the
    // screen is still built.
    if (infoUp && infoDown) {
        Button* info = Button::create(infoUp, infoDown, -1);
        info->setPivotQuadId(kInfoUp);
        info->addPressHandler([](Button*) {
            utility::openURL(KaF::TextServices::current().getString(stringIdOf(19)));
            playClickSound();
        });
        addPivotChild(info);
    }

    rollbar = kaAlloc<Rollbar>()->initWithDefaultAge(20);
    autorelease(rollbar);
    rollbar->setAnchors(TOP | LEFT);
    addPivotChild(rollbar);

    warning = imageWithText(kWarning, stringIdOf(103), kWarningText, kWarningColour);
    if (warning) {
        warning->setAnchors(HCENTER | VCENTER);
        addPivotChild(warning);
        Timeline* shake = Timeline::createWithMaxKeyFrames(8);
        // The frames hold absolute positions worked out once from the warning's x and y, so moving
        // the warning later would need a new shake. Each offset counts from the resting place, not
        // from the frame before: 9 right, 6 left, and so on, with the last 0 bringing it home.
        // That makes 1 + 6 = 7 of the 8 frames allowed and lasts 6 * 0.05 = 0.3 s.
        shake->addKeyFrame(KeyFrame::makePos(warning->x, warning->y, 0, 0));
        for (float offset : kShakeOffsets) {
            shake->addKeyFrame(KeyFrame::makePos(warning->x + offset, warning->y, 0, kShakeStep));
        }
        // confirm plays the shake by this id, 0.
        warning->addTimelinewithID(shake, 0);
    }

    AnimatedButtonEx* proceed = BH::createTextButton(BH::LONG, stringIdOf(44), {});
    if (proceed) {
        proceed->setPivotQuadId(kContinuePlace);
        proceed->setAnchors(HCENTER | VCENTER);
        addPivotChild(proceed);
        proceed->addPressHandler([this](Button*) { confirm(); });
        setTouchable(proceed, false);
        // The command holds only a weak reference, so it neither keeps the button alive nor
        // touches a deleted one if the screen goes before the delay ends.
        utility::weak<BaseElement> button(proceed);
        scheduleCommand(kContinueDelay, [button] { setTouchable(button.get(), true); });
        continueButton = proceed;
    }
    // The question cannot be skipped.
    setButtonHandler(KA_BUTTON_BACK, [] { return true; });
    return this;
}

void CoppaController::update(float dt) {
    // The base update may run code that releases this screen; the guard keeps it alive for the
    // member reads that follow.
    KaKeepAlive alive(this);
    Pyx2View::update(dt);
    if (continueButton && rollbar) {
        const int age = rollbar->getNumber();
        // Only the look changes here. A dimmed button still takes touches, so pressing it with an
        // age out of range reaches confirm and shakes the warning.
        continueButton->color.a = age >= 0 && age <= 99 ? 1.0f : 0.3f;
    }
}

void CoppaController::confirm() {
    KaKeepAlive alive(this);
    // A missing rollbar reads as -1, which fails the range test below like an age not yet chosen.
    const int age = rollbar ? rollbar->getNumber() : -1;
    if (age < 0 || age > 99) {
        if (warning) {
            warning->playTimeline(0);
        }
        return;
    }
    Preferences* prefs = Preferences::instance;
    if (prefs) {
        prefs->setBooleanForKey(true, Pyx2Preferences::PREFS_COPPA_SHOWN, false);
        // The shown flag above is set for every accepted age, the restriction only below the
        // limit: where the rule applies, 12 sets it and 13 does not. Nothing here clears a
        // restriction set before.
        if (StateHelper::doesCoppaLawApplyHere() && age < kRestrictedBelow) {
            prefs->setBooleanForKey(true, Pyx2Preferences::PREFS_COPPA_RESTRICTED, false);
        }
    }
    // A second press must not run the confirmation again while the screen is going away.
    setTouchable(continueButton, false);
    if (prefs) {
        prefs->setIntForKey(age, Pyx2Preferences::PREFS_USER_AGE, false);
    }
    deactivate();
}

ResourceBundle CoppaController::requiredResources() {
    ResourceBundle packs;
    packs.addResources(PACK_COPPA);
    packs.addResources(PACK_MENU_COMMON);
    return packs;
}

void CoppaController::freeRequiredResources() {
    ResourceMgr* manager = LoadingLogic::resources();
    if (!manager) {
        return;
    }
    // The screen loaded to follow (the map needs the menu pack too) keeps what it asked for.
    BrixRootController* root = BrixRootController::shared();
    // Both packs are lists of resource ids ended by -1, which is where the inner loop stops. Being
    // static, the method works without a live screen and takes the manager and the root from their
    // own lookups.
    for (const int* pack : {PACK_COPPA, PACK_MENU_COMMON}) {
        for (int i = 0; pack[i] != -1; ++i) {
            // The test is made for each resource, not each pack, so a pack can be freed in part.
            // Without a root there is no following screen to respect and everything goes.
            if (!root || root->firstScreenResources.resources.count(pack[i]) == 0) {
                manager->freeResource(pack[i]);
            }
        }
    }
}

void CoppaController::onDeactivated() {
    freeRequiredResources();
}
