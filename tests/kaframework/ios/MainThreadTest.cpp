// The guard of outside content: silent on a worker, one line on the main thread, and the test run's strictness
// turns that line into a stopped process.

#include "kaframework/ios/MainThread.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

using KaNative::MainThread;

TEST(MainThreadTest, AWorkerPassesTheGuardAndTheMainThreadIsStopped) {
    ASSERT_TRUE(MainThread::isCurrent());
    ASSERT_TRUE(MainThread::isStrict()) << "the test main makes every test run strict";

    bool workerIsMain = true;
    bool workerPasses = false;
    std::thread worker([&] {
        workerIsMain = MainThread::isCurrent();
        workerPasses = MainThread::requireOffMainThread("a test picture");
    });
    worker.join();
    EXPECT_FALSE(workerIsMain);
    EXPECT_TRUE(workerPasses);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(MainThread::requireOffMainThread("a test picture"), "a test picture on the main thread");

    // Outside the tests the frame goes on: the line is written and the caller is told to refuse.
    MainThread::setStrict(false);
    {
        brixtest::LogCapture log;
        EXPECT_FALSE(MainThread::requireOffMainThread("a test file"));
        EXPECT_TRUE(log.contains("a test file on the main thread"));
    }
    MainThread::setStrict(true);
}

// A wait for another thread: a worker may, the main thread may between frames (start-up, the quit, a test's own
// steps), and in a frame it is stopped in the test run, a line elsewhere.
TEST(MainThreadTest, AWaitInAFrameIsStoppedAndBetweenFramesPasses) {
    EXPECT_FALSE(MainThread::inFrame());
    EXPECT_TRUE(MainThread::requireMayWait("Joining a test reader"));
    MainThread::Frame frame;
    { MainThread::Frame nested; }
    EXPECT_TRUE(MainThread::inFrame()) << "frames nest";
    bool workerPasses = false;
    std::thread worker([&] {
        MainThread::Frame notCounted;
        workerPasses = MainThread::requireMayWait("Joining a test reader");
    });
    worker.join();
    EXPECT_TRUE(workerPasses);
    EXPECT_TRUE(MainThread::inFrame());

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(MainThread::requireMayWait("Joining a test reader"),
                 "Joining a test reader on the main thread in a frame");
    MainThread::setStrict(false);
    {
        brixtest::LogCapture log;
        EXPECT_FALSE(MainThread::requireMayWait("Joining a test reader"));
        EXPECT_TRUE(log.contains("Joining a test reader on the main thread in a frame"));
    }
    MainThread::setStrict(true);
}
