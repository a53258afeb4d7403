#pragma once
// Every event type that travels over the event bus: plain values with public fields, copied once per subscriber.
// A KaString field is a strong reference (copying the event retains it, destroying the copy releases it) and may
// be null where noted; a std::string field is an owned UTF-8 copy. Posters fill every field.
// A subsystem that needs a new notification adds its type here.

#include "kaframework/ios/KaString.h"
#include "kaframework/utility/shared.h"

#include <cstdint>
#include <string>

// The promoted-ad description shared by Events::AdShown and Events::AdPressed.
struct AdEventInfo {
    int32_t level = -1;   // -1 when there is none
    int32_t pack = -1;    // -1 when there is none
    int32_t bannerId = 0; // 0 an ad network's own ad, -1 the default banner
    int32_t adType = 0;   // 0 unknown, 1 native, 2 direct, 3 regular, 4 curtain, 5 interstitial, 6 moregames
    int32_t location = 0; // 0 unknown, 1 map, 2 levwonscr, 3 pausemenu, 4 between_levels
    int32_t forced = -1;  // the promo banner's forced flag, 1 or 0; -1 when not applicable
    utility::shared<KaString> gameName; // may be null
};

namespace Events {

// Application lifecycle and sessions.
struct Launch {};
struct Resume {};
struct WillResignActive {};
struct DidEnterBackground {};
struct WillEnterForeground {};
struct Exit {};
struct SessionStart {
    int32_t sessionNumber = 0; // 1 on the first run
    int32_t startTime = 0;     // whole seconds since 1970
};
struct SessionFinish {
    int32_t sessionNumber = 0;
    int32_t endTime = 0; // whole seconds since 1970
};
struct SourceTracked {};
struct LanguageChanged {};

// Economy and store.
struct HardCurrencyChanged {
    int32_t balance = 0; // after the change
};
struct HardCurrencyGained {
    int32_t amount = 0;
    utility::shared<KaString> source;
};
struct HardCurrencySpent {
    int32_t amount = 0;
    utility::shared<KaString> source;
};
struct HardCurrencyLack {
    int32_t missing = 0; // the price minus the balance
    utility::shared<KaString> source;
};
struct Purchase {
    Purchase() = default;
    Purchase(int amount, bool saleActive, int dollars, const std::string& productId, const std::string& source);

    int32_t amount = 0; // the quantity credited, a running sale's bonus included
    bool saleActive = false;
    int32_t dollars = 0;
    std::string productId;
    std::string source; // "hint" or "dust"
};
struct SoftPurchase {
    int32_t value = 0;              // 1 for a pack unlock
    int32_t price = 0;              // stardust spent
    utility::shared<KaString> type; // "levelpack" or "unlockall"
    bool sale = false;
};
struct StoreShown {
    utility::shared<KaString> sponsorshipId; // null when there is no sponsorship
    utility::shared<KaString> from;
    utility::shared<KaString> screen; // "dust" or "hints"
};
struct StoreWillClose {};
struct StoreClosed {};
struct HintNumberChanged {};
struct AdsDisabled {};
struct EnergyChanged {
    // No receiver tells the values apart.
    enum Reason : int32_t { Unknown = 0 };
    Reason reason = Unknown;
    bool flag = false;
};
struct EnergyPopupShown {};
struct EnergyPopupClosed {};
struct EnergyRestored {
    utility::shared<KaString> reason; // "dust"
};

// Level play.
struct Start {
    std::string reason; // "start" or "restart"
    bool alreadyWon = false;
};
struct LevelWon {
    int32_t pack = 0;
    int32_t level = 0;
    bool alreadyWon = false;
    bool hintUsed = false;
    int32_t stars = 0;    // collected in the attempt
    int32_t ropesCut = 0; // the attempt's count, posted before the counter is reset
};
struct LevelLose {
    int32_t pack = 0;
    int32_t level = 0;
    bool alreadyWon = false;
    bool hintUsed = false;
    int32_t ropesCut = 0;
};
struct LevelRestartedByPlayer {
    int32_t pack = 0;
    int32_t level = 0;
    bool alreadyWon = false;
    bool hintUsed = false;
    int32_t ropesCut = 0;
    bool byHint = false; // a hint replay
};
struct Restart {
    bool alreadyWon = false;
    std::string reason; // "restart", "autorestart" or "hint"
};
struct PauseButtonPressed {};
struct Transformation {
    utility::shared<KaString> creature; // "ghost", "mouse", "fish", "bird" or "baby"
};

// World map, reward bowl and progress.
struct MapViewShown {};
struct MapViewActivated {
    int32_t pack = 0; // counted from 0
};
struct SettingsWillClose {};
struct ProgressReset {};
struct CloudProgressRestored {};
struct ServerTimeUpdated {
    int64_t serverTime = 0; // seconds
};
struct BowlShown {};
struct BowlLaunched {};
struct BowlGiftCollected {
    int32_t timesCollected = 0;
    utility::shared<KaString> rewardType; // "hints", "stardust" or "potions"
    int32_t amount = 0;
};
struct CrossstandShown {};
struct CrossstandPressed {};
struct SponsorshipStandShown {
    utility::shared<KaString> state; // "taken", "locked", "unlocked" or "banner"
};
struct SponsorshipStandPressed {
    utility::shared<KaString> state;
};

// Cartoons.
struct CartoonScreenShown {
    utility::shared<KaString> screen; // "featured" or "collections"
    int64_t playlist = -1;            // -1 for the collections
};
struct CartoonPressed {
    int64_t cartoonId = 0;
};
struct CartoonStarted {
    int64_t cartoonId = 0;
};
struct CartoonHide {
    int64_t cartoonId = 0;       // the last video played
    int32_t cartoonsWatched = 0; // videos started since the screen opened
};
struct CartoonScreenExit {};

// Ads and promotion.
struct AdShown : AdEventInfo {};
struct AdPressed : AdEventInfo {};
struct VideoAdWatched {
    int32_t type = 0; // 0 unknown, 1 autoad, 2 cauldron_speedup, 3 gobbo_overate, 4 cartoons_ad
};
struct SponsorshipBannerShown {
    utility::shared<KaString> location; // "shop", "cauldron", "levwonscr1" or "levwonscr2"
};
struct SponsorshipBannerPressed {
    utility::shared<KaString> location; // "shop", "cauldron" or "levwonscr2"
};
struct SponsorshipGiftAdded {
    bool hint = false; // false for a stardust gift
};

// Configuration and analytics.
struct ConfigurationUpdated {
    bool fromServer = false;  // a non-empty answer came from the configuration service in this run
    bool hashChanged = false; // the parsed document's "hash" differs from the one stored before
};
struct PurchaseReason {
    PurchaseReason() = default;
    PurchaseReason(const std::string& reason, const std::string& pack, int numberOfPacks);

    std::string reason;
    std::string pack; // product ids, separated by commas
    int32_t numberOfPacks = 0;
};

} // namespace Events
