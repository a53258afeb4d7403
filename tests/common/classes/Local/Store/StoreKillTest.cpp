// Nothing paid is lost or granted twice: a child process buys while it is killed with SIGKILL, at chosen moments of
// the purchase (inside the credit, after the credit before its transaction is finished, after the payment before
// its report, between purchases) or at a moment the test picks at random, again and again in the same data folder.
// Its payments end every way the platform has (approved, deferred, restored, failed, cancelled), a sale doubles
// every pack, its configuration answers at start, later or never, its disk may fill up, and some runs have a
// read-only record (an unreadable keychain). After each run a start with everything working settles what was
// left, and then every payment the platform approved has been granted exactly once, with its sale bonus.

#include "common/classes/Local/General/State/SecureProps.h"
#include "kaframework/core/platform/Keychain.h"
#include "kaframework/core/platform/LocalStore.h"
#include "kaframework/core/platform/Paths.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/common/classes/Local/Store/StoreFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// Runs the child to its end, or kills it after killAfter when that is not zero; its wait status.
int runChild(int killAt, int purchases, int seed, std::chrono::microseconds killAfter) {
    const std::string point = std::to_string(killAt);
    const std::string count = std::to_string(purchases);
    const std::string seedText = std::to_string(seed);
    char* args[] = {const_cast<char*>(STORE_KILL_CHILD), const_cast<char*>(point.c_str()),
                    const_cast<char*>(count.c_str()), const_cast<char*>(seedText.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, STORE_KILL_CHILD, nullptr, nullptr, args, environ) != 0) {
        return -1;
    }
    if (killAfter.count() > 0) {
        // The one wait of this test: the moment of the kill is the point of it.
        std::this_thread::sleep_for(killAfter);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return status;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class StoreKillTest : public brixtest::PlayerDataTest {};

TEST_F(StoreKillTest, EveryApprovedPaymentIsGrantedOnceWithItsSaleWhateverMomentAndFaultTheKillCame) {
    const std::string bundle = brixtest::homePath("bundle");
    KaNative::Paths::makeFolders(bundle);
    ASSERT_TRUE(storetest::writeProducts(bundle, storetest::productsText()));
    ::setenv("BRIX_BUNDLE", bundle.c_str(), 1);
    ::unsetenv("BRIX_STORE_OUTCOME");
    // The keychain made once, by a first start, with the key of the transactions file.
    open();
    SecureProps::SS_HINTS.set(0);
    ASSERT_FALSE(KaNative::LocalStore::digestOfText("").empty());
    close();
    const std::string keychain = KaNative::Keychain::path();
    const std::string keptKeychain = fileText(keychain);
    ASSERT_FALSE(keptKeychain.empty());

    // Each purchase passes 5 kill points (report, credit, observer, thanks, after the finish); a few purchases per
    // run, killed at a point, at a random moment or not at all, all chosen by a fixed seed.
    constexpr int kRuns = 100;
    constexpr int kPurchases = 3;
    std::mt19937 random(39);
    std::uniform_int_distribution<int> pickPoint(1, kPurchases * 5);
    std::uniform_int_distribution<int> pickWay(0, 9);
    std::uniform_int_distribution<int> pickMoment(1, 40000);
    int killed = 0;
    for (int run = 0; run < kRuns; ++run) {
        const int way = pickWay(random);
        // Every tenth run cannot change the record: what earlier runs left waits through it.
        const bool readOnly = run % 10 == 5;
        const int killAt = way <= 5 ? pickPoint(random) : 0;
        const auto moment = std::chrono::microseconds(way >= 6 && way <= 8 ? pickMoment(random) : 0);
        if (readOnly) {
            ASSERT_EQ(0, ::unlink(keychain.c_str()));
            ASSERT_EQ(0, ::mkdir(keychain.c_str(), 0700));
        }
        const int status = runChild(killAt, kPurchases, run, moment);
        if (readOnly) {
            ASSERT_EQ(0, ::rmdir(keychain.c_str()));
            std::ofstream(keychain) << keptKeychain;
        }
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "run " << run;
        killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        // The next start, here, with the configuration and its sale and a working disk: what was left is credited,
        // then the grants match the approved payments, each doubled by the sale.
        brixtest::forgetProcessState();
        KaNative::LocalStore::defaultQueue().reset();
        KaNative::MainThreadQueue::reset();
        open();
        storetest::setCatalogue(1, 1);
        storetest::runSale();
        Store::instance()->catalogueRead();
        storetest::drain();
        const int64_t approved = KaNative::LocalStore::defaultQueue().approvedCount();
        const int granted = SecureProps::SS_HINTS.get() + SecureProps::SS_STARDUST.get();
        ASSERT_EQ(2 * approved, granted) << "after run " << run;
        EXPECT_TRUE(KaNative::LocalStore::defaultQueue().unfinished().empty()) << "after run " << run;
        EXPECT_EQ("", SecureProps::SS_STORE_PENDING_INAPP.get()) << "after run " << run;
        Store::destroyInstance();
        close();
    }
    EXPECT_GE(killed, 40);
    ::unsetenv("BRIX_BUNDLE");
}

} // namespace
