#pragma once
// A popup presenter that only records what it is asked to show and close; installed for one test.

#include "kaframework/core/services/AlertPresenter.h"
#include "kaframework/core/services/PopupPresenter.h"

#include <string>
#include <utility>
#include <vector>

namespace brixtest {

class RecordingPopupPresenter : public KaF::PopupPresenter {
public:
    RecordingPopupPresenter() { KaF::setPopupPresenter(this); }
    ~RecordingPopupPresenter() override { KaF::setPopupPresenter(nullptr); }

    void showMessagePopup(int title, int text) override { messages.emplace_back(title, text); }
    void showAlert(KaF::AlertPresenter* alert) override { shown.push_back(alert); }
    void dismissAlert(KaF::AlertPresenter* alert, int index) override { dismissed.emplace_back(alert, index); }

    std::vector<std::pair<int, int>> messages;
    std::vector<KaF::AlertPresenter*> shown;
    std::vector<std::pair<KaF::AlertPresenter*, int>> dismissed;
};

} // namespace brixtest
