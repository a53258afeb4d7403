#include "kaframework/widgets/WidgetPopupPresenter.h"

#include "kaframework/core/platform/TextInput.h"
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

// The field's text, or its hint in grey while it is empty; one line, shrunk to fit the popup's width.
KaF::TextElement* fieldText(KaF::AlertPresenter* alert) {
    KaString* field = alert->fieldText();
    const bool empty = field->text().empty();
    TextBuilder text(empty && alert->hint() ? alert->hint() : field);
    text.fitQuad = Pyx3Popup::kContentPivot;
    text.minScale = 0.5f;
    text.singleLine = true;
    if (empty) {
        text.colour = RGBAColor(0.6f, 0.6f, 0.6f, 1);
    }
    return text.build();
}

// Modal as a system alert: the back button does nothing.
void swallowBack(Pyx3Popup* popup) {
    popup->setButtonHandler(KA_BUTTON_BACK, [] { return true; });
}

} // namespace

// A text-input alert's field: the element that shows it, and the keyboard's way into the alert.
class WidgetPopupPresenter::AlertField : public KaNative::TextInputReceiver {
public:
    explicit AlertField(KaF::AlertPresenter* alert) : alert(alert), holder(BaseElement::create()) {
        KaF::TextElement* text = fieldText(alert);
        // As tall as a line of text even while it shows nothing.
        TextBuilder probe(KaString::createWithAscii("Ag"));
        probe.fitQuad = Pyx3Popup::kContentPivot;
        probe.singleLine = true;
        KaF::TextElement* line = probe.build();
        holder->width = std::max(text->width, line->width);
        holder->height = std::max(text->height, line->height);
        show(text);
    }

    ~AlertField() override { KaNative::TextInput::resign(this); }

    void insertText(const std::string& utf8) override {
        std::u32string typed = KaString::createWithUtf8(utf8.data(), static_cast<int>(utf8.size()))->text();
        // One line: control characters an input method may send have no place in it.
        std::erase_if(typed, [](char32_t c) { return c < 0x20 || c == 0x7f; });
        if (typed.empty()) {
            return;
        }
        const int end = static_cast<int>(alert->fieldText()->text().size());
        if (alert->editText(end, 0, KaString::createWithUtf32(typed.data(), static_cast<int>(typed.size())))) {
            show(fieldText(alert.get()));
        }
    }

    void deleteBackward() override {
        // The field holds code points: one step removes one whole character, never a part of its UTF-8.
        const int end = static_cast<int>(alert->fieldText()->text().size());
        if (end > 0 && alert->editText(end - 1, 1, KaString::createWithAscii(""))) {
            show(fieldText(alert.get()));
        }
    }

    void insertNewline() override {
        // The press closes the alert, and its popup drops this field: nothing of it is touched after the call.
        utility::shared<KaF::AlertPresenter> pressed = alert;
        pressed->returnKeyPressed();
    }

    utility::shared<KaF::AlertPresenter> alert;
    utility::shared<BaseElement> holder;

private:
    void show(KaF::TextElement* text) {
        holder->removeAllChildren();
        text->setAnchors(static_cast<int8_t>(HCENTER | VCENTER), static_cast<int8_t>(HCENTER | VCENTER));
        holder->addChild(text);
    }
};

WidgetPopupPresenter::WidgetPopupPresenter() = default;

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
    // Nothing to answer: back closes it as its one button does.
    Pyx3Popup* popup = b.build();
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
        fields_.push_back(std::make_unique<AlertField>(alert));
        b.addElement(fields_.back()->holder.get());
        KaNative::TextInput::setFocus(fields_.back().get());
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
    dropField(alert);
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

BaseElement* WidgetPopupPresenter::fieldOf(const KaF::AlertPresenter* alert) const {
    for (const auto& field : fields_) {
        if (field->alert.get() == alert) {
            return field->holder.get();
        }
    }
    return nullptr;
}

void WidgetPopupPresenter::forget(const Pyx3Popup* popup) {
    for (auto it = popups_.begin(); it != popups_.end(); ++it) {
        if (it->second.get() == popup) {
            const KaF::AlertPresenter* alert = it->first;
            popups_.erase(it);
            dropField(alert);
            return;
        }
    }
}

void WidgetPopupPresenter::dropField(const KaF::AlertPresenter* alert) {
    for (auto it = fields_.begin(); it != fields_.end(); ++it) {
        if ((*it)->alert.get() == alert) {
            const bool focused = KaNative::TextInput::focused() == it->get();
            fields_.erase(it);
            if (focused && !fields_.empty()) {
                KaNative::TextInput::setFocus(fields_.back().get());
            }
            return;
        }
    }
}
