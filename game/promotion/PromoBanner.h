#pragma once
// PromoBanner: the current banner of a curtain banner system shown as a promotion the player pages through with
// two arrows and follows by a link button. On the pause menu (location 1) it is a flat strip; on the result screen
// (location 3) it is a curtain hanging above the screen on a small Box2D world of its own, pulled down by dragging
// its hook (or by the forced campaign) and rolled up by its close button. Every page's picture, the first one too, is
// decoded on a worker thread so that no frame stalls on it; a page's show is reported once it is on show. Made by its
// screen (autoreleased); main thread apart from the worker, which hands over one element under the process-wide busy
// flag. HookButton: the curtain's hook, a body on the banner's world that a touch drags through a distance joint.

#include "game/world/scene/SingleBodyObject.h"
#include "kaframework/helpers/Banners/CurtainBannerSystem.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/render/OutsidePicture.h"
#include "kaframework/widgets/Button.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class AnimatedButtonEx;
class BaseBanner;
class KaString;
class Rope;
class b2Body;
class b2DistanceJoint;
class b2PrismaticJoint;
class b2World;

class PromoBannerDelegate {
public:
    virtual ~PromoBannerDelegate() = default;
    virtual void openInternalLink(KaString* link) = 0;
    virtual void promoBannerOpen() = 0;
    virtual void promoBannerClose() = 0;
};

class HookButton : public SingleBodyObject {
public:
    // Touches closer than this (design pixels) to the hook grab it.
    static constexpr float kGrabRadius = 70.0f;

    // A hook on the world at the position (metres), its picture the quad. Autoreleased; null without a body.
    static HookButton* create(b2World* world, b2Vec2 position, int pictureQuad, ButtonDelegate* owner);

    const char* className() const override { return "HookButton"; }
    void dealloc() override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchMove(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;

    ButtonDelegate* owner = nullptr; // not retained
    int buttonId = 0;
    b2Body* dragger = nullptr;

private:
    void dropDragger();
};

// What the promo banner shows of one banner, copied on the main thread: the worker builds a page from this alone and
// never touches a banner or its system, which a new configuration may free meanwhile.
struct PromoPage {
    int bannerId = 0;
    int imageId = 0;
    // The picture's largest height on the page (design units).
    float tallest = 0;
    // The picture as the page shows it at most on this screen.
    OutsidePicture::Request picture;
    std::string url;
    // The link button's text in the game's language; none without one.
    bool hasText = false;
    std::string text;
};

class PromoBanner : public BaseElement, public ButtonDelegate, public CurtainBannerSystemDelegate {
public:
    enum RefreshDirection : int { REFRESH_NEXT = 0, REFRESH_PREVIOUS = 1 };
    enum RefreshMode : int { REFRESH_ON_WORKER = 0 };
    enum BannerEvent : int { EVENT_SHOWN = 0, EVENT_PRESSED = 1 };

    // The promotion atlas and the animated buttons' element tree.
    static constexpr int IMAGE_PROMO = 166;
    static constexpr int TREE_BUTTONS = 42;

    static PromoBanner* allocAndAutorelease();

    const char* className() const override { return "PromoBanner"; }
    void dealloc() override;
    void update(float dt) override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchMove(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;

    // Null when the location has no curtain system or no banner passes the filter. A flat strip's room (design units
    // from its top, 0: any) is known before its first picture is decoded, so that it is decoded for that room.
    PromoBanner* initWithLocation(int location, std::function<bool(BaseBanner*)> const& filter, float room = 0);
    // The creator calls it once the player sees its screen: the forced campaign may open the curtain by itself, and
    // from now on a page on show is reported.
    void showBanner();
    void openMainPromo();
    void closeMainPromo();
    void refreshBanner(RefreshDirection direction, RefreshMode mode);
    // The system moves on to its next banner for the next promo of this place, unless the worker is building one
    // (the worker reads the current index).
    void advanceRotation();
    // The picture element of a page (autoreleased) or null: the worker's build, through the pictures' one way in.
    static BaseElement* pageElement(const PromoPage& page);
    void logEvent(BannerEvent event, int bannerId);

    void onButtonPressed(int id) override;
    void bannerSystemUpdated(bool canChange) override;

    // A worker is building a banner element: page changes and refreshes wait.
    static bool busy() { return busyFlag.load(); }
    // Tests wait for the worker before they look at what it built.
    static bool waitForWorker(double seconds);
    // Run by each worker before it builds its page: tests hold a worker there to land a configuration mid-build.
    static std::function<void()>& workerStarts();

    PromoBannerDelegate* delegate = nullptr; // not retained
    CurtainBannerSystem* system = nullptr;   // not retained: the manager keeps it
    std::function<bool(BaseBanner*)> filter;
    bool autoOpened = false;
    bool refreshPending = false;
    // A configuration landed while a worker was building: the page is built again once it is done.
    bool rebuildWhenFree = false;
    // An arrow tapped while a worker was building (+1 next, -1 previous): the page turns once it is done.
    int turnWhenFree = 0;
    int location = 0;
    bool closed = true;
    AnimatedButtonEx* nextArrow = nullptr;
    AnimatedButtonEx* prevArrow = nullptr;
    BaseElement* content = nullptr; // the element that moves (the content root)
    BaseElement* holder = nullptr;
    BaseElement* previousBannerElement = nullptr;
    BaseElement* linkButton = nullptr;
    b2World* world = nullptr;
    b2PrismaticJoint* slider = nullptr;
    b2DistanceJoint* spring = nullptr;
    b2Body* staticBody = nullptr;
    b2Body* anchorBody = nullptr;
    HookButton* hook = nullptr;
    Rope* rope = nullptr;
    bool hookGrabbed = false;
    // The banner of the page on show (analytics).
    std::atomic<int> currentBannerId{0};
    int openState = 0;
    bool withHook = false;
    // The flat strip's room (design units) from its top: a taller strip is scaled down about its top edge. 0: any.
    float maxHeight = 0;
    // The strip takes the room (each new page is fitted again).
    void fitToRoom(float room);
    // Neither it nor any element it hangs from is hidden.
    bool inView();
    // A page is on the banner (the worker's first build has landed).
    bool hasPage() const;
    // The first page is still to be built: a worker of another banner was busy.
    bool firstPageWaiting = false;
    // The forced campaign opens the curtain once its first page has landed.
    bool openWhenReady = false;
    // The screen has shown the banner (showBanner): from then on a page on show is a show to report.
    bool screenShown = false;

private:
    static void* buildOnWorker(void* task);
    // Starts a worker on a copy of the banner's page (no page when it is null or its picture is not valid); false
    // when no thread could be started.
    bool startWorker(BaseBanner* banner);
    void startFirstPage();
    // Where the banner hangs for its content's height: a rolled-up curtain entirely above the screen.
    void place();
    // The curtain's way down: the page's height and past (design units) further.
    void limitTravel(float past = 0);
    // The page is seen: the screen has shown the banner, the curtain is open, nothing above it is hidden.
    bool onShow();
    // Logs the show of the page on the banner when it is on show.
    void reportShown();
    void takePendingElement();
    BaseElement* buttonForPage(const PromoPage& page);
    void buildStrip();
    void buildCurtain();
    float stripHeight() const;
    // A touch for the children, through the content's scale.
    Vector childTouch(float x, float y) const;
    BaseBanner* chooseBanner(bool withHook);
    PromoPage pageOf(BaseBanner* banner) const;

    static std::atomic<bool> busyFlag;
    std::mutex pendingMutex;
    BaseElement* pendingBannerElement = nullptr; // retained; written by the worker
    PromoPage pendingPage;                       // the page the pending element shows
};
