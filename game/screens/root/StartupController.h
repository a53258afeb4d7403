#pragma once
// StartupController: VIEW_STARTUP, the first screen. Over the splash picture and a progress bar it loads the first real
// screen (the game on a first start, else the map, or the map when the first level cannot be opened) and, while the age
// question may still come, that screen's resources too; it keeps the splash up for a minimum time after the bar is full
// (longer in the very first session while the remote configuration has not been applied), plays the logo animation with
// its sound (a tap skips it), applies the configuration from the cache or the bundle when none arrived, and deactivates
// itself. The root controller makes it when view 0 is shown and deletes it when it deactivates. Main thread (the
// resource manager's callback arrives on the loading thread and only sets a flag).

#include "game/screens/root/LoadingLogic.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/utility/shared.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/View.h"
#include "kaframework/widgets/Button.h"
#include "kaframework/widgets/Popup.h"

#include <atomic>

class CroppedImage;
class Image;
class Pyx2View;

class StartupController : public View,
                          public ResourceMgrDelegate,
                          public TimelineDelegate,
                          public ButtonDelegate,
                          public PopupDelegate {
public:
    // The logo's sound and its delay after the logo appears.
    static constexpr int kLogoSound = 318;
    static constexpr float kSoundDelay = 0.3f;
    // The shortest splash after the bar is full: in the first session before the configuration arrived, else.
    static constexpr float kFirstSessionSplash = 2.5f;
    static constexpr float kSplash = 0.5f;
    // Splash, progress bar and logo resources.
    static constexpr int kSplashImage = 190;
    static constexpr int kProgressImage = 188;
    static constexpr int kLogoTree = 76;

    static StartupController* allocAndAutorelease();

    StartupController* initWithParent(View* parent) override;
    const char* className() const override { return "StartupController"; }
    void dealloc() override;
    void onActivated() override;
    void onDeactivated() override;
    void update(float dt) override;
    // Back is swallowed.
    bool processButtonDown(KA_BASE_BUTTON_EVENT event) override;

    virtual void setWidgetRequest(int request) { widgetRequest = request; }
    // Called on the loading thread.
    void allResourcesLoaded() override { allLoaded = true; }
    // The full-screen tap area: skips the rest of the logo animation.
    void onButtonPressed(int id) override;
    // Ends the screen.
    void proceed();
    // The screen being brought up gave up (a first level that cannot be opened) and asked for this one instead:
    // from the next frame on it is loaded in its place. False once the first screen is handed over.
    bool replaceTarget(Pyx2View* screen);

    CroppedImage* progressImage = nullptr; // child, null once hidden
    Image* splashImage = nullptr;          // child, null once hidden
    BaseElement* logo = nullptr;           // child, null until shown
    float soundCountdown = 0;
    float timeAtFullProgress = 0;
    std::atomic<bool> allLoaded{false};
    float soundDelay = kSoundDelay;
    float splashMinimum = kSplash;
    int widgetRequest = 0;
    LoadingLogic loadingLogic;

private:
    void showLogo();
    void takeReplacement();
    bool proceeded_ = false;
    utility::shared<Pyx2View> replacement_;
};

// Scales a picture made for the resource manager's resolution back to its own pixel size on the screen.
void removeLogicScale(BaseElement* element);
// removeLogicScale, then, when that leaves the picture larger than the design area, shrunk evenly to fit in it.
void fitSplashPicture(BaseElement* element);
