/*
 * Builds the energy popup and turns its button presses and ad callbacks into events. init
 * assembles the bar, countdown, animation and two buttons into one content element, hands it to
 * the base popup, then adds the stardust counter and subscribes to dust and energy changes. Those
 * changes and the end of the countdown all lead to updateValues, which redraws the counter. A
 * refill spends dust and posts EnergyRestored, while the ad callbacks handle sound and post
 * VideoAdWatched or open a failure popup.
 */
#include "game/screens/store/EnergyPopup.h"

#include "common/classes/Local/General/ServerConfig/BalanceConfiguration.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/Store/DustHelper.h"
#include "common/classes/Local/Store/Sources.h"
#include "game/screens/store/StorePopup.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ElementHelpers.h"
#include "kaframework/widgets/SmallWidgets.h"

#include <chrono>
#include <optional>

namespace {

const RGBAColor kCountdownColour(241 / 255.0f, 112 / 255.0f, 28 / 255.0f, 1);
const RGBAColor kEnergyPriceColour(19 / 255.0f, 117 / 255.0f, 238 / 255.0f, 1);
const RGBAColor kDimmedButton(1, 1, 1, 0.3f);

// Wall-clock seconds since the epoch with their fraction, so the value jumps when the device clock
// is changed.
double energyNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Makes the shared face of both buttons. With a fitQuad the picture is scaled into that quad and
// placed by it; with -1 it keeps its own size and sits in the middle of the face. Returns null
// when the face picture is missing, which is why init tests both buttons before using them.
AnimatedButtonEx* energyButton(int textIndex, int image, int fitQuad, std::optional<int> price) {
    Image* face = Image::createWithQuad(quadId(EnergyPopup::kAtlas, 3));
    if (!face) {
        return nullptr;
    }
    if (Image* picture = Image::createWithQuad(image)) {
        if (fitQuad != -1) {
            picture->scaleToFitSize(getQuadSize(fitQuad), false, true);
            picture->setPivotQuadId(fitQuad);
            picture->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
            face->addPivotChild(picture);
        } else {
            picture->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
            face->addChild(picture);
        }
    }
    // This tests whether a price was given, not its value: a price of 0 is still drawn as "0",
    // while nullopt leaves the number out.
    if (price) {
        TextBuilder b(KaString::createWithUtf8(std::to_string(*price).c_str()));
        b.fitQuad = quadId(EnergyPopup::kAtlas, 6);
        b.colour = kEnergyPriceColour;
        b.secondColour = kEnergyPriceColour;
        if (KaF::TextElement* text = b.build()) {
            text->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
            face->addPivotChild(text);
        }
    }
    face->setPivotQuadId(quadId(91, 20));
    return BH::createTextButton(BH::LONG, stringIdOf(textIndex), {face});
}

} // namespace

EnergyPopup* EnergyPopup::allocAndAutorelease() {
    return kaAllocAndAutorelease<EnergyPopup>();
}

EnergyPopup* EnergyPopup::init() {
    // The fallback gives the later addPivotChild calls a parent even when the atlas element cannot
    // be made.
    BaseElement* content = EH::createElement(quadId(kAtlas, 0), {});
    if (!content) {
        content = BaseElement::create();
    }
    poolBar = ProgressElement::allocAndAutorelease()->init(
        1, 1, {quadId(kAtlas, 13), quadId(kAtlas, 14), quadId(kAtlas, 17), -1});
    if (poolBar) {
        poolBar->addPivotChild(Image::createWithQuad(quadId(kAtlas, 19)));
        poolBar->addPivotChild(Image::createWithQuad(quadId(kAtlas, 18)));
    }
    TextBuilder look(nullptr);
    look.fitQuad = quadId(kAtlas, 8);
    look.colour = kCountdownColour;
    look.secondColour = kCountdownColour;
    countdown = CountdownElement::allocAndAutorelease()->initWith(energyNow(), KaString::createWithAscii("%1"), look);
    // The handlers below are stored in the popup's own children, in its commands and in the event
    // bus. A strong reference there could keep the popup alive through its own buttons, so each
    // one takes this weak one and checks it.
    utility::weak<EnergyPopup> self(this);
    if (countdown) {
        countdown->setAnchors(HCENTER | VCENTER);
        countdown->finishedHandler = [self](CountdownElement*) {
            if (EnergyPopup* p = self.get()) {
                p->updateValues(Events::EnergyChanged::Unknown);
            }
        };
    }

    BaseElement* header = EH::createImage(quadId(kAtlas, 10), {Image::createWithQuad(quadId(kAtlas, 11))});
    energyAnimation = FlashAnimation::createWithScenes(kEnergyTree, 2);
    if (energyAnimation) {
        energyAnimation->setTimelineLoopType(2, TIMELINE_REPLAY);
        energyAnimation->playTimeline(2);
        energyAnimation->setAnchors(HCENTER | VCENTER);
        if (header) {
            header->addChild(energyAnimation);
        }
    }

    const Configuration* config = Configuration::instance();
    // Read once, so the number drawn on the button and the amount refill spends stay the same even
    // if the configuration changes while the popup is open. Without a balance configuration it is
    // 0.
    refillPrice = config && config->balance ? config->balance->refillPrice : 0;
    refillButton = energyButton(kRefillText, kDustIcon, quadId(kAtlas, 5), refillPrice);
    if (refillButton) {
        refillButton->addPressHandler([self](Button*) {
            if (EnergyPopup* p = self.get()) {
                p->refill();
            }
        });
        refillButton->setPivotQuadId(quadId(kAtlas, 1));
        refillButton->setAnchors(HCENTER | VCENTER);
    }
    watchButton = energyButton(kWatchText, quadId(kAtlas, 4), -1, std::nullopt);
    if (watchButton) {
        watchButton->addPressHandler([self](Button*) {
            if (EnergyPopup* p = self.get()) {
                ExternalAdsPresenter::instance()->showAds(p, ExternalAdsPresenter::KIND_REWARDED_VIDEO, {});
            }
        });
        watchButton->setPivotQuadId(quadId(kAtlas, 2));
        watchButton->setAnchors(HCENTER | VCENTER);
    }

    TextBuilder title(nullptr);
    title.stringId = stringIdOf(kTitleText);
    title.fitQuad = quadId(kAtlas, 24);
    // Outlined: the popup's paper is as pale as the builder's default text.
    title.highlighted = true;
    content->addPivotChild(title.build());
    if (header) {
        header->setAnchors(HCENTER | VCENTER);
        content->addPivotChild(header);
    }
    countdownPlate = EH::createImage(quadId(kAtlas, 7), {countdown, Image::createWithQuad(quadId(kAtlas, 9))});
    if (countdownPlate) {
        content->addPivotChild(countdownPlate);
    }
    if (BaseElement* barPlate = EH::createImage(quadId(kAtlas, 12), {poolBar})) {
        content->addPivotChild(barPlate);
    }
    if (refillButton) {
        content->addPivotChild(refillButton);
    }
    if (watchButton) {
        content->addPivotChild(watchButton);
    }
    // The base popup receives the finished content. The stardust counter is added afterwards to
    // the popup itself, so it is placed against the popup's corner and not inside the content.
    Pyx3Popup::init(content, {}, true, true);

    if (FlashAnimation* counter = FlashAnimation::createWithScenes(kCounterTree, 0, 1, 2)) {
        if (BaseElement* icon = counter->getChildWithName(KaString::createWithAscii("_icon"))) {
            if (Image* image = Image::createWithQuad(kDustIcon)) {
                // The picture is scaled to the size of the tree's icon slot, so replacing the icon
                // does not need a change to the counter's scene.
                image->scaleToFitSize(Vector(icon->width, icon->height), false, true);
                image->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
                icon->addChild(image);
            }
        }
        counter->setName(KaString::createWithAscii("stardust_counter"));
        counter->setAnchors(LEFT | TOP, LEFT | TOP);
        addChild(counter);
        stardustCounter = counter;
    }
    dimWatchButton();
    // A repeating command, run every half second: whatever else changes the button's colour or
    // touch flag in between is overwritten at the next run.
    scheduleCommand(
        kWatchRefresh,
        [self] {
            if (EnergyPopup* p = self.get()) {
                p->dimWatchButton();
            }
        },
        true);
    dustChanged = sharedEventBus().subscribe<Events::HardCurrencyChanged>([self](const Events::HardCurrencyChanged&) {
        if (EnergyPopup* p = self.get()) {
            p->updateValues(Events::EnergyChanged::Unknown);
        }
    });
    energyChanged = sharedEventBus().subscribe<Events::EnergyChanged>([self](const Events::EnergyChanged& e) {
        if (EnergyPopup* p = self.get()) {
            p->updateValues(e.reason);
        }
    });
    // This first call fills in the counter and sets countdownFlagged, so the plate's vanishing
    // animation can start from the next call on.
    updateValues(Events::EnergyChanged::Unknown);
    playSound(kOpenSound, 0, 1.0f);
    return this;
}

// The handles go first, so the popup holds no subscription while it is torn down. The presenter's
// delegate is cleared only if it is still this popup; a delegate set by someone else since then is
// left in place. The base dealloc comes last because the lines above still use the members.
void EnergyPopup::dealloc() {
    dustChanged = SubscriptionHandle();
    energyChanged = SubscriptionHandle();
    if (ExternalAdsPresenter::instance()->delegate == this) {
        ExternalAdsPresenter::instance()->delegate = nullptr;
    }
    Pyx3Popup::dealloc();
}

void EnergyPopup::dimWatchButton() {
    if (watchButton) {
        watchButton->color = kDimmedButton;
        // Clears the touchable bit alone and leaves the other touch flags as they were.
        watchButton->touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
    }
}

void EnergyPopup::show() {
    // Posted before the base call, so listeners run ahead of the popup's own show; close keeps the
    // same order.
    sharedEventBus().post(Events::EnergyPopupShown{});
    Pyx3Popup::show();
}

void EnergyPopup::close() {
    sharedEventBus().post(Events::EnergyPopupClosed{});
    Pyx3Popup::close();
}

void EnergyPopup::refill() {
    // Leaves before any dust is spent when the stored value is exactly 0, so a press in that state
    // costs nothing.
    if (SecureProps::SS_SATIETY_ENERGY.get() == 0) {
        return;
    }
    // When the dust does not cover the price, the store opens on its money tab and the method
    // returns without spending or closing this popup.
    if (!DustHelper::canSpendDust(refillPrice, Sources::ENERGY)) {
        StorePopup::show(StorePopup::MONEY, Sources::DUSTLACK, true);
        return;
    }
    DustHelper::spendDust(refillPrice, Sources::ENERGY);
    // The event is posted after the spending, so its listeners run when the dust has already been
    // taken.
    Events::EnergyRestored restored;
    restored.reason.reset(KaString::createWithAscii("dust"));
    sharedEventBus().post(restored);
    for (int sound : kRefillSounds) {
        playSound(sound, 0, 1.0f);
    }
}

// The reason is not read, so dust changes, energy changes and the countdown's end are treated
// alike. The keep-alive holds the popup until the method returns, even if something called from
// here drops the last other reference.
void EnergyPopup::updateValues(Events::EnergyChanged::Reason) {
    KaKeepAlive alive(this);
    if (closing) {
        addShield();
        utility::weak<EnergyPopup> self(this);
        if (energyAnimation) {
            if (Timeline* t = energyAnimation->getTimeline(2)) {
                t->completion = [self](Timeline*) {
                    if (EnergyPopup* p = self.get()) {
                        p->scheduleCommand(1.5f, [self] {
                            if (EnergyPopup* q = self.get()) {
                                q->hide();
                            }
                        });
                    }
                };
            }
        }
    }
    if (poolBar) {
        poolBar->updateProgress(1.0f);
    }
    // Two conditions guard the animation: the flag is false on the very first call, and a plate
    // that already has timeline 0 does not get a second one. The plate therefore shrinks away
    // once, on the second or a later call.
    if (countdownFlagged && countdownPlate && !countdownPlate->getTimeline(0)) {
        Timeline* t = Timeline::createWithMaxKeyFrames(6);
        // Each time counts from the frame before it: the plate grows to 1.1 in 0.2 seconds and
        // shrinks to nothing in another 0.4. The three colour frames repeat the current colour, so
        // only the size changes.
        t->addKeyFrame(KeyFrame::makeScale(1, 1, 1, 0));
        t->addKeyFrame(KeyFrame::makeScale(1.1f, 1.1f, 2, 0.2f));
        t->addKeyFrame(KeyFrame::makeScale(0, 0, 2, 0.4f));
        t->addKeyFrame(KeyFrame::makeColor(countdownPlate->color, 1, 0));
        t->addKeyFrame(KeyFrame::makeColor(countdownPlate->color, 1, 0.2f));
        t->addKeyFrame(KeyFrame::makeColor(countdownPlate->color, 1, 0.3f));
        utility::weak<BaseElement> plate(countdownPlate);
        // The timeline belongs to the plate, so its completion refers to the plate weakly.
        // Disabling it at the end takes the shrunken plate out of use.
        t->completion = [plate](Timeline*) {
            if (BaseElement* p = plate.get()) {
                p->setEnabled(false);
            }
        };
        countdownPlate->addTimelinewithID(t, 0);
        countdownPlate->playTimeline(0);
    }
    countdownFlagged = true;
    if (stardustCounter) {
        if (BaseElement* text = stardustCounter->getChildWithName(KaString::createWithAscii("_text"))) {
            // The old number is removed first, otherwise each update would lay a new one over it.
            text->removeAllChildren();
            TextBuilder b(KaString::createWithUtf8(std::to_string(SecureProps::SS_STARDUST.get()).c_str()));
            b.boxSize = Vector(text->width, text->height);
            if (KaF::TextElement* number = b.build()) {
                number->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
                text->addChild(number);
            }
        }
    }
    // Reset on every call, so the shield and the delayed hide above are set up once for each time
    // the flag is raised.
    closing = false;
}

void EnergyPopup::showVideoFailed() {
    utility::weak<EnergyPopup> self(this);
    // Run as a command of this popup instead of directly in the ad callback that asked for it. The
    // lambda captures nothing, and the message it builds is a popup of its own whose button hides
    // that message alone.
    scheduleCommand(0, [] {
        PopupBuilder builder;
        builder.description.reset(KaF::TextServices::current().getString(stringIdOf(kVideoFailedText)));
        Pyx3Popup::ButtonParameters ok;
        ok.caption.reset(KaF::TextServices::current().getString(stringIdOf(kOkText)));
        ok.handler = [](Pyx3Popup* p) { p->hide(); };
        builder.addButton(ok);
        if (Pyx3Popup* popup = builder.build()) {
            popup->show();
        }
    });
}

void EnergyPopup::onError(ExternalAdsPresenter*, const Params&) {
    showVideoFailed();
}

void EnergyPopup::onExternalAdsPreShow(ExternalAdsPresenter*, const Params& params) {
    // The same kind test guards the resume in onExternalAdsPostShow, so sound is paused and
    // resumed for the same ads. The two tests have to change together.
    if (params.kind == ExternalAdsPresenter::KIND_REWARDED_VIDEO) {
        if (SoundMgr* sounds = SoundMgr::current()) {
            sounds->pause();
        }
    }
    if (watchButton) {
        // The watch button stops updating while the ad is up and starts again in
        // onExternalAdsPostShow.
        watchButton->updateable = false;
    }
}

void EnergyPopup::onExternalAdsPostShow(ExternalAdsPresenter*, const Params& params) {
    dimWatchButton();
    if (watchButton) {
        watchButton->updateable = true;
    }
    if (params.kind == ExternalAdsPresenter::KIND_REWARDED_VIDEO) {
        if (SoundMgr* sounds = SoundMgr::current()) {
            sounds->resume();
            sounds->unpause();
        }
    }
    // A watched value of 0.95 or more counts as seen and posts the event; 0.9, for example, leads
    // to the failure popup instead.
    if (params.watched >= 0.95f) {
        Events::VideoAdWatched watched;
        watched.type = 3;
        sharedEventBus().post(watched);
    } else {
        showVideoFailed();
    }
}
