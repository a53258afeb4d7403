// Calls handed to the main thread: posted from anywhere, run only by the frame loop's delivery, delayed ones by
// frame time.

#include "kaframework/core/platform/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using KaNative::MainThreadQueue;

namespace {

class MainThreadQueueTest : public ::testing::Test {};

TEST_F(MainThreadQueueTest, PostsFromWorkersRunInOrderAtTheNextDelivery) {
    std::string order;
    std::thread worker([&] {
        MainThreadQueue::post([&] { order += "a"; });
        MainThreadQueue::post([&] { order += "b"; });
    });
    // After the join both posts are in the queue. The calls touch order only inside deliver, on
    // this thread, so the string needs no lock.
    worker.join();
    EXPECT_EQ("", order);
    EXPECT_EQ(2u, MainThreadQueue::pendingCount());
    MainThreadQueue::deliver(0.016f);
    EXPECT_EQ("ab", order);
    EXPECT_EQ(0u, MainThreadQueue::pendingCount());
}

TEST_F(MainThreadQueueTest, ACallPostedDuringADeliveryWaitsForTheNextOne) {
    int runs = 0;
    // If deliver also ran what is posted meanwhile, runs would be 2 after the first delivery. The
    // inner call refers to the test's own runs, so it may outlive the outer one.
    MainThreadQueue::post([&] {
        ++runs;
        MainThreadQueue::post([&] { ++runs; });
    });
    MainThreadQueue::deliver(0.0f);
    EXPECT_EQ(1, runs);
    MainThreadQueue::deliver(0.0f);
    EXPECT_EQ(2, runs);
}

TEST_F(MainThreadQueueTest, DelayedCallsCountFrameTime) {
    std::string order;
    // Posted in the opposite order to their due times. Frame time adds up to 0.4, 0.5, 0.5 and
    // 1.0, so the calls run at the second and the fourth delivery.
    MainThreadQueue::postAfter(1.0f, [&] { order += "late"; });
    MainThreadQueue::postAfter(0.5f, [&] { order += "soon,"; });
    MainThreadQueue::deliver(0.4f);
    EXPECT_EQ("", order);
    MainThreadQueue::deliver(0.1f);
    EXPECT_EQ("soon,", order);
    // Time standing still delivers nothing more.
    MainThreadQueue::deliver(0.0f);
    EXPECT_EQ("soon,", order);
    MainThreadQueue::deliver(0.5f);
    EXPECT_EQ("soon,late", order);
}

TEST_F(MainThreadQueueTest, ResetDropsWaitingCallsUnrun) {
    bool ran = false;
    MainThreadQueue::post([&] { ran = true; });
    MainThreadQueue::postAfter(1.0f, [&] { ran = true; });
    MainThreadQueue::reset();
    // 2.0 is past the 1.0 delay, so a delayed call that outlived reset would run here.
    MainThreadQueue::deliver(2.0f);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(MainThreadQueue::waitForPost(0.0));
}

} // namespace
