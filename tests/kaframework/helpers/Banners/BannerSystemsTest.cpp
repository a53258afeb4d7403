// The banner systems' choice rules: which elements a system takes, how a curtain walks its banners, which banner a
// forced campaign names, how interstitials are drawn by weight and held back by their caps, the more-games order.

#include "kaframework/helpers/Banners/CurtainBannerSystem.h"
#include "kaframework/helpers/Banners/InterstitialBannerSystem.h"
#include "kaframework/helpers/Banners/MoreGamesBannerSystem.h"
#include "kaframework/visual/render/ImageChecker.h"
#include "tests/kaframework/helpers/Banners/BannerTestSupport.h"

#include <cstdio>
#include <sys/stat.h>

#include <map>

namespace {

using brixtest::BannerTest;

// Fixture for systems that are created by hand. Every system goes through own(), so a test may
// create several, one for each table row for instance, and return early from a failed ASSERT
// without releasing them.
class BannerSystemsTest : public BannerTest {
protected:
    template <class T>
    T* own(T* system) {
        // The list keeps only KaObject pointers, while the caller gets its own type back, so
        // creation, init and registration fit in one expression. Pass each system once: TearDown
        // releases each entry, so a second entry for the same object would release it twice.
        owned.push_back(system);
        return system;
    }
    CurtainBannerSystem* curtain(int location) {
        return own(kaAlloc<CurtainBannerSystem>()->initWithLocation(location));
    }
    InterstitialBannerSystem* interstitial(int location, InterstitialBannerSystem::Caps caps = {}) {
        return own(kaAlloc<InterstitialBannerSystem>()->initWithLocationCaps(location, caps));
    }
    void TearDown() override {
        // The systems go before BannerTest::TearDown, so they are released while the base fixture
        // is still set up.
        for (KaObject* o : owned) {
            release(o);
        }
        BannerTest::TearDown();
    }
    // Each entry stands for one release that is still due in TearDown.
    std::vector<KaObject*> owned;
};

// <banner> element of the given attributes with a url child (unless url is false).
std::string banner(int id, const std::string& type, const std::string& location, int weight = 1, int image = -1,
                   bool url = true) {
    // A negative image means that the picture has the banner's own id: banner(3, ...) gives
    // image_id 3, while banner(7, "curtain", "main_menu", 1, 62) gives image_id 62. Tests use the
    // second form to show that pictures are looked up by image id and not by banner id.
    std::string e = "<banner id=\"" + std::to_string(id) + "\" weight=\"" + std::to_string(weight) + "\" image_id=\"" +
                    std::to_string(image < 0 ? id : image) + "\"";
    // An empty type or location leaves the attribute out altogether, so such a banner tests a
    // missing attribute and not an empty one.
    if (!type.empty()) {
        e += " type=\"" + type + "\"";
    }
    if (!location.empty()) {
        e += " location=\"" + location + "\"";
    }
    e += ">";
    if (url) {
        e += "<url>https://example.invalid/" + std::to_string(id) + "</url>";
    }
    // The English text carries the id, so a test can tell whose text it got. The Russian one is
    // the same for all banners and shows only which language was chosen.
    return e + "<text><en>Play " + std::to_string(id) + "</en><ru>Igraj</ru></text></banner>";
}

TEST_F(BannerSystemsTest, EachSystemTakesTheElementsOfItsTypeAndLocation) {
    // Apart from the plain matches, each element breaks one rule: 4 has no url, 5 no type, 6 no
    // location, 8 spells its type with a capital, and 10 is not a banner element. None of these
    // ids may turn up in the lists below. Banners 1 and 9 name two places and must be found under
    // both.
    XMLNode* root = parse(brixtest::BannerTest::changed(
        banner(1, "curtain", "between_levels,pause_menu") + banner(2, "curtain", "between_levels, pause_menu") +
        banner(3, "interstitial", "after_load") + banner(4, "curtain", "map_pop_up", 1, -1, false) +
        banner(5, "", "between_levels") + banner(6, "curtain", "") + banner(7, "more_games", "main_menu") +
        banner(8, "Curtain", "pause_menu") + banner(9, "interstitial", "between_levels,after_load") +
        "<notbanner id=\"10\" type=\"curtain\" location=\"pause_menu\"><url>x</url></notbanner>"));
    ASSERT_NE(nullptr, root);
    struct Case {
        int type;
        int location;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {BANNER_TYPE_CURTAIN, BANNER_LOCATION_BETWEEN_LEVELS, {1, 2}},
        // A space after the comma makes the second name another word.
        {BANNER_TYPE_CURTAIN, BANNER_LOCATION_PAUSE_MENU, {1}},
        // No url: skipped.
        {BANNER_TYPE_CURTAIN, BANNER_LOCATION_MAP_POP_UP, {}},
        {BANNER_TYPE_INTERSTITIAL, BANNER_LOCATION_AFTER_LOAD, {3, 9}},
        {BANNER_TYPE_INTERSTITIAL, BANNER_LOCATION_BETWEEN_LEVELS, {9}},
        {BANNER_TYPE_MORE_GAMES, BANNER_LOCATION_MAIN_MENU, {7}},
        {BANNER_TYPE_LISTENER, BANNER_LOCATION_LISTENER, {}},
    };
    // The rule is tested on BaseBannerSystem itself, with type and location as plain arguments.
    // The ids are compared as ordered lists, so banners must also keep their order in the
    // document.
    for (const Case& c : cases) {
        BaseBannerSystem* system = own(kaAlloc<BaseBannerSystem>()->initWithTypeLocation(c.type, c.location));
        system->cacheWithConfiguration(BannerConfiguration::readDocument(root));
        EXPECT_EQ(c.ids, ids(system)) << c.type << "/" << c.location;
    }
    BaseBannerSystem* curtains =
        own(kaAlloc<BaseBannerSystem>()->initWithTypeLocation(BANNER_TYPE_CURTAIN, BANNER_LOCATION_BETWEEN_LEVELS));
    curtains->cacheWithConfiguration(BannerConfiguration::readDocument(root));
    // The text is looked up at each getString call, not fixed when the banner is read: the same
    // object answers in Russian once the locale preference is "ru". For "de", which the element
    // lacks, it falls back to the English text.
    BaseBanner* first = curtains->banners->objectAt(0);
    EXPECT_EQ("https://example.invalid/1", first->url);
    EXPECT_EQ(1, first->weight);
    EXPECT_EQ("Play 1", first->getString()->getUtf8());
    prefs->setStringForKey(KaString::createWithAscii("ru"), Preferences::PREFS_LOCALE, false);
    EXPECT_EQ("Igraj", first->getString()->getUtf8());
    prefs->setStringForKey(KaString::createWithAscii("de"), Preferences::PREFS_LOCALE, false);
    EXPECT_EQ("Play 1", first->getString()->getUtf8());
    // A new configuration replaces the banners; none clears them.
    curtains->cacheWithConfiguration(
        BannerConfiguration::readDocument(parse(changed(banner(2, "curtain", "between_levels")))));
    EXPECT_EQ(std::vector<int>{2}, ids(curtains));
    // A null root is valid input here and reads as a configuration without banners.
    curtains->cacheWithConfiguration(BannerConfiguration::readDocument(nullptr));
    EXPECT_FALSE(curtains->hasBannersToShow());
}

TEST_F(BannerSystemsTest, CurtainWalksOnlyOverBannersItCanShow) {
    struct Case {
        const char* name;
        std::vector<bool> pictures; // per banner (ids 1..n): a valid picture on disk
        int filteredOut;            // a banner id the filter refuses (0: no filter)
        int start;
        std::vector<int> next; // current index after each showNextBanner
        std::vector<int> prev; // from start, after each showPrevBanner
        bool has;
        bool canChange;
    };
    // Indices count from 0 and ids from 1, so filteredOut 2 refuses index 1. With the middle
    // picture missing, next goes from 0 over 1 to 2, wraps to 0 and reaches 2 again; prev wraps
    // from 0 straight to 2. When no other banner can be shown the index stays where it is, even if
    // the current one cannot be shown either. That is why has and canChange differ: a single valid
    // banner gives has without canChange.
    const Case cases[] = {
        {"all valid", {true, true, true}, 0, 0, {1, 2, 0}, {2, 1, 0}, true, true},
        {"one without a picture", {true, false}, 0, 0, {0, 0}, {0, 0}, true, false},
        {"middle missing", {true, false, true}, 0, 0, {2, 0, 2}, {2, 0}, true, true},
        {"none valid", {false, false}, 0, 0, {0, 0}, {0}, false, false},
        {"filter refuses one", {true, true, true}, 2, 0, {2, 0}, {2, 0}, true, true},
        {"filter leaves one", {true, true}, 1, 1, {1, 1}, {1}, true, false},
    };
    for (const Case& c : cases) {
        std::string body;
        for (size_t i = 0; i < c.pictures.size(); ++i) {
            int id = static_cast<int>(i) + 1;
            body += banner(id, "curtain", "between_levels", 1, 100 + id);
            // Picture files outlive a table row. The first row leaves 101 to 103 behind, and the
            // second needs 102 to be missing, so each file is removed before it is perhaps written
            // again. The file may not exist yet, so the result of remove is not looked at.
            std::remove(picturePath(100 + id).c_str());
            if (c.pictures[i]) {
                putPicture(100 + id);
            }
        }
        CurtainBannerSystem* system = curtain(BANNER_LOCATION_BETWEEN_LEVELS);
        system->cacheWithConfiguration(BannerConfiguration::readDocument(parse(changed(body))));
        if (c.filteredOut) {
            system->setFilter([id = c.filteredOut](BaseBanner* b) { return b->id != id; });
        }
        // This has to follow setFilter, which may itself move the index off a refused banner; the
        // row's start would be lost the other way round.
        system->currentIndex = c.start;
        EXPECT_EQ(c.has, system->hasBannersToShow()) << c.name;
        EXPECT_EQ(c.canChange, system->canChangeBanner()) << c.name;
        std::vector<int> walked;
        for (size_t i = 0; i < c.next.size(); ++i) {
            system->showNextBanner();
            walked.push_back(system->currentIndex);
        }
        EXPECT_EQ(c.next, walked) << c.name;
        // The way back is measured from start again, not from where the forward walk ended. In the
        // row "middle missing" that walk ends on 2, and prev from there would give another list.
        system->currentIndex = c.start;
        walked.clear();
        for (size_t i = 0; i < c.prev.size(); ++i) {
            system->showPrevBanner();
            walked.push_back(system->currentIndex);
        }
        EXPECT_EQ(c.prev, walked) << c.name;
    }
}

TEST_F(BannerSystemsTest, SettingAFilterMovesOffARefusedCurrentBanner) {
    putPicture(1);
    putPicture(2);
    CurtainBannerSystem* system = curtain(BANNER_LOCATION_PAUSE_MENU);
    system->cacheWithConfiguration(BannerConfiguration::readDocument(
        parse(changed(banner(1, "curtain", "pause_menu") + banner(2, "curtain", "pause_menu")))));
    // Index 0 holds banner 1, which the filter refuses, so setFilter itself must move to index 1
    // without any showNextBanner call.
    system->setFilter([](BaseBanner* b) { return b->id == 2; });
    EXPECT_EQ(1, system->currentIndex);
    // Taking the filter away makes banner 1 possible again but does not lead back to it: the
    // current banner is still valid, so the index stays.
    system->setFilter(nullptr);
    EXPECT_EQ(1, system->currentIndex);
}

TEST_F(BannerSystemsTest, ForcedCampaignNamesTheFirstListedBannerOfTheArray) {
    struct Case {
        const char* forceshow; // null: no element
        int forcedBanner;      // expected forced banner id, -1 none
        int campaign;
    };
    // The banners are listed as 9, then 5. For "5,9" the forced one is 9, because the order of the
    // banners decides and not the order inside forceshow. In "9 ,5" the space makes the first
    // entry "9 ", which matches no id, so 5 is left. An id that no banner has, as in "4", leaves
    // the campaign id at -1 too.
    const Case cases[] = {
        {"<forceshow id=\"77\">5,9</forceshow>", 9, 77},
        {"<forceshow id=\"78\">5</forceshow>", 5, 78},
        {"<forceshow id=\"79\">4</forceshow>", -1, -1},
        {"<forceshow id=\"80\">9 ,5</forceshow>", 5, 80},
        {nullptr, -1, -1},
    };
    for (const Case& c : cases) {
        // Both pictures are written again for each row, because the end of the loop body deletes
        // the forced banner's picture.
        putPicture(9);
        putPicture(5);
        CurtainBannerSystem* system = curtain(BANNER_LOCATION_MAP_POP_UP);
        system->cacheWithConfiguration(BannerConfiguration::readDocument(
            parse(changed(banner(9, "curtain", "map_pop_up") + banner(5, "curtain", "map_pop_up") +
                          (c.forceshow ? c.forceshow : "")))));
        BaseBanner* forced = system->getForcedBanner();
        EXPECT_EQ(c.forcedBanner, forced ? forced->id : -1) << (c.forceshow ? c.forceshow : "none");
        EXPECT_EQ(c.campaign, system->forcedCampaignId);
        if (forced) {
            EXPECT_TRUE(forced->forced);
            // The same system is asked a second time with the file gone. The answer must change,
            // so the picture is part of each question and not only of the first choice.
            std::remove(picturePath(forced->imageId).c_str());
            EXPECT_EQ(nullptr, system->getForcedBanner()) << "no picture, no forced banner";
        }
    }
    CurtainBannerSystem* sessions = curtain(BANNER_LOCATION_PAUSE_MENU);
    // Set by hand as if a forced banner had already been shown, so that the clearing by
    // onNewSession can be seen.
    sessions->forcedShown = true;
    sessions->cacheWithConfiguration(BannerConfiguration::readDocument(
        parse(changed("<bms_game_parameter_curtain_sessions>3</bms_game_parameter_curtain_sessions>"))));
    EXPECT_EQ(3, sessions->curtainSessions);
    sessions->onNewSession();
    EXPECT_FALSE(sessions->forcedShown);
}

TEST_F(BannerSystemsTest, InterstitialDrawFollowsTheWeights) {
    struct Case {
        std::vector<int> weights;
        uint32_t random;
        int drawn; // banner id (1-based position), 0 = none
    };
    const uint32_t half = 0x80000000u;
    // The expected ids follow from taking random / 2^32 of the total weight and subtracting the
    // weights in order until the rest is zero or less. For {1, 3}, 0x50000000 is 0.3125 of 4, that
    // is 1.25; less 1 leaves 0.25, so banner 2 is drawn. 0x3fffffff falls just short of 1 and
    // stays with banner 1. A weight of 0 still wins when the point is exactly 0, as in {0, 5},
    // while 1 << 20 gives about 0.0012 and passes on to banner 2.
    const Case cases[] = {
        {{1, 1}, 0, 1},
        {{1, 1}, half - 1, 1},
        {{1, 1}, 0xc0000000u, 2},
        {{1, 3}, 0x50000000u, 2},
        {{1, 3}, 0x3fffffffu, 1},
        {{0, 0}, 0xffffffffu, 1},
        {{0, 5}, 0, 1},
        {{0, 5}, 1u << 20, 2},
        // The walk never reaches zero.
        {{-1, -1}, 0, 0},
    };
    for (const Case& c : cases) {
        // The session count is static and shared by all interstitial systems, so without this the
        // previous rows would add to it and the check for exactly 1 would fail.
        InterstitialBannerSystem::sessionShows = 0;
        std::string body;
        for (size_t i = 0; i < c.weights.size(); ++i) {
            int id = static_cast<int>(i) + 1;
            putPicture(id);
            // The id is the position counted from 1, so the drawn id can be compared with the
            // table directly and 0 is free to mean none.
            body += banner(id, "interstitial", "between_levels", c.weights[i]);
        }
        InterstitialBannerSystem* system = interstitial(BANNER_LOCATION_BETWEEN_LEVELS);
        system->cacheWithConfiguration(BannerConfiguration::readDocument(parse(changed(body))));
        InterstitialBannerSystem::random = [r = c.random] { return r; };
        BaseBanner* drawn = system->getBannerToShow();
        EXPECT_EQ(c.drawn, drawn ? drawn->id : 0) << c.weights[0] << "," << c.weights[1] << " r=" << c.random;
        // This holds for the row with negative weights too, where nothing is drawn: the session
        // count goes up with the draw, not with its result.
        EXPECT_EQ(1, InterstitialBannerSystem::sessionShows) << "every draw under the caps counts";
    }
}

TEST_F(BannerSystemsTest, ADrawnBannerWithoutAPictureGivesNothingButCounts) {
    putPicture(1);
    InterstitialBannerSystem* system = interstitial(BANNER_LOCATION_BETWEEN_LEVELS);
    system->cacheWithConfiguration(BannerConfiguration::readDocument(
        parse(changed(banner(1, "interstitial", "between_levels") + banner(2, "interstitial", "between_levels")))));
    // The highest random value lands on the last of two equal weights, banner 2, which has no
    // picture. The draw does not move on to banner 1, although that one could be shown.
    InterstitialBannerSystem::random = [] { return 0xffffffffu; };
    EXPECT_EQ(nullptr, system->getBannerToShow());
    EXPECT_EQ(1, InterstitialBannerSystem::sessionShows);
    // Only the session count moved. The stored day count grows with a banner that is really given
    // out, so a failed draw uses up none of the day's allowance.
    EXPECT_EQ(0, prefs->getIntForKey(KaString::createWithAscii("KEY_INTERSTITIALS_SHOWS_DAY")));
    // This system never got a configuration, so it has nothing to draw from and returns before the
    // session count is touched.
    InterstitialBannerSystem* empty = interstitial(BANNER_LOCATION_AFTER_LOAD);
    EXPECT_EQ(nullptr, empty->getBannerToShow());
    EXPECT_EQ(1, InterstitialBannerSystem::sessionShows) << "no banners, no count";
}

TEST_F(BannerSystemsTest, CapsHoldBackInterstitialsAcrossBothPlaces) {
    double now = 1.0e6;
    // The clock reads now by reference, so each step moves the time for both systems just by
    // adding to the variable.
    InterstitialBannerSystem::clock = [&] { return now; };
    InterstitialBannerSystem::random = [] { return 0u; };
    putPicture(1);
    std::string body =
        banner(1, "interstitial", "between_levels,after_load") +
        "<bms_game_parameter_interstitials_max_per_day>4</bms_game_parameter_interstitials_max_per_day>"
        "<bms_game_parameter_interstitials_max_per_session>3</bms_game_parameter_interstitials_max_per_session>"
        "<bms_game_parameter_interstitials_max_per_lifetime>6</bms_game_parameter_interstitials_max_per_lifetime>";
    XMLNode* root = parse(changed(body));
    // Both systems start with the same caps, and the document then overrides those it names:
    // perSession becomes 3 and perLifetime 6. perWeek stays at -1, which holds nothing back, since
    // six banners are shown below within a week.
    InterstitialBannerSystem* between = interstitial(BANNER_LOCATION_BETWEEN_LEVELS, {2, 4, -1, -1, -1, 1});
    InterstitialBannerSystem* afterLoad = interstitial(BANNER_LOCATION_AFTER_LOAD, {2, 4, -1, -1, -1, 1});
    between->cacheWithConfiguration(BannerConfiguration::readDocument(root));
    afterLoad->cacheWithConfiguration(BannerConfiguration::readDocument(root));
    EXPECT_EQ(3, between->caps.perSession);
    EXPECT_EQ(6, afterLoad->caps.perLifetime);
    EXPECT_EQ(-1, afterLoad->caps.perWeek) << "a missing element keeps the value";
    // A script of requests: (seconds later, a new process run, which system, banner expected).
    struct Step {
        double advance;
        bool newRun;
        InterstitialBannerSystem* system;
        bool shown;
    };
    // The two systems take turns because the counts are common to both: the fourth request is
    // refused after two banners from one and one from the other. At the sixth the session count is
    // only 1, so the refusal comes from the day count, 3 + 1 = 4. The last step has a new run and
    // a new day, which leaves only the lifetime cap of 6 to refuse it. An advance of 86401 is one
    // second more than a day.
    const Step steps[] = {
        {0, false, between, true},         {10, false, afterLoad, true},
        {10, false, between, true},        {10, false, afterLoad, false}, // session cap 3
        {10, true, afterLoad, true},                                      // a new run: day count 4 now
        {10, false, between, false},                                      // day cap 4
        {86401, false, between, true},                                    // a new day
        {10, true, afterLoad, true},                                      // lifetime 6 reached after this one
        {86401 * 2, true, between, false},
    };
    int n = 0;
    for (const Step& s : steps) {
        now += s.advance;
        // Zeroing the static count stands for a process restart. The stored preferences are left
        // alone, so the day and lifetime counts carry over as they would on a device.
        if (s.newRun) {
            InterstitialBannerSystem::sessionShows = 0;
        }
        EXPECT_EQ(s.shown, s.system->getBannerToShow() != nullptr) << "step " << n;
        ++n;
    }
    // Six shown banners in nine requests: the refused ones were not counted.
    EXPECT_EQ(6, prefs->getIntForKey(KaString::createWithAscii("KER_INTERSTITIALS_SHOWS_LIFETIME")));
    // The last request was refused, yet the day count is 0 again. The change of day is therefore
    // handled before the caps are checked, and a refusal does not undo it.
    EXPECT_EQ(0, prefs->getIntForKey(KaString::createWithAscii("KEY_INTERSTITIALS_SHOWS_DAY"))) << "a new day began";
}

TEST_F(BannerSystemsTest, MoreGamesComeInAscendingWeightAndNeedOnePicture) {
    MoreGamesBannerSystem* system = own(kaAlloc<MoreGamesBannerSystem>()->initWithLocation(BANNER_LOCATION_MAIN_MENU));
    system->cacheWithConfiguration(BannerConfiguration::readDocument(
        parse(changed(banner(1, "more_games", "main_menu", 5) + banner(2, "more_games", "main_menu", 1) +
                      banner(3, "more_games", "main_menu", 5) + banner(4, "more_games", "main_menu", 2)))));
    // The weights are 5, 1, 5 and 2. Banners 1 and 3 tie at 5 and keep their document order, so
    // the sort has to be stable.
    EXPECT_EQ((std::vector<int>{2, 4, 1, 3}), ids(system));
    EXPECT_FALSE(system->hasBannersToShow());
    // Only the last banner in the order gets a picture, so the question must look through the
    // whole list and not just at its head.
    putPicture(3);
    EXPECT_TRUE(system->hasBannersToShow());
    std::vector<std::string> heard;
    // The listener passes each configuration on to its callback and keeps no banners, even when
    // the document contains some. An absent hash would be recorded as an empty string, so the
    // comparison below also proves that the value was read.
    Pyx2BannerSystemListener* listener = own(kaAlloc<Pyx2BannerSystemListener>()->initWithListener(
        [&](const BannerConfiguration::Document& config) { heard.push_back(config.values.hash.value_or("")); }));
    listener->cacheWithConfiguration(
        BannerConfiguration::readDocument(parse(changed("<hash>h</hash>" + banner(1, "curtain", "main_menu")))));
    EXPECT_EQ(std::vector<std::string>{"h"}, heard);
    EXPECT_FALSE(listener->hasBannersToShow());
}

// A picture's header is read once per picture file, on the checking worker: the main thread never reads a banner
// file (a picture not yet checked counts as missing until the worker answers), the systems' endless questions cost a
// lookup, a new file under the same id is read again, and a header that names no picture we decode is refused
// without decoding anything.
TEST_F(BannerSystemsTest, APicturesCheckIsKeptPerFileAndReadsOnlyItsHeaderOffTheMainThread) {
    const std::string path = picturePath(61);
    std::string bytes = pictureBytes();
    KaNative::FileManager::writeBytes(bytes.data(), bytes.size(), path);
    // Asking is what starts the check: this first call answers false at once, and the wait below
    // lets the worker finish before the second call.
    EXPECT_FALSE(BaseBanner::pictureIsValid(61)) << "the main thread does not read the file to answer";
    BaseBanner::waitForPictureChecks();
    EXPECT_TRUE(BaseBanner::pictureIsValid(61));

    // The kept check answers without reading: the file cannot even be opened now.
    ASSERT_EQ(0, ::chmod(path.c_str(), 0));
    EXPECT_TRUE(BaseBanner::pictureIsValid(61));
    // The mode is restored so that the same path can be overwritten further down.
    ASSERT_EQ(0, ::chmod(path.c_str(), 0644));

    // A system asking about a banner whose picture was never checked gets nothing now and the banner once checked.
    CurtainBannerSystem* system = own(kaAlloc<CurtainBannerSystem>()->initWithLocation(BANNER_LOCATION_MAIN_MENU));
    // Banner 7 uses picture 62, which nothing has asked about yet, so the kept answer for 61
    // cannot help it.
    system->cacheWithConfiguration(
        BannerConfiguration::readDocument(parse(changed(banner(7, "curtain", "main_menu", 1, 62)))));
    KaNative::FileManager::writeBytes(bytes.data(), bytes.size(), picturePath(62));
    EXPECT_FALSE(system->hasBannersToShow());
    BaseBanner::waitForPictureChecks();
    EXPECT_TRUE(system->hasBannersToShow());

    struct Case {
        const char* what;
        std::string bytes;
    };
    // A PNG whose header names 100000 x 2: refused by the header alone.
    std::string wide = bytes;
    // PNG stores sizes as big-endian 32-bit numbers: 00 01 86 a0 is 100000 and 00 00 00 02 is 2.
    const unsigned char wideSize[8] = {0, 1, 0x86, 0xa0, 0, 0, 0, 2};
    // Width and height start at byte 16, after the 8-byte signature, the 4-byte chunk length and
    // the 4-byte name IHDR.
    wide.replace(16, 8, reinterpret_cast<const char*>(wideSize), 8);
    for (const Case& c : {Case{"another file under the same id", "not a picture at all"},
                          Case{"a header past the decoders' caps", wide}}) {
        KaNative::FileManager::writeBytes(c.bytes.data(), c.bytes.size(), path);
        // A true here would be the old file's kept answer, given for new contents. The same check
        // after the wait is the worker's own verdict on the new bytes.
        EXPECT_FALSE(BaseBanner::pictureIsValid(61)) << c.what;
        BaseBanner::waitForPictureChecks();
        EXPECT_FALSE(BaseBanner::pictureIsValid(61)) << c.what;
    }
    std::remove(path.c_str());
    EXPECT_FALSE(BaseBanner::pictureIsValid(61)) << "gone";
}

TEST(ImageHeaders, SizesComeFromTheHeaderAlone) {
    struct Case {
        const char* what;
        std::string bytes;
        bool known;
        int width, height;
    };
    // Low byte first, so 640 becomes 80 02. The value must fit in 16 bits.
    auto le16 = [](int v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; };
    // The explicit lengths are needed because the literals contain zero bytes, at which the plain
    // constructor would stop. The first 16 bytes lead up to the sizes, the next 8 hold width 13
    // and height 7.
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + std::string("\0\0\0\x0d\0\0\0\x07", 8);
    // A JFIF segment, then a progressive frame header: 300 wide, 200 high.
    const std::string jpeg = std::string("\xff\xd8\xff\xe0\0\x04"
                                         "ab\xff\xc2\0\x11\x08\0\xc8\x01\x2c",
                                         17);
    // After the 0x2f byte a lossless WebP packs width - 1 and height - 1 into 14 bits each, lowest
    // bits first. 3f 40 0c 00 reads as 0x000c403f: the low 14 bits are 63, so the width is 64, and
    // the next 14 are 49, so the height is 50. The RIFF and chunk lengths stay zero, so the reader
    // must not depend on them.
    const std::string webp =
        std::string("RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2f", 21) + std::string("\x3f\x40\x0c\0", 4) + std::string(8, '\0');
    // Three 16-bit numbers come first: 1981, then the width and the height.
    const std::string raw = le16(1981) + le16(640) + le16(400) + std::string(9, '\0');
    // The PNG cut to 20 bytes still has its width but not its height, and half a size must count
    // as none. A JPEG frame names the height first, 00 c8 for 200, then the width, 01 2c for 300.
    // The JPEG without a frame reaches its scan marker, ff da, before any size was given.
    const Case cases[] = {
        {"png", png, true, 13, 7},
        {"png cut short", png.substr(0, 20), false, 0, 0},
        {"jpeg frame after a segment", jpeg, true, 300, 200},
        {"jpeg without a frame",
         std::string("\xff\xd8\xff\xe0\0\x04"
                     "ab\xff\xda\0\x02",
                     12),
         false, 0, 0},
        {"webp lossless", webp, true, 64, 50},
        {"raw", raw, true, 640, 400},
        {"raw of side 0", le16(1981) + le16(0) + le16(4) + std::string(9, '\0'), false, 0, 0},
        {"unknown", "GIF89a", false, 0, 0},
    };
    for (const Case& c : cases) {
        int w = 0;
        int h = 0;
        EXPECT_EQ(c.known, KaNative::ImageChecker::readSize(c.bytes.data(), c.bytes.size(), w, h)) << c.what;
        // On a refused header only the result is checked, so callers should not count on what w
        // and h hold then.
        if (c.known) {
            EXPECT_EQ(c.width, w) << c.what;
            EXPECT_EQ(c.height, h) << c.what;
        }
    }
}

} // namespace
