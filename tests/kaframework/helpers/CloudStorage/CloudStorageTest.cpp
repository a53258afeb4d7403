/*
 * Checks who hears of a change to the cloud store's file, and on which thread. A change is written
 * straight to the file, the store is asked to look for it, and the notice then waits in the main
 * thread's queue until the test delivers it. That order of write, check and deliver lets a test
 * look between the steps, or take the delegate away before the last one. The delegate and its
 * listener outlive a single test, so the tests set up their own delegate and drop what an earlier
 * test left. The last test covers the accessor's wrapper with no delegate behind it.
 */
#include "kaframework/helpers/CloudStorage/CloudStorage.h"
#include "kaframework/core/platform/CloudKeyValueStore.h"
#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/helpers/CloudStorage/CloudAccessor.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/ProcessHooks.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using KaNative::CloudKeyValueStore;

namespace {

// Counts its calls and keeps the thread of the latest one. The count is atomic because a notice
// told on the wrong thread would change it beside the test's own reads. Until the first call the
// thread id is the default one, which matches no running thread.
class CountingDelegate : public CloudStorageDelegate {
public:
    void onCloudDataChanged() override {
        ++calls;
        thread = std::this_thread::get_id();
    }
    std::atomic<int> calls{0};
    std::thread::id thread;
};

// Replaces the whole file without going through the store, so the store has to discover the
// change. Callers pass a new value each time, so that the content differs. A failed write is
// reported, but the assertion leaves just this helper and the calling test goes on.
void otherProcessWrites(int value) {
    Json::Value all(Json::objectValue);
    all["GAME_PROGRESS"]["v"] = value;
    ASSERT_TRUE(KaNative::JsonFile::write(CloudKeyValueStore::filePath(), all));
}

class CloudStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        CloudKeyValueStore::defaultStore().setPollInterval(0);
        // Takes up a change left in the file by an earlier test, so that the first one found in a
        // test is its own.
        CloudKeyValueStore::defaultStore().checkForExternalChange();
    }
    CountingDelegate first;
    CountingDelegate second;
};

} // namespace

TEST_F(CloudStorageTest, WithoutAStoreNothingIsRecorded) {
    brixtest::EnvGuard env;
    env.set("BRIX_HOME", "/proc/no-such-folder");
    env.set("HOME", "/proc/no-such-home");
    env.set("XDG_DATA_HOME", nullptr);
    // An earlier test in the same process may already have made the listener, so the test compares
    // with the state before the set-up and does not expect false.
    bool had = CloudStorage::hasListener();
    CloudStorage::setup(&first, true);
    EXPECT_EQ(nullptr, CloudStorage::currentDelegate());
    EXPECT_EQ(had, CloudStorage::hasListener());
}

// The thread that finds a change only posts it: the delegate takes locks of its own (the preferences) that the main
// thread may hold while it reads the cloud, so it is told on the main thread, once for the changes found meanwhile.
TEST_F(CloudStorageTest, TheLatestDelegateHearsOfChangesOnTheMainThreadOnly) {
    CloudStorage::setup(&first, true);
    CloudStorage::setup(&second, false);
    EXPECT_TRUE(CloudStorage::hasListener());
    EXPECT_EQ(&second, CloudStorage::currentDelegate());
    // Both changes are found on this thread and it is joined before anything is delivered. The
    // writes of 1 and 2 give two successful checks but a single queued delivery, hence one call to
    // the second delegate and none to the first, which the later set-up replaced.
    std::thread poller([] {
        for (int value : {1, 2}) {
            otherProcessWrites(value);
            EXPECT_TRUE(CloudKeyValueStore::defaultStore().checkForExternalChange());
        }
    });
    poller.join();
    EXPECT_EQ(0, second.calls) << "told on the thread that found the change";
    EXPECT_EQ(1, KaNative::MainThreadQueue::deliver(0));
    EXPECT_EQ(0, first.calls);
    EXPECT_EQ(1, second.calls);
    EXPECT_EQ(std::this_thread::get_id(), second.thread);

    // A delegate that went away is not told, also of a notice already on its way.
    otherProcessWrites(3);
    EXPECT_TRUE(CloudKeyValueStore::defaultStore().checkForExternalChange());
    // The notice for value 3 is already queued when the delegate is forgotten. The count staying
    // at 1 shows that the delegate is looked up at delivery, not when the change is found.
    CloudStorage::forgetDelegate(&second);
    KaNative::MainThreadQueue::deliver(0);
    EXPECT_EQ(1, second.calls);
}

TEST_F(CloudStorageTest, ADelegateGoingAwayWhileNoticesArriveIsNeverToldAfterwards) {
    CloudStorage::setup(&first, true);
    std::atomic<bool> stop{false};
    std::thread notices([&] {
        for (int i = 0; !stop && i < 1000; ++i) {
            otherProcessWrites(100 + i);
            CloudKeyValueStore::defaultStore().checkForExternalChange();
        }
    });
    // Waiting for a first call makes sure that notices are really flowing when the delegate is
    // forgotten. The count is read right after that, and the last delivery, after the join, runs
    // whatever the other thread had still queued: a count of 3 must stay 3.
    while (first.calls == 0) {
        KaNative::MainThreadQueue::deliver(0);
        std::this_thread::yield();
    }
    CloudStorage::forgetDelegate(&first);
    int seen = first.calls;
    stop = true;
    notices.join();
    KaNative::MainThreadQueue::deliver(0);
    EXPECT_EQ(seen, first.calls);
}

// Between tests the store forgets its observers: the listener goes with them, so that the next set-up makes one
// that hears the store again.
TEST_F(CloudStorageTest, AfterTheResetBetweenTestsANewListenerHearsTheStore) {
    // Without this registration the reset below would leave the listener in place and the test
    // would prove nothing.
    ASSERT_TRUE(isProcessHookRegistered(ProcessHook::CloudListener));
    CloudStorage::setup(&first, true);
    resetProcessHooks();
    EXPECT_FALSE(CloudStorage::hasListener());
    EXPECT_EQ(nullptr, CloudStorage::currentDelegate());

    // The reset came after the fixture's set-up, so its two steps are repeated before the new
    // listener is made.
    CloudKeyValueStore::defaultStore().setPollInterval(0);
    CloudKeyValueStore::defaultStore().checkForExternalChange();
    CloudStorage::setup(&second, true);
    otherProcessWrites(7);
    EXPECT_TRUE(CloudKeyValueStore::defaultStore().checkForExternalChange());
    KaNative::MainThreadQueue::deliver(0);
    EXPECT_EQ(1, second.calls);
    EXPECT_EQ(0, first.calls);
}

// With a null delegate, refresh drops its callback instead of calling it with false, so a caller
// cannot count on an answer. Local progress is still an empty dictionary and not null, so it can
// be counted without a check.
TEST(CloudAccessorWrapperTest, WithoutADelegateItAnswersNothing) {
    CloudAccessorWrapper* wrapper = CloudAccessorWrapper::createWithDelegate(nullptr);
    EXPECT_FALSE(wrapper->isTurnedOn());
    EXPECT_EQ(nullptr, wrapper->mergeClouds(nullptr, nullptr));
    bool called = false;
    wrapper->refresh([&](bool) { called = true; });
    wrapper->onCloudDataChanged();
    EXPECT_FALSE(called);
    EXPECT_EQ(0, wrapper->getLocalProgress()->count());
}
