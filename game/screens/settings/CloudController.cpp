/*
 * Asks whether progress is to be kept in the cloud and carries out the answer. Accepting raises
 * the busy overlay and waits for a refresh whose callback lowers it, merges the data on success
 * and closes the screen either way; declining finishes at once. The callbacks hold the screen
 * weakly, so an answer that arrives after it is gone still completes the cloud work.
 */
#include "game/screens/settings/CloudController.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/screens/settings/SettingsSubScreens.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/Strings.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ElementHelpers.h"
#include "kaframework/widgets/Processing.h"

namespace {

// Without preferences the answer is simply not recorded.
void setCloudNotificationShown(bool shown) {
    if (Preferences* p = Preferences::instance) {
        p->setBooleanForKey(shown, Pyx2Preferences::PREFS_CLOUD_NOTIFICATION_SHOWED, false);
    }
}

} // namespace

CloudController* CloudController::allocAndAutorelease() {
    return autorelease(kaAlloc<CloudController>());
}

CloudController* CloudController::initWithParent(View* parent) {
    if (!Pyx2View::init()) {
        return nullptr;
    }
    parentView = parent;
    setPivotQuadId(kScreenPivot);
    if (BaseElement* background = Factory::createMenuBackground(true)) {
        addChild(background);
    }
    TextBuilder title(nullptr);
    title.stringId = stringIdOf(kTitleText);
    title.fitQuad = kTitlePlace;
    if (KaF::TextElement* t = title.build()) {
        t->setAnchors(HCENTER | VCENTER);
        addPivotChild(t);
    }
    utility::weak<CloudController> self(this);
    // Uses this only while the button is being made; the stored press handler reaches the screen
    // through the weak pointer, so it does nothing once the screen is gone.
    auto button = [this, self](int text, int place, void (CloudController::*action)()) {
        AnimatedButtonEx* b = BH::createTextButton(BH::LONG, stringIdOf(text), {});
        if (b) {
            b->setPivotQuadId(place);
            b->setAnchors(HCENTER | VCENTER);
            b->addPressHandler([self, action](Button*) {
                if (CloudController* s = self.get()) {
                    (s->*action)();
                }
            });
            addPivotChild(b);
        }
        return b;
    };
    declineButton = button(kDeclineText, kDeclinePlace, &CloudController::decline);
    acceptButton = button(kAcceptText, kAcceptPlace, &CloudController::accept);
    addSettingsCloseButton(this);
    return this;
}

bool CloudController::processButtonDown(KA_BASE_BUTTON_EVENT event) {
    // While the overlay is up, back is still taken but does nothing, so the screen cannot be
    // closed in the middle of a refresh.
    if (event == KA_BUTTON_BACK && !Pyx2ProcessingSupervisor::instance()->overlay) {
        playClickSound();
        deactivate();
    }
    return true;
}

void CloudController::accept() {
    // The callback can run before this method returns, as it does when there is no accessor, and
    // it deactivates the screen.
    KaKeepAlive alive(this);
    BrixCloudAccessor* cloud = brixCloudAccessor();
    if (cloud) {
        cloud->turnOnOff(true);
    }
    // Progress restored from the cloud does not start again at the first level.
    CommonProps::COMMON_SHOULD_PLAY_INTRO.set(false);
    // Paired with the yield in the callback, so the callback has to run once on every path;
    // otherwise the overlay would stay up or be given back too often.
    Pyx2ProcessingSupervisor::instance()->acquire();
    setCloudNotificationShown(true);
    utility::weak<CloudController> self(this);
    auto done = [self](bool ok) {
        // Comes before any check, so the overlay goes away even when the refresh failed or the
        // screen no longer exists.
        Pyx2ProcessingSupervisor::instance()->yield();
        // Looked up again rather than captured, since the answer may come much later.
        BrixCloudAccessor* accessor = brixCloudAccessor();
        if (ok && accessor) {
            accessor->syncProgressWithCloud();
            accessor->tryToRestorePurchasesFromCloud();
            accessor->storePurchasesInCloud();
            // Posted after the cloud calls above, so listeners are told only once those have been
            // made.
            sharedEventBus().post(Events::CloudProgressRestored{});
        }
        if (CloudController* s = self.get()) {
            s->deactivate();
        }
    };
    if (cloud) {
        cloud->refresh(done);
    } else {
        // Without an accessor the answer counts as a failure: nothing is restored, but the overlay
        // is lowered and the screen closes.
        done(false);
    }
}

void CloudController::decline() {
    KaKeepAlive alive(this);
    if (BrixCloudAccessor* cloud = brixCloudAccessor()) {
        cloud->turnOnOff(false);
    }
    // Stores the opposite of what accept stores.
    setCloudNotificationShown(false);
    deactivate();
}
