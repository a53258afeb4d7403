#pragma once
// AlertPresenter: an alert shown on behalf of engine code (a text-input alert with optional input rules, a
// one-button message, an OK/cancel question) that reports the outcome to a SystemPopupDelegate. Here an alert is
// an in-game popup: this class keeps the alert's model, its input rules and its button flow, and the installed
// PopupPresenter draws it. Every alert on screen is held by one process-wide list, so all can be closed at once.
// MailComposeViewDelegate and PopoverDelegate are the delegates of a mail composer and a popover; each frees
// itself when its controller is done. Main thread only.

#include "kaframework/ios/KaObject.h"
#include "kaframework/utility/shared.h"

#include <optional>
#include <string>
#include <vector>

class KaString;

// The outcome of an alert. No virtual destructor: the alert never owns its delegate.
class SystemPopupDelegate {
public:
    // The OK button of a text-input alert; text is the field's content (autoreleased).
    virtual void onTextEntered(KaString* text) {}
    // The cancel button of a text-input alert.
    virtual void onTextInputCancelled() {}
    // A button of any other alert: true exactly for button index 1.
    virtual void onButtonResult(bool okPressed) {}
    // Kept for its place among the operations; no alert calls it.
    virtual void onAlertDismissed() {}
    // Whether an edit is allowed, when the alert uses the delegate's check.
    virtual bool checkTextChange(KaString* current, KaString* replacement, int location, int length) { return true; }

protected:
    ~SystemPopupDelegate() = default;
};

namespace KaF {

class AlertPresenter : public KaObject {
public:
    enum class Kind { None, TextInput, Message, Question };

    // Made through kaAlloc, then init (keyboard 0): count 1, owned by the caller.
    AlertPresenter* init() override;
    void dealloc() override;
    const char* className() const override { return "AlertPresenter"; }

    void showTextInputWithTitle(const KaString* title, const KaString* description, SystemPopupDelegate* delegate);
    void showTextInputWithTitle(const KaString* title, const KaString* description, const KaString* hint,
                                SystemPopupDelegate* delegate);
    // One button "OK", which is the cancel button (index 0).
    void showPopupWithTitle(const KaString* title, const KaString* description, SystemPopupDelegate* delegate);
    // The cancel button at index 0, the OK button at index 1.
    void showOKCancelWithTitle(const KaString* title, const KaString* description, const KaString* ok,
                               const KaString* cancel, SystemPopupDelegate* delegate);
    // Joins the shown list and hands the alert to the popup presenter.
    void showAlertView();
    // Closes every shown alert with button index 0, telling no delegate, and empties the list.
    static void hideAllAlerts();
    // The alerts on screen, in showing order (tests and the presenter).
    static std::vector<AlertPresenter*> shownAlerts();
    // Lets go of every shown alert without telling its presenter or delegate (between tests).
    static void forgetShownAlerts();

    // The presenter's side. A press of the button at index (the flow of the button press).
    void clickedButtonAtIndex(int index);
    // A text edit: replaces length characters at location by replacement when the input rules allow it.
    bool editText(int location, int length, const KaString* replacement);
    // The input rules alone: whether replacing length characters at location of current by replacement is allowed.
    bool shouldChangeCharacters(const KaString* current, int location, int length, const KaString* replacement);
    // The return key of the field: a press of the OK button; no line break is typed.
    void returnKeyPressed();

    // Nothing for no rules; the characters an edit must contain otherwise.
    void setAllowedCharacters(const KaString* characters);
    void setOkButtonStr(const KaString* text);
    void setCancelButtonStr(const KaString* text);

    // What the presenter draws.
    Kind kind() const { return kind_; }
    KaString* title() const { return title_.get(); }
    KaString* message() const { return message_.get(); }
    KaString* hint() const { return hint_.get(); }
    // Button titles by index.
    std::vector<KaString*> buttonTitles() const;
    // The field's content (autoreleased).
    KaString* fieldText() const;

    // Longest text a text-input alert accepts; 0 or less = no limit (applied only with allowed characters).
    int maxLength = 0;
    std::optional<std::u32string> allowedCharacters;
    // Edits are decided by the delegate's checkTextChange.
    bool useCustomCheck = false;
    // The field's keyboard, 0 = the default one.
    int keyboardType = 0;
    utility::shared<KaString> okButtonStr;
    utility::shared<KaString> cancelButtonStr;

private:
    void setTexts(const KaString* title, const KaString* description, const KaString* hint);
    void removeFromShown();

    Kind kind_ = Kind::None;
    SystemPopupDelegate* delegate_ = nullptr;
    int cancelButtonId_ = 0;
    int okButtonId_ = 1;
    utility::shared<KaString> title_;
    utility::shared<KaString> message_;
    utility::shared<KaString> hint_;
    std::u32string field_;
    // The question's OK title (a message alert has none).
    utility::shared<KaString> otherButtonStr_;
};

// The delegate of a mail composer: its controller ended; the delegate frees itself at the next pool drain.
class MailComposeViewDelegate : public KaObject {
public:
    const char* className() const override { return "MailComposeViewDelegate"; }
    // The result is not looked at.
    void mailComposeControllerDidFinish(int result);
};

// The delegate of a popover: releases the controller it is given and frees itself at the next pool drain.
class PopoverDelegate : public KaObject {
public:
    const char* className() const override { return "PopoverDelegate"; }
    void popoverControllerDidDismissPopover(KaObject* controller);
};

} // namespace KaF
