#pragma once
// MapView: the world map, VIEW_MAP under the root controller. It shows the page of one level pack as an open book
// (Book) beside a side panel with the reward bowl, scrolls horizontally between the two and snaps to rest on either,
// presents what the last level changed when it is built, lets the hero jump to a chosen node and then leaves for
// that level, and answers back with a leave-the-game popup. It holds the map HUD over everything. Made by
// ViewFactory (installMapScreen), loaded through the loading screen; every visit builds a new one, which the root
// deletes when it is left. Main thread only.
//
// The bowl, the tutorials and boss presentation, the unlock panel, the end-game popup, the interstitials, the
// sponsorship, the more-games shelf and the settings screen are built elsewhere: the map calls them through
// MapView::hooks, each empty until its owner installs it, and goes without that piece meanwhile.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/General/Pyx2View.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/General/ViewIds.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Book;
class FlashAnimation;
class MapHud;
class ScrollableContainer;

class MapView : public Pyx2View {
public:
    // Scrolling between the side panel (offset 0) and the book (offset sideWidth and beyond).
    static constexpr float kFastRelease = 1000;    // release speed of a fling
    static constexpr float kSnapSpeed = 1600;      // tweens started by a release
    static constexpr float kRestSpeed = 250;       // tweens that settle a view left between the two
    static constexpr float kFlingReach = 100;      // a fling to the panel begins at most this far into the book
    static constexpr float kPullIntoBook = 0.15f;  // share of the panel a slow pull into the book must pass
    static constexpr float kPullToPanel = 0.75f;   // share of the panel a slow pull to the panel may start from
    static constexpr float kAtPanel = 0.00001f;    // closer to 0 than this is resting on the panel
    static constexpr float kIndicatorSpeed = 2500; // the bowl indicator's scroll to the panel
    static constexpr float kSponsorDriftSpeed = 1600;
    static constexpr float kSponsorBonusTime = 3.0f;
    static constexpr float kSidePanelHeight = 0.45f; // of the screen's height
    // The side panel's texture, whose width is the panel's.
    static constexpr int kSidePanelTexture = 131;

    // The scroll offset's eased glide to a target.
    struct ScrollTween {
        ScrollTween(float from, float to, float speed);
        // Moves on by dt and answers the offset; onFinished runs the first time the end is reached.
        float advance(float dt);

        float from = 0;
        float to = 0;
        float duration = 0;
        float elapsed = 0;
        float progress = 0;
        std::function<void()> onFinished;
        bool finishPending = true;
    };
    // Where a glide goes and how fast.
    struct Snap {
        float target = 0;
        float speed = 0;
        bool operator==(const Snap&) const = default;
    };
    // The snap a release starts at offset s with panel width h, finger travel d (positive to the right) and
    // release speed v; none when the release leaves the view where it is.
    static std::optional<Snap> releaseSnap(float s, float h, float d, float v);
    // The snap that settles a view at rest between the panel and the book.
    static std::optional<Snap> restingSnap(float s, float h);

    // What the map takes from screens built elsewhere; process-wide, every entry empty until its owner installs it.
    struct Hooks {
        // The settings screen as child view 0, initialised with the map as its parent, autoreleased.
        std::function<View*(MapView* map)> makeSettings;
        // The reward bowl in the side panel, autoreleased; with it the indicator's test (the bowl's reward is ready)
        // and the boiling sound's volume it keeps.
        std::function<BaseElement*()> makeBowl;
        std::function<bool(BaseElement* bowl)> bowlReady;
        std::function<float*(BaseElement* bowl)> bowlBoilVolume;
        // The more-games shelf, autoreleased, and its report that the side panel came into view.
        std::function<BaseElement*()> makeMoreGames;
        std::function<void(BaseElement* shelf)> moreGamesShown;
        // The sponsorship: the sponsor number (0 none), whether the map bonus is due (and its flag once shown).
        std::function<int()> sponsorNumber;
        std::function<bool()> needShowMapBonus;
        std::function<void()> mapBonusShown;
        // The page's sponsorship element for the sponsor and whether its bonus was taken; the cross-promotion
        // stand (autoreleased, or null).
        std::function<BaseElement*(int sponsor)> makeSponsorshipContent;
        std::function<bool()> sponsorshipBonusTaken;
        std::function<BaseElement*()> makeCrossPromo;
        // The after-load interstitial and the session-started flag it keeps (empty: the game's own, MapInterstitial),
        // and the disable-ads popup.
        std::function<void(MapView* map)> tryAfterloadInterstitial;
        std::function<bool()> takeSessionStarted;
        std::function<void()> clearSessionStarted;
        std::function<void(MapView* map)> showDisableAdsPopup;
        // The energy popup, on a tap on the hungry hero.
        std::function<void(MapView* map)> openEnergyPopup;
        // The end-game popup, once the last level is won.
        std::function<void(MapView* map)> showEndGamePopup;
        // The unlock panel of a locked pack, autoreleased; done runs when the pack was unlocked.
        std::function<BaseElement*(int pack, Book* book, std::function<void()> done)> makeUnlockPanel;
        // The boss presentation and the tutorials, and the boss relocation after a won boss level.
        std::function<void(MapView* map)> showBoss;
        std::function<void(MapView* map, const LevelId& nextBoss)> relocateBoss;
        std::function<void(MapView* map)> bowlTutorialPreUnlock;
        std::function<void(MapView* map)> bowlTutorialPostUnlock;
        std::function<void(MapView* map)> firstBossPreUnlock;
        std::function<void(MapView* map)> firstBossPostUnlock;
        // The next boss level after a won level; a level below 1 when there is none.
        std::function<LevelId(const LevelId& won)> nextBossLevel;
        // "Yes" on the leave-the-game popup, in place of saving and asking the platform to quit.
        std::function<void()> leaveGame;
    };
    static Hooks hooks;

    // New, initialised, autoreleased; not loaded.
    static MapView* create();

    MapView* init() override;
    void dealloc() override;
    const char* className() const override { return "MapView"; }
    void update(float dt) override;
    void onViewShown() override;
    void onActivated() override;
    void onShowView(int id) override;
    void onChildDeactivated(int id) override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchMove(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;
    void startPreLoading() override;
    ResourceBundle requiredResources() override;
    void startPostLoading() override;
    int id() override { return VIEW_MAP; }

    // A glide from the current offset to the target (the previous one dropped without its onFinished). The
    // caller sets tweenActive and may set the tween's onFinished.
    void prepareScrollTweener(float target, float speed);
    void createVisuals();
    void createView();
    // The checks of a page just shown: scroll limits, the hero centred, the boss, the pack's unlock.
    void onPackShown();
    // The pack open (StateHelper::PACK_OPEN), the unlock effect and its sound.
    void showUnlockPackFx(int pack);
    void showBoss();
    // The book's level choice after the hero's jump: the level is stored as the current one and loaded.
    void onLevelChosen(const LevelId& id);
    // The book's page change: the page-turn effect, the page rebuilt under it.
    void onPageChange();

    // The scroll offset: 0 shows the side panel at the screen's left edge, sideWidth the book's left edge.
    float scrollOffset() const;
    void setScrollOffset(float offset);
    // The offset that centres a point of the book (the book's own coordinates).
    float centringOffset(float bookX) const;
    // The width of the view into the book: the window's, or the page's when the window is wider.
    float viewWidth() const;
    // The book's right end in offsets.
    float bookEnd() const;
    // Scroll limits between the book's left edge and its end, or none.
    void setScrollLimits(bool on);

    ScrollableContainer* scrollContainer = nullptr; // in the screen layer
    Book* book = nullptr;                           // in the scroll container
    BaseElement* bowl = nullptr;                    // in the side panel, or null
    FlashAnimation* bowlIndicator = nullptr;        // in the screen layer, or null
    BaseElement* bowlIndicatorButton = nullptr;     // in the screen layer, or null
    bool tweenActive = false;
    bool sponsorBonusPending = false;
    float sideWidth = 0;
    MapHud* hud = nullptr;            // child
    BaseElement* moreGames = nullptr; // in the scroll container, or null
    bool sideShown = false;
    SubscriptionHandle resignActiveHandle;
    SubscriptionHandle cloudRestoredHandle;
    SubscriptionHandle progressResetHandle;
    SubscriptionHandle languageHandle;
    std::unique_ptr<ScrollTween> scrollTween;
    bool bossRelocationPending = false;
    ResourceBundle sponsorResources;
    BaseElement* sidePanel = nullptr;    // in the scroll container
    BaseElement* frameOverlay = nullptr; // child, or null
    FlashAnimation* shelf = nullptr;     // in the scroll container, or null
    // In a window taller than the design's shape, the rows of shelves that fill the room above the page (in the
    // scroll container); empty otherwise.
    std::vector<BaseElement*> upperShelves;
    static constexpr const char* kUpperShelfName = "upper_shelf";
    // The shelf's board under its rows of books.
    static constexpr const char* kShelfBoardName = "books_04";

    // A window that changes size: the view onto the book and the HUD take the new screen, book and shelf fill its
    // height again, the frame covers it, and the scroll limits follow.
    void followWindow();

    // The finger's travel of the current or last touch, the release speed, and whether a release waits for the
    // snapping rules.
    float touchStartX = 0;
    float touchTravel = 0;
    float releaseSpeed = 0;
    bool releasePending = false;

private:
    // The steps of createVisuals, back to front: the scroll container with the shelf, the book and the side panel
    // in it, the bowl's indicator, the frame over the screen.
    void createScrollContainer();
    FlashAnimation* createShelf();
    void createBook();
    // Puts the book right of the side panel, fitted to the screen.
    void placeBook();
    void createSidePanel();
    // Scales book and shelf together to the screen's height, the page's top a quad's gap below the shelf, and
    // gives the side panel and the scrolled content the screen's height; answers the scale.
    float fitBookToScreen();
    // The rows above the shelf whose top is at top (design units), each pitch above the last, at that scale; the
    // old rows go first.
    void fillAboveShelf(float top, float pitch, float scale);
    // The frame over the whole screen, a margin beyond each edge.
    void fitFrameToScreen();
    void createBowlIndicator(BaseElement* layer);
    void createFrame();
    // The level presented on return, after the result of the last level was shown on the page.
    LevelId presentResult();
    void createMoreGamesIfDue();
    void sidePanelRules(float s);
    void snappingRules(float s);
    void indicatorRules(float s);
    void showLeavePopup();
};

// Installs the map screen's maker into ViewFactory; the program's main calls it.
void installMapScreen();
