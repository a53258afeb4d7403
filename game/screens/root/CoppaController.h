#pragma once
// CoppaController: VIEW_COPPA, the age question shown once after the startup screen where the children's-privacy
// rule applies. The player rolls an age and confirms; an age under 13 there restricts the content. It cannot be
// skipped: back does nothing, and the confirmation waits 1.5 s and wants an age from 0 to 99 (else the warning
// shakes). The root controller makes it, saves the preferences and deletes it when it deactivates.

#include "common/classes/Local/General/Pyx2View.h"

class Button;
class Rollbar;

class CoppaController : public Pyx2View {
public:
    // The age atlas; quads of it place the screen's parts.
    static constexpr int kAtlas = 138;
    // The continue button takes touches this long after the screen is made.
    static constexpr float kContinueDelay = 1.5f;
    // Below this age the content is restricted where the rule applies.
    static constexpr int kRestrictedBelow = 13;

    static CoppaController* allocAndAutorelease();

    CoppaController* initWithParent(View* parent) override;
    const char* className() const override { return "CoppaController"; }
    void update(float dt) override;
    void onDeactivated() override;
    // PACK_COPPA and PACK_MENU_COMMON.
    ResourceBundle requiredResources() override;
    // Frees PACK_COPPA, then PACK_MENU_COMMON, except what the first real screen, loaded with them, asked for.
    static void freeRequiredResources();

    // The continue button's press: an age from 0 to 99 is stored and ends the screen.
    void confirm();

    BaseElement* continueButton = nullptr; // child
    Rollbar* rollbar = nullptr;            // child
    BaseElement* warning = nullptr;        // child
};
