/*
 * Carries the game's cloud record between the game's KaDictionaries and the platform key-value
 * store, which holds it as plain JSON. Writes change the store's copy and then ask it to
 * synchronize; reads go through BrixCloudRecord, so callers get checked entries. Work handed to
 * the store's thread uses plain data or an object passed over whole, and prepareChecks has to run
 * before that work is queued.
 */
#include "common/classes/Local/General/State/BrixCloudStorage.h"

#include "common/classes/Local/General/State/BrixCloudRecord.h"
#include "kaframework/core/platform/CloudKeyValueStore.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/helpers/CloudStorage/CloudStorage.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaDictionary.h"

#include <memory>

using KaNative::CloudKeyValueStore;

void BrixFrameworkCloudStorage::setup(CloudStorageDelegate* delegate, bool flag) {
    CloudStorage::setup(delegate, flag);
}

void BrixFrameworkCloudStorage::refresh(std::function<void(bool)> callback) {
    if (callback) {
        callback(true);
    }
}

void BrixFrameworkCloudStorage::saveProgressInCloud(KaDictionary* record) {
    if (!isAvailable() || !record) {
        return;
    }
    CloudKeyValueStore& store = CloudKeyValueStore::defaultStore();
    // The objects are turned into plain data here, on the caller's thread; an entry missing from
    // this record is gone from the cloud copy as well.
    store.setDictionary(record->getNSDictionary(), BrixCloudRecord::RECORD_KEY);
    store.synchronize();
}

void BrixFrameworkCloudStorage::addToCloudRecord(KaDictionary* entries) {
    if (!isAvailable() || !entries) {
        return;
    }
    // The check table is built from the game's own objects, so it must exist before the store's
    // thread runs withEntries below.
    BrixCloudRecord::prepareChecks();
    CloudKeyValueStore& store = CloudKeyValueStore::defaultStore();
    // The lambda captures the converted entries by value, so the store's thread never touches the
    // caller's KaDictionary, which may be released by then.
    store.changeDictionary(BrixCloudRecord::RECORD_KEY,
                           [added = entries->getNSDictionary()](const Json::Value& record) {
                               return BrixCloudRecord::withEntries(record, added);
                           });
    store.synchronize();
}

bool BrixFrameworkCloudStorage::isAvailable() {
    return CloudKeyValueStore::isAvailable();
}

KaDictionary* BrixFrameworkCloudStorage::getCloudProgress() {
    Json::Value record;
    // Null here means the record could not be read, which callers must keep apart from an empty
    // dictionary, the answer for a readable record without valid entries.
    if (!readCloudRecord(record)) {
        return nullptr;
    }
    return BrixCloudRecord::read(record);
}

void BrixFrameworkCloudStorage::readCloudProgressLater(std::function<void(KaDictionary*)> landed) {
    if (!landed) {
        return;
    }
    if (!isAvailable()) {
        // Without a store the answer comes at once, before this method returns, so a caller must
        // be ready for both timings.
        landed(nullptr);
        return;
    }
    BrixCloudRecord::prepareChecks();
    CloudKeyValueStore::defaultStore().readDictionaryLater(
        BrixCloudRecord::RECORD_KEY, [landed = std::move(landed)](const Json::Value& record, bool known) {
            // Made on the store's thread and handed over whole: once posted, no object of it is touched here
            // again, and the drain below releases only this thread's holds, before the post.
            KaDictionary* made = known ? BrixCloudRecord::read(record) : nullptr;
            // read gives an autoreleased dictionary; this hold keeps it alive through the pool
            // drain below.
            if (made) {
                retain(made);
            }
            // A shared_ptr with its own deleter calls it even for a null pointer, hence the test
            // inside.
            std::shared_ptr<KaDictionary> snapshot(made, [](KaDictionary* d) {
                if (d) {
                    release(d);
                }
            });
            KaAutoReleasePool::instance()->clearPool(true);
            // Moved, so that the last hold (and the release of the record's objects) is the main thread's.
            KaNative::MainThreadQueue::post([landed, snapshot = std::move(snapshot)] { landed(snapshot.get()); });
        });
}

void BrixFrameworkCloudStorage::resetCloudData() {
    if (!isAvailable()) {
        return;
    }
    CloudKeyValueStore& store = CloudKeyValueStore::defaultStore();
    // A null JSON value in place of a dictionary clears the key.
    store.setDictionary(Json::Value(), BrixCloudRecord::RECORD_KEY);
    store.setDictionary(Json::Value(), SECOND_KEY);
    store.synchronize();
}

bool BrixFrameworkCloudStorage::readCloudRecord(Json::Value& record) {
    if (!isAvailable()) {
        return false;
    }
    bool known = false;
    record = CloudKeyValueStore::defaultStore().dictionaryForKey(BrixCloudRecord::RECORD_KEY, &known);
    return known;
}
