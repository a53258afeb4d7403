#pragma once
// The cloud accessor: the one object through which the game saves its progress to the cloud record and takes
// progress back from it. It owns the storage, the data slots (merged and applied in the order added) and the
// consumables slot; keeps the player's switch for cloud saving; merges the local values with the record slot
// by slot, writes the merged record back and applies it locally. When the record changes on another device,
// the notice (on whatever thread found it) keeps the record as plain data and raises the notice flag; the main
// thread takes that data under a lock, checks it and holds it as the pending snapshot until the player
// answers. The game reaches the accessor through brixCloudAccessor().

#include "common/classes/Local/General/State/BrixCloudStorage.h"
#include "kaframework/helpers/CloudStorage/CloudAccessor.h"
#include "kaframework/helpers/CloudStorage/CloudStorage.h"

#include <json/value.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class BrixCloudDataSlot;
class BrixConsumablesSlot;
class CloudAccessorWrapper;
class KaDictionary;

class BrixCloudAccessor {
public:
    virtual ~BrixCloudAccessor() = default;
    virtual bool isTurnedOn() const = 0;
    virtual void refresh(const std::function<void(bool)>& callback) = 0;
    virtual void addSlot(std::unique_ptr<BrixCloudDataSlot>&& slot) = 0;
    virtual void addSlot(std::unique_ptr<BrixConsumablesSlot>&& slot) = 0;
    virtual void syncProgressWithCloud() = 0;
    virtual KaDictionary* storeProgressInCloud() = 0;
    virtual void tryToRestorePurchasesFromCloud() = 0;
    virtual void storePurchasesInCloud() = 0;
    virtual bool hasNewProgressNotification() const = 0;
    virtual void syncProgressWithPendingSnapshot() = 0;
    virtual void syncPurchasesWithPendingSnapshot() = 0;
    virtual void onCloudNotificationShown() = 0;
    virtual void turnOnOff(bool on) = 0;
};

class BrixFrameworkCloudAccessor : public BrixCloudAccessor,
                                   public CloudStorageDelegate,
                                   public CloudAccessorWrapperDelegate {
public:
    explicit BrixFrameworkCloudAccessor(std::unique_ptr<BrixCloudStorage> storage);
    ~BrixFrameworkCloudAccessor() override;
    BrixFrameworkCloudAccessor(const BrixFrameworkCloudAccessor&) = delete;
    BrixFrameworkCloudAccessor& operator=(const BrixFrameworkCloudAccessor&) = delete;

    // The switch, and only when it is on, the storage's availability.
    bool isTurnedOn() const override;
    void refresh(const std::function<void(bool)>& callback) override;
    void addSlot(std::unique_ptr<BrixCloudDataSlot>&& slot) override;
    // Replaces any previous consumables slot.
    void addSlot(std::unique_ptr<BrixConsumablesSlot>&& slot) override;
    void syncProgressWithCloud() override;
    // Off: a new empty dictionary and nothing else. On: the merged record, saved. Autoreleased.
    KaDictionary* storeProgressInCloud() override;
    // Whatever the switch says.
    void tryToRestorePurchasesFromCloud() override;
    void storePurchasesInCloud() override;
    bool hasNewProgressNotification() const override;
    void syncProgressWithPendingSnapshot() override;
    void syncPurchasesWithPendingSnapshot() override;
    void onCloudNotificationShown() override;
    // Stored and saved at once.
    void turnOnOff(bool on) override;

    // The change notice; any thread.
    void onCloudDataChanged() override;

    void kaonCloudDataChanged() override { onCloudDataChanged(); }
    void karefresh(const std::function<void(bool)>& callback) override { refresh(callback); }
    bool kaisTurnedOn() override { return isTurnedOn(); }
    KaDictionary* kamergeClouds(KaDictionary* a, KaDictionary* b) override { return doMerge(a, b); }

    // A copy of cloud overwritten by every slot's merge, in slot order: cloud entries no slot decides stay.
    // Autoreleased.
    KaDictionary* doMerge(KaDictionary* local, KaDictionary* cloud) const;
    // Autoreleased: every slot's local data.
    KaDictionary* localRecord() const;

    // The engine-side accessor that forwards here (retained).
    void setWrapper(CloudAccessorWrapper* wrapper);
    CloudAccessorWrapper* getWrapper() const { return wrapper_; }
    // The snapshot held since the last notice (main thread), or null.
    KaDictionary* pendingSnapshot() const;
    BrixConsumablesSlot* getConsumablesSlot() const { return consumablesSlot_.get(); }
    BrixCloudStorage* getStorage() const { return storage_.get(); }

private:
    void apply(KaDictionary* merged);

    std::unique_ptr<BrixCloudStorage> storage_;
    std::vector<std::unique_ptr<BrixCloudDataSlot>> slots_;
    std::unique_ptr<BrixConsumablesSlot> consumablesSlot_;
    mutable KaDictionary* pendingSnapshot_ = nullptr;
    CloudAccessorWrapper* wrapper_ = nullptr;

    // What a notice took, waiting for the main thread; and how many notices were answered.
    mutable std::mutex snapshotMutex_;
    mutable Json::Value pendingData_;
    mutable bool pendingReady_ = false;
    mutable bool pendingAvailable_ = false;
    unsigned answered_ = 0;
};

// The process-wide accessor; null before the root controller set it up.
BrixCloudAccessor* brixCloudAccessor();
// Replaces (and destroys) the previous one.
void setBrixCloudAccessor(std::unique_ptr<BrixCloudAccessor> accessor);

// The root controller's wiring: the accessor over the storage (the framework's by default) with its wrapper,
// its eight data slots and its consumables slot seeded with the device identifier; the switch turned on in the
// first session; the accessor made the receiver of change notices and handed to the holder.
BrixFrameworkCloudAccessor* setupBrixCloudAccessor(std::unique_ptr<BrixCloudStorage> storage = nullptr);
