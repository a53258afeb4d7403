#pragma once
// WidgetPopupPresenter: the engine's popup presenter (KaF::PopupPresenter) drawn with the game's framed popups.
// An alert becomes a Pyx3Popup with its title, its message, its field for a text-input alert, and one button per
// alert button in index order; a press goes back to the alert, which decides and has the presenter close the
// popup. Like a system alert it stays until one of its buttons is pressed: no close button, and the back button
// is swallowed. The program makes one, installs it with KaF::setPopupPresenter and keeps it while installed.
// Main thread only.

#include "kaframework/core/services/PopupPresenter.h"
#include "kaframework/utility/shared.h"
#include "kaframework/widgets/Pyx3Popup.h"

#include <map>

class WidgetPopupPresenter : public KaF::PopupPresenter {
public:
    WidgetPopupPresenter() = default;
    // Its popups stay on screen; their buttons still reach their alerts.
    ~WidgetPopupPresenter() override;
    WidgetPopupPresenter(const WidgetPopupPresenter&) = delete;
    WidgetPopupPresenter& operator=(const WidgetPopupPresenter&) = delete;

    // Both texts from the string table; one "OK" button closes it.
    void showMessagePopup(int titleStringId, int textStringId) override;
    void showAlert(KaF::AlertPresenter* alert) override;
    void dismissAlert(KaF::AlertPresenter* alert, int buttonIndex) override;

    // The popup showing the alert, or null.
    Pyx3Popup* popupOf(const KaF::AlertPresenter* alert) const;

private:
    void forget(const Pyx3Popup* popup);

    std::map<const KaF::AlertPresenter*, utility::shared<Pyx3Popup>> popups_;
};
