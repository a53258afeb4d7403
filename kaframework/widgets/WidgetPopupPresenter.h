#pragma once
// WidgetPopupPresenter: the engine's popup presenter (KaF::PopupPresenter) drawn with the game's framed popups.
// An alert becomes a Pyx3Popup with its title, its message, its field for a text-input alert, and one button per
// alert button in index order; a press goes back to the alert, which decides and has the presenter close the
// popup. Like a system alert it stays until one of its buttons is pressed: no close button, and the back button
// is swallowed (a message popup, with nothing to answer, closes on back). A text-input alert's field takes the keyboard
// (KaNative::TextInput) while its popup is the newest one with a field: typed text goes into the alert through its
// input rules, and the popup shows it. The program makes one, installs it with KaF::setPopupPresenter and keeps it
// while installed. Main thread only.

#include "kaframework/core/services/PopupPresenter.h"
#include "kaframework/utility/shared.h"
#include "kaframework/widgets/Pyx3Popup.h"

#include <map>
#include <memory>
#include <vector>

class BaseElement;

class WidgetPopupPresenter : public KaF::PopupPresenter {
public:
    WidgetPopupPresenter();
    // Its popups stay on screen; their buttons still reach their alerts.
    ~WidgetPopupPresenter() override;
    WidgetPopupPresenter(const WidgetPopupPresenter&) = delete;
    WidgetPopupPresenter& operator=(const WidgetPopupPresenter&) = delete;

    // Both texts from the string table; one "OK" button closes it, and so does back.
    void showMessagePopup(int titleStringId, int textStringId) override;
    void showAlert(KaF::AlertPresenter* alert) override;
    void dismissAlert(KaF::AlertPresenter* alert, int buttonIndex) override;

    // The popup showing the alert, or null.
    Pyx3Popup* popupOf(const KaF::AlertPresenter* alert) const;
    // The element showing a text-input alert's field (its one child is the text), or null.
    BaseElement* fieldOf(const KaF::AlertPresenter* alert) const;

private:
    class AlertField;

    void forget(const Pyx3Popup* popup);
    // Drops the alert's field; the newest field left takes the keyboard.
    void dropField(const KaF::AlertPresenter* alert);

    std::map<const KaF::AlertPresenter*, utility::shared<Pyx3Popup>> popups_;
    // The fields of the shown text-input alerts, oldest first.
    std::vector<std::unique_ptr<AlertField>> fields_;
};
