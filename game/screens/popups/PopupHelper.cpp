/*
 * Builds and shows the game's small dialogs: plain notices, the cloud question, the bowl
 * notification question and the rating request with its support mail. Each one fills a
 * PopupBuilder with texts and button rows and shows the result only if build returned a popup. The
 * button lambdas capture nothing, because they run after the function that made them has returned.
 * They store the answer, call the cloud accessor or open a link, then hide the popup.
 */
#include "game/screens/popups/PopupHelper.h"

#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "kaframework/core/KaBuildConfig.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/core/services/ReviewRequest.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/UriEncoding.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/Pyx3Popup.h"

// Empty until it is assigned, so createBowlNotification tests it before the call; the process
// reset empties it again.
std::function<void()> PopupHelper::registerForRemoteNotification;

PROCESS_HOOK_RESET(ProcessHook::NotificationRegistration, [] { PopupHelper::registerForRemoteNotification = nullptr; });

const char* const CommonURLs::SOCIAL_PAGE = "https://example.org/brix";
const char* const CommonURLs::SOCIAL_ACCOUNT = "https://example.org/brix/news";

namespace {

// Takes a text index, not a string id: stringIdOf converts it. The shared pointer keeps the string
// alive while the builder uses it.
utility::shared<KaString> text(int index) {
    return utility::shared<KaString>(KaF::TextServices::current().getString(stringIdOf(index)));
}

// The answer reaches the accessor once: a button's own answer takes the close handler away first.
void answer(Pyx3Popup* popup, bool accept) {
    // The cloud is switched on before the pending snapshots are synced, and a refusal skips both
    // syncs. Either answer is recorded as shown. Without an accessor only the popup is closed.
    if (BrixCloudAccessor* cloud = brixCloudAccessor()) {
        cloud->turnOnOff(accept);
        if (accept) {
            cloud->syncProgressWithPendingSnapshot();
            cloud->syncPurchasesWithPendingSnapshot();
        }
        cloud->onCloudNotificationShown();
    }
    if (popup) {
        // Must come before hide: after an acceptance the close handler would otherwise send a
        // refusal and switch the cloud off again. popup is null when the close handler itself
        // calls, as the popup is already closing.
        popup->onClose = nullptr;
        popup->hide();
    }
}

} // namespace

// Has no button of its own, so closing it is left to the popup's own means.
void PopupHelper::showNotice(int stringIndex) {
    PopupBuilder b;
    b.description = text(stringIndex);
    if (Pyx3Popup* popup = b.build()) {
        popup->show();
    }
}

void PopupHelper::showNoticeWithButton(int stringIndex, int buttonText) {
    PopupBuilder b;
    b.description = text(stringIndex);
    b.addButtonRow({{text(buttonText), BH::MEDIUM, [](Pyx3Popup* popup) { popup->hide(); }}});
    if (Pyx3Popup* popup = b.build()) {
        popup->show();
    }
}

void PopupHelper::createCloudNotificationPopup() {
    PopupBuilder b;
    b.title = text(CLOUD_TITLE);
    b.description = text(CLOUD_MESSAGE);
    b.addButtonRow({{text(ACCEPT), BH::MEDIUM, [](Pyx3Popup* popup) { answer(popup, true); }},
                    {text(DECLINE), BH::MEDIUM, [](Pyx3Popup* popup) { answer(popup, false); }}});
    // Closed without a button: declined, the popup already on its way out.
    b.onClose = [](Pyx3Popup*) { answer(nullptr, false); };
    if (Pyx3Popup* popup = b.build()) {
        popup->show();
    }
}

void PopupHelper::createBowlNotification() {
    PopupBuilder b;
    b.description = text(BOWL_NOTIFICATION);
    b.addButtonRow({{text(ACCEPT), BH::MEDIUM,
                     [](Pyx3Popup* popup) {
                         // Stored whether or not a registration follows; Decline stores nothing.
                         CommonProps::COMMON_ACCEPTED_BOWL_NOTIFICATION.set(true);
                         Preferences* p = Preferences::instance;
                         // Missing preferences count as not asked yet. A request already made
                         // keeps the registration from being started again.
                         const bool asked =
                             p && p->getBooleanForKey(Pyx2Preferences::PREFS_PUSH_SERVER_REGISTRATION_REQUESTED);
                         if (!asked && registerForRemoteNotification) {
                             registerForRemoteNotification();
                         }
                         popup->hide();
                     }},
                    {text(DECLINE), BH::MEDIUM, [](Pyx3Popup* popup) { popup->hide(); }}});
    if (Pyx3Popup* popup = b.build()) {
        popup->show();
    }
}

void PopupHelper::createRateMe() {
    PopupBuilder b;
    b.description = text(RATE_MESSAGE);
    b.addButtonRow({{text(RATE), BH::LONG, [](Pyx3Popup* popup) {
                         // Set by the press itself, before the review page opens, so it does not
                         // tell whether a review was written. The support button leaves it alone.
                         CommonProps::COMMON_ALREADY_RATED.set(true);
                         const std::string appId = std::to_string(KaBuildConfig::SELF_APP);
                         utility::openURL(makeReviewUrl(KaString::createWithUtf8(appId.c_str())));
                         popup->hide();
                     }}});
    b.addButtonRow({{text(SUPPORT), BH::LONG, [](Pyx3Popup* popup) {
                         supportRequest();
                         popup->hide();
                     }}});
    if (Pyx3Popup* popup = b.build()) {
        popup->show();
    }
}

// Version 1.4 gives "Brix 1.4 feedback".
std::string PopupHelper::supportSubject(const std::string& version) {
    return "Brix " + version + " feedback";
}

std::string PopupHelper::supportBody(const std::string& machine, const std::string& system) {
    return "Hi there, I play the game on " + machine + " with " + system + " and have an issue with it:";
}

std::string PopupHelper::supportLink(const std::string& subject, const std::string& body) {
    // Both fields are encoded because a raw & in the text would end the field and start another.
    // If encoding gives null the field is empty, and the link keeps its form.
    auto encoded = [](const std::string& s) {
        KaString* e = UriEncoding::encode(KaString::createWithUtf8(s.c_str()));
        return e ? e->getUtf8() : std::string();
    };
    return std::string("mailto:") + SUPPORT_ADDRESS + "?subject=" + encoded(subject) + "&body=" + encoded(body);
}

void PopupHelper::supportRequest() {
    // A null string becomes an empty one, so a missing version or model leaves a gap in the mail
    // instead of stopping it.
    auto utf8 = [](KaString* s) { return s ? s->getUtf8() : std::string(); };
    const std::string version = utf8(KaNative::ApplicationFunctionality::getVersion(false));
    // The machine as the system names it, and the system with its release.
    const std::string system = "Linux " + utf8(Device::getSystemVersion());
    const std::string link = supportLink(supportSubject(version), supportBody(utf8(Device::getModel()), system));
    utility::openURL(KaString::createWithUtf8(link.c_str()));
}
