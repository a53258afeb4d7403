/*
 * Runs an alert from the moment it is shown to the button press that ends it. A show method stores
 * the delegate, kind and texts, then showAlertView puts the alert in a shared list and passes it
 * to the popup presenter. The presenter calls back with edits, which go through the input rules
 * before they reach the field, and with button indexes, which become delegate calls. Button titles
 * and the stored OK and cancel ids must agree on order, since a press arrives as a bare index. The
 * list's reference keeps a shown alert alive after its creator releases it.
 */
#include "kaframework/core/services/AlertPresenter.h"

#include "kaframework/core/services/PopupPresenter.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"

#include <algorithm>

namespace KaF {
namespace {

// Retains every presenter whose alert is on screen.
std::vector<utility::shared<AlertPresenter>>& shown() {
    // Allocated once and never deleted, so no alert is released by static destruction at process
    // exit.
    static auto* list = new std::vector<utility::shared<AlertPresenter>>;
    return *list;
}

KaString* okText() {
    return KaString::createWithAscii("OK");
}

std::string utf8(const KaString* text) {
    return text ? text->getUtf8() : std::string();
}

} // namespace

AlertPresenter* AlertPresenter::init() {
    KaObject::init();
    keyboardType = 0;
    return this;
}

void AlertPresenter::dealloc() {
    title_.reset();
    message_.reset();
    hint_.reset();
    okButtonStr.reset();
    cancelButtonStr.reset();
    otherButtonStr_.reset();
    KaObject::dealloc();
}

void AlertPresenter::setTexts(const KaString* title, const KaString* description, const KaString* hint) {
    title_.reset(const_cast<KaString*>(title));
    message_.reset(const_cast<KaString*>(description));
    hint_.reset(const_cast<KaString*>(hint));
}

void AlertPresenter::showTextInputWithTitle(const KaString* title, const KaString* description,
                                            SystemPopupDelegate* delegate) {
    showTextInputWithTitle(title, description, nullptr, delegate);
}

// Set the button titles before this call: the ids are fixed here, while buttonTitles reads the
// titles whenever it is asked.
void AlertPresenter::showTextInputWithTitle(const KaString* title, const KaString* description, const KaString* hint,
                                            SystemPopupDelegate* delegate) {
    delegate_ = delegate;
    // Without a cancel button the one button is the OK button, at index 0.
    cancelButtonId_ = cancelButtonStr ? 0 : -1;
    okButtonId_ = cancelButtonStr ? 1 : 0;
    if (!okButtonStr) {
        okButtonStr.reset(okText());
    }
    kind_ = Kind::TextInput;
    setTexts(title, description, hint);
    field_.clear();
    showAlertView();
}

// The single button has index 0, so pressing it reports onButtonResult(false).
void AlertPresenter::showPopupWithTitle(const KaString* title, const KaString* description,
                                        SystemPopupDelegate* delegate) {
    delegate_ = delegate;
    kind_ = Kind::Message;
    cancelButtonStr.reset(okText());
    otherButtonStr_.reset();
    setTexts(title, description, nullptr);
    showAlertView();
}

// The cancel title must not be null: buttonTitles skips a missing one, which would move the OK
// title to index 0, and only index 1 reports true.
void AlertPresenter::showOKCancelWithTitle(const KaString* title, const KaString* description, const KaString* ok,
                                           const KaString* cancel, SystemPopupDelegate* delegate) {
    delegate_ = delegate;
    kind_ = Kind::Question;
    cancelButtonStr.reset(const_cast<KaString*>(cancel));
    otherButtonStr_.reset(const_cast<KaString*>(ok));
    setTexts(title, description, nullptr);
    showAlertView();
}

void AlertPresenter::showAlertView() {
    auto& list = shown();
    // Showing an alert again must not list it twice, because removeFromShown erases one entry
    // only.
    if (std::find(list.begin(), list.end(), this) == list.end()) {
        list.emplace_back(this);
    }
    if (PopupPresenter* presenter = popupPresenter()) {
        presenter->showAlert(this);
    } else {
        KaLog::info("Alert \"%s\" has no popup presenter to show it", utf8(title_.get()).c_str());
    }
}

// A title's position in the result is the index clickedButtonAtIndex expects. The pointers stay
// owned by the presenter.
std::vector<KaString*> AlertPresenter::buttonTitles() const {
    std::vector<KaString*> titles;
    if (cancelButtonStr) {
        titles.push_back(cancelButtonStr.get());
    }
    if (kind_ == Kind::TextInput && okButtonStr) {
        titles.push_back(okButtonStr.get());
    } else if (kind_ == Kind::Question && otherButtonStr_) {
        titles.push_back(otherButtonStr_.get());
    }
    return titles;
}

KaString* AlertPresenter::fieldText() const {
    return KaString::createWithUtf32(field_.c_str(), static_cast<int>(field_.size()));
}

// Null switches off the length limit too, since shouldChangeCharacters returns before testing
// maxLength when there is no character set.
void AlertPresenter::setAllowedCharacters(const KaString* characters) {
    if (characters) {
        allowedCharacters = characters->text();
    } else {
        allowedCharacters.reset();
    }
}

void AlertPresenter::setOkButtonStr(const KaString* text) {
    okButtonStr.reset(const_cast<KaString*>(text));
}

void AlertPresenter::setCancelButtonStr(const KaString* text) {
    cancelButtonStr.reset(const_cast<KaString*>(text));
}

bool AlertPresenter::shouldChangeCharacters(const KaString* current, int location, int length,
                                            const KaString* replacement) {
    // The delegate's answer is final: neither maxLength nor the allowed characters are consulted
    // after it.
    if (useCustomCheck && delegate_) {
        return delegate_->checkTextChange(const_cast<KaString*>(current), const_cast<KaString*>(replacement), location,
                                          length);
    }
    if (!allowedCharacters) {
        return true;
    }
    size_t currentLength = current ? current->text().size() : 0;
    size_t replacementLength = replacement ? replacement->text().size() : 0;
    // The replaced range is not subtracted: replacing a selection is judged as an insertion.
    if (maxLength > 0 && currentLength + replacementLength > static_cast<size_t>(maxLength)) {
        return false;
    }
    // A deletion needs no allowed character. Returning here also means replacement is not null in
    // the loop below.
    if (replacementLength == 0) {
        return true;
    }
    // One allowed character lets the whole replacement in.
    for (char32_t c : replacement->text()) {
        if (allowedCharacters->find(c) != std::u32string::npos) {
            return true;
        }
    }
    return false;
}

bool AlertPresenter::editText(int location, int length, const KaString* replacement) {
    // A location equal to the field's size is valid and appends. Larger ones must be rejected
    // before the unsigned subtraction below, which would wrap around.
    if (location < 0 || length < 0 || static_cast<size_t>(location) > field_.size()) {
        return false;
    }
    // A range running past the end is cut to what exists: in a field of 5, location 3 with length
    // 10 gives a count of 2.
    size_t count = std::min(static_cast<size_t>(length), field_.size() - static_cast<size_t>(location));
    if (!shouldChangeCharacters(fieldText(), location, static_cast<int>(count), replacement)) {
        return false;
    }
    field_.replace(static_cast<size_t>(location), count, replacement ? replacement->text() : std::u32string());
    return true;
}

void AlertPresenter::returnKeyPressed() {
    if (kind_ == Kind::TextInput) {
        clickedButtonAtIndex(okButtonId_);
    }
}

// The delegate hears of the press before the presenter dismisses the alert and the list lets go of
// it. In a text-input alert an index matching neither id reports nothing but still closes the
// alert.
void AlertPresenter::clickedButtonAtIndex(int index) {
    // Alive until the end of this turn, whatever the delegate does.
    retain(this);
    autorelease(this);
    if (kind_ == Kind::TextInput && delegate_) {
        if (index == cancelButtonId_) {
            delegate_->onTextInputCancelled();
        } else if (index == okButtonId_) {
            delegate_->onTextEntered(fieldText());
        }
    } else if (kind_ != Kind::TextInput && delegate_) {
        delegate_->onButtonResult(index == 1);
    }
    if (PopupPresenter* presenter = popupPresenter()) {
        presenter->dismissAlert(this, index);
    }
    removeFromShown();
}

// Finding no entry is normal, for instance when the delegate has called hideAllAlerts during the
// press.
void AlertPresenter::removeFromShown() {
    auto& list = shown();
    auto found = std::find(list.begin(), list.end(), this);
    if (found != list.end()) {
        list.erase(found);
    }
}

void AlertPresenter::hideAllAlerts() {
    std::vector<utility::shared<AlertPresenter>> closing;
    // Emptying the shared list first keeps the loop valid if a dismissal shows or removes alerts;
    // one shown meanwhile joins the new list and stays. The local list holds the alerts until the
    // loop is done.
    closing.swap(shown());
    for (auto& alert : closing) {
        if (PopupPresenter* presenter = popupPresenter()) {
            presenter->dismissAlert(alert.get(), 0);
        }
    }
}

// The pointers are not retained, so they are good only while something else, such as the shown
// list, holds the alerts.
std::vector<AlertPresenter*> AlertPresenter::shownAlerts() {
    std::vector<AlertPresenter*> alerts;
    for (auto& alert : shown()) {
        alerts.push_back(alert.get());
    }
    return alerts;
}

void AlertPresenter::forgetShownAlerts() {
    std::vector<utility::shared<AlertPresenter>> dropped;
    // The alerts are released when the local list goes out of scope, by which time the shared list
    // is already empty.
    dropped.swap(shown());
}

void MailComposeViewDelegate::mailComposeControllerDidFinish(int) {
    // The composer is the desktop's own mail program here: nothing of ours is left on screen to dismiss.
    autorelease(this);
}

// Consumes one reference to the controller and one to the delegate itself, so it must run once per
// delegate. Autorelease, unlike release, keeps the delegate valid until the call has returned.
void PopoverDelegate::popoverControllerDidDismissPopover(KaObject* controller) {
    if (controller) {
        release(controller);
    }
    autorelease(this);
}

} // namespace KaF

PROCESS_HOOK_RESET(ProcessHook::ShownAlerts, [] { KaF::AlertPresenter::forgetShownAlerts(); })
