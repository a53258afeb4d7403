#pragma once
// BannerController: the small ad banner at the edge of the game screens. The application object owns one (made by
// its factory); screens, the level and the application send it numbered events. This base keeps the state every
// controller shares (which kinds it knows and whether each is loaded, what is on screen, whether a screen wants a
// banner) and ignores the events: it starts disabled. The game's controller runs the state machine.

#include "kaframework/ios/KaObject.h"

#include <map>

class BannerController : public KaObject {
public:
    // Banner kinds: 1 and 3 have a view of the controller's own, 2 is a native ad.
    enum BannerType : int { BANNER_NONE = 0, BANNER_OWN_FIRST = 1, BANNER_NATIVE = 2, BANNER_OWN_SECOND = 3 };
    // The numbered events it is sent: by the pause and result screens (0 to 4, 13, 14), the level's scene (5, 6),
    // a tapped banner (7) and the application (8 to 11); 12, 15 and 16 have no sender yet.
    enum Event : int {
        PauseShown = 0,
        PauseButton = 1,
        ResultShown = 2,
        ResultButton = 3,
        PauseExit = 4,
        // 15 s of stepped play since the level started.
        LevelPlayedFifteenSeconds = 5,
        CandyEaten = 6,
        BannerTapped = 7,
        RebindingStarted = 8,
        RebindingDone = 9,
        WillResignActive = 10,
        BecameActive = 11,
        HideKeepingWish = 12,
        StoreOpened = 13,
        StoreClosed = 14,
        HideAndForget = 15,
        TimersRestarted = 16,
        LAST_EVENT = 16,
    };

    struct BannerRecord {
        int type = BANNER_NONE;
        bool notLoaded = true;
        bool hasOwnView = false;
    };

    // Disabled.
    BannerController* init() override;
    const char* className() const override { return "BannerController"; }

    // One of the events above; ignored here.
    virtual void bannerEvent(int event) {}
    // Hides the banner for good and stays disabled.
    virtual void disableBanners();
    virtual void hideCurrentBanner(bool removeAtOnce, bool animated) {}
    virtual int nextBannerType(int type) { return BANNER_NONE; }
    virtual bool tryShowBanner(int type) { return false; }
    // Clears the not-loaded mark of a known kind.
    virtual void setBannerLoaded(int type);
    virtual void setBannerNotLoaded(int type);
    // A known kind without the not-loaded mark.
    virtual bool getIsBannerLoaded(int type);
    // Marks the kind not loaded; when it was the previous kind, forgets that.
    virtual void invalidateBanner(int type);
    virtual void requestBanner(int type) {}
    // The root controller's frame time for the rotation and retry timers.
    virtual void updateTimers(float dt) {}
    // Adds a kind not yet known, not loaded.
    void addBanner(int type, bool hasOwnView);

    bool disabled = true;
    bool wanted = false;
    int currentType = BANNER_NONE;
    int previousType = BANNER_NONE;
    // 0 none, 1 a network, when the controller started.
    int reachabilityAtStart = 0;
    std::map<int, BannerRecord> banners;
};
