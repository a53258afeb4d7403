// The sponsorship: what a configuration stores, the per-sponsorship flags (a new id starts afresh, a restart and a
// cloud merge keep them), when the map presents the chest, the chest's three states, the store offer granted once,
// the tie-in bowl area and the result banner every fifth win, and the bonus link of the game's own scheme.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/BrixCloudDataSlot.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/Store/DustHelper.h"
#include "game/analytics/AnalyticsProcessor.h"
#include "game/promotion/SponsorshipManager.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/Sha256.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Button.h"
#include "tests/game/promotion/PromotionTestSupport.h"
#include "tests/support/FakeXdgOpen.h"
#include "tests/support/MemoryAtlas.h"
#include "tests/support/TestResources.h"

#include <cctype>
#include <map>
#include <memory>

namespace {

using brixtest::BannerTest;

// Preference keys, preference values and child names are all passed as KaString pointers, so the
// tests wrap their C strings here.
KaString* key(const char* k) {
    return KaString::createWithAscii(k);
}

// Each test feeds the one SponsorshipManager a configuration through the preferences and then
// checks three outlets: the manager's fields, the stored values and the bus events. Events are
// recorded as short strings in order of arrival, so a test can compare a whole sequence at once.
class SponsorshipTest : public promotiontest::PromotionTest {
protected:
    // The base comes first because the preferences and the GL context must exist before the
    // pictures are made. The subscriptions come last and capture this, so they have to go before
    // the fixture does.
    void SetUp() override {
        PromotionTest::SetUp();
        // Every picture one grid of small quads: the offer's card and the tap areas take their sizes from quads.
        resources = std::make_unique<brixtest::TestResources>([](int id) {
            return brixtest::newGridAtlas(id, 256, 8, {{200, 120, 40, 255}, {40, 120, 200, 255}});
        });
        // The ids have to agree with chestTree: 71 is the chest of sunline, 72 of touch, 73 of
        // sahel and 74 of sahel_iraq, although the numbers in the file names run 1, 3, 5, 4. Tree
        // 24 is the tie-in bowl that the bowl test copies by id.
        resources->addTreeSource(std::string(BRIX_BUNDLE_SOURCES) + "/elements", {{71, "sponsorship_map_obj_1"},
                                                                                  {72, "sponsorship_map_obj_3"},
                                                                                  {73, "sponsorship_map_obj_5"},
                                                                                  {74, "sponsorship_map_obj_4"},
                                                                                  {77, "shop"},
                                                                                  {65, "tiein_banner"},
                                                                                  {66, "chest_result"},
                                                                                  {24, "map_bowl_tiein"}});
        auto& bus = sharedEventBus();
        // Each handle is kept in the vector so that TearDown can drop the subscriptions together.
        handles.push_back(bus.subscribe<Events::SponsorshipStandPressed>(
            [this](Events::SponsorshipStandPressed e) { events.push_back("stand " + e.state->getUtf8()); }));
        handles.push_back(bus.subscribe<Events::SponsorshipBannerPressed>(
            [this](Events::SponsorshipBannerPressed e) { events.push_back("pressed " + e.location->getUtf8()); }));
        handles.push_back(bus.subscribe<Events::SponsorshipBannerShown>(
            [this](Events::SponsorshipBannerShown e) { events.push_back("shown " + e.location->getUtf8()); }));
        // The gift event carries no location, only which of the two gifts was given, so the flag
        // becomes the text that the store offer test compares.
        handles.push_back(bus.subscribe<Events::SponsorshipGiftAdded>(
            [this](Events::SponsorshipGiftAdded e) { events.push_back(e.hint ? "gift hint" : "gift dust"); }));
    }
    // Teardown runs in the reverse order of SetUp, and the base goes last because it closes the GL
    // context that the pictures were made under.
    void TearDown() override {
        // The handlers write to events through this, so they are dropped before anything they
        // could reach is torn down.
        handles.clear();
        // Elements still waiting in the pool are freed while the pictures and trees they were
        // built from exist. The base clears the pool again, but by then the resources are gone.
        KaAutoReleasePool::instance()->clearPool(true);
        resources.reset();
        PromotionTest::TearDown();
    }

    // The manager after a configuration holding the banner.
    SponsorshipManager* configured(const std::string& banner) {
        // Two steps are needed: cacheWithConfiguration only writes the sponsor, id and links to
        // the preferences, and updateState loads them into the manager's fields. Without the
        // second, the manager goes on running the sponsorship it had.
        SponsorshipManager* m = SponsorshipManager::instance();
        m->cacheWithConfiguration(BannerConfiguration::readDocument(parse(changed(banner))));
        m->updateState();
        return m;
    }
    // Counts from the first level of the first pack on every call, so n is the total and not an
    // addition: winLevels(3) followed by winLevels(10) leaves ten levels won, not thirteen. If n
    // exceeds the number of levels, it stops at the last one.
    static void winLevels(int n) {
        const auto& packs = GameMetainfo::defaultInfo().packs;
        for (size_t p = 0; p < packs.size() && n > 0; ++p) {
            // n falls once for each level marked, and both loops test it, so a count that ends
            // inside a pack stops there and one that is larger flows into the next pack.
            for (size_t l = 0; l < packs[p].levels.size() && n > 0; ++l, --n) {
                StateHelper::setLevelStatus(static_cast<int>(p), static_cast<int>(l), 2);
            }
        }
    }
    // Draws the element (so that it knows where it is) and taps its centre.
    static bool tapCentre(BaseElement* e) {
        e->x = 320;
        e->y = 480;
        // Drawing fills drawX and drawY, from which the touch point is worked out; an element that
        // was never drawn would be tapped at the wrong place.
        e->draw();
        const float cx = e->drawX + e->width / 2;
        const float cy = e->drawY + e->height / 2;
        // Both results are stored before they are combined, so the release is sent even when the
        // press was refused and no half-finished touch is left behind.
        const bool down = e->processTouchDown(cx, cy, 0);
        const bool up = e->processTouchUp(cx, cy, 0);
        return down && up;
    }
    // Reads a stored string, with a missing key giving an empty string, so a test can compare
    // against "" without checking for null.
    std::string text(const char* k) {
        KaString* v = prefs->getStringForKey(key(k));
        return v ? v->getUtf8() : std::string();
    }

    // Owned here and reset by hand in TearDown, because a member would otherwise live until the
    // fixture's destructor, after the GL context has closed.
    std::unique_ptr<brixtest::TestResources> resources;
    std::vector<SubscriptionHandle> handles;
    // Grows over the whole test; tests that compare exact sequences clear it before each step.
    std::vector<std::string> events;
};

// Every sponsor value with the code the configuration names it by, and the art each value chooses.
TEST_F(SponsorshipTest, EverySponsorValueHasTheCodeAndTheArtOfItsRow) {
    // One row per sponsor value. A chestTree of -1 means that the value has no chest, while a
    // bowlTree is given for every row, including no sponsor at all.
    struct Row {
        int value;
        const char* code; // null: no code names the value
        int chestTree;
        int bowlTree;
    };
    const Row rows[] = {
        {SponsorshipManager::NONE, nullptr, -1, 22},
        {SponsorshipManager::SUNLINE, "sunline", 71, 23},
        {SponsorshipManager::TIE_IN, nullptr, -1, 24},
        {SponsorshipManager::SAHEL, "sahel", 73, 26},
        {SponsorshipManager::SAHEL_IRAQ, "sahel_iraq", 74, 27},
        {SponsorshipManager::TOUCH, "touch", 72, 25},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(r.chestTree, SponsorshipManager::chestTree(r.value));
        EXPECT_EQ(r.bowlTree, SponsorshipManager::bowlTree(r.value));
        // Values without a code can't come from a configuration, so only their art is checked.
        if (!r.code) {
            continue;
        }
        EXPECT_EQ(r.value, SponsorshipManager::sponsorOfCode(r.code));
        // Through a configuration: the stored value and the one the manager runs.
        SponsorshipManager* m = configured(std::string(R"(<banner id="S" type="no_media" code=")") + r.code + "\"/>");
        // The number itself is what the preferences hold, and it outlives a restart. Renumbering
        // the values would turn a stored sponsorship into another sponsor's.
        EXPECT_EQ(r.value, prefs->getIntForKey(key(SponsorshipManager::SPONSOR_KEY)));
        EXPECT_EQ(r.value, m->sponsor);
    }
    // No text names the tie-in or none: codes near the table's, and the art's own names, match nothing.
    for (const char* other : {"", "tiein", "tie_in", "none", "Sahel", "sahel-iraq", "sunline ", "touch2"}) {
        // The match is exact: letter case, a hyphen in place of the underscore and a trailing
        // space each make the code unknown.
        EXPECT_EQ(SponsorshipManager::NONE, SponsorshipManager::sponsorOfCode(other)) << other;
    }
}

TEST_F(SponsorshipTest, TheConfigurationStoresTheFirstKnownSponsorAndItsLinks) {
    // What one configuration body should leave in the manager. An empty link means that none was
    // accepted, and bonusValue is read from the preferences.
    struct Case {
        const char* name;
        std::string body;
        int sponsor;
        std::string id, terms, bonus, bonusTaken, shop;
        int bonusValue;
    };
    const Case cases[] = {
        {"exact code, three link items", R"(<banner id="7" type="no_media" code="sunline">
           <url>terms::https://t.example/a,bonus::https://b.example/b,bonus_value::25</url></banner>)",
         1, "7", "https://t.example/a", "https://b.example/b", "", "", 25},
        {"all four links", R"(<banner id="8" type="no_media" code="touch">
           <url>shop::https://s.example,bonus_taken::https://bt.example,terms::x,bonus::y</url></banner>)",
         5, "8", "x", "y", "https://bt.example", "https://s.example", 10},
        {"a '::' inside a link drops the item, a comma cuts it, bad numbers are 0", R"(
           <banner id="9" type="no_media" code="sahel">
           <url>terms::https://a::b,bonus::https://c.example/x,y,bonus_value::lots,unknown::z</url></banner>)",
         3, "9", "", "https://c.example/x", "", "", 0},
        {"ids the taken flags cannot hold (a ',', empty) are passed over", R"(
           <banner id="a,b" type="no_media" code="sunline"/>
           <banner id="" type="no_media" code="touch"/>
           <banner id="10" type="no_media" code="sahel"/>)",
         3, "10", "", "", "", "", 10},
        {"banners of another type, without an id or with an unknown code are passed over", R"(
           <banner id="1" type="curtain" code="sunline"/>
           <banner type="no_media" code="sunline"/>
           <banner id="2" type="no_media" code="nowhere"/>
           <banner id="3" type="no_media" code="sahel_iraq"/>)",
         4, "3", "", "", "", "", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store that isn't cleared between them, so an empty expected link
        // also proves that the previous case's link was overwritten: terms is "x" after the second
        // case and "" after the third.
        SponsorshipManager* m = configured(c.body);
        EXPECT_EQ(c.sponsor, m->sponsor);
        EXPECT_EQ(c.id, m->sponsorshipId);
        EXPECT_EQ(c.terms, m->termsUrl);
        EXPECT_EQ(c.bonus, m->bonusUrl);
        EXPECT_EQ(c.bonusTaken, m->bonusTakenUrl);
        EXPECT_EQ(c.shop, m->shopUrl);
        EXPECT_EQ(c.bonusValue, prefs->getIntForKey(key(SponsorshipManager::BONUS_VALUE_KEY)));
        EXPECT_TRUE(m->hasBannersToShow());
    }

    // Tests do not inherit one another's manager.
    EXPECT_TRUE(isProcessHookRegistered(ProcessHook::Sponsorship));

    // A code in another letter case matches nothing: no sponsor, but the id and links of before stay stored.
    SponsorshipManager* m =
        configured(R"(<banner id="99" type="no_media" code="Sunline"><url>terms::q</url></banner>)");
    // Only the sponsor decides whether anything is shown. The id left in the store doesn't bring
    // the sponsorship back.
    EXPECT_EQ(SponsorshipManager::NONE, m->sponsor);
    EXPECT_FALSE(m->hasBannersToShow());
    // "3" is the id of the table's last case; the id 99 of the unmatched banner is never stored.
    EXPECT_EQ("3", m->sponsorshipId);
    EXPECT_EQ(nullptr, m->createShopElement(true, {}));
}

// An id with a "," stored before ids were checked would make every gift repeatable: no sponsorship instead.
TEST_F(SponsorshipTest, AStoredIdTheFlagsCannotHoldRunsNoSponsorship) {
    // Starts from a sponsorship that runs, so the NONE below can only come from the changed id.
    SponsorshipManager* m = configured(R"(<banner id="C" type="no_media" code="sahel"/>)");
    ASSERT_EQ(SponsorshipManager::SAHEL, m->sponsor);
    // Written straight into the preferences, because a configuration would pass over such an id
    // and never store it.
    prefs->setStringForKey(key("x,y"), key(SponsorshipManager::ID_KEY), false);
    m->updateState();
    // The stored sponsor number is still that of sahel. The check of the id in updateState is what
    // turns the running sponsor to NONE.
    EXPECT_EQ(SponsorshipManager::NONE, m->sponsor);
    EXPECT_EQ(nullptr, m->createShopElement(true, {})) << "no free offer to take again and again";
}

// Analytics name the sponsorship the manager runs: a configuration stores a new id, the manager keeps its own until
// it reloads.
TEST_F(SponsorshipTest, AnalyticsReportTheRunningSponsorshipsId) {
    configured(R"(<banner id="D" type="no_media" code="sahel"/>)");
    // The source is itself something to call, so the test stops here if it is unset rather than
    // calling an empty one below.
    ASSERT_TRUE(BrixAnalyticsProcessor::sponsorshipIdSource());
    EXPECT_EQ("D", BrixAnalyticsProcessor::sponsorshipIdSource()());
    // This is configured() without its second step, which leaves the store and the running manager
    // on different ids: E is stored while D still runs.
    SponsorshipManager::instance()->cacheWithConfiguration(
        BannerConfiguration::readDocument(parse(changed(R"(<banner id="E" type="no_media" code="sahel"/>)"))));
    EXPECT_EQ("E", text(SponsorshipManager::ID_KEY));
    EXPECT_EQ("D", BrixAnalyticsProcessor::sponsorshipIdSource()());
    SponsorshipManager::instance()->updateState();
    EXPECT_EQ("E", BrixAnalyticsProcessor::sponsorshipIdSource()());
}

TEST_F(SponsorshipTest, FlagsBelongToOneSponsorshipAndSurviveARestartAndACloudMerge) {
    SponsorshipManager* m = configured(R"(<banner id="A" type="no_media" code="sahel"/>)");
    // A flag is stored under its own name as a comma-separated list of sponsorship ids, and it
    // reads true when the running id is in the list.
    const KaString* flag = Pyx2Preferences::SHOP_HINT_BONUS_TAKEN;
    EXPECT_FALSE(m->getPackedBool(flag));
    m->setPackedBool(flag);
    m->setPackedBool(flag);
    EXPECT_EQ("A", text("SHOP_HINT_BONUS_TAKEN")) << "the first id alone, and only once";
    EXPECT_TRUE(m->getPackedBool(flag));

    m = configured(R"(<banner id="B" type="no_media" code="sahel"/>)");
    EXPECT_FALSE(m->getPackedBool(flag)) << "a new sponsorship starts with nothing taken";
    m->setPackedBool(flag);
    // The new id is added behind the old one, so what was taken under A stays on record while B
    // runs.
    EXPECT_EQ("A,B", text("SHOP_HINT_BONUS_TAKEN"));

    // A restart: the saved store read again by a new process's preferences.
    prefs->savePreferences();
    // The values must have reached the disk before the object is released, since the next one
    // reads them from there.
    prefs->savePreferencesSync();
    release(prefs);
    SponsorshipManager::instance();
    // The fixture's pointer has to be replaced, because text() and the tests read the store
    // through it.
    prefs = kaAlloc<Preferences>()->init();
    // The manager lives on through this restart, so it must be told to read its fields from the
    // new preferences.
    m->updateState();
    EXPECT_EQ("B", m->sponsorshipId);
    EXPECT_TRUE(m->getPackedBool(flag));

    // Another device took the map bonus of B and the hint of C: the merge keeps both devices' ids.
    BrixSponsorshipSlot slot;
    KaDictionary* cloud = KaDictionary::create();
    // The local list is "A,B" and the cloud's is "C,B". The merge keeps the local order, adds only
    // the ids it lacks and so gives "A,B,C", with B once.
    cloud->setObjectforKey(KaString::createWithAscii("C,B"), const_cast<KaString*>(flag));
    cloud->setObjectforKey(KaString::createWithAscii("B"), const_cast<KaString*>(Pyx2Preferences::MAP_BONUS_TAKEN));
    // The merge works on dictionaries alone; the preferences change only when applyToLocal writes
    // the result back.
    slot.applyToLocal(slot.merge(slot.getLocalData(), cloud));
    EXPECT_EQ("A,B,C", text("SHOP_HINT_BONUS_TAKEN"));
    // No id was stored locally under this flag, so it comes wholly from the cloud. It is seen
    // without another updateState: flags are read from the store, unlike the sponsor and the
    // links.
    EXPECT_TRUE(m->getPackedBool(Pyx2Preferences::MAP_BONUS_TAKEN));
}

TEST_F(SponsorshipTest, TheMapPresentsTheChestOnceTenLevelsAreWon) {
    // The inputs of needShowMapBonus and its answer; the chest is presented only when all of the
    // conditions hold.
    struct Case {
        const char* code; // null: no sponsor
        int won;
        bool taken;
        bool shown;
        bool expected;
    };
    // Ten wins are enough and nine are not, and a larger count such as 30 still qualifies. With
    // ten won, either the taken flag or the shown mark alone is enough to hold the chest back.
    const Case cases[] = {
        {"sunline", 10, false, false, true}, {"sunline", 9, false, false, false}, {"sunline", 10, true, false, false},
        {"sunline", 10, false, true, false}, {nullptr, 12, false, false, false},  {"touch", 30, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.won) + " won, " + (c.code ? c.code : "no sponsor"));
        // Every row uses the id "S", so without this wipe the flag set by the third row would
        // still count as taken in the last one, which expects the chest.
        prefs->deleteAllKeys(false);
        // StateHelper keeps level states of its own, so they are dropped together with the stored
        // ones before the row's wins are entered.
        StateHelper::resetCache();
        winLevels(c.won);
        SponsorshipManager* m =
            configured(std::string(R"(<banner id="S" type="no_media" code=")") + (c.code ? c.code : "none") + R"("/>)");
        if (c.taken) {
            m->setPackedBool(Pyx2Preferences::MAP_BONUS_TAKEN);
        }
        // Unlike the taken flags this mark is a plain boolean, not a list of ids. It is set after
        // the configuration, so the row's value is the one that counts.
        prefs->setBooleanForKey(c.shown, key(SponsorshipManager::MAP_BONUS_SHOWN_KEY), false);
        EXPECT_EQ(c.expected, m->needShowMapBonus());
    }
}

TEST_F(SponsorshipTest, TheChestIsLockedOpenableOrTakenAndItsPressSaysWhich) {
    brixtest::FakeXdgOpen opener;
    SponsorshipManager* m = configured(R"(<banner id="S" type="no_media" code="sahel">
        <url>terms::https://t.example,bonus::https://b.example/gift,bonus_taken::https://done.example</url></banner>)");
    // One state of the chest, with the event and the link that its press should give.
    struct Case {
        int won;
        bool taken;
        const char* event;
        std::string opened; // the link the press opens, or empty
    };
    // The rows build on one another: the wins rise from 3 to 10 and the taken flag is never
    // cleared, so they must run in this order.
    const Case cases[] = {
        {3, false, "stand locked", ""},
        {10, false, "stand unlocked", "https://b.example/gift?app=brix&u="},
        {10, true, "stand taken", "https://done.example"},
    };
    size_t openedBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        StateHelper::resetCache();
        winLevels(c.won);
        if (c.taken) {
            m->setPackedBool(Pyx2Preferences::MAP_BONUS_TAKEN);
        }
        events.clear();
        BaseElement* chest = m->createBonusMapElement();
        ASSERT_NE(nullptr, chest);
        EXPECT_TRUE(tapCentre(chest));
        EXPECT_EQ(std::vector<std::string>{c.event}, events);
        // The opener's record only grows, so each press is judged by what was added since the last
        // one.
        const std::string opened = opener.opened().substr(openedBefore);
        openedBefore += opened.size();
        // A locked chest still accepts the tap and reports it, but opens nothing.
        if (c.opened.empty()) {
            EXPECT_EQ("", opened);
        } else {
            // Only the fixed start of the bonus link is looked for, because the device and
            // signature after it depend on the machine.
            EXPECT_NE(std::string::npos, opened.find(c.opened)) << opened;
        }
    }
    EXPECT_EQ(-1, SponsorshipManager::chestTree(SponsorshipManager::TIE_IN));
}

TEST_F(SponsorshipTest, TheSignedLinkCarriesTheDeviceAndItsDigest) {
    SponsorshipManager* m = configured(R"(<banner id="S" type="no_media" code="sahel">
        <url>bonus::https://b.example/gift</url></banner>)");
    const std::string link = m->signedBonusLink();
    const std::string prefix = "https://b.example/gift?app=brix&u=";
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    ASSERT_EQ(0u, link.rfind(prefix, 0)) << link;
    const size_t carrier = link.find("&carrier=");
    const size_t sigAt = link.find("&sig=");
    ASSERT_NE(std::string::npos, carrier);
    ASSERT_NE(std::string::npos, sigAt);
    // The device identifier is whatever stands between the prefix and "&carrier=".
    const std::string u = link.substr(prefix.size(), carrier - prefix.size());
    EXPECT_FALSE(u.empty());
    // The 5 is the length of "&sig=". The signature is the last parameter, so it runs to the end
    // of the link.
    const std::string sig = link.substr(sigAt + 5);
    // A SHA-256 digest has 32 bytes, written as two hex digits each.
    EXPECT_EQ(64u, sig.size());
    EXPECT_NE(sha256Hex(u.data(), u.size()), sig) << "the shared text follows the identifier";
    // The id is the same, but a configuration without links clears the stored ones, so there is no
    // address left to build on.
    m = configured(R"(<banner id="S" type="no_media" code="sahel"/>)");
    EXPECT_EQ("", m->signedBonusLink()) << "no bonus link, nothing to sign";
}

// The partner's page opens the game with the device and signature of the link it got; anything else is refused.
TEST_F(SponsorshipTest, TheBonusLinkIsTakenOnlyInItsOwnFormAndSignedForThisDevice) {
    // Contains a hyphen, a dot and an underscore beside letters and digits, all of which the
    // parser must accept in a device.
    const std::string d = "3f2a-11c0.x_9";
    const std::string sig = SponsorshipManager::linkSignature(d);
    std::string upperSig = sig;
    // Gives the same digest in capitals, which the parser must refuse. The cast to unsigned char
    // is needed because toupper is undefined for negative values other than EOF.
    for (char& c : upperSig) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    struct Case {
        std::string link;
        const char* says; // null: taken
    };
    // The first three show what may vary: letter case in the scheme and host, a slash before the
    // "?", the order of parameters, and an app or an empty carrier. The others each break one
    // rule. For instance, sig.substr(1) leaves 63 digits, and 600 letters in the device pass the
    // limit of 512 bytes.
    const Case cases[] = {
        {"brix://bonus?u=" + d + "&sig=" + sig, nullptr},
        {"BRIX://Bonus/?app=brix&u=" + d + "&carrier=25001&sig=" + sig, nullptr},
        {"brix://bonus?sig=" + sig + "&carrier=&u=" + d, nullptr},
        {"https://bonus?u=" + d + "&sig=" + sig, "not a brix://bonus link"},
        {"brix://evil.example/bonus?u=" + d + "&sig=" + sig, "not a brix://bonus link"},
        {"brix://bonusx?u=" + d + "&sig=" + sig, "not followed by its parameters"},
        {"brix://bonus:80?u=" + d + "&sig=" + sig, "not followed by its parameters"},
        {"brix://bonus", "not followed by its parameters"},
        {"brix://bonus?u=" + d, "no device or no signature"},
        {"brix://bonus?u=" + d + "&sig=" + sig + "&u=" + d, "a second 'u'"},
        {"brix://bonus?u=" + d + "&sig=" + sig + "&level=9", "unknown parameter 'level'"},
        {"brix://bonus?u=" + d + "&&sig=" + sig, "without a value"},
        {"brix://bonus?u=" + d + "&sig=" + sig + "#top", "a fragment or an escape"},
        {"brix://bonus?u=%33" + d + "&sig=" + sig, "a fragment or an escape"},
        {"brix://bonus?u=" + d + "&sig=" + upperSig, "a malformed 'sig'"},
        {"brix://bonus?u=" + d + "&sig=" + sig.substr(1), "a malformed 'sig'"},
        {"brix://bonus?app=other&u=" + d + "&sig=" + sig, "a malformed 'app'"},
        {"brix://bonus?u=" + d + "&carrier=mts&sig=" + sig, "a malformed 'carrier'"},
        {"brix://bonus?u=a/b&sig=" + sig, "a malformed 'u'"},
        {"brix://bonus?u=" + d + " &sig=" + sig, "not printable ASCII"},
        {"brix://bonus?u=" + std::string(600, 'a') + "&sig=" + sig, "longer than 512 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        SponsorshipManager::BonusLink parts;
        std::string why;
        const bool taken = SponsorshipManager::parseBonusLink(c.link, parts, why);
        if (c.says) {
            EXPECT_FALSE(taken);
            // Compares only a telling part of the reason, so the wording around it may change.
            EXPECT_NE(std::string::npos, why.find(c.says)) << why;
        } else {
            EXPECT_TRUE(taken) << why;
            EXPECT_EQ(d, parts.device);
            EXPECT_EQ(sig, parts.signature);
        }
    }

    // The link the page got, handed back: only this device's takes the bonus, and only while a sponsorship runs.
    SponsorshipManager* m = configured(R"(<banner id="S" type="no_media" code="sahel">
        <url>bonus::https://b.example/gift</url></banner>)");
    const std::string sent = m->signedBonusLink();
    // "u=" is 2 characters long, so the device starts 2 after it, and the length is the distance
    // to "&carrier=" less those 2.
    const std::string device = sent.substr(sent.find("u=") + 2, sent.find("&carrier=") - sent.find("u=") - 2);
    const std::string back = "brix://bonus?u=" + device + "&sig=" + sent.substr(sent.find("&sig=") + 5);
    // Well formed and correctly signed, so it is refused only because it names another device.
    const std::string otherDevice = "brix://bonus?u=" + d + "&sig=" + sig;
    EXPECT_FALSE(m->takeBonusFromLink(otherDevice));
    // One more digit makes the signature 65 long, which is refused although the device is the
    // right one.
    EXPECT_FALSE(m->takeBonusFromLink(back + "0"));
    EXPECT_FALSE(m->getPackedBool(Pyx2Preferences::MAP_BONUS_TAKEN));
    configured(R"(<banner id="S" type="no_media" code="unknown"/>)");
    EXPECT_FALSE(m->takeBonusFromLink(back)) << "no sponsorship runs";
    EXPECT_EQ("", text("MAP_BONUS_TAKEN"));
    // This configuration has no bonus link, which shows that taking the bonus needs a running
    // sponsorship but not the stored address.
    m = configured(R"(<banner id="S" type="no_media" code="sahel"/>)");
    EXPECT_TRUE(m->takeBonusFromLink(back));
    EXPECT_TRUE(m->getPackedBool(Pyx2Preferences::MAP_BONUS_TAKEN));
    EXPECT_EQ("S", text("MAP_BONUS_TAKEN"));
}

TEST_F(SponsorshipTest, TheStoreOfferGivesItsGiftOnceThenLeadsToTheShopPage) {
    brixtest::FakeXdgOpen opener;
    struct Case {
        bool hint;
        int hints;
        int dust;
        const char* gift;
    };
    // The two offers keep separate taken flags: within one sponsorship, taking the hint leaves the
    // dust still to be had.
    const Case cases[] = {{true, 1, 0, "gift hint"}, {false, 0, SponsorshipManager::SHOP_ENERGY_GIFT, "gift dust"}};
    size_t openedBefore = 0;
    // The second id repeats both offers on the same store, so the gifts must come again for a new
    // sponsorship.
    for (const char* id : {"first", "second"}) {
        SponsorshipManager* m =
            configured(std::string(R"(<banner id=")") + id +
                       R"(" type="no_media" code="touch"><url>shop::https://shop.example</url></banner>)");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(id) + (c.hint ? " hint" : " dust"));
            // Balances carry over from one round to the next, so gifts are measured as
            // differences.
            const int hintsBefore = SecureProps::SS_HINTS.get();
            const int dustBefore = SecureProps::SS_STARDUST.get();
            int thanks = 0;
            events.clear();
            BaseElement* offer = m->createShopElement(c.hint, [&thanks] { ++thanks; });
            ASSERT_NE(nullptr, offer);
            // Creating the offer is what reports it as shown; no draw or tap is needed.
            EXPECT_EQ(std::vector<std::string>{"shown shop"}, events);
            EXPECT_TRUE(tapCentre(offer));
            EXPECT_TRUE(tapCentre(offer)) << "a second tap in the same visit";
            EXPECT_EQ(hintsBefore + c.hints, SecureProps::SS_HINTS.get());
            EXPECT_EQ(dustBefore + c.dust, SecureProps::SS_STARDUST.get());
            EXPECT_EQ(1, thanks);
            // On the first tap the gift is reported before the press; the second tap adds a press
            // alone.
            EXPECT_EQ((std::vector<std::string>{"shown shop", c.gift, "pressed shop", "pressed shop"}), events);
            EXPECT_EQ("1\n[https://shop.example]\n", opener.opened().substr(openedBefore))
                << "only the second tap opens the shop page";
            // A later visit finds it taken.
            events.clear();
            // A new element for the same offer reads the stored flag, so neither the thanks nor
            // the gift is repeated.
            EXPECT_TRUE(tapCentre(m->createShopElement(c.hint, [&thanks] { ++thanks; })));
            EXPECT_EQ(1, thanks);
            EXPECT_EQ(hintsBefore + c.hints, SecureProps::SS_HINTS.get());
            // Read only now, so that whatever the later visit's tap opened isn't counted in the
            // next round.
            openedBefore = opener.opened().size();
        }
    }
}

TEST_F(SponsorshipTest, OnlyTheTieInSponsorGetsTheBowlAreaAndTheResultBanner) {
    brixtest::FakeXdgOpen opener;
    for (const char* code : {"sahel", "tiein"}) {
        SCOPED_TRACE(code);
        SponsorshipManager* m = configured(R"(<banner id="T" type="no_media" code="sahel">
            <url>bonus_taken::https://done.example,bonus::https://b.example,bonus_value::7</url></banner>)");
        if (std::string(code) == "tiein") {
            // No code names the tie-in sponsor: it is set by its number.
            prefs->setIntForKey(SponsorshipManager::TIE_IN, key(SponsorshipManager::SPONSOR_KEY), false);
            // The number was changed only in the store, and the manager goes on running sahel
            // until it reloads.
            m->updateState();
        }
        // The tie-in bowl is used for both sponsors, so the sponsor is the only difference when
        // the children are counted.
        FlashAnimation* bowl = copyAnimationResource(24);
        ASSERT_NE(nullptr, bowl);
        BaseElement* area = bowl->getChildWithName(key(SponsorshipManager::BOWL_AREA));
        ASSERT_NE(nullptr, area);
        const int before = area->children->count();
        m->addBowlButton(bowl);
        // The loop ends with the tie-in running, and the result banner below relies on that.
        EXPECT_EQ(before + (m->sponsor == SponsorshipManager::TIE_IN ? 1 : 0), area->children->count());
    }

    // Every fifth win, once per count, grants the bonus value and shows the banner after a second.
    SponsorshipManager* m = SponsorshipManager::instance();
    BaseElement* screen = BaseElement::create();
    screen->setSize(Vector(640, 960));
    struct Win {
        int won;
        bool shown;
    };
    // Five wins show the banner, the same count again doesn't, nor does 6, and 10 is the next
    // multiple of five.
    const Win wins[] = {{4, false}, {5, true}, {5, false}, {6, false}, {10, true}};
    int collected = 0;
    for (const Win& w : wins) {
        SCOPED_TRACE(w.won);
        StateHelper::resetCache();
        winLevels(w.won);
        const int dust = SecureProps::SS_STARDUST.get();
        events.clear();
        // The callback is only handed over here; it runs later, once the chest has opened.
        EXPECT_EQ(w.shown, m->showResultBanner(screen, [&collected] { ++collected; }));
        // The 7 is the configuration's bonus_value. It is credited by the call itself, before the
        // banner is visible or the chest has opened.
        EXPECT_EQ(dust + (w.shown ? 7 : 0), SecureProps::SS_STARDUST.get());
        BaseElement* banner = screen->getChildWithName(key(SponsorshipManager::BANNER_NAME));
        // No banner has been made yet at four wins, so there is none to find, not even one marked
        // for removal.
        if (w.won == 4) {
            EXPECT_EQ(nullptr, banner);
            continue;
        }
        ASSERT_NE(nullptr, banner);
        if (w.shown) {
            EXPECT_FALSE(banner->visible) << "hidden for its first second";
            // 70 steps of 1/60 s make about 1.17 s, just past the second for which the banner
            // stays hidden.
            for (int i = 0; i < 70; ++i) {
                screen->update(1 / 60.0f);
            }
            EXPECT_TRUE(banner->visible);
            EXPECT_EQ(std::vector<std::string>{"shown levwonscr1"}, events);
        } else {
            // The old banner is only marked and is still found among the children, since the
            // screen isn't updated in these rounds.
            EXPECT_TRUE(banner->markedForRemoval) << "a banner of before goes";
        }
        if (w.won == 5 && w.shown) {
            // The banner's first clip ends, then the chest's opening: the prize's tap area and the collection.
            m->timelineFinished(banner->getTimeline(0));
            FlashAnimation* chest = m->resultChest.get();
            ASSERT_NE(nullptr, chest);
            EXPECT_TRUE(chest->visible);
            // The end of each clip is reported by hand instead of being played. The chest's second
            // timeline is used if the tree has one, otherwise its first.
            m->timelineFinished(chest->getTimeline(1) ? chest->getTimeline(1) : chest->getTimeline(0));
            EXPECT_EQ(1, collected);
            EXPECT_EQ((std::vector<std::string>{"shown levwonscr1", "shown levwonscr2"}), events);
            BaseElement* holder = banner->getChildWithName(key(SponsorshipManager::BANNER_TAP_HOLDER));
            ASSERT_NE(nullptr, holder);
            ASSERT_EQ(1, holder->children->count());
            // Calls the button's handlers directly, so the result doesn't depend on where the
            // button is drawn.
            static_cast<KaButton*>(holder->children->items[0])->pressHandlers.call(nullptr);
            // Both bonus and bonus_taken are configured, and the prize leads to the first. The
            // whole record is compared, so nothing earlier in the test may have opened a link.
            EXPECT_EQ("1\n[https://b.example]\n", opener.opened()) << "the bonus page, unsigned";
        }
    }
}

} // namespace
