// A purchase beside the cloud store's thread: another install keeps rewriting the cloud file, the store's thread finds
// each change and runs the change handler, and the credit (which holds the preferences' lock while it puts the
// balances into the cloud record) runs on the main thread at the same time. The handler only posts to the main
// thread and the main thread never waits for the store's thread, so nothing can wait in a circle. These tests run
// once more under ThreadSanitizer.

#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/SlotHasher.h"
#include "common/classes/Local/Store/Store.h"
#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/MainThread.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/common/classes/Local/Store/StoreFixture.h"
#include "tests/common/classes/Local/Store/StoreTestBase.h"
#include "tests/kaframework/core/platform/HeldStoreThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace storetest;
using KaNative::CloudKeyValueStore;

// Another install's record, written whole (as every install writes it) with entries of its own.
void otherInstallWrites(int round) {
    Json::Value all(Json::objectValue);
    for (int i = 0; i < 400; ++i) {
        all["GAME_PROGRESS"]["PREFS_LEVEL_STATUS__" + std::to_string(i / 100) + "_" + std::to_string(i % 100)] =
            (i + round) % 4;
    }
    all["GAME_PROGRESS"]["OTHER_ROUND"] = round;
    ASSERT_TRUE(KaNative::JsonFile::write(CloudKeyValueStore::filePath(), all));
}

class StoreCloudTest : public StoreTestBase {
protected:
    // The game's wiring in a first session (the cloud on), with the record read and the products described.
    BrixFrameworkCloudAccessor* wire() {
        CommonProps::COMMON_SESSION_NUMBER.set(1);
        BrixFrameworkCloudAccessor* accessor = setupBrixCloudAccessor();
        CloudKeyValueStore::defaultStore().checkForExternalChange();
        Store::instance()->requestProductsData();
        drain();
        return accessor;
    }
    // The hints balance as the cloud file holds it once the store's thread wrote what it was handed.
    int hintsInCloud() {
        CloudKeyValueStore::defaultStore().waitUntilIdle();
        Json::Value all;
        KaNative::JsonFile::read(CloudKeyValueStore::filePath(), all);
        return all["GAME_PROGRESS"][DefaultSlotHasher(Device::getUDID()).createKey("SS_HINTS")->getUtf8()].asInt();
    }
};

} // namespace

// The order that froze the game for good: the store's thread has found a change and its handler is next, while the
// main thread holds the preferences' lock through a credit and reads a cloud copy that another write made stale.
TEST_F(StoreCloudTest, ACreditHoldingThePreferencesNeverWaitsForTheCloudStoresThread) {
    CloudKeyValueStore& cloud = CloudKeyValueStore::defaultStore();
    otherInstallWrites(0);
    // Added before the listener, so it runs first: the handler runs right after it, on the same thread.
    std::mutex gate;
    std::condition_variable turned;
    bool found = false;
    cloud.addObserver([&] {
        std::lock_guard<std::mutex> lock(gate);
        found = true;
        turned.notify_all();
    });
    BrixFrameworkCloudAccessor* accessor = wire();
    {
        std::lock_guard<std::recursive_mutex> held(prefs->storeMutex());
        otherInstallWrites(1);
        cloud.lookSoon();
        {
            std::unique_lock<std::mutex> lock(gate);
            turned.wait(lock, [&] { return found; });
        }
        otherInstallWrites(2);
        // The purchase in a frame: a wait for another thread in it stops the test.
        KaNative::MainThread::Frame frame;
        Store::instance()->purchase(HINTS_ID);
        drain();
    }
    cloud.waitUntilIdle();
    drain();
    // The notice asked the store's thread for its snapshot, which lands at the next delivery.
    cloud.waitUntilIdle();
    drain();
    EXPECT_EQ(10, SecureProps::SS_HINTS.get());
    EXPECT_FALSE(Store::instance()->isPending());
    EXPECT_EQ(10, hintsInCloud());
    EXPECT_TRUE(accessor->hasNewProgressNotification()) << "the change was told on the main thread";
}

// The record at a purchase is put together on the store's thread, from the file as it is when the store writes:
// what another install wrote while the store's thread was busy stays in the record beside the new balances. (Put
// together on the main thread from its older copy, the record wrote the other install's entries away.)
TEST_F(StoreCloudTest, APurchaseAddsItsBalancesToTheRecordAsTheFileHoldsItWhenWritten) {
    CloudKeyValueStore& cloud = CloudKeyValueStore::defaultStore();
    otherInstallWrites(0);
    wire();
    brixtest::HeldStoreThread held(cloud);
    otherInstallWrites(1);
    cloud.lookSoon();
    held.waitUntilHeld();
    // The store's thread is held: the main thread's copy is round 1, the file becomes round 2.
    otherInstallWrites(2);
    {
        KaNative::MainThread::Frame frame;
        Store::instance()->purchase(HINTS_ID);
        drain();
    }
    held.release();
    EXPECT_EQ(10, hintsInCloud());
    Json::Value all;
    KaNative::JsonFile::read(CloudKeyValueStore::filePath(), all);
    EXPECT_EQ(2, all["GAME_PROGRESS"]["OTHER_ROUND"].asInt());
    drain();
}

// Purchases in a row while another install rewrites the file as fast as it can and the store's thread looks each
// time: every purchase is credited once, and the last balance reaches the cloud.
TEST_F(StoreCloudTest, PurchasesWhileAnotherInstallRewritesTheCloudAreEachCreditedOnce) {
    CloudKeyValueStore& cloud = CloudKeyValueStore::defaultStore();
    otherInstallWrites(0);
    wire();
    std::atomic<bool> stop{false};
    std::thread otherInstall([&] {
        for (int round = 1; !stop; ++round) {
            otherInstallWrites(round);
            cloud.lookSoon();
        }
    });
    constexpr int purchases = 10;
    for (int i = 0; i < purchases; ++i) {
        KaNative::MainThread::Frame frame;
        Store::instance()->purchase(HINTS_ID);
        drain();
    }
    stop = true;
    otherInstall.join();
    cloud.waitUntilIdle();
    drain();
    EXPECT_EQ(10 * purchases, SecureProps::SS_HINTS.get());
    EXPECT_FALSE(Store::instance()->isPending());
    // The other install may have written last: the next store of the balances goes over its record.
    brixCloudAccessor()->storePurchasesInCloud();
    EXPECT_EQ(10 * purchases, hintsInCloud());
}
