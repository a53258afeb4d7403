/*
 * Shows the reward bowl and turns its buttons into changes of state. The state, timer and reward
 * belong to rules; this class picks the matching looping scene and button in
 * setAnimationAndButton. A change goes through the rules first, then playOnce runs a transition
 * scene, and timelineFinished rebuilds the bowl from whatever state the rules hold by then. update
 * drives the cooking countdown and the periodic save, bus events resync or save the timer, and a
 * watched rewarded video speeds the cooking up.
 */
#include "game/screens/mapoverlays/Bowl.h"

#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/BowlConfiguration.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/promotion/SponsorshipManager.h"
#include "game/screens/popups/PopupHelper.h"
#include "game/screens/root/BrixRootController.h"
#include "kaframework/core/Strings.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ElementHelpers.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <string>

namespace {

constexpr int kBowlCentre = HCENTER | VCENTER;
// Starts after which the bowl asks for its reminder.
constexpr int kAskOnLaunches[] = {1, 3, 10};
// Frame time since the last save, shared by all bowls.
float sinceSave = 0;

// Falls back to a default-built configuration when none is loaded or it has no bowl part. Callers
// ask again at each use, so a configuration that arrives later takes effect.
const BowlConfiguration& bowlConfiguration() {
    static const BowlConfiguration none;
    const Configuration* c = Configuration::instance();
    return c && c->bowl ? *c->bowl : none;
}

KaF::TextElement* bowlText(const std::string& s, RGBAColor colour, int font = 85) {
    TextBuilder b(KaString::createWithUtf8(s.c_str()));
    b.colour = colour;
    b.font = font;
    return b.build();
}

// The countdown in a light sky blue: the deeper blue of the bowl's art sank into the dark side panel.
KaF::TextElement* countdownText(const std::string& s) {
    return bowlText(s, RGBAColor(128 / 255.0f, 196 / 255.0f, 1, 1));
}

} // namespace

Bowl* Bowl::create() {
    return kaAllocAndAutorelease<Bowl>()->init();
}

Bowl* Bowl::init() {
    // The state must be restored before setAnimationAndButton below, which chooses the scene and
    // the button from it.
    rules.restore(bowlConfiguration());
    if (!BaseElement::init()) {
        return nullptr;
    }
    SponsorshipManager* sponsorship = SponsorshipManager::instance();
    animation = copyAnimationResource(SponsorshipManager::bowlTree(sponsorship->sponsor));
    if (animation) {
        for (int scene : {EMPTY_IDLE, COOKING, FULL_IDLE}) {
            if (Timeline* t = animation->getTimeline(scene)) {
                t->loopType = TIMELINE_REPLAY;
            }
        }
        // The sparks add their light to what lies under them; the art numbers them 1 to 15 without 11.
        for (int spark = 1; spark <= 15; ++spark) {
            // Two digits in the name: spark 7 gives particle_07, spark 12 gives particle_12.
            const std::string name = (spark < 10 ? "particle_0" : "particle_") + std::to_string(spark);
            BaseElement* part = animation->getChildWithName(KaString::createWithAscii(name.c_str()));
            if (part && spark != 11) {
                part->blendingMode = BLENDING_ADDITIVE;
            }
        }
        // Relies on the scene numbers running without a break from EMPTY_IDLE to EMPTYING. A
        // transition scene numbered outside that range would not report its end here, and the bowl
        // would stay in it.
        for (int scene = EMPTY_IDLE; scene <= EMPTYING; ++scene) {
            if (Timeline* t = animation->getTimeline(scene)) {
                t->delegate = this;
            }
        }
        setSize(Vector(animation->width, animation->height));
        animation->setAnchors(LEFT | TOP);
        addChild(animation);
        sponsorship->addBowlButton(animation);
    }
    setAnimationAndButton();
    if (BaseElement* holder = part("_time")) {
        // Added now because update finds the holder through the text's parent.
        timeText = countdownText("");
        if (timeText) {
            timeText->setAnchors(LEFT | VCENTER);
            holder->addChild(timeText);
        }
    }
    utility::weak<Bowl> self(this);
    auto resync = [self](auto) {
        if (Bowl* b = self.get()) {
            b->rules.resync();
        }
    };
    auto& bus = sharedEventBus();
    subscriptions.push_back(bus.subscribe<Events::ServerTimeUpdated>(resync));
    subscriptions.push_back(bus.subscribe<Events::StoreWillClose>(resync));
    subscriptions.push_back(bus.subscribe<Events::MapViewShown>(resync));
    subscriptions.push_back(bus.subscribe<Events::SettingsWillClose>(resync));
    subscriptions.push_back(bus.subscribe<Events::WillEnterForeground>([self](auto) {
        if (Bowl* b = self.get()) {
            b->rules.secondsShown = b->rules.timer.secondsLeft();
        }
    }));
    // The system may end a background process without dealloc running, so the timer is saved here
    // as well.
    subscriptions.push_back(bus.subscribe<Events::DidEnterBackground>([self](auto) {
        if (Bowl* b = self.get()) {
            b->rules.saveTimer();
        }
    }));
    return this;
}

// The timer is saved first, while rules and its owner are whole, so the next visit's bowl can
// restore it.
void Bowl::dealloc() {
    rules.saveTimer();
    // The presenter keeps its delegate unretained.
    if (ExternalAdsPresenter* presenter = ExternalAdsPresenter::instance(); presenter->delegate == this) {
        presenter->delegate = nullptr;
    }
    subscriptions.clear();
    BaseElement::dealloc();
}

void Bowl::playOnce(int scene) {
    Timeline* t = animation ? animation->getTimeline(scene) : nullptr;
    if (!t) {
        // Art without the scene: the state it leads to shows at once.
        timelineFinished(nullptr);
        return;
    }
    animation->stopAllTimelines();
    animation->playTimeline(scene);
}

BaseElement* Bowl::part(const char* name) {
    return animation ? animation->getChildWithName(KaString::createWithAscii(name)) : nullptr;
}

// Rebuilds scene and button from rules.state, whatever was shown before. The old button leaves its
// holder and the pointer is cleared first, so COOKING, which makes no button, ends with none.
void Bowl::setAnimationAndButton() {
    KaKeepAlive alive(this);
    BaseElement* holder = part("_bowl_button");
    if (holder) {
        holder->removeAllChildren();
    }
    button = nullptr;
    if (animation) {
        animation->stopAllTimelines();
    }
    collecting = false;
    utility::weak<Bowl> self(this);
    switch (rules.state) {
    case BowlRules::FULL:
        if (SoundMgr* sound = SoundMgr::current()) {
            // Ends the boiling sound that the COOKING case started.
            sound->stop(kBoilSound, 1);
        }
        if (animation) {
            animation->playTimeline(FULL_IDLE);
        }
        button = Factory::createLongAnimatedButtonExWithStringBidDelegate(
            KaF::TextServices::current().getString(stringIdOf(kCollectText)), 0, nullptr);
        if (button) {
            button->addPressHandler([self](Button*) {
                if (Bowl* b = self.get()) {
                    b->collectPressed();
                }
            });
        }
        // The reward has to be set before composeRewardView, which reads its type and amount from
        // SecureProps. After a filling in update this is the second setReward for the same bowl,
        // so the call must bear repeating.
        rules.setReward(bowlConfiguration(), static_cast<int64_t>(std::time(nullptr)));
        composeRewardView();
        break;
    case BowlRules::COOKING:
        playSound(kBoilSound, -1, boilVolume);
        if (animation) {
            animation->playTimeline(COOKING);
        }
        break;
    case BowlRules::EMPTY:
        if (animation) {
            animation->playTimeline(EMPTY_IDLE);
        }
        button = Factory::createLongAnimatedButtonExWithStringBidDelegate(
            KaF::TextServices::current().getString(stringIdOf(kStartText)), 0, nullptr);
        if (button) {
            button->addPressHandler([self](Button*) {
                if (Bowl* b = self.get()) {
                    b->startPressed();
                }
            });
            // The wait before the next start is still running; update enables the button when it
            // is over.
            if (rules.storedSecondsLeft() > 0) {
                button->setEnabled(false);
            }
        }
        break;
    }
    if (button && holder) {
        button->setAnchors(kBowlCentre);
        holder->addChild(button);
    }
}

// Clears the reward that was shown during the transition. After FILLING the FULL case composes it
// again; after EMPTYING it stays away.
void Bowl::timelineFinished(Timeline*) {
    for (const char* name : {"_reward_icon", "_reward_count"}) {
        if (BaseElement* holder = part(name)) {
            holder->removeAllChildren();
        }
    }
    setAnimationAndButton();
}

void Bowl::composeRewardView() {
    const std::string type = SecureProps::SS_BOWL_REWARD_TYPE.get();
    const int icon = type == "hints"      ? kHintsIcon
                     : type == "stardust" ? kStardustIcon
                     : type == "potions"  ? kPotionsIcon
                                          : -1;
    // A reward type without an icon cannot be shown, so the stored reward is dropped and the bowl
    // counts as empty. When this happens ahead of FILLING, the end of that scene brings up the
    // empty bowl.
    if (icon < 0) {
        SecureProps::SS_BOWL_REWARD_TYPE.set("");
        SecureProps::SS_BOWL_REWARD_AMOUNT.set(0);
        rules.state = BowlRules::EMPTY;
        return;
    }
    if (BaseElement* holder = part("_reward_icon")) {
        holder->removeAllChildren();
        if (Image* image = Image::createWithQuad(icon)) {
            image->setAnchors(kBowlCentre);
            holder->addChild(image);
        }
    }
    if (BaseElement* holder = part("_reward_count")) {
        holder->removeAllChildren();
        if (KaF::TextElement* count =
                bowlText(std::to_string(SecureProps::SS_BOWL_REWARD_AMOUNT.get()), RGBAColor(1, 1, 1, 1))) {
            count->setAnchors(kBowlCentre);
            holder->addChild(count);
        }
    }
}

void Bowl::forceFull() {
    KaKeepAlive alive(this);
    if (button) {
        button->setEnabled(false);
    }
    // The order matters: the rules settle the reward, composeRewardView draws it, and playOnce
    // comes last because without the scene it rebuilds the bowl at once.
    rules.forceFull(bowlConfiguration());
    composeRewardView();
    playOnce(FILLING);
}

void Bowl::startPressed() {
    KaKeepAlive alive(this);
    const bool used = CommonProps::COMMON_BOWL_USED.get();
    const bool online = BrixRootController::isNetworkReachable();
    // The first use works offline; once the bowl has been used, a start needs the network.
    if (used && !online) {
        PopupHelper::showNotice(kOfflineText);
        return;
    }
    if (button) {
        button->setEnabled(false);
    }
    // After a refused start the button is left disabled. While the rules stay EMPTY, update
    // enables it again as soon as no wait holds it.
    if (!rules.start(online)) {
        return;
    }
    playOnce(STARTING);
    playSound(kStartSound);
    const int launches = CommonProps::COMMON_BOWL_LAUNCHES.get();
    // The count is read after the start has gone through. Counts of 1, 3 and 10 ask, 2 does not,
    // and a player who has accepted the reminder is not asked again.
    const bool askNow =
        std::find(std::begin(kAskOnLaunches), std::end(kAskOnLaunches), launches) != std::end(kAskOnLaunches);
    if (askNow && StateHelper::canShowCOPPAContent() && !CommonProps::COMMON_ACCEPTED_BOWL_NOTIFICATION.get()) {
        PopupHelper::createBowlNotification();
    }
}

void Bowl::collectPressed() {
    KaKeepAlive alive(this);
    // Until EMPTYING ends the old collect button is still in place. This flag keeps update from
    // enabling it again once the rules are EMPTY, and setAnimationAndButton clears it.
    collecting = true;
    if (button) {
        button->setEnabled(false);
    }
    rules.collect();
    playSound(kCollectSound);
    playOnce(EMPTYING);
}

void Bowl::update(float dt) {
    KaKeepAlive alive(this);
    sinceSave += dt;
    if (sinceSave > kSavePeriod) {
        sinceSave = 0;
        rules.saveTimer();
    }
    BaseElement::update(dt);
    if (rules.state == BowlRules::COOKING) {
        // True ends the cooking. The rules must have left COOKING by then, or the next frame would
        // set the reward and start FILLING again.
        if (rules.tick(dt)) {
            rules.setReward(bowlConfiguration(), static_cast<int64_t>(std::time(nullptr)));
            composeRewardView();
            playOnce(FILLING);
        } else if (timeText && !rules.shownText.empty()) {
            // The holder is fetched before its children go, because the old text is one of them.
            // The new text must then take over timeText, or the next frame would use the removed
            // one.
            if (BaseElement* holder = timeText->parent) {
                holder->removeAllChildren();
                timeText = countdownText(rules.shownText);
                if (timeText) {
                    timeText->setAnchors(LEFT | VCENTER);
                    holder->addChild(timeText);
                }
            }
        }
    } else if (rules.state == BowlRules::EMPTY && button && !button->isEnabled()) {
        // Offline the button is enabled even during the wait, so a tap can reach startPressed and
        // its offline notice.
        const bool waiting = rules.storedSecondsLeft() > 0 && BrixRootController::isNetworkReachable();
        if (!waiting && !collecting) {
            button->setEnabled(true);
        }
    }
}

// Pauses the sound for a rewarded video only; onExternalAdsPostShow tests the same kind, so pause
// and resume stay paired.
void Bowl::onExternalAdsPreShow(ExternalAdsPresenter*, const Params& params) {
    if (params.kind != ExternalAdsPresenter::KIND_REWARDED_VIDEO) {
        return;
    }
    if (SoundMgr* sound = SoundMgr::current()) {
        sound->pause();
    }
}

void Bowl::onExternalAdsPostShow(ExternalAdsPresenter*, const Params& params) {
    if (params.kind != ExternalAdsPresenter::KIND_REWARDED_VIDEO) {
        return;
    }
    if (SoundMgr* sound = SoundMgr::current()) {
        sound->resume();
        sound->unpause();
    }
    // A share equal to kWatchedShare counts as watched. Below it there is only the notice, with no
    // event and no speed-up.
    if (params.watched < kWatchedShare) {
        scheduleVideoNotice();
        return;
    }
    Events::VideoAdWatched watched;
    watched.type = 2;
    sharedEventBus().post(watched);
    rules.speedUp(bowlConfiguration().speedupPercent);
}

void Bowl::onError(ExternalAdsPresenter*, const Params&) {
    scheduleVideoNotice();
}

void Bowl::scheduleVideoNotice() {
    // Goes through the scheduler even with no delay, so the popup is not opened from inside the
    // presenter's callback. The command captures nothing and does not depend on the bowl.
    scheduleCommand(0, [] { PopupHelper::showNoticeWithButton(kVideoNotWatchedText, kVideoNoticeButton); });
}
