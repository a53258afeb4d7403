#pragma once
// KaF::PopupPresenter: the seam through which engine services show in-game popups. The widgets layer installs the
// one presenter (its classic popups); until then, and in headless runs without one, a popup is only logged.
// Alerts (AlertPresenter) keep their model, rules and flow here; the presenter only draws them and reports the
// player's presses and text edits back to the alert.

namespace KaF {

class AlertPresenter;

class PopupPresenter {
public:
    virtual ~PopupPresenter() = default;
    // A popup holding a title and a text given by string ids, shown at once; the player closes it.
    virtual void showMessagePopup(int titleStringId, int textStringId) = 0;
    // Shows the alert's popup: its title, message, button titles (index order) and, for a text-input alert, its
    // field (text, hint, keyboard). Presses go to alert->clickedButtonAtIndex, edits to alert->editText, the
    // return key to alert->returnKeyPressed.
    virtual void showAlert(AlertPresenter* alert) = 0;
    // Closes the alert's popup as if button index were pressed, without telling anybody.
    virtual void dismissAlert(AlertPresenter* alert, int buttonIndex) = 0;
};

// The installed presenter (not owned); null = none. While one is installed, the preferences store's notice that
// progress cannot be saved comes to the player through it, as a message popup at the next delivery of the main
// thread's queue.
PopupPresenter* popupPresenter();
void setPopupPresenter(PopupPresenter* presenter);

// The string ids of the message that progress cannot be saved: title and text.
int saveFailedTitleId();
int saveFailedTextId();

} // namespace KaF
