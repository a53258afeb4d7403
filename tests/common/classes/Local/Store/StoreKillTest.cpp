// Nothing paid is lost or granted twice: a child process buys while it is killed with SIGKILL at chosen moments of
// the purchase (inside the credit, after the credit before its transaction is finished, after the payment before
// its report, between purchases), again and again in the same data folder. After each kill a new start credits what
// was left, and then every payment the platform approved has been granted exactly once.

#include "common/classes/Local/General/State/SecureProps.h"
#include "kaframework/core/platform/LocalStore.h"
#include "kaframework/core/platform/Paths.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/common/classes/Local/Store/StoreFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace {

// Runs the child to its end; its wait status.
int runChild(int killAt, int purchases) {
    const std::string point = std::to_string(killAt);
    const std::string count = std::to_string(purchases);
    char* args[] = {const_cast<char*>(STORE_KILL_CHILD), const_cast<char*>(point.c_str()),
                    const_cast<char*>(count.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, STORE_KILL_CHILD, nullptr, nullptr, args, environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return status;
}

class StoreKillTest : public brixtest::PlayerDataTest {};

TEST_F(StoreKillTest, EveryApprovedPaymentIsGrantedExactlyOnceWhateverMomentTheKillCame) {
    const std::string bundle = brixtest::homePath("bundle");
    KaNative::Paths::makeFolders(bundle);
    ASSERT_TRUE(storetest::writeProducts(bundle, storetest::productsText()));
    ::setenv("BRIX_BUNDLE", bundle.c_str(), 1);
    ::unsetenv("BRIX_STORE_OUTCOME");
    // Each purchase passes 5 kill points (report, credit, observer, thanks, after the finish); a few purchases per
    // run, killed at a point chosen by a fixed seed.
    constexpr int kRuns = 120;
    constexpr int kPurchases = 3;
    std::mt19937 random(39);
    std::uniform_int_distribution<int> pick(1, kPurchases * 5);
    int killed = 0;
    for (int run = 0; run < kRuns; ++run) {
        const int status = runChild(pick(random), kPurchases);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "run " << run;
        killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        // The next start, here: what was left is credited, then the grants match the approved payments.
        brixtest::forgetProcessState();
        KaNative::LocalStore::defaultQueue().reset();
        KaNative::MainThreadQueue::reset();
        open();
        storetest::setCatalogue(1, 1);
        Store::instance();
        storetest::drain();
        const int64_t approved = KaNative::LocalStore::defaultQueue().approvedCount();
        const int granted = SecureProps::SS_HINTS.get() + SecureProps::SS_STARDUST.get();
        ASSERT_EQ(approved, granted) << "after run " << run;
        EXPECT_TRUE(KaNative::LocalStore::defaultQueue().unfinished().empty()) << "after run " << run;
        EXPECT_EQ("", SecureProps::SS_STORE_PENDING_INAPP.get()) << "after run " << run;
        Store::destroyInstance();
        close();
    }
    EXPECT_GE(killed, 100);
    ::unsetenv("BRIX_BUNDLE");
}

} // namespace
