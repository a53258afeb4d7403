#include "kaframework/widgets/WidgetPopupPresenter.h"

#include "kaframework/core/services/AlertPresenter.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/Pyx3Popup.h"

#include <algorithm>

namespace {

bool isShown(const KaF::AlertPresenter* alert) {
    std::vector<KaF::AlertPresenter*> shown = KaF::AlertPresenter::shownAlerts();
    return std::find(shown.begin(), shown.end(), alert) != shown.end();
}

// One row: a long button alone, medium ones side by side.
Pyx3Popup::Row buttonRow(const std::vector<KaString*>& titles, const std::function<void(int)>& pressed) {
    Pyx3Popup::Row row;
    for (size_t i = 0; i < titles.size(); ++i) {
        const int index = static_cast<int>(i);
        row.push_back({utility::shared<KaString>(titles[i]), titles.size() == 1 ? BH::LONG : BH::MEDIUM,
                       [pressed, index](Pyx3Popup*) { pressed(index); }});
    }
    return row;
}

// Modal as a system alert: the back button does nothing.
void swallowBack(Pyx3Popup* popup) {
    popup->setButtonHandler(KA_BUTTON_BACK, [] { return true; });
}

} // namespace

WidgetPopupPresenter::~WidgetPopupPresenter() {
    for (auto& [alert, popup] : popups_) {
        popup->onClose = nullptr;
    }
}

void WidgetPopupPresenter::showMessagePopup(int titleStringId, int textStringId) {
    PopupBuilder b;
    b.title.reset(KaF::TextServices::current().getString(titleStringId));
    b.description.reset(KaF::TextServices::current().getString(textStringId));
    b.closeButton = false;
    b.addButton({utility::shared<KaString>(KaString::createWithAscii("OK")), BH::LONG,
                 [](Pyx3Popup* popup) { popup->hide(); }});
    Pyx3Popup* popup = b.build();
    swallowBack(popup);
    popup->show();
}

void WidgetPopupPresenter::showAlert(KaF::AlertPresenter* alert) {
    if (!alert) {
        return;
    }
    if (popups_.count(alert)) {
        KaLog::warning("Alert \"%s\" is already shown", alert->title() ? alert->title()->getUtf8().c_str() : "");
        return;
    }
    PopupBuilder b;
    b.title.reset(alert->title());
    b.description.reset(alert->message());
    b.closeButton = false;
    if (alert->kind() == KaF::AlertPresenter::Kind::TextInput) {
        KaString* field = alert->fieldText();
        bool empty = field->text().empty();
        TextBuilder text(empty && alert->hint() ? alert->hint() : field);
        text.fitQuad = Pyx3Popup::kContentPivot;
        text.minScale = 0.5f;
        if (empty) {
            text.colour = RGBAColor(0.6f, 0.6f, 0.6f, 1);
        }
        b.addElement(text.build());
    }
    // The press reaches the alert only while it is shown: a popup on its way out presses nothing.
    utility::shared<KaF::AlertPresenter> pressedAlert(alert);
    b.addButtonRow(buttonRow(alert->buttonTitles(), [pressedAlert](int index) {
        if (isShown(pressedAlert.get())) {
            pressedAlert->clickedButtonAtIndex(index);
        }
    }));
    Pyx3Popup* popup = b.build();
    popup->onClose = [this](Pyx3Popup* closed) { forget(closed); };
    swallowBack(popup);
    popups_[alert].reset(popup);
    popup->show();
}

void WidgetPopupPresenter::dismissAlert(KaF::AlertPresenter* alert, int) {
    auto it = popups_.find(alert);
    if (it == popups_.end()) {
        return;
    }
    utility::shared<Pyx3Popup> popup = it->second;
    popups_.erase(it);
    popup->onClose = nullptr;
    if (!popup->closed) {
        popup->hide();
    }
}

Pyx3Popup* WidgetPopupPresenter::popupOf(const KaF::AlertPresenter* alert) const {
    auto it = popups_.find(alert);
    return it == popups_.end() ? nullptr : it->second.get();
}

void WidgetPopupPresenter::forget(const Pyx3Popup* popup) {
    for (auto it = popups_.begin(); it != popups_.end(); ++it) {
        if (it->second.get() == popup) {
            popups_.erase(it);
            return;
        }
    }
}
