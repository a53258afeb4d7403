#include "game/screens/popups/PopupHelper.h"

#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "kaframework/core/Strings.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/Pyx3Popup.h"

namespace {

utility::shared<KaString> text(int index) {
    return utility::shared<KaString>(KaF::TextServices::current().getString(stringIdOf(index)));
}

// The answer reaches the accessor once: a button's own answer takes the close handler away first.
void answer(Pyx3Popup* popup, bool accept) {
    if (BrixCloudAccessor* cloud = brixCloudAccessor()) {
        cloud->turnOnOff(accept);
        if (accept) {
            cloud->syncProgressWithPendingSnapshot();
            cloud->syncPurchasesWithPendingSnapshot();
        }
        cloud->onCloudNotificationShown();
    }
    if (popup) {
        popup->onClose = nullptr;
        popup->hide();
    }
}

} // namespace

void PopupHelper::showNotice(int stringIndex) {
    PopupBuilder b;
    b.description = text(stringIndex);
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
