#pragma once
// SettingsController: the settings screen, the world map's child view 0. Sound and music toggles, the entries to
// the progress, language and about screens (its own child views 0 to 2, each deleted once it closes), the support
// mail, the achievements and a close button. A change of language rebuilds every text while it stays open. Made
// through MapView::hooks (installSettingsScreen); closes itself with deactivate(). Main thread only.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/General/Pyx2View.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/widgets/Button.h"

class AnimatedToggleButton;

class SettingsController : public Pyx2View, public ButtonDelegate {
public:
    // The settings atlas; its quads place the screen's parts.
    static constexpr int kAtlas = 156;
    static constexpr int kScreenPivot = quadId(kAtlas, 0);
    static constexpr int kClosePlace = quadId(kAtlas, 1);
    // Gaps: between the two toggles (quads 10 and 9) and between the rows (quads 8 and 7).
    static constexpr int kToggleGapFrom = quadId(kAtlas, 10);
    static constexpr int kToggleGapTo = quadId(kAtlas, 9);
    static constexpr int kRowGapFrom = quadId(kAtlas, 8);
    static constexpr int kRowGapTo = quadId(kAtlas, 7);
    // Faces of the buttons atlas.
    static constexpr int kMusicFace = quadId(91, 11);
    static constexpr int kEffectsFace = quadId(91, 12);
    static constexpr int kAchievementsFace = quadId(91, 13);
    static constexpr int kAboutFace = quadId(91, 28);
    static constexpr int kBackFace = quadId(91, 16);
    static constexpr int kFlagHolder = quadId(91, 5);
    // Design units kept free between the language button's caption and its flag's socket.
    static constexpr float kFlagMargin = 28;
    // Texts of the buttons.
    static constexpr int kLanguageText = 0;
    static constexpr int kProgressText = 1;
    static constexpr int kSupportText = 619;

    // The ids onButtonPressed takes.
    enum ButtonId { EFFECTS = 0, MUSIC = 1, LANGUAGE = 2, PROGRESS = 3, ABOUT = 4, ACHIEVEMENTS = 5 };
    // Child view ids.
    enum ChildView { LANGUAGE_VIEW = 0, PROGRESS_VIEW = 1, ABOUT_VIEW = 2 };

    static SettingsController* allocAndAutorelease();

    SettingsController* initWithParent(View* parent) override;
    void dealloc() override;
    const char* className() const override { return "SettingsController"; }
    // Announces the closing (the bowl re-reads its timer), then asks the parent to switch back.
    void deactivate() override;
    void onActivated() override;
    void onShowView(int id) override;
    void onChildDeactivated(int id) override;
    void onButtonPressed(int id) override;

    // Builds the whole content; run again on a change of language.
    void createSettingsView();

    AnimatedToggleButton* effectsToggle = nullptr; // in the content
    AnimatedToggleButton* musicToggle = nullptr;   // in the content
    BaseElement* achievementsButton = nullptr;     // in the content
    BaseElement* aboutButton = nullptr;            // in the content
    BaseElement* content = nullptr;                // child: the rows
    SubscriptionHandle languageHandle;
};

// Installs the settings screen into the world map's hooks, and the achievements screen Game Center shows from
// them; the program's main calls it.
void installSettingsScreen();
