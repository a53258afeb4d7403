/*
 * Runs GameCenter against the local service and checks what each action leaves behind: the
 * instance's dictionaries and queue, the player's JSON files, the game's records and the outcomes
 * heard by the delegate. Answers wait on the main-thread queue, so a test acts, calls pump(), and
 * only then looks at the result; a check placed before pump() looks at the state while a report is
 * still under way. The service can be told to fail its next operation or to sign the player out
 * and in again, which is how the tests reach the stored-report and reload paths.
 */
#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaNumber.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/kaframework/helpers/GameCenter/GameCenterFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <fstream>
#include <vector>

using namespace brixtest;

namespace brixtest {

// Reads the service's own file afresh on each call, so the result is what reached the service and
// not what GameCenter keeps in its cache. A value left null has no member names and gives an empty
// map.
std::map<std::string, double> GameCenterTestBase::reported() {
    std::map<std::string, double> out;
    Json::Value file;
    KaNative::JsonFile::read(service().playerFolder() + "/achievements.json", file);
    for (const std::string& id : file.getMemberNames()) {
        out[id] = file[id].asDouble();
    }
    return out;
}

} // namespace brixtest

namespace {

// Keeps the authentication outcomes in order, so a test can check how many there were as well as
// what they said.
class Listener : public ScorerDelegate {
public:
    void scorerSignedIn() override {}
    void scorerSignedOut() override {}
    void triedToAuthenticate(bool success) override { outcomes.push_back(success); }
    void updateAchievement(const ScorerAchievement&) override {}
    std::vector<bool> outcomes;
};

KaString* id(const char* text) {
    return KaString::createWithAscii(text);
}

// A value left null counts as empty, has no members and reads as 0 for a number, so the checks on
// it need no case for a file without content.
Json::Value fileOf(const std::string& path) {
    Json::Value v;
    KaNative::JsonFile::read(path, v);
    return v;
}

class GameCenterTest : public GameCenterTestBase {
protected:
    // The delegate is set between instance() and pump(): the sign-in's answer is delivered by
    // pump(), and a delegate set after it would miss the outcome.
    GameCenter* signIn() {
        GameCenter* gc = GameCenter::instance();
        gc->setDelegate(&listener);
        pump();
        return gc;
    }
    // Outlives the GameCenter that points to it, because TearDown() destroys the instance before
    // the fixture's members go.
    Listener listener;
};

} // namespace

TEST_F(GameCenterTest, TheLocalPlayerSignsInAndTheDelegateHearsIt) {
    GameCenter* gc = signIn();
    EXPECT_TRUE(gc->isAvailable());
    EXPECT_TRUE(gc->isLoggedIn());
    EXPECT_EQ(std::vector<bool>{true}, listener.outcomes);
    EXPECT_EQ(gc, GameCenter::instance());
    // The player's identifier goes into this file name with its colon kept, so each player has a
    // stored file of their own.
    EXPECT_NE(std::string::npos, gc->getStoredAchievementsPath().find("/Documents/storedAchievements2_G:"));
    EXPECT_TRUE(gc->cachedAchievementsDictionary().has_value());
}

TEST_F(GameCenterTest, TurnedOffThePlayerNeverSignsInAndNothingIsReported) {
    EnvGuard env;
    // Set before signIn(), which creates the instance.
    env.set("BRIX_GAMECENTER", "off");
    GameCenter* gc = signIn();
    EXPECT_TRUE(gc->isAvailable());
    EXPECT_FALSE(gc->isLoggedIn());
    EXPECT_EQ(std::vector<bool>{false}, listener.outcomes);
    EXPECT_FALSE(GameCenter::reportAchievementIdentifier(id("a"), 100, true));
    // -1 means that no player is signed in; a signed-in player with nothing unlocked gives 0.
    EXPECT_EQ(-1, GameCenter::getUnlockedAchievementsCount());
    EXPECT_EQ("", gc->getCachedAchievementsPath());
    GameCenter::showAchievementsView();
    EXPECT_EQ(0, service().screensShown());
}

TEST_F(GameCenterTest, ASignInThatFailsAndASignInScreenBothReachTheDelegate) {
    service().failNext(KaNative::GameKit::Operation::Authenticate);
    GameCenter* gc = signIn();
    EXPECT_FALSE(gc->isLoggedIn());
    // The player signs in later in the platform's settings.
    service().requireSignInScreen(true);
    // The same instance hears of this later sign-in, with no new call to instance(), and adds a
    // second outcome to the first failure.
    service().signIn();
    pump();
    EXPECT_TRUE(gc->isLoggedIn());
    EXPECT_EQ((std::vector<bool>{false, true}), listener.outcomes);

    reset();
    // The listener belongs to the fixture and survives reset(), so the outcomes of the first half
    // are cleared by hand.
    listener.outcomes.clear();
    service().requireSignInScreen(true);
    gc = signIn();
    EXPECT_EQ(1, service().screensShown());
    // The one pump() in signIn() both shows the sign-in screen and sees it closed, so the count is
    // 1 while no screen is left.
    EXPECT_EQ(nullptr, service().presentedScreen());
    EXPECT_TRUE(gc->isLoggedIn());
    EXPECT_EQ(std::vector<bool>{true}, listener.outcomes);
}

TEST_F(GameCenterTest, AReportIsNewOnceAndNeverGoesBelowTheHighestPercentReported) {
    signIn();
    struct Step {
        const char* id;
        double percent;
        bool firstCompletion;
        size_t queued;   // right after the report
        double reported; // what the service holds once it is through
    };
    // The steps share one session and their order matters. The second "first" is already complete,
    // so nothing is queued; 150 is cut to 100; and 40 after 60 is still queued, being incomplete,
    // yet the percent held stays at 60.
    const Step steps[] = {
        {"first", 100, true, 1, 100},  {"first", 100, false, 0, 100}, {"over", 150, true, 1, 100},
        {"partial", 60, false, 1, 60}, {"partial", 40, false, 1, 60},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.id) + " " + std::to_string(s.percent));
        // True only for the report that first completes an achievement: a repeat of 100 and both
        // partial reports give false.
        EXPECT_EQ(s.firstCompletion, GameCenter::reportAchievementIdentifier(id(s.id), s.percent, true));
        EXPECT_EQ(s.queued, GameCenter::existingInstance()->queuedReports());
        pump();
        EXPECT_EQ(s.reported, reported()[s.id]);
        EXPECT_EQ(s.reported, GameCenter::existingInstance()->cachedAchievementsDictionary()->at(s.id));
    }
    EXPECT_EQ(100.0, fileOf(GameCenter::existingInstance()->getCachedAchievementsPath())["over"].asDouble());
}

TEST_F(GameCenterTest, ReportsGoOutOneAtATimeAndAFailedOneWaitsForTheNextSignIn) {
    GameCenter* gc = signIn();
    // Only the next report fails, which is "one", as it was queued first.
    service().failNext(KaNative::GameKit::Operation::ReportAchievement);
    GameCenter::reportAchievementIdentifier(id("one"), 70, true);
    GameCenter::reportAchievementIdentifier(id("two"), 100, true);
    GameCenter::reportAchievementIdentifier(id("three"), 100, true);
    // The report under way still counts as queued until its answer is delivered.
    EXPECT_EQ(3u, gc->queuedReports());
    // Each answer starts the next report.
    KaNative::MainThreadQueue::deliver(0.0f);
    // One deliver() hands over one answer here. The first is the failure of "one", which leaves
    // the queue like a success would (3 to 2) and does not hold up "two".
    EXPECT_EQ(2u, gc->queuedReports());
    KaNative::MainThreadQueue::deliver(0.0f);
    EXPECT_EQ(1u, gc->queuedReports());
    pump();
    EXPECT_EQ(0u, gc->queuedReports());
    EXPECT_EQ(0u, reported().count("one"));
    // The failed 70 was written to the stored file, where it survives until a sign-in sends it.
    EXPECT_EQ(70.0, fileOf(gc->getStoredAchievementsPath())["one"].asDouble());

    // Signed in again: the stored report is sent and leaves the stored file.
    service().signOut();
    // The sign-out is delivered before the player signs in again, so that GameCenter goes through
    // both changes.
    pump();
    service().signIn();
    pump();
    EXPECT_EQ(70.0, reported()["one"]);
    EXPECT_FALSE(fileOf(gc->getStoredAchievementsPath()).isMember("one"));
}

TEST_F(GameCenterTest, APendingStoredPercentIsSentInsteadOfALowerReport) {
    GameCenter* gc = signIn();
    service().failNext(KaNative::GameKit::Operation::ReportAchievement);
    GameCenter::reportAchievementIdentifier(id("stored"), 70, false);
    pump();
    ASSERT_EQ(70.0, gc->storedAchievementsDictionary()->at("stored"));
    // Even an achievement the working set already holds as complete is queued again for it.
    GameCenter::getAchievementForIdentifier(id("stored"))->percentComplete = 100;
    // The stored 70 is higher than this 50, so 70 is what gets queued.
    GameCenter::reportAchievementIdentifier(id("stored"), 50, false);
    EXPECT_EQ(1u, gc->queuedReports());
    // The stored entry is gone from memory and file as soon as its report is queued, before the
    // service has answered.
    EXPECT_EQ(0u, gc->storedAchievementsDictionary()->count("stored"));
    EXPECT_FALSE(fileOf(gc->getStoredAchievementsPath()).isMember("stored"));
    pump();
    // Neither the 50 just reported nor the 100 in the working set is sent.
    EXPECT_EQ(70.0, reported()["stored"]);
}

TEST_F(GameCenterTest, ASignOutEmptiesTheQueueWithoutStoringItsReports) {
    GameCenter* gc = signIn();
    GameCenter::reportAchievementIdentifier(id("a"), 100, true);
    GameCenter::reportAchievementIdentifier(id("b"), 100, true);
    // Signed out before any pump(), so both reports are still in the queue.
    service().signOut();
    pump();
    EXPECT_FALSE(gc->isLoggedIn());
    EXPECT_EQ(0u, gc->queuedReports());
    // Without a player there is no dictionary at all, which differs from an empty one.
    EXPECT_FALSE(gc->storedAchievementsDictionary().has_value());
    EXPECT_EQ(-1, GameCenter::getUnlockedAchievementsCount());
}

TEST_F(GameCenterTest, LoadedAchievementsRaiseTheGamesPercents) {
    KaString* once = records.add("once");
    KaString* counted = records.add("counted", 2, 4);
    KaString* done = records.add("done", 3, 4);
    // What an earlier session reported.
    GameCenter::instance();
    pump();
    GameCenter::reportAchievementIdentifier(once, 100, true);
    GameCenter::reportAchievementIdentifier(counted, 50, true);
    GameCenter::reportAchievementIdentifier(done, 100, true);
    pump();
    // Puts the game behind the service: "once" is unknown, "counted" is at 10 against the 50
    // reported, and "done" is level at 100. The next sign-in loads the service's percents and
    // lifts the first two.
    records.percents.clear();
    records.percents["counted"] = 10;
    records.percents["done"] = 100;
    service().signOut();
    pump();
    service().signIn();
    pump();
    EXPECT_EQ(100.0, records.percents["once"]);
    EXPECT_EQ(50.0, records.percents["counted"]);
    EXPECT_EQ(100.0, records.percents["done"]);
    // "once" and "done" stand at 100; "counted" at 50 is not unlocked.
    EXPECT_EQ(2, GameCenter::getUnlockedAchievementsCount());
}

TEST_F(GameCenterTest, TheLocalProgressIsSentAgainOnceTheResourcesAreLoaded) {
    KaString* a = records.add("packA");
    records.add("packB");
    records.percents["packA"] = 100;
    bool loaded = false;
    // The check holds a reference to loaded, so changing the variable below changes its answer.
    GameCenter::setResourcesLoadedCheck([&] { return loaded; });
    signIn();
    // packA is complete in the game, but nothing is sent while the check says no.
    EXPECT_TRUE(reported().empty());
    loaded = true;
    GameCenter::reportStoredAchievements();
    pump();
    EXPECT_EQ(100.0, reported()["packA"]);
    // packB has no percent in the records, which reads as 0, and is not reported.
    EXPECT_EQ(0u, reported().count("packB"));
    // The notification carries the record's index: packA was added first, so it is 0.
    EXPECT_EQ(std::vector<int>{0}, records.notified);
    // Once complete, it is not news again.
    GameCenter::reportStoredAchievements();
    EXPECT_EQ(std::vector<int>{0}, records.notified);
    KaDictionary* progress = KaDictionary::create();
    progress->setObjectforKey(KaNumber::createWithDouble(100), a);
    // Progress handed in as a dictionary of percents by identifier follows the same rule: packA is
    // complete already, so no second notification is made.
    GameCenter::resendAchievementsProgress(progress);
    EXPECT_EQ(std::vector<int>{0}, records.notified);
}

TEST_F(GameCenterTest, AResetForgetsEverythingHereAndThere) {
    GameCenter* gc = signIn();
    GameCenter::reportAchievementIdentifier(id("x"), 100, true);
    pump();
    GameCenter::resetAchievements();
    pump();
    EXPECT_TRUE(gc->cachedAchievementsDictionary()->empty());
    EXPECT_TRUE(fileOf(gc->getCachedAchievementsPath()).empty());
    EXPECT_TRUE(reported().empty());
    // 0 and not -1, because the reset leaves the player signed in.
    EXPECT_EQ(0, GameCenter::getUnlockedAchievementsCount());
}

TEST_F(GameCenterTest, TheScreensAreShownAndClosedAndScoresKeepTheBest) {
    signIn();
    GameCenter::showAchievementsView();
    // The screen is up as soon as it is asked for; the pump() below closes it.
    ASSERT_NE(nullptr, service().presentedScreen());
    EXPECT_EQ(1, service().presentedScreen()->viewState);
    pump();
    EXPECT_EQ(nullptr, service().presentedScreen());
    GameCenter::showLeaderboardsView();
    EXPECT_EQ(0, service().presentedScreen()->viewState);
    pump();

    GameCenter::reportScore(40, id("board"));
    GameCenter::reportScore(25, id("board"));
    pump();
    // The later 25 does not replace the 40.
    EXPECT_EQ(40, fileOf(service().playerFolder() + "/scores.json")["board"].asInt());
}

TEST_F(GameCenterTest, ADamagedPlayerFileIsKeptAsideAndReadsEmpty) {
    GameCenter* gc = signIn();
    std::string path = gc->getCachedAchievementsPath();
    FILE* f = std::fopen(path.c_str(), "w");
    // An object cut off after its first key, which no JSON reader can accept.
    std::fputs("{\"x\": ", f);
    std::fclose(f);
    LogCapture log;
    gc->loadCachedAchievements();
    // The dictionary is present but empty, so the session goes on as if nothing had been cached.
    EXPECT_TRUE(gc->cachedAchievementsDictionary()->empty());
    EXPECT_TRUE(log.contains("is damaged: moved it to"));
}

TEST_F(GameCenterTest, TheServiceAnswersWithErrorsForEveryFailedOperation) {
    signIn();
    using KaNative::GameKit::Operation;
    int errors = 0;
    auto count = [&](const KaNative::GameKit::Error* e) { errors += e ? 1 : 0; };
    // Armed after signIn(), because signing in loads players itself and would use up that failure.
    service().failNext(Operation::LoadAchievements);
    service().failNext(Operation::LoadDescriptions);
    service().failNext(Operation::ResetAchievements);
    service().failNext(Operation::ReportScore);
    service().failNext(Operation::LoadPlayers);
    service().failNext(Operation::LoadPhoto);
    service().loadAchievements([&](const auto&, const KaNative::GameKit::Error* e) { count(e); });
    service().loadAchievementDescriptions([&](const auto&, const KaNative::GameKit::Error* e) { count(e); });
    service().resetAchievements(count);
    service().reportScore("board", 1, count);
    service().loadPlayers({service().playerID()}, [&](const auto&, const KaNative::GameKit::Error* e) { count(e); });
    service().loadPhoto(service().playerID(), [&](const auto&, const KaNative::GameKit::Error* e) { count(e); });
    // Without a photo in the data folder the photo fails too.
    service().loadPhoto(service().playerID(), [&](const auto&, const KaNative::GameKit::Error* e) { count(e); });
    service().loadPlayers({"G:unknown"}, [&](const auto&, const KaNative::GameKit::Error* e) { count(e); });
    pump();
    // Six failures were armed and each is met by one call; the second photo request and the
    // unknown player add two more.
    EXPECT_EQ(8, errors);
    // Nothing answers after a reset.
    service().loadAchievements([&](const auto&, const KaNative::GameKit::Error*) { errors = -100; });
    // Drops the pending answer; if it were delivered, errors would become -100.
    service().reset();
    pump();
    EXPECT_EQ(8, errors);
}

// The player's photo is bounded before it is read: a larger file is no photo, said once in the log, and no byte of
// it is read; one at the bound is handed over whole.
TEST_F(GameCenterTest, APhotoOverItsBoundIsNeverRead) {
    signIn();
    KaNative::Paths::dataSubfolder("gamecenter");
    const std::string photo = brixtest::homePath("gamecenter/photo.png");
    struct Case {
        uintmax_t size;
        bool given;
    };
    // The bound is 1024 * 1024 = 1048576 bytes and is itself allowed: one byte more is refused,
    // the exact size is given.
    const Case cases[] = {{1024 * 1024 + 1, false}, {300u * 1024 * 1024, false}, {1024 * 1024, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::ofstream{photo};
        // Sets the length without writing a picture, so only the size can decide the outcome.
        std::filesystem::resize_file(photo, c.size);
        // A new capture for each case, so that a message from an earlier one cannot satisfy this
        // check.
        brixtest::LogCapture log;
        size_t got = 0;
        bool failed = false;
        service().loadPhoto(service().playerID(),
                            [&](const std::vector<uint8_t>& png, const KaNative::GameKit::Error* e) {
                                got = png.size();
                                failed = e != nullptr;
                            });
        pump();
        EXPECT_EQ(!c.given, failed);
        EXPECT_EQ(c.given ? c.size : 0u, got);
        EXPECT_EQ(!c.given, log.contains("Game Center photo " + photo + " is not used: larger than 1048576 bytes"));
    }
}
