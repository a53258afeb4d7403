// The processor's handler table: each bus event, as its poster fills it, becomes its analytics event with its own
// parameters in the first service's file, or nothing; then the purchase bookkeeping, the link from stardust bought
// to what it is spent on, and the counters the global parameters report.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/Store/DustHelper.h"
#include "common/classes/Local/Store/Sources.h"
#include "game/analytics/AnalyticsProcessor.h"
#include "game/analytics/GameAnalytics.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"
#include "tests/game/analytics/AnalyticsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace analyticstest;

// The events used here take their texts in this shared holder, so each literal in the tables is
// wrapped before it is put in an event.
utility::shared<KaString> text(const char* value) {
    return utility::shared<KaString>(KaString::createWithUtf8(value));
}

// Turns an event into an action to run later: nothing reaches the bus while a table is being
// built, only when its row is run. E is deduced from the argument, so the bus gets the event under
// its own type and not through a common base.
template <class E>
std::function<void()> post(E event) {
    // The capture has to be by value. The event is a parameter of post() and is gone once post()
    // returns, long before the row runs; a reference to it would dangle.
    return [event] { sharedEventBus().post(event); };
}

// The analytics events a post sent, each as its name and own parameters, from the first service's file.
struct Sent {
    std::string name;
    Json::Value params;
    // Memberwise equality lets EXPECT_EQ compare whole lists, so a missing, extra or reordered
    // event fails the row. Json values also compare by type: a banner id of "17" does not equal
    // the number 17.
    bool operator==(const Sent&) const = default;
};

// GoogleTest finds this operator when a comparison fails and prints the name and the parameters
// with it; without it the message would show only the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Sent& s) {
    return out << s.name << " " << s.params.toStyledString();
}

// Runs the processor on started services but without a session helper, so launch and background
// events are not turned into sessions unless a test makes the helper itself.
class Processor : public AnalyticsTest {
protected:
    void SetUp() override {
        AnalyticsTest::SetUp();
        startServices();
        GameAnalytics::createProcessor();
    }
    // Runs the action and returns what the first service's file gained since it was last read.
    // Reading uses the lines up, so anything a test caused earlier without reading it would turn
    // up here too; a test that posts directly has to drain the file before it calls this.
    std::vector<Sent> sentBy(const std::function<void()>& action) {
        action();
        std::vector<Sent> sent;
        for (const Json::Value& line : lines.fresh(FIRST)) {
            // Every line also carries parameters that the supervisor adds, such as "levels_won".
            // They are left out here so that the tables list just what the processor itself put
            // in.
            sent.push_back({line["event"].asString(), ownParams(line, FIRST)});
        }
        return sent;
    }
};

// Fills an ad event the way its posters do. For level, pack and forced, -1 means "does not apply"
// and the parameter is expected to be absent, while 0 is a real value: the shelf offer has forced
// 0 and must report it.
AdEventInfo ad(int level, int pack, int bannerId, int adType, int location, int forced, const char* gameName) {
    AdEventInfo info;
    info.level = level;
    info.pack = pack;
    info.bannerId = bannerId;
    info.adType = adType;
    info.location = location;
    info.forced = forced;
    // A null name leaves the holder empty, and the rows that pass null expect no "game_name" at
    // all, not an empty one.
    info.gameName = gameName ? text(gameName) : utility::shared<KaString>();
    return info;
}

TEST_F(Processor, EachBusEventSendsItsAnalyticsEventWithItsOwnParameters) {
    // The gift, banner and stand events carry no sponsorship id, so the processor has to take it
    // from this preference; their rows expect "sp-9". The store event brings its own id instead:
    // its row without one expects "0" although the preference is set.
    Preferences::instance->setStringForKey(KaString::createWithAscii("sp-9"),
                                           KaString::createWithAscii(BrixAnalyticsProcessor::SPONSORSHIP_ID_KEY),
                                           false);
    // An empty object, not a default Json::Value: that one is null, and null does not equal the
    // empty object that an event without parameters of its own yields.
    const Json::Value none(Json::objectValue);
    // One row: a label for the failure message, the post, and the full list of events expected
    // from it in order. An empty list demands that nothing is sent.
    struct Case {
        const char* what;
        std::function<void()> action;
        std::vector<Sent> sent;
    };
    // Some values change on the way. The map's pack counts from 0 and is reported from 1, so 0
    // becomes 1, while an ad's pack 1 stays 1. Flags become 0 or 1. LevelWon{1, 4, true, false, 2,
    // 6} gives already_won 1, hint 0, result 2 and ropes_cut 6, and its first two numbers are not
    // among the event's own parameters; a lost or restarted level has result 0. The last flag of a
    // player's restart picks the reason "hint" over "restart". Ad types and locations become
    // words, and banner id 0 becomes "ad", -1 "default" and 17 the text "17".
    const Case cases[] = {
        {"configuration from the server, changed",
         post(Events::ConfigurationUpdated{true, true}),
         {{"LAUNCH_CONFIG_GAINED", none}}},
        {"configuration from the server, unchanged", post(Events::ConfigurationUpdated{true, false}), {}},
        {"configuration from the cache", post(Events::ConfigurationUpdated{false, true}), {}},
        {"source tracked", post(Events::SourceTracked{}), {{"LAUNCH_SOURCE_TRACKED", none}}},
        {"the book's first pack", post(Events::MapViewActivated{0}), {{"MAP_SCREEN_SHOWN", object({{"pack", 1}})}}},
        {"cross stand shown", post(Events::CrossstandShown{}), {{"MAP_CROSSSTAND_SHOWN", none}}},
        {"cross stand pressed", post(Events::CrossstandPressed{}), {{"MAP_CROSSSTAND_PRESSED", none}}},
        {"bowl shown", post(Events::BowlShown{}), {{"CAULDRON_SCREEN_SHOWN", none}}},
        {"bowl launched", post(Events::BowlLaunched{}), {{"CAULDRON_BOILING_STARTED", none}}},
        {"bowl gift",
         post(Events::BowlGiftCollected{3, text("hints"), 5}),
         {{"CAULDRON_GIFT_COLLECTED", object({{"times_collected", 3}, {"type", "hints"}})}}},
        {"transformation",
         post(Events::Transformation{text("ghost")}),
         {{"GAME_GOBBO_TRANSFORMED", object({{"creature", "ghost"}})}}},
        {"won",
         post(Events::LevelWon{1, 4, true, false, 2, 6}),
         {{"GAME_LEVEL_COMPLETED",
           object({{"already_won", 1}, {"hint", 0}, {"reason", "won"}, {"result", 2}, {"ropes_cut", 6}})}}},
        {"lost",
         post(Events::LevelLose{1, 4, false, true, 3}),
         {{"GAME_LEVEL_COMPLETED",
           object({{"already_won", 0}, {"hint", 1}, {"reason", "lose"}, {"result", 0}, {"ropes_cut", 3}})}}},
        {"restarted by the player",
         post(Events::LevelRestartedByPlayer{0, 2, false, false, 1, false}),
         {{"GAME_LEVEL_COMPLETED",
           object({{"already_won", 0}, {"hint", 0}, {"reason", "restart"}, {"result", 0}, {"ropes_cut", 1}})}}},
        {"restarted for a hint",
         post(Events::LevelRestartedByPlayer{0, 2, false, true, 0, true}),
         {{"GAME_LEVEL_COMPLETED",
           object({{"already_won", 0}, {"hint", 1}, {"reason", "hint"}, {"result", 0}, {"ropes_cut", 0}})}}},
        {"a new level",
         post(Events::Start{"start", true}),
         {{"GAME_LEVEL_STARTED", object({{"already_won", 1}, {"reason", "start"}})}}},
        {"a level view's first start", post(Events::Start{"restart", false}), {}},
        {"an automatic restart",
         post(Events::Restart{false, "autorestart"}),
         {{"GAME_LEVEL_STARTED", object({{"already_won", 0}, {"reason", "autorestart"}})}}},
        {"pause", post(Events::PauseButtonPressed{}), {{"GAME_MENUBT_PRESSED", none}}},
        {"store without a sponsorship",
         post(Events::StoreShown{{}, text("map"), text("dust")}),
         {{"SHOP_SCREEN_SHOWN", object({{"screen", "dust"}, {"from", "map"}, {"sponsorship_id", "0"}})}}},
        {"store with a sponsorship",
         post(Events::StoreShown{text("sp-1"), text("levscr"), text("hints")}),
         {{"SHOP_SCREEN_SHOWN", object({{"screen", "hints"}, {"from", "levscr"}, {"sponsorship_id", "sp-1"}})}}},
        {"pack unlocked with stardust",
         post(Events::SoftPurchase{1, 250, text("levelpack"), false}),
         {{"SHOP_SOFTPURCHASE_ADDED", object({{"value", 1}, {"sale", 0}, {"price", 250}, {"type", "levelpack"}})}}},
        {"stardust gained",
         post(Events::HardCurrencyGained{50, text("cauldron")}),
         {{"CURRENCY_HARD_GAINED", object({{"value", 50}, {"reason", "cauldron"}})}}},
        {"stardust lacking",
         post(Events::HardCurrencyLack{20, text("pack")}),
         {{"CURRENCY_HARD_LACK", object({{"value", 20}, {"reason", "pack"}})}}},
        {"cartoons shown",
         post(Events::CartoonScreenShown{text("featured"), 77}),
         {{"CARTOONSEL_SCREEN_SHOWN", object({{"screen", "featured"}, {"playlist", 77}})}}},
        {"cartoon pressed",
         post(Events::CartoonPressed{12}),
         {{"CARTOONSEL_CARTOON_PRESSED", object({{"cartoon_id", 12}})}}},
        {"cartoon started",
         post(Events::CartoonStarted{12}),
         {{"CARTOONSEL_CARTOON_SHOWN", object({{"cartoon_id", 12}})}}},
        {"cartoons closed",
         post(Events::CartoonHide{12, 3}),
         {{"CARTOONSEL_CARTOON_HIDE", object({{"cartoon_id", 12}, {"cartoons_watched_session", 3}})}}},
        {"cartoons left", post(Events::CartoonScreenExit{}), {{"CARTOONSEL_CARTOON_EXIT", none}}},
        {"an interstitial between levels",
         post(Events::AdShown{ad(-1, -1, 0, 5, 4, -1, nullptr)}),
         {{"ADS_AD_SHOWN",
           object({{"banner_id", "ad"}, {"ad_type", "interstitial"}, {"location", "between_levels"}})}}},
        {"a shelf offer",
         post(Events::AdPressed{ad(3, 1, 17, 6, 1, 0, "Tower Drop")}),
         {{"ADS_AD_PRESSED", object({{"level", 3},
                                     {"pack", 1},
                                     {"banner_id", "17"},
                                     {"ad_type", "moregames"},
                                     {"location", "map"},
                                     {"forced", 0},
                                     {"game_name", "Tower Drop"}})}}},
        {"the default banner",
         post(Events::AdShown{ad(-1, 2, -1, 4, 3, 1, nullptr)}),
         {{"ADS_AD_SHOWN", object({{"pack", 2},
                                   {"banner_id", "default"},
                                   {"ad_type", "curtain"},
                                   {"location", "pausemenu"},
                                   {"forced", 1}})}}},
        {"sponsorship gift",
         post(Events::SponsorshipGiftAdded{true}),
         {{"SPONSORSHIP_GIFT_ADDED", object({{"sponsorship_id", "sp-9"}, {"type", "hint"}})}}},
        {"sponsorship banner pressed",
         post(Events::SponsorshipBannerPressed{text("shop")}),
         {{"SPONSORSHIP_BANNER_PRESSED", object({{"sponsorship_id", "sp-9"}, {"location", "shop"}})}}},
        {"sponsorship banner shown",
         post(Events::SponsorshipBannerShown{text("cauldron")}),
         {{"SPONSORSHIP_BANNER_SHOWN", object({{"sponsorship_id", "sp-9"}, {"location", "cauldron"}})}}},
        {"sponsorship stand pressed",
         post(Events::SponsorshipStandPressed{text("taken")}),
         {{"SPONSORSHIP_STAND_PRESSED", object({{"sponsorship_id", "sp-9"}, {"state", "taken"}})}}},
        {"sponsorship stand shown",
         post(Events::SponsorshipStandShown{text("banner")}),
         {{"SPONSORSHIP_STAND_SHOWN", object({{"sponsorship_id", "sp-9"}, {"state", "banner"}})}}},
        // Texts the services get are UTF-8 as the engine's strings make it: a stray byte becomes U+FFFD.
        {"product ids that are not all UTF-8",
         post(Events::PurchaseReason("none", "d\xc3\xbcst,pack\xff", 2)),
         {{"SHOP_PURCHASE_REASON",
           object({{"reason", "none"}, {"pack", "d\xc3\xbcst,pack\xef\xbf\xbd"}, {"number_of_packs", 2}})}}},
        {"energy popup shown", post(Events::EnergyPopupShown{}), {}},
        {"energy popup closed", post(Events::EnergyPopupClosed{}), {}},
        {"energy restored", post(Events::EnergyRestored{text("dust")}), {}},
        {"rewarded video watched", post(Events::VideoAdWatched{2}), {}},
    };
    // The rows share one processor and one file. Each call of sentBy() reads all that its row
    // wrote, so a row that fails does not spill its events into the next, and EXPECT lets the
    // remaining rows run.
    for (const Case& c : cases) {
        EXPECT_EQ(sentBy(c.action), c.sent) << c.what;
    }
}

// Hints are their own purpose, so the reason is known at the moment of purchase and is sent at
// once, ahead of the purchase itself. Stardust has no purpose until it is spent and has to wait.
TEST_F(Processor, AHintPurchaseGivesItsReasonFirstAndLeavesThePendingStardustAlone) {
    // Sets up one stardust pack as bought and not yet spent, so that the last two checks can tell
    // whether the hint purchase cleared or extended the waiting list.
    CommonProps::COMMON_PURCHASED_PACKS.set("com.tavlolab.brix.dust1");
    CommonProps::COMMON_NUMBER_OF_BOUGHT_PACKS.set(1);
    // The arguments are the amount, the sale flag, the price, the product id and the type. The
    // reason's number_of_packs is 1, for this purchase alone, and does not include the waiting
    // stardust pack.
    const std::vector<Sent> sent = sentBy(post(Events::Purchase(3, true, 1, "com.tavlolab.brix.hints3", "hint")));
    EXPECT_EQ(
        sent,
        (std::vector<Sent>{
            {"SHOP_PURCHASE_REASON",
             object({{"reason", "hint"}, {"pack", "com.tavlolab.brix.hints3"}, {"number_of_packs", 1}})},
            {"SHOP_PURCHASE_ADDED",
             object({{"value", 3}, {"sale", 1}, {"price", 1}, {"pack", "com.tavlolab.brix.hints3"}, {"type", "hint"}})},
        }));
    // The three counters grow by different things: hints by the amount 3, money by the price 1,
    // and purchases by one for each event whatever its amount.
    EXPECT_EQ(CommonProps::COMMON_HINTS_BOUGHT.get(), 3);
    EXPECT_EQ(CommonProps::COMMON_MONEY_SPENT.get(), 1);
    EXPECT_EQ(CommonProps::COMMON_NUMBER_OF_PURCHASES.get(), 1);
    EXPECT_EQ(CommonProps::COMMON_PURCHASED_PACKS.get(), "com.tavlolab.brix.dust1");
    EXPECT_EQ(CommonProps::COMMON_NUMBER_OF_BOUGHT_PACKS.get(), 1);
}

// Follows two purchases of stardust through the waiting list: they are collected, reported
// together with the first spend, and then forgotten, so a later spend is not linked to them again.
TEST_F(Processor, StardustBoughtIsReportedOnceWithTheFirstSpendAfterIt) {
    const std::vector<Sent> bought = sentBy([] {
        sharedEventBus().post(Events::Purchase(100, false, 2, "com.tavlolab.brix.dust1", "dust"));
        sharedEventBus().post(Events::Purchase(500, false, 5, "com.tavlolab.brix.dust2", "dust"));
    });
    // Two events for two purchases means that neither sent a SHOP_PURCHASE_REASON yet. ASSERT
    // stops the test here on a mismatch, as bought[1] below would otherwise read past the end.
    ASSERT_EQ(bought.size(), 2u);
    EXPECT_EQ(
        bought[1],
        (Sent{
            "SHOP_PURCHASE_ADDED",
            object(
                {{"value", 500}, {"sale", 0}, {"price", 5}, {"pack", "com.tavlolab.brix.dust2"}, {"type", "dust"}})}));
    // The sum of the prices, 2 + 5, not of the stardust amounts 100 and 500.
    EXPECT_EQ(CommonProps::COMMON_MONEY_SPENT.get(), 7);
    EXPECT_EQ(CommonProps::COMMON_NUMBER_OF_PURCHASES.get(), 2);

    // The posts above only announce purchases; the balance is set here so that it covers the
    // spends of 300 and 100. Setting the property directly also keeps a CURRENCY_HARD_GAINED,
    // which DustHelper::gainDust would cause, out of the next list.
    SecureProps::SS_STARDUST.set(1000);
    // Goes through the game's own spending call, not a hand-made event. The spend is reported
    // first, then the reason: the spend's source becomes the reason, and the waiting product ids
    // are joined by a comma in the order they were bought.
    EXPECT_EQ(sentBy([] { DustHelper::spendDust(300, Sources::PACK); }),
              (std::vector<Sent>{
                  {"CURRENCY_HARD_SPENT", object({{"value", 300}, {"reason", "pack"}})},
                  {"SHOP_PURCHASE_REASON", object({{"reason", "pack"},
                                                   {"pack", "com.tavlolab.brix.dust1,com.tavlolab.brix.dust2"},
                                                   {"number_of_packs", 2}})},
              }));
    // Nothing is waiting any more, so this spend sends its own event and no reason.
    EXPECT_EQ(sentBy([] { DustHelper::spendDust(100, Sources::UNLOCK_ALL); }),
              (std::vector<Sent>{{"CURRENCY_HARD_SPENT", object({{"value", 100}, {"reason", "unlock_all"}})}}));
    EXPECT_EQ(CommonProps::COMMON_PURCHASED_PACKS.get(), "");
    EXPECT_EQ(CommonProps::COMMON_NUMBER_OF_BOUGHT_PACKS.get(), 0);
}

// The other way off the waiting list: if the session ends before any stardust is spent, the packs
// are reported with the reason "none".
TEST_F(Processor, StardustBoughtAndNotSpentIsReportedWhenTheSessionEnds) {
    // The fixture makes no session helper, and the session's length is needed here; it has to
    // exist before the Launch below, which starts the session it measures.
    GameAnalytics::createSessionHelper();
    sharedEventBus().post(Events::Launch{});
    sharedEventBus().post(Events::Purchase(100, false, 2, "com.tavlolab.brix.dust1", "dust"));
    // Drops the lines of the launch and of the purchase, so that the next list holds only what
    // going to the background sends.
    lines.fresh(FIRST);
    clock.advance(90);
    // The session's end comes first and the reason after it. The time is 90 because the clock
    // moved 90 seconds since the launch.
    EXPECT_EQ(sentBy(post(Events::DidEnterBackground{})),
              (std::vector<Sent>{
                  {"LAUNCH_SESSION_COMPLETED", object({{"session_time", 90}})},
                  {"SHOP_PURCHASE_REASON",
                   object({{"reason", "none"}, {"pack", "com.tavlolab.brix.dust1"}, {"number_of_packs", 1}})},
              }));
    clock.advance(10);
    // Time passing writes nothing by itself; the lines checked next come from the second post
    // alone.
    EXPECT_EQ(names(lines.fresh(FIRST)), std::vector<std::string>{});
    // A second background without a return between them still measures from the launch, 90 + 10 =
    // 100 seconds. No reason comes with it, as the first background emptied the waiting list.
    EXPECT_EQ(sentBy(post(Events::DidEnterBackground{})),
              (std::vector<Sent>{{"LAUNCH_SESSION_COMPLETED", object({{"session_time", 100}})}}));
}

// The rows run in order on the same counters, so "after" is a running total and not what the row
// adds. Each counter has one row that moves it and one with a similar event that must leave it
// alone: 2 hints stay 2 when a level pack is bought, and the count of 1 for energy at zero stays 1
// when the energy is not at zero.
TEST_F(Processor, KeepsTheCountersTheGlobalParametersReport) {
    struct Case {
        const char* what;
        std::function<void()> action;
        // A reference to the live property, so that its value is read after the row's action has
        // run.
        const Prop<int>& counter;
        int after;
    };
    const Case cases[] = {
        {"hints bought with stardust", post(Events::SoftPurchase{2, 40, text("hint"), false}),
         CommonProps::COMMON_HINTS_BOUGHT, 2},
        {"a pack bought with stardust", post(Events::SoftPurchase{1, 250, text("levelpack"), false}),
         CommonProps::COMMON_HINTS_BOUGHT, 2},
        {"energy at zero", post(Events::EnergyChanged{Events::EnergyChanged::Unknown, true}),
         CommonProps::COMMON_COUNT_ENERGY_ZERO, 1},
        {"energy not at zero", post(Events::EnergyChanged{Events::EnergyChanged::Unknown, false}),
         CommonProps::COMMON_COUNT_ENERGY_ZERO, 1},
    };
    for (const Case& c : cases) {
        c.action();
        EXPECT_EQ(c.counter.get(), c.after) << c.what;
    }
}

// SetUp() has already made one processor and this makes a second. If the first still listened, one
// press of the pause button would put two equal events in the list.
TEST_F(Processor, AReplacedProcessorHearsNothingMoreAndTheNewOneSendsEachEventOnce) {
    GameAnalytics::createProcessor();
    EXPECT_EQ(sentBy(post(Events::PauseButtonPressed{})),
              (std::vector<Sent>{{"GAME_MENUBT_PRESSED", Json::Value(Json::objectValue)}}));
}

} // namespace
