#pragma once
// The cloud accessor: the one object through which the game saves its progress to the cloud record and takes
// progress back from it. It owns the storage, the data slots (merged and applied in the order added) and the
// consumables slot; keeps the player's switch for cloud saving; merges the local values with the record slot
// by slot, writes the merged record back and applies it locally. When the record changes on another device,
// the notice reaches it on the main thread (the store's thread only posts it), the storage makes the record into
// the pending snapshot away from the main thread, and the accessor keeps it until the player answers. Main thread
// only: it never waits for the store's thread, and reads the record from the store's copy. The game reaches the
// accessor through brixCloudAccessor().

#include "common/classes/Local/General/State/BrixCloudStorage.h"
#include "kaframework/helpers/CloudStorage/CloudAccessor.h"
#include "kaframework/helpers/CloudStorage/CloudStorage.h"

#include <functional>
#include <memory>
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
    // Off: a new empty dictionary and nothing else. On: the merged record, saved (not while the store's first read
    // of the record is on its way: that save would drop the record's other entries). Autoreleased.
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

    // The change notice (main thread): the record is asked of the storage, and the notice is taken when it lands
    // (the switch and the answered flag looked at again then).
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
    // The snapshot held since the last notice, or null.
    KaDictionary* pendingSnapshot() const;
    BrixConsumablesSlot* getConsumablesSlot() const { return consumablesSlot_.get(); }
    BrixCloudStorage* getStorage() const { return storage_.get(); }

private:
    void apply(KaDictionary* merged);
    void askSnapshot();
    void takeSnapshot(KaDictionary* snapshot, unsigned round);

    std::unique_ptr<BrixCloudStorage> storage_;
    std::vector<std::unique_ptr<BrixCloudDataSlot>> slots_;
    std::unique_ptr<BrixConsumablesSlot> consumablesSlot_;
    KaDictionary* pendingSnapshot_ = nullptr;
    CloudAccessorWrapper* wrapper_ = nullptr;
    // A snapshot asked of the storage and not landed yet; another notice came meanwhile; which ask lands (an answer
    // to the notice makes a record on its way stale). A landing after the accessor is gone finds alive_ expired.
    bool snapshotAsked_ = false;
    bool snapshotAgain_ = false;
    unsigned snapshotRound_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The process-wide accessor; null before the root controller set it up.
BrixCloudAccessor* brixCloudAccessor();
// Replaces (and destroys) the previous one.
void setBrixCloudAccessor(std::unique_ptr<BrixCloudAccessor> accessor);

// The root controller's wiring: the accessor over the storage (the framework's by default) with its wrapper,
// its eight data slots and its consumables slot seeded with the device identifier; the switch turned on in the
// first session; the accessor made the receiver of change notices and handed to the holder.
BrixFrameworkCloudAccessor* setupBrixCloudAccessor(std::unique_ptr<BrixCloudStorage> storage = nullptr);
