/*
 * Merges the device's progress with the cloud record slot by slot, saves the result and applies it
 * locally. A direct sync gathers the slots' local data, merges it over the storage's record,
 * saves, then applies. A change notice takes a longer path: a snapshot is asked of the storage,
 * kept when it lands and announced through a preference flag; the pending-snapshot syncs use it
 * until the player's answer drops it. Consumables go through their own slot, outside that merge.
 * Most entry points do nothing while the cloud switch is off or the storage is unavailable.
 */
#include "common/classes/Local/General/State/BrixCloudAccessor.h"

#include "common/classes/Local/General/State/BrixCloudDataSlot.h"
#include "common/classes/Local/General/State/BrixCloudRecord.h"
#include "common/classes/Local/General/State/BrixCloudStorage.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SlotHasher.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"

namespace {

// A function-local static is built on first use, so the holder does not depend on the construction
// order of other statics.
std::unique_ptr<BrixCloudAccessor>& holder() {
    static std::unique_ptr<BrixCloudAccessor> accessor;
    return accessor;
}

bool flag(const KaString* key) {
    Preferences* p = Preferences::instance;
    // Without preferences a flag reads as false, which makes the cloud count as turned off.
    return p && p->getBooleanForKey(key);
}

void setFlag(bool value, const KaString* key, bool saveNow) {
    if (Preferences* p = Preferences::instance) {
        p->setBooleanForKey(value, key, saveNow);
    }
}

} // namespace

BrixFrameworkCloudAccessor::BrixFrameworkCloudAccessor(std::unique_ptr<BrixCloudStorage> storage)
    : storage_(std::move(storage)) {}

BrixFrameworkCloudAccessor::~BrixFrameworkCloudAccessor() {
    // A notice running on another thread ends before the accessor goes.
    CloudStorage::forgetDelegate(static_cast<CloudStorageDelegate*>(this));
    if (wrapper_) {
        CloudStorage::forgetDelegate(static_cast<CloudStorageDelegate*>(wrapper_));
        // Someone else may still retain the wrapper; with its delegate cleared it cannot forward
        // to a destroyed accessor.
        wrapper_->delegate = nullptr;
        releaseAndNull(wrapper_);
    }
    releaseAndNull(pendingSnapshot_);
    consumablesSlot_.reset();
    slots_.clear();
    storage_.reset();
}

void BrixFrameworkCloudAccessor::setWrapper(CloudAccessorWrapper* wrapper) {
    retainInto(wrapper_, wrapper);
}

bool BrixFrameworkCloudAccessor::isTurnedOn() const {
    return flag(Pyx2Preferences::PREFS_CLOUD_STORAGE_ON) && storage_ && storage_->isAvailable();
}

void BrixFrameworkCloudAccessor::turnOnOff(bool on) {
    setFlag(on, Pyx2Preferences::PREFS_CLOUD_STORAGE_ON, true);
}

void BrixFrameworkCloudAccessor::refresh(const std::function<void(bool)>& callback) {
    if (storage_) {
        storage_->refresh(callback);
    }
}

void BrixFrameworkCloudAccessor::addSlot(std::unique_ptr<BrixCloudDataSlot>&& slot) {
    if (slot) {
        slots_.push_back(std::move(slot));
    }
}

void BrixFrameworkCloudAccessor::addSlot(std::unique_ptr<BrixConsumablesSlot>&& slot) {
    // Kept apart from slots_, so the progress merge and apply loops do not touch purchases. A null
    // slot removes the current one.
    consumablesSlot_ = std::move(slot);
}

KaDictionary* BrixFrameworkCloudAccessor::localRecord() const {
    KaDictionary* record = KaDictionary::create();
    for (const std::unique_ptr<BrixCloudDataSlot>& slot : slots_) {
        record->addEntriesFromDictionary(slot->getLocalData());
    }
    return record;
}

KaDictionary* BrixFrameworkCloudAccessor::doMerge(KaDictionary* local, KaDictionary* cloud) const {
    if (!local && !cloud) {
        return KaDictionary::create();
    }
    // With one side missing there is nothing to decide: the other side is copied and no slot is
    // asked.
    if (!local || !cloud) {
        return KaDictionary::dictionaryWithDictionary(local ? local : cloud);
    }
    // Starting from the cloud copy keeps entries that no slot handles. If the cloud holds x and y
    // and the slots know only x, the result has the merged x and the cloud's y, and saving it does
    // not lose y.
    KaDictionary* result = KaDictionary::dictionaryWithDictionary(cloud);
    for (const std::unique_ptr<BrixCloudDataSlot>& slot : slots_) {
        result->addEntriesFromDictionary(slot->merge(local, cloud));
    }
    return result;
}

void BrixFrameworkCloudAccessor::apply(KaDictionary* merged) {
    for (const std::unique_ptr<BrixCloudDataSlot>& slot : slots_) {
        slot->applyToLocal(merged);
    }
}

KaDictionary* BrixFrameworkCloudAccessor::storeProgressInCloud() {
    if (!isTurnedOn()) {
        return KaDictionary::create();
    }
    KaDictionary* cloud = storage_->getCloudProgress();
    // Null and empty differ: an empty record has been read and may be saved over, while null holds
    // the save back. The merge runs in both cases, so the caller gets a usable record either way.
    const bool known = cloud != nullptr;
    if (!cloud) {
        cloud = KaDictionary::create();
    }
    KaDictionary* merged = doMerge(localRecord(), cloud);
    if (known) {
        storage_->saveProgressInCloud(merged);
    } else {
        // The record is not read yet (or could not be read): a save now would replace it with this device's
        // entries alone.
        KaLog::info("Cloud: the record is not read yet; the progress is saved at the next sync");
    }
    return merged;
}

void BrixFrameworkCloudAccessor::syncProgressWithCloud() {
    // Checked here as well because storeProgressInCloud answers an empty dictionary when turned
    // off, and that must not be handed to the slots as if it were the merged progress.
    if (!isTurnedOn()) {
        return;
    }
    apply(storeProgressInCloud());
}

void BrixFrameworkCloudAccessor::tryToRestorePurchasesFromCloud() {
    KaDictionary* cloud = storage_ ? storage_->getCloudProgress() : nullptr;
    // With no record read yet, nothing is restored.
    if (cloud && consumablesSlot_) {
        consumablesSlot_->tryToApplyLocal(cloud);
    }
}

void BrixFrameworkCloudAccessor::storePurchasesInCloud() {
    if (!isTurnedOn() || !consumablesSlot_) {
        return;
    }
    // The record is taken, checked and written on the store's thread: a record near its bound costs a frame
    // nothing.
    storage_->addToCloudRecord(consumablesSlot_->createEntries());
}

KaDictionary* BrixFrameworkCloudAccessor::pendingSnapshot() const {
    return pendingSnapshot_;
}

bool BrixFrameworkCloudAccessor::hasNewProgressNotification() const {
    // The flag is a stored preference while the snapshot lives only in memory, so after a restart
    // the flag can be set with no snapshot to offer; both are required.
    return flag(Pyx2Preferences::PREFS_CLOUD_NOTIFICATION) && isTurnedOn() && pendingSnapshot() != nullptr;
}

// Has to run before onCloudNotificationShown, which releases the snapshot; the same holds for
// syncPurchasesWithPendingSnapshot.
void BrixFrameworkCloudAccessor::syncProgressWithPendingSnapshot() {
    KaDictionary* snapshot = pendingSnapshot();
    if (!isTurnedOn() || !snapshot) {
        return;
    }
    // The slots get a copy, so the pending snapshot stays as it landed for the purchase sync.
    KaDictionary* merged = doMerge(localRecord(), KaDictionary::dictionaryWithDictionary(snapshot));
    storage_->saveProgressInCloud(merged);
    apply(merged);
}

void BrixFrameworkCloudAccessor::syncPurchasesWithPendingSnapshot() {
    if (!isTurnedOn()) {
        return;
    }
    KaDictionary* snapshot = pendingSnapshot();
    if (snapshot && consumablesSlot_) {
        consumablesSlot_->tryToApplyLocal(snapshot);
    }
    // Runs even without a snapshot, after any purchases found in one were applied, so the new
    // entries are made from the updated local state.
    storePurchasesInCloud();
}

void BrixFrameworkCloudAccessor::onCloudNotificationShown() {
    setFlag(true, Pyx2Preferences::PREFS_CLOUD_NOTIFICATION_SHOWED, false);
    setFlag(false, Pyx2Preferences::PREFS_CLOUD_NOTIFICATION, false);
    // Both flags are set unsaved above and written together by this one save.
    if (Preferences* p = Preferences::instance) {
        p->savePreferences();
    }
    releaseAndNull(pendingSnapshot_);
    // A record still on its way belongs to the notice just answered.
    ++snapshotRound_;
    // Reset here because takeSnapshot leaves early for a stale round: with round 3 on its way, the
    // answer makes it 4, and the landing of 3 is dropped. Left set, snapshotAsked_ would stop
    // later notices from starting a read.
    snapshotAsked_ = false;
    snapshotAgain_ = false;
}

void BrixFrameworkCloudAccessor::onCloudDataChanged() {
    // Once the player has answered a notice, further ones are ignored for as long as the stored
    // flag stays set.
    if (!isTurnedOn() || flag(Pyx2Preferences::PREFS_CLOUD_NOTIFICATION_SHOWED)) {
        return;
    }
    if (snapshotAsked_) {
        // One record on its way at a time: the next is asked for when it lands, and is read as the file is then.
        snapshotAgain_ = true;
        return;
    }
    askSnapshot();
}

void BrixFrameworkCloudAccessor::askSnapshot() {
    snapshotAsked_ = true;
    // The read starting now covers the notices so far; only one arriving after this point calls
    // for another.
    snapshotAgain_ = false;
    const unsigned round = ++snapshotRound_;
    // A record near its bound costs a frame some 100 ms to check and make into objects: the storage does that away
    // from the main thread, and the finished snapshot lands here later.
    storage_->readCloudProgressLater([alive = std::weak_ptr<int>(alive_), this, round](KaDictionary* snapshot) {
        // The captured this is a bare pointer, and alive_ dies with the accessor, so a failed lock
        // means this must not be touched. The lock does not keep the accessor alive; the check
        // holds because landing and destruction both happen on the main thread.
        if (alive.lock()) {
            takeSnapshot(snapshot, round);
        }
    });
}

void BrixFrameworkCloudAccessor::takeSnapshot(KaDictionary* snapshot, unsigned round) {
    if (round != snapshotRound_) {
        // The player answered the notice while the record was on its way.
        return;
    }
    snapshotAsked_ = false;
    if (!isTurnedOn() || flag(Pyx2Preferences::PREFS_CLOUD_NOTIFICATION_SHOWED)) {
        return;
    }
    retainInto(pendingSnapshot_, snapshot);
    setFlag(true, Pyx2Preferences::PREFS_CLOUD_NOTIFICATION, true);
    // Several notices during one read lead to a single further read: three of them just set the
    // same flag. The snapshot just kept stays available until the next one replaces it.
    if (snapshotAgain_) {
        askSnapshot();
    }
}

BrixCloudAccessor* brixCloudAccessor() {
    return holder().get();
}

void setBrixCloudAccessor(std::unique_ptr<BrixCloudAccessor> accessor) {
    // The unique_ptr takes the new accessor before deleting the old one, so code run by the old
    // one's destructor already sees the new one.
    holder() = std::move(accessor);
}

BrixFrameworkCloudAccessor* setupBrixCloudAccessor(std::unique_ptr<BrixCloudStorage> storage) {
    int session = CommonProps::COMMON_SESSION_NUMBER.get();
    if (!storage) {
        storage = std::make_unique<BrixFrameworkCloudStorage>();
    }
    // Taken before the storage is moved into the accessor, because its setup needs the finished
    // accessor as an argument.
    BrixCloudStorage* plainStorage = storage.get();
    auto accessor = std::make_unique<BrixFrameworkCloudAccessor>(std::move(storage));
    // Only the first session forces the switch on; later sessions keep what the player chose.
    if (session == 1) {
        setFlag(true, Pyx2Preferences::PREFS_CLOUD_STORAGE_ON, true);
    }
    CloudAccessorWrapper* wrapper = CloudAccessorWrapper::createWithDelegate(accessor.get());
    accessor->setWrapper(wrapper);
    CloudStorage::setup(wrapper, session == 1);
    plainStorage->setup(accessor.get(), session == 1);
    // The order of these calls is the merge order: where two slots write the same key, the later
    // one wins.
    accessor->addSlot(std::make_unique<BrixProgressSlot>());
    accessor->addSlot(std::make_unique<BrixPackStatusSlot>());
    accessor->addSlot(std::make_unique<BrixTutorialsSlot>());
    accessor->addSlot(std::make_unique<BrixAchievementsSlot>());
    accessor->addSlot(std::make_unique<BrixVideoplayerSlot>());
    accessor->addSlot(std::make_unique<BrixConsumablesSlot>(std::make_unique<DefaultSlotHasher>(Device::getUDID())));
    accessor->addSlot(std::make_unique<BrixSponsorshipSlot>());
    accessor->addSlot(std::make_unique<BrixBossDataSlot>());
    accessor->addSlot(std::make_unique<BrixAnalyticsSlot>());
    // The caller gets a plain pointer while the holder owns the accessor; it is valid until the
    // next setBrixCloudAccessor call.
    BrixFrameworkCloudAccessor* made = accessor.get();
    setBrixCloudAccessor(std::move(accessor));
    return made;
}

PROCESS_HOOK_RESET(ProcessHook::CloudAccessor, [] { setBrixCloudAccessor(nullptr); })
