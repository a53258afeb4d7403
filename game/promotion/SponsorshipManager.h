#pragma once
// SponsorshipManager: a partner's promotion named by the banner configuration. As a banner system (the sponsorship
// type at its own location) it stores the sponsor, the sponsorship id and the partner's links in the preferences;
// it keeps, per sponsorship id, what the player already took (flags that a later sponsorship with another id does
// not see, carried by the cloud's sponsorship slot); and it builds the sponsor's pieces the screens place: the
// chest on the map, the free offer at the top of the store, the tap area on the bowl and the bonus banner on the
// result screen. Made on first use and kept for the process (instance()); main thread only.

#include "kaframework/helpers/Banners/BaseBanner.h"
#include "kaframework/ios/Vector.h"
#include "kaframework/utility/KaWeakObject.h"
#include "kaframework/visual/Timeline.h"

#include <functional>
#include <string>

class BaseElement;
class FlashAnimation;
class KaButton;
class KaString;

class SponsorshipManager : public BaseBannerSystem, public TimelineDelegate {
public:
    // From the banner's "code" attribute; 2 has no code (its pieces are the simple banner ones).
    enum Sponsor : int { NONE = 0, SUNLINE = 1, TIE_IN = 2, SAHEL = 3, SAHEL_IRAQ = 4, TOUCH = 5 };

    // Preferences.
    static constexpr const char* SPONSOR_KEY = "SPONSORSHIP_SPONSOR";
    static constexpr const char* ID_KEY = "SPONSORSHIP_ID";
    static constexpr const char* URL_TERMS_KEY = "SPONSORSHIP_URL_TERMS";
    static constexpr const char* URL_BONUS_KEY = "SPONSORSHIP_URL_BONUS";
    static constexpr const char* URL_BONUS_TAKEN_KEY = "SPONSORSHIP_URL_BONUS_TAKEN";
    static constexpr const char* URL_SHOP_KEY = "SPONSORSHIP_URL_SHOP";
    static constexpr const char* BONUS_VALUE_KEY = "SPONSORSHIP_BONUS_VALUE";
    static constexpr const char* LAST_LEVELS_WON_KEY = "SPONSORSHIP_LAST_LEVELS_WON";
    static constexpr const char* MAP_BONUS_SHOWN_KEY = "MAP_BONUS_SHOWN";
    static constexpr int DEFAULT_BONUS_VALUE = 10;
    // The map chest opens from this many won levels on; the result banner comes every RESULT_BANNER_PERIOD wins.
    static constexpr int MAP_BONUS_LEVELS = 10;
    static constexpr int RESULT_BANNER_PERIOD = 5;
    static constexpr float CHEST_OPENING_DELAY = 1.2f;
    static constexpr float RESULT_BANNER_DELAY = 1.0f;
    static constexpr float LOCKED_PRESS_PAUSE = 1.0f;
    static constexpr int SHOP_ENERGY_GIFT = 10;
    static constexpr const char* DUST_SOURCE = "sponsorbanner";
    // Art.
    static constexpr int TREE_SHOP = 77;
    static constexpr int TREE_RESULT_BANNER = 65;
    static constexpr int TREE_RESULT_CHEST = 66;
    static constexpr int IMAGE_SIMPLE_MAP = 183;
    static constexpr int IMAGE_TIE_IN_BOWL = 133;
    static constexpr int IMAGE_TIE_IN_BANNER = 168;
    static constexpr int ATLAS_SHOP = 192;
    static constexpr int ATLAS_SHOP_BONUS = 193;
    static constexpr int ATLAS_GIFT_ICONS = 122;
    // Store offer timelines: idle, pressed, released, taken.
    enum ShopScene { SHOP_IDLE = 27, SHOP_PRESSED = 28, SHOP_RELEASED = 29, SHOP_TAKING = 30 };
    // Map chest timelines: locked, opening, taken.
    enum ChestScene { CHEST_LOCKED = 0, CHEST_OPENING = 1, CHEST_TAKEN = 2 };

    // The process's manager (made on first use, state loaded from the preferences).
    static SponsorshipManager* instance();
    // The map chest's element tree of a sponsor; -1 for sponsors without one.
    static int chestTree(int sponsor);
    // The reward bowl's element tree of a sponsor (the plain bowl's for none).
    static int bowlTree(int sponsor);
    // The sponsor of a code (exact match), NONE for any other text.
    static Sponsor sponsorOfCode(const std::string& code);

    SponsorshipManager* init() override;
    void dealloc() override;
    const char* className() const override { return "SponsorshipManager"; }

    // Reloads sponsor, id and the four links from the preferences.
    void updateState();
    // An id the taken-flags can hold: not empty, not too long, no ",".
    static bool usableId(const std::string& id);
    static constexpr size_t MAX_ID_BYTES = 64;
    // Stores what the configuration says; the in-memory state follows at the next updateState().
    void cacheWithConfiguration(const BannerConfiguration::Document& config) override;
    bool hasBannersToShow() const override { return sponsor != NONE; }

    // A flag of the current sponsorship, kept as the list of sponsorship ids it is set for.
    bool getPackedBool(const KaString* key) const;
    void setPackedBool(const KaString* key);

    // The map should present the chest's opening (it is due and was not yet shown).
    bool needShowMapBonus() const;
    // The signed link of the partner's bonus page; empty without a bonus link.
    std::string signedBonusLink() const;
    // The signature the bonus page's link carries for a device identifier.
    static std::string linkSignature(const std::string& device);

    // The link of the game's own scheme that the partner's bonus page opens once the bonus is taken:
    // brix://bonus?u=<device>&sig=<signature>, with app=brix and carrier=<digits> allowed as the page got them.
    static constexpr const char* LINK_SCHEME = "brix";
    static constexpr const char* BONUS_HOST = "bonus";
    static constexpr size_t MAX_LINK_BYTES = 512;
    struct BonusLink {
        std::string device;
        std::string signature;
    };
    // The link's parts; false with the reason when it is not such a link. Scheme and host may be in any case
    // (as in every URL); nothing else is: one of each parameter, no other, no escapes, no fragment.
    static bool parseBonusLink(const std::string& link, BonusLink& parts, std::string& why);
    // Marks the current sponsorship's map bonus taken (saved at once) and synchronises the cloud, when the link is
    // one signed for this device and a sponsorship runs; otherwise one log line and nothing changes.
    bool takeBonusFromLink(const std::string& link);

    // The pieces, autoreleased (null when there is nothing to show).
    BaseElement* createBonusMapElement();
    BaseElement* createSimpleMapElement();
    // The store's free offer; thanks shows the store's thanks after a gift.
    BaseElement* createShopElement(bool hintVariant, std::function<void()> thanks);
    static KaButton* createEmptyButton(Vector size);
    // Makes the container a button that plays the art's press and release timelines.
    static void createFlashButton(BaseElement* container, FlashAnimation* art, int pressTimeline, int releaseTimeline,
                                  std::function<void()> action);
    // The tie-in sponsor's tap area on the bowl's art; nothing for other sponsors or art without the area.
    void addBowlButton(BaseElement* bowlArt);
    // Shows (answers true) or removes the tie-in bonus banner on the result screen; collect plays the screen's
    // stardust collection once the chest is open.
    bool showResultBanner(BaseElement* resultScreen, std::function<void()> collect);

    void timelineFinished(Timeline* t) override;

    Sponsor sponsor = NONE;
    std::string sponsorshipId;
    std::string termsUrl;
    std::string bonusUrl;
    std::string bonusTakenUrl;
    std::string shopUrl;
    // The result banner and its chest on the screen they were placed on (weak: the screen owns them).
    utility::weak<BaseElement> resultScreen;
    utility::weak<FlashAnimation> resultBanner;
    utility::weak<FlashAnimation> resultChest;
    std::function<void()> collectAnimation;

    // Names in the sponsor's art.
    static constexpr const char* BANNER_NAME = "sponsorship_result_banner";
    static constexpr const char* BANNER_CAPTION = "_text_tiein";
    static constexpr const char* BANNER_CHEST_HOLDER = "_icon_popup";
    static constexpr const char* BANNER_TAP_HOLDER = "_popup";
    static constexpr const char* BOWL_AREA = "_sponsored_area";
    static constexpr const char* FIRST_CAPTION = "Hey, look!\nI found your bonus!";
    static constexpr const char* PRIZE_CAPTION = "Tap the prize to take your gift!";
};
