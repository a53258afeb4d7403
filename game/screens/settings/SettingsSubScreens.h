#pragma once
// The screens the settings screen opens as its child views, each over the menu background with a close button in
// the lower left corner, each closing itself with deactivate() (back does the same) and deleted by its parent:
// - LanguageController: the flags of the supported languages; a flag stores the language, renews the loading
//   screen and, when the language changed, tells every screen to rebuild its texts.
// - ProgressController: the entries to the reset screen (child 0) and to the cloud screen (child 1).
// - ResetController: wipes the level progress after a press held for kHoldTime; the bought hints and the pack
//   statuses stay.
// - AboutController: the version and the credits, scrolling by themselves until the first touch.
// Main thread only.

#include "common/classes/Local/General/Pyx2View.h"
#include "kaframework/visual/QuadHelpers.h"

class KaString;
class ScrollableContainer;

// The close button of these screens and of the cloud question: in the lower left corner, it closes the screen.
void addSettingsCloseButton(View* screen);

class LanguageController : public Pyx2View {
public:
    static constexpr int kAtlas = 149;
    static constexpr int kScreenPivot = quadId(kAtlas, 0);
    static constexpr int kClosePlace = quadId(kAtlas, 1);
    static constexpr int kFlagPlace = quadId(kAtlas, 19);
    static constexpr int kFlagGapTo = quadId(kAtlas, 18);
    static constexpr int kRowGapTo = quadId(kAtlas, 17);
    static constexpr int kSelectionMark = quadId(kAtlas, 20);
    static constexpr int kFlagsPerRow = 3;

    static LanguageController* allocAndAutorelease();

    LanguageController* initWithParent(View* parent) override;
    const char* className() const override { return "LanguageController"; }

    // The flag of a language code; the English flag for any other code.
    static int getQuadForLanguage(const KaString* code);
    // A flag's press: stores the language, renews the loading screen, tells of a change, closes.
    void choose(const char* code);
};

class ProgressController : public Pyx2View {
public:
    static constexpr int kScreenPivot = quadId(152, 4);
    static constexpr int kClosePlace = quadId(152, 2);
    static constexpr int kRowGapFrom = quadId(155, 2);
    static constexpr int kRowGapTo = quadId(155, 1);
    static constexpr int kResetText = 4;
    static constexpr int kCloudOffText = 5;
    static constexpr int kCloudOnText = 6;
    enum ChildView { RESET_VIEW = 0, CLOUD_VIEW = 1 };

    static ProgressController* allocAndAutorelease();

    ProgressController* initWithParent(View* parent) override;
    const char* className() const override { return "ProgressController"; }
    void update(float dt) override;
    void onChildDeactivated(int id) override;

    // The entries again (the cloud entry's text follows the cloud's switch).
    void updateButtonBox();

    BaseElement* buttonBox = nullptr; // child
    bool refreshRequest = false;      // updateButtonBox at the next update
};

class ResetController : public Pyx2View {
public:
    static constexpr int kScreenPivot = quadId(152, 4);
    static constexpr int kTextBox = quadId(152, 3);
    static constexpr int kResetPlace = quadId(152, 1);
    static constexpr int kCancelPlace = quadId(152, 0);
    static constexpr int kClosePlace = quadId(152, 2);
    static constexpr int kCaptionBox = quadId(91, 21);
    static constexpr float kHoldTime = 3.0f;

    static ResetController* allocAndAutorelease();

    ResetController* initWithParent(View* parent) override;
    const char* className() const override { return "ResetController"; }
    // Back closes the screen; every other button event is swallowed.
    bool processButtonDown(KA_BASE_BUTTON_EVENT event) override;

    // Wipes the level progress, turns cloud saving off, saves, tells the map, closes.
    void reset();

    BaseElement* resetButton = nullptr;  // child
    BaseElement* cancelButton = nullptr; // child
};

class AboutController : public Pyx2View {
public:
    static constexpr int kAtlas = 137;
    static constexpr int kScreenPivot = quadId(kAtlas, 9);
    // Design units a second of the credits' own scrolling.
    static constexpr float kScrollSpeed = 30;

    static AboutController* allocAndAutorelease();

    AboutController* initWithParent(View* parent) override;
    const char* className() const override { return "AboutController"; }
    void update(float dt) override;
    bool processTouchDown(float x, float y, int touchId) override;

    ScrollableContainer* credits = nullptr; // in the frame
    bool autoScroll = true;
};
