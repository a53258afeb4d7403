#pragma once
// PauseScreen: the menu over a paused level: a dimmed background and a panel with the resume, map and restart
// buttons, the store button and the sound and music toggles. Every press goes to the owner, the game controller,
// as an EventId; the owner decides the flow. Shown and hidden by the controller (autoreleased; the controller keeps
// it as a child).
//
// The store, the promo banner, the banner controller and the house interstitial are reached through hooks that
// the owner fills in; empty hooks leave those parts out (no store, no banner).

#include "common/classes/EventBus/EventBus.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/widgets/Button.h"

#include <functional>
#include <string>

class AnimatedButtonEx;
class AnimatedToggleButton;

class PauseScreenDelegate {
public:
    virtual ~PauseScreenDelegate() = default;
    virtual void onPauseScreenEvent(int eventId) = 0;
};

class PauseScreen : public BaseElement, public ButtonDelegate, public TimelineDelegate {
public:
    enum EventId : int32_t { RESUME = 0, EXIT = 1, RESTART = 2, STORE = 5, NEXT_LEVEL = 6, SOUND = 7, MUSIC = 8 };
    // Timelines of the background and the panel, and of the content (store or not).
    enum { SHOW = 0, HIDE = 1 };
    enum { WITH_STORE = 0, WITHOUT_STORE = 1 };

    static constexpr int kContentTree = 59;
    static constexpr int kPanelQuad = quadId(166, 0);
    static constexpr int kContentQuad = quadId(166, 14);
    static constexpr int kResumeQuad = quadId(91, 39);
    static constexpr int kMapQuad = quadId(91, 33);
    static constexpr int kRestartQuad = quadId(91, 27);
    static constexpr int kStoreQuad = quadId(91, 34);
    static constexpr int kSoundQuad = quadId(91, 37);
    static constexpr int kMusicQuad = quadId(91, 36);
    static constexpr float kFadeTime = 0.2f;
    // The banner controller's events and the place the store is opened from.
    static constexpr int kBannerStoreOpened = 13;
    static constexpr int kBannerStoreClosed = 14;
    static constexpr int kPromoLocation = 1;

    // Whether a banner with this link may be shown on the menu.
    using BannerFilter = std::function<bool(const std::string& link)>;

    // What the menu asks of the store, banners and interstitials. Each may be empty.
    struct Hooks {
        std::function<bool()> isStoreEnabled;
        // The store on its first tab, opened from the named place.
        std::function<void(const std::string& source)> openStore;
        std::function<void(int event)> bannerEvent;
        // The house interstitial logic asked with the status; it shows its interstitial when it decides to.
        std::function<void(int status)> houseInterstitial;
        // A new promo banner for the location with the filter, no taller than maxHeight (autoreleased), or null.
        std::function<BaseElement*(int location, const BannerFilter& filter, float maxHeight)> makePromoBanner;
        // The promo banner is in the player's view: it reports its show.
        std::function<void(BaseElement* promoBanner)> showPromoBanner;
        // The banner system's next banner on the promo banner, when it has one ready.
        std::function<void(BaseElement* promoBanner)> showNextBanner;
    };

    // What the game's controller hands every pause screen it builds; the store and banner subsystems fill in their
    // parts at installation. A process-wide hook.
    static Hooks& installedHooks();

    // Built hidden-to-be: the first hide(true) hides it at once. Hooks are read when the screen is built.
    static PauseScreen* create(PauseScreenDelegate* delegate, BannerFilter filter = {}, Hooks hooks = {});
    PauseScreen* initWith(PauseScreenDelegate* delegate, BannerFilter filter, Hooks hooks);

    const char* className() const override { return "PauseScreen"; }
    void dealloc() override;
    void onButtonPressed(int id) override;
    // While shown, every touch stops here: the level under the menu gets none.
    bool processTouchDown(float x, float y, int finger) override;
    bool processTouchUp(float x, float y, int finger) override;
    bool processTouchMove(float x, float y, int finger) override;
    // The panel's hide animation ended.
    void timelineFinished(Timeline* t) override;

    // Enabled, background and panel play their show timelines.
    void show();
    // At once, or after the hide animations.
    void hide(bool immediately = true);
    bool isShown() const { return shown; }
    // The promo banner at the top of the screen, above the panel's buttons, replaced (nothing without the hook);
    // reported shown once the menu is.
    void replacePromoBanner();
    // The room for the promo banner: from the physical screen's top down to the panel's buttons.
    static float promoBannerRoom();

    // Not retained.
    PauseScreenDelegate* delegate = nullptr;
    BannerFilter bannerFilter;
    Hooks hooks;
    BaseElement* promoBanner = nullptr;
    BaseElement* background = nullptr;
    BaseElement* panel = nullptr;
    BaseElement* content = nullptr;
    bool shown = true;
    AnimatedButtonEx* storeButton = nullptr;
    AnimatedButtonEx* mapButton = nullptr;
    AnimatedToggleButton* soundToggle = nullptr;
    AnimatedToggleButton* musicToggle = nullptr;
    bool firstPause = false;
    // The current promo banner was reported shown.
    bool promoBannerShown = false;

private:
    // An image button of the quad in the content's named holder.
    AnimatedButtonEx* addButton(const char* holder, int quad, int id);
    AnimatedToggleButton* addToggle(const char* holder, int quad, int id, int soundBits);
    void showPromoBannerInView();

    SubscriptionHandle pauseButtonPressed;
    SubscriptionHandle storeClosed;
};
