#pragma once
// StorePopup: the store screen, a full-screen popup on the current screen's popup stack with two tabs, hints and
// stardust packs. It lists the catalogue items the platform has described, with their prices, badges, sale bonus
// and sale countdown, and buys an item when its card is tapped; it shows the stardust and hints counters and, after
// a purchase, the thanks animation. It observes the store while it lives. Main thread only.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Store/Store.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/QuadHelpers.h"

#include <functional>
#include <string>

struct CatalogueItem;
class ScrollableContainer;
class StoreButton;

class StorePopup : public BaseElement, public StoreObserver {
public:
    enum Tab : int { HINTS = 0, MONEY = 1 };

    static constexpr int kAtlas = 192;
    static constexpr int kTree = 77;
    static constexpr int kCounterTree = 17;
    static constexpr int kThanksTree = 79;
    static constexpr const char* kThanksName = "thanks_board";
    static constexpr int kFrame = quadId(kAtlas, 2);
    static constexpr int kClosedTab = quadId(kAtlas, 0);
    static constexpr int kBoard = quadId(kAtlas, 1);
    static constexpr int kOpenTab = quadId(kAtlas, 5);
    static constexpr int kPanel = quadId(kAtlas, 4);
    static constexpr int kCard = quadId(kAtlas, 12);
    static constexpr int kBannerBox = quadId(kAtlas, 76);
    static constexpr int kPricePlace = quadId(kAtlas, 64);
    static constexpr int kCounterPlace = quadId(kAtlas, 83);
    static constexpr int kCounterText = quadId(kAtlas, 62);
    static constexpr int kCloseMark = quadId(91, 17);
    static constexpr int kClosePlace = quadId(kAtlas, 69);
    static constexpr int kHintsIcon = quadId(119, 3);
    static constexpr int kDustIcon = quadId(119, 5);
    static constexpr int kBackground = quadId(88, 0);
    static constexpr int kNoConnection = quadId(96, 0);
    static constexpr int kThanksBox = quadId(196, 4);
    static constexpr int kBadge = quadId(kAtlas, 80);
    static constexpr int kBadgeMark = quadId(kAtlas, 81);
    static constexpr int kGlow = quadId(kAtlas, 82);
    // Texts.
    static constexpr int kThanksText = 204;
    static constexpr int kSponsoredThanksText = 514;
    static constexpr int kBestDealText = 574;
    static constexpr int kPopularText = 575;
    static constexpr int kSaleText = 582;
    static constexpr float kFadeTime = 0.3f;
    static constexpr const char* kStardustCounter = "stardust_counter";
    static constexpr const char* kHintsCounter = "hints_counter";
    static constexpr const char* kItemPrice = "item_price";
    static constexpr const char* kHintsTabIcon = "hints_tab_icon";
    static constexpr const char* kDustTabIcon = "stardust_tab_icon";
    static constexpr const char* kBoardName = "board";

    // The sponsorship feature's offer at the top of the list (tab, popup), or null; a process-wide hook.
    static std::function<BaseElement*(bool hintsTab, StorePopup* popup)>& sponsorElement();
    // The id of the sponsorship running now ("" for none), told with the store's opening; a process-wide hook.
    static std::function<std::string()>& sponsorshipId();

    // Opens the store over the screen on top (nothing when the store is disabled).
    static void show(Tab tab, const std::string& source, bool animated);
    // The thanks animation over everything, unless the startup screen is active. Asked while its art is not loaded
    // (a purchase credited on the loading screen), it waits for the map.
    static void showThanks(bool sponsored);
    // Forgets a thanks animation that waits for the map (tests).
    static void forgetHeldThanks();
    // The popup on top of the screen on top, or null.
    static StorePopup* current();

    const char* className() const override { return "StorePopup"; }
    void dealloc() override;
    bool processTouchDown(float x, float y, int touchId) override;
    bool processTouchUp(float x, float y, int touchId) override;
    bool processTouchMove(float x, float y, int touchId) override;
    bool processTouchCancel(float x, float y, int touchId) override;

    StorePopup* initWith(Tab tab, const std::string& source, bool animated);
    using BaseElement::init;

    StoreButton* createBaseItem(const CatalogueItem& item, bool variant);
    // The end of a sale card's fold: a plain card for the item takes the old card's place, child index, press
    // handler and price. Nothing when the card or the popup is gone.
    static void replaceCard(StoreButton* oldCard, StorePopup* popup, const CatalogueItem& item, bool variant);
    StoreButton* createItem(const CatalogueItem& item);
    void updateCounters();
    // Closes with its animation (the back action and the close button).
    void close();
    static void scrollAnimation(ScrollableContainer* container, float from, float to, float hold);

    void onPurchased(PaidHints const&) override;
    void onPurchased(F2pHints const&) override;
    void onPurchased(Money const&) override;

    Tab tab = HINTS;
    bool closing = false;
    BaseElement* stardustCounter = nullptr; // part of the tree
    BaseElement* hintsCounter = nullptr;    // part of the tree
    BaseElement* window = nullptr;          // child
    BaseElement* dim = nullptr;             // child
    BaseElement* background = nullptr;      // child, or null
    BaseElement* list = nullptr;            // the item box, or null without the list
    ScrollableContainer* container = nullptr;
    BaseElement* tabButton = nullptr; // the other tab's button
    BaseElement* closeButton = nullptr;
    SubscriptionHandle dustChanged;
    SubscriptionHandle hintsChanged;

private:
    // Fits the layers that fill the screen to its present size: a window that changes shape while the store is open
    // gives the picture and the dim the new one.
    void fillScreen();
};
