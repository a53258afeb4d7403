#pragma once
// The game's cloud storage: the whole cloud record is one dictionary under "GAME_PROGRESS" in the cloud
// key-value store, replaced whole by every save. Everything above this interface works on KaDictionaries, so
// the accessor and the slots run as well over a substitute storage.

#include <json/value.h>

#include <functional>

class CloudStorageDelegate;
class KaDictionary;

class BrixCloudStorage {
public:
    virtual ~BrixCloudStorage() = default;
    virtual void setup(CloudStorageDelegate* delegate, bool flag) = 0;
    virtual void refresh(std::function<void(bool)> callback) = 0;
    virtual void saveProgressInCloud(KaDictionary* record) = 0;
    // Adds entries over the record: the record is taken, checked and written on the store's thread, so that the
    // caller neither converts nor waits for it. Nothing when there is no store.
    virtual void addToCloudRecord(KaDictionary* entries) = 0;
    virtual bool isAvailable() = 0;
    // Autoreleased: the record's valid entries (BrixCloudRecord::read); empty when there is no record; null
    // when there is no store, or while the store has no readable copy of the file (its first read on its way).
    virtual KaDictionary* getCloudProgress() = 0;
    // What getCloudProgress answers, worked out away from the main thread and handed to landed on it, later (not
    // retained for it: landed retains what it keeps). A substitute storage may answer at once.
    virtual void readCloudProgressLater(std::function<void(KaDictionary*)> landed) { landed(getCloudProgress()); }
    virtual void resetCloudData() = 0;
    virtual void* getMetaData() = 0;
    // The record as plain data, never waiting; false when there is no store or no readable copy of the file yet.
    virtual bool readCloudRecord(Json::Value& record) = 0;
};

class BrixFrameworkCloudStorage : public BrixCloudStorage {
public:
    static constexpr const char* SECOND_KEY = "SUPERPOWERS_PREFS";

    // CloudStorage::setup; the flag has no effect.
    void setup(CloudStorageDelegate* delegate, bool flag) override;
    // Calls back at once, on the calling thread, with true: nothing is fetched.
    void refresh(std::function<void(bool)> callback) override;
    void saveProgressInCloud(KaDictionary* record) override;
    void addToCloudRecord(KaDictionary* entries) override;
    bool isAvailable() override;
    KaDictionary* getCloudProgress() override;
    // The record is checked and made into objects on the cloud store's thread; the finished dictionary lands
    // through the main-thread queue.
    void readCloudProgressLater(std::function<void(KaDictionary*)> landed) override;
    // Removes the record and the second key.
    void resetCloudData() override;
    void* getMetaData() override { return nullptr; }
    bool readCloudRecord(Json::Value& record) override;
};
