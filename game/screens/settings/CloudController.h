#pragma once
// CloudController: the question whether to keep the progress in the cloud, the progress screen's child view 1.
// Accept turns cloud saving on and, behind the busy overlay, refreshes the cloud's copy and restores progress and
// purchases from it when the cloud answered; decline turns it off; close leaves it as it is. Each closes the
// screen. Back waits while the overlay is up. Main thread only.

#include "common/classes/Local/General/Pyx2View.h"
#include "kaframework/visual/QuadHelpers.h"

class CloudController : public Pyx2View {
public:
    static constexpr int kScreenPivot = quadId(152, 4);
    static constexpr int kTitlePlace = quadId(152, 3);
    static constexpr int kAcceptPlace = quadId(152, 1);
    static constexpr int kDeclinePlace = quadId(152, 0);
    static constexpr int kTitleText = 7;
    static constexpr int kAcceptText = 9;
    static constexpr int kDeclineText = 10;

    static CloudController* allocAndAutorelease();

    CloudController* initWithParent(View* parent) override;
    const char* className() const override { return "CloudController"; }
    // Every button event is taken; back closes the screen unless the busy overlay is up.
    bool processButtonDown(KA_BASE_BUTTON_EVENT event) override;

    void accept();
    void decline();

    BaseElement* acceptButton = nullptr;  // child
    BaseElement* declineButton = nullptr; // child
};
