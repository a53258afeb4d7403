// A process writing plain and secure values is killed at random moments, again and again: after every kill
// the store loads, its record verifies, and every key holds the value of one save or the next, never a torn
// record and never a reset. The writer is a fork of the test process (a new program would spend most of
// the test loading its libraries); the parent has no other thread when it forks.

#include "common/classes/Local/General/State/SecureProps.h"
#include "kaframework/ios/FileManager.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/kaframework/core/platform/FileText.h"
#include "tests/support/LogCapture.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace brixtest;

namespace {

constexpr int KILLS = 200;
constexpr unsigned SEED = 20240611;

void say(int fd) {
    ssize_t ignored = ::write(fd, "t", 1);
    (void)ignored;
}

// The child: from the values it finds, iteration after iteration, a plain value (not saved), a signed secure
// value (saved), a plain value saved at once, then a batch of secure values with a nested batch inside
// (saved once); one byte on the pipe after each iteration. A second thread keeps saving a counter of its
// own meanwhile, so saves land in the middle of everything. It runs until it is killed.
[[noreturn]] void writeLoop(int fd) {
    forgetProcessState();
    Preferences* prefs = kaAlloc<BrixPreferences>()->init();
    KaString* plainA = kaAlloc<KaString>()->initWithAscii("CRASH_A", -1);
    KaString* plainB = kaAlloc<KaString>()->initWithAscii("CRASH_B", -1);
    KaString* threadCounter = kaAlloc<KaString>()->initWithAscii("CRASH_THREAD", -1);
    int start = prefs->getIntForKey(plainA);
    int counted = prefs->getIntForKey(threadCounter);
    // One save of the other thread's per step of this one, at whatever point of the step it lands: enough
    // to cut into everything, without starving this thread of the store's lock. The saver sleeps between steps:
    // spinning, it kept the child on two cores, so that every page the child first wrote after the fork cost a
    // flush on both.
    static std::atomic<int> steps{0};
    auto step = [] {
        ++steps;
        steps.notify_one();
    };
    std::thread([prefs, threadCounter, counted]() mutable {
        for (int seen = steps;;) {
            steps.wait(seen);
            seen = steps;
            prefs->setIntForKey(++counted, threadCounter, true);
        }
    }).detach();
    for (int i = start + 1;; ++i) {
        prefs->setIntForKey(i, plainA, false);
        step();
        SecureProps::SS_STARDUST.set(i);
        step();
        prefs->setIntForKey(i, plainB, true);
        step();
        SecureProps::batchUpdate([i] {
            SecureProps::SS_HINTS.set(i);
            SecureProps::SS_TIMER_BOWL.set("v" + std::to_string(i));
            SecureProps::batchUpdate([i] { SecureProps::SS_ENERGY_CURRENT.set(i); });
            SecureProps::SS_POTIONS.set(i);
        });
        step();
        KaAutoReleasePool::instance()->clearPool(true);
        say(fd);
    }
}

struct Seen {
    int a = 0;
    int stardust = 0;
    int b = 0;
    int hints = 0;
    int thread = 0;
};

class CrashTest : public PlayerDataTest {
protected:
    // A kill takes the process, not the machine: the page cache survives it, so the disk's speed is not what is
    // tested. The test's folder lies on memory-backed storage where there is some, which keeps the 200 runs short.
    std::string dataPath(const std::string& name) const { return tempHome() + "/" + name; }
    // A folder of its own for one first start, its data folder the home of the next.
    std::string newFirstStartRoot(const std::string& name) {
        const std::string runRoot = tempRoot() + "/" + name;
        EXPECT_TRUE(std::filesystem::create_directories(runRoot));
        env.set("BRIX_HOME", (runRoot + "/data").c_str());
        return runRoot;
    }
    // After a first start cut short anywhere: no empty file beside or in the data folder, and the next start finds
    // the whole first-run record with its grant, nothing failing a check nor kept aside.
    void expectAWholeNextStart(const std::string& runRoot);

    EnvGuard env;
};

} // namespace

TEST_F(CrashTest, EveryKillLeavesAWholeSignedRecordThatNeverGoesBackwards) {
    std::mt19937 random(SEED);
    std::uniform_int_distribution<int> ticks(1, 3);
    Seen last;
    int progressed = 0;
    for (int kill = 0; kill < KILLS && !HasFailure(); ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        int fds[2];
        ASSERT_EQ(0, ::pipe(fds));
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            writeLoop(fds[1]);
        }
        ::close(fds[1]);
        int wanted = ticks(random);
        for (int t = 0; t < wanted; ++t) {
            char c = 0;
            ssize_t n = 0;
            while ((n = ::read(fds[0], &c, 1)) < 0 && errno == EINTR) {
            }
            ASSERT_EQ(1, n) << "the writer ended by itself";
        }
        ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        // A new process loads what the file holds.
        LogCapture log;
        forgetProcessState();
        open();
        ASSERT_TRUE(SecureProps::assertValidness()) << "the record did not verify";
        Seen now;
        now.a = prefs->getIntForKey(key("CRASH_A"));
        now.stardust = SecureProps::SS_STARDUST.get();
        now.b = prefs->getIntForKey(key("CRASH_B"));
        now.hints = SecureProps::SS_HINTS.get();
        now.thread = prefs->getIntForKey(key("CRASH_THREAD"));
        int potions = SecureProps::SS_POTIONS.get();
        int energy = SecureProps::SS_ENERGY_CURRENT.get();
        std::string timer = SecureProps::SS_TIMER_BOWL.get();
        close();

        // Iteration i writes A, the stardust, B, then the batch; a save can land between any two of them.
        EXPECT_TRUE(now.stardust == now.a || now.stardust == now.a - 1) << now.a << " " << now.stardust;
        EXPECT_TRUE(now.b == now.stardust || now.b == now.stardust - 1) << now.stardust << " " << now.b;
        EXPECT_TRUE(now.hints == now.b || now.hints == now.b - 1) << now.b << " " << now.hints;
        // The batch reaches the file whole.
        EXPECT_EQ(now.hints, potions);
        EXPECT_EQ(now.hints, energy);
        EXPECT_EQ(now.hints == 0 ? std::string() : "v" + std::to_string(now.hints), timer);
        // Nothing goes back: no value was lost and nothing was reset.
        EXPECT_GE(now.a, last.a);
        EXPECT_GE(now.stardust, last.stardust);
        EXPECT_GE(now.hints, last.hints);
        EXPECT_GE(now.thread, last.thread);
        EXPECT_FALSE(log.contains("failed their check"));
        progressed += now.hints > last.hints ? 1 : 0;
        last = now;
    }
    struct stat st;
    EXPECT_NE(0, ::stat(dataPath("rejected").c_str(), &st)) << "a record was kept aside: some check failed";
    // Every run got through at least one whole iteration before its kill.
    EXPECT_EQ(KILLS, progressed);
}

namespace {

// The first-start child's write pauses: each write tells the parent (one byte on firstStartTold) and waits for its
// leave (one byte on firstStartLeave) in the middle, with its temporary file made and nothing written yet.
int firstStartTold = -1;
int firstStartLeave = -1;

int pauseFirstStartWrite(const std::string&) {
    say(firstStartTold);
    char c = 0;
    while (::read(firstStartLeave, &c, 1) < 0 && errno == EINTR) {
    }
    return 0;
}

// The child: one first start of the game's store, every write slowed by slow.
[[noreturn]] void firstStart(KaNative::FileManager::WriteFault slow) {
    forgetProcessState();
    KaNative::FileManager::setWriteFault(slow);
    Preferences* prefs = kaAlloc<BrixPreferences>()->init();
    release(prefs);
    ::_exit(0);
}

// The files under root that are empty, temporary files of a write cut short aside (the next read removes them).
std::vector<std::string> emptyFiles(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.file_size() == 0 &&
            entry.path().filename().string().find(".tmp") == std::string::npos) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

} // namespace

void CrashTest::expectAWholeNextStart(const std::string& runRoot) {
    EXPECT_EQ(std::vector<std::string>{}, emptyFiles(runRoot));
    LogCapture log;
    forgetProcessState();
    open();
    EXPECT_TRUE(prefs->getBooleanForKey(key("COMMON_EXIST")));
    EXPECT_EQ(1, SecureProps::SS_INITIAL_VALUES.get());
    EXPECT_TRUE(SecureProps::assertValidness());
    EXPECT_FALSE(log.contains("failed their check"));
    EXPECT_FALSE(log.contains("read-only this run"));
    close();
    EXPECT_FALSE(std::filesystem::exists(runRoot + "/data/rejected"));
}

namespace {

// How a child run under killAtWrite ended.
enum class Ended { Killed, Finished, Failed };

// Forks child with every write paused (pauseFirstStartWrite) and kills it in the middle of its killAt-th write; its
// writes until then are counted in writes.
Ended killAtWrite(int killAt, void (*child)(KaNative::FileManager::WriteFault), int& writes) {
    writes = 0;
    int told[2];
    int leave[2];
    if (::pipe(told) != 0 || ::pipe(leave) != 0) {
        return Ended::Failed;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        return Ended::Failed;
    }
    if (pid == 0) {
        ::close(told[0]);
        ::close(leave[1]);
        firstStartTold = told[1];
        firstStartLeave = leave[0];
        child(&pauseFirstStartWrite);
    }
    ::close(told[1]);
    ::close(leave[0]);
    bool finished = false;
    while (true) {
        char c = 0;
        ssize_t n = 0;
        while ((n = ::read(told[0], &c, 1)) < 0 && errno == EINTR) {
        }
        if (n != 1) {
            finished = true;
            break;
        }
        if (++writes == killAt) {
            ::kill(pid, SIGKILL);
            break;
        }
        say(leave[1]);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(told[0]);
    ::close(leave[1]);
    if (finished) {
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ended::Finished : Ended::Failed;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? Ended::Killed : Ended::Failed;
}

} // namespace

// The first start is killed in the middle of each of its writes in turn (the keychain, the launch count, the
// record): the next start finds the whole first-run record with its grant or none (and makes it then), never the
// first-run mark without the grant, never an empty file beside or in the data folder, and no check fails.
TEST_F(CrashTest, AKillAtAnyWriteOfTheFirstStartNeverLosesTheGrant) {
    int writes = 0;
    for (int killAt = 1; !HasFailure(); ++killAt) {
        SCOPED_TRACE("killed at write " + std::to_string(killAt));
        const std::string runRoot = newFirstStartRoot("first-" + std::to_string(killAt));
        const Ended ended = killAtWrite(killAt, &firstStart, writes);
        ASSERT_NE(Ended::Failed, ended);
        expectAWholeNextStart(runRoot);
        if (ended == Ended::Finished) {
            break;
        }
    }
    // The keychain, the launch count and the record: a kill fell in each.
    EXPECT_GE(writes, 3);
}

namespace {

constexpr int PLAYED_STARDUST = 777;
constexpr int PLAYED_HINTS = 5;

int withStars(int stars) {
    return StateHelper::UNLOCKED | StateHelper::WON | (stars << StateHelper::STARS_SHIFT);
}

// The child: a start over the record as it finds it, then a win of the third level with one star, saved.
[[noreturn]] void startAndWin(KaNative::FileManager::WriteFault slow) {
    forgetProcessState();
    KaNative::FileManager::setWriteFault(slow);
    Preferences* prefs = kaAlloc<BrixPreferences>()->init();
    StateHelper::setLevelStatus(0, 2, withStars(1));
    prefs->savePreferences();
    release(prefs);
    ::_exit(0);
}

} // namespace

// A damaged preferences file goes back to its previous generation, and so does a missing one beside it (the file of
// a start killed before it saved, or one removed by hand). Starts killed in the middle of each of their writes in
// turn, and the start after each cut short as well, never lose that generation: the next whole start finds the
// record with its stars and what was spent, the first-run grant not paid again over it.
TEST_F(CrashTest, AKillAtAnyWriteAfterADamagedOrMissingFileNeverRepaysTheGrantNorLosesAStar) {
    const std::string runRoot = newFirstStartRoot("record");
    const std::string data = runRoot + "/data";
    const std::string file = data + "/" + KaNative::UserDefaults::FILE_NAME;
    const std::string previous = file + KaNative::UserDefaults::PREVIOUS_SUFFIX;
    // A record played for a while, saved twice so that its previous generation holds it too.
    open();
    ASSERT_EQ(1, SecureProps::SS_INITIAL_VALUES.get());
    SecureProps::SS_STARDUST.set(PLAYED_STARDUST);
    SecureProps::SS_HINTS.set(PLAYED_HINTS);
    StateHelper::setLevelStatus(0, 0, withStars(3));
    StateHelper::setLevelStatus(0, 1, withStars(2));
    prefs->savePreferences();
    prefs->setIntForKey(1, key("PLAYED_ON"), true);
    close();
    const std::string keptPrevious = readFile(previous);
    ASSERT_NE(std::string::npos, keptPrevious.find("PREFS_LEVEL_STATUS__0_1\"")) << "the stars are not in it";

    for (const bool removed : {false, true}) {
        int writes = 0;
        for (int killAt = 1; !HasFailure(); ++killAt) {
            SCOPED_TRACE(std::string(removed ? "missing" : "damaged") + " file, killed at write " +
                         std::to_string(killAt));
            std::filesystem::remove_all(data);
            ASSERT_TRUE(std::filesystem::create_directories(data));
            std::ofstream(previous) << keptPrevious;
            if (!removed) {
                std::ofstream(file) << "{\"COMMON_EXIST\": tr";
            }
            const Ended ended = killAtWrite(killAt, &startAndWin, writes);
            ASSERT_NE(Ended::Failed, ended);
            int none = 0;
            ASSERT_EQ(Ended::Killed, killAtWrite(1, &startAndWin, none));

            LogCapture log;
            forgetProcessState();
            open();
            EXPECT_EQ(1, SecureProps::SS_INITIAL_VALUES.get());
            EXPECT_EQ(PLAYED_STARDUST, SecureProps::SS_STARDUST.get()) << "the grant was paid again";
            EXPECT_EQ(PLAYED_HINTS, SecureProps::SS_HINTS.get());
            EXPECT_EQ(withStars(3), StateHelper::getLevelStatus(0, 0));
            EXPECT_EQ(withStars(2), StateHelper::getLevelStatus(0, 1));
            EXPECT_TRUE(SecureProps::assertValidness());
            EXPECT_FALSE(log.contains("failed their check"));
            close();
            if (ended == Ended::Finished) {
                break;
            }
        }
        // The file put back, the launch count and the win: a kill fell in each.
        EXPECT_GE(writes, 3);
    }
}

namespace {

constexpr int RANDOM_FIRST_START_KILLS = 40;
// Each write of the child waits up to SLOW_WRITE_NS before its first byte; the kill comes up to KILL_WITHIN_NS after
// the first write began, so that it falls inside and between the first start's writes, and now and then after them.
constexpr long SLOW_WRITE_NS = 3'000'000;
constexpr long KILL_WITHIN_NS = 30'000'000;

std::mt19937 slowWrites;
// The child's first write tells the parent (one byte) that the writes have begun.
int slowWritesTold = -1;

int slowFirstStartWrite(const std::string&) {
    if (slowWritesTold >= 0) {
        say(slowWritesTold);
        ::close(slowWritesTold);
        slowWritesTold = -1;
    }
    const struct timespec wait { 0, std::uniform_int_distribution<long>(0, SLOW_WRITE_NS)(slowWrites) };
    ::nanosleep(&wait, nullptr);
    return 0;
}

} // namespace

// The first start on a slow disk, killed at seeded random moments of its writes rather than at their own points: the
// kill may land while a temporary file is half written or between a rename and the next write. Whatever it cut, the
// next start finds the grant, and no empty file is left.
TEST_F(CrashTest, AKillAtARandomMomentOfASlowFirstStartNeverLosesTheGrant) {
    std::mt19937 random(SEED);
    std::uniform_int_distribution<long> killAfter(0, KILL_WITHIN_NS);
    for (int kill = 0; kill < RANDOM_FIRST_START_KILLS && !HasFailure(); ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const std::string runRoot = newFirstStartRoot("random-" + std::to_string(kill));
        const unsigned childSeed = static_cast<unsigned>(random());
        const struct timespec wait { 0, killAfter(random) };
        int told[2];
        ASSERT_EQ(0, ::pipe(told));
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(told[0]);
            slowWrites.seed(childSeed);
            slowWritesTold = told[1];
            firstStart(&slowFirstStartWrite);
        }
        ::close(told[1]);
        char c = 0;
        while (::read(told[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::close(told[0]);
        ::nanosleep(&wait, nullptr);
        ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                    (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL));
        expectAWholeNextStart(runRoot);
    }
}
