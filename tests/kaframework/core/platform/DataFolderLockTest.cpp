// One game per data folder: a second holder, in this process or another, is refused at once and told who holds it;
// the lock goes with its holder, a killed one included; a FIFO in the lock file's place is refused without waiting.

#include "kaframework/core/platform/DataFolderLock.h"
#include "tests/kaframework/core/ChildProcess.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using KaNative::DataFolderLock;

namespace {

TEST(DataFolderLock, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    const std::string folder = brixtest::tempHome();
    DataFolderLock first;
    std::string why;
    ASSERT_EQ(DataFolderLock::Outcome::Held, first.acquire(folder, why)) << why;
    EXPECT_TRUE(first.held());

    DataFolderLock second;
    EXPECT_EQ(DataFolderLock::Outcome::InUse, second.acquire(folder, why));
    EXPECT_EQ("process " + std::to_string(::getpid()), why);
    EXPECT_FALSE(second.held());

    first.release();
    EXPECT_EQ(DataFolderLock::Outcome::Held, second.acquire(folder, why)) << why;
}

TEST(DataFolderLock, AnotherProcesssLockGoesWithItEvenWhenItIsKilled) {
    const std::string folder = brixtest::tempHome();
    brixtest::ChildProcess other;
    ASSERT_TRUE(other.start(PLATFORM_HELPER, {"lock", folder}));
    ASSERT_TRUE(other.waitForLine("held")) << other.readAll();
    DataFolderLock mine;
    std::string why;
    EXPECT_EQ(DataFolderLock::Outcome::InUse, mine.acquire(folder, why));
    EXPECT_EQ("process " + std::to_string(other.pid()), why);

    other.kill(SIGKILL);
    other.wait();
    EXPECT_EQ(DataFolderLock::Outcome::Held, mine.acquire(folder, why)) << why;
    struct stat st {};
    ASSERT_EQ(0, ::stat(brixtest::homePath(DataFolderLock::FILE_NAME).c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

// Not a file to lock: refused at once, nothing waits for a writer.
TEST(DataFolderLock, AFifoInTheLockFilesPlaceIsRefusedWithoutWaiting) {
    const std::string folder = brixtest::tempHome();
    ASSERT_EQ(0, ::mkfifo(brixtest::homePath(DataFolderLock::FILE_NAME).c_str(), 0600));
    DataFolderLock lock;
    std::string why;
    EXPECT_EQ(DataFolderLock::Outcome::Failed, lock.acquire(folder, why));
    EXPECT_NE(std::string::npos, why.find("not a file")) << why;
    EXPECT_FALSE(lock.held());
}

} // namespace
