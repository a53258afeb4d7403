#pragma once
// The engine's side of the cloud accessor: CloudAccessor names the operations as the engine knows them;
// CloudAccessorWrapper forwards the ones that matter to the game's accessor through
// CloudAccessorWrapperDelegate, and answers the others with nothing.

#include "kaframework/helpers/CloudStorage/CloudStorage.h"
#include "kaframework/ios/KaObject.h"

#include <functional>

class KaDictionary;

class CloudAccessor : public KaObject, public CloudStorageDelegate {
public:
    // Autoreleased.
    virtual KaDictionary* getLocalProgress() = 0;
    virtual KaDictionary* mergeProgresses(KaDictionary* local, KaDictionary* cloud, bool flag) = 0;
    virtual void applyProgress(KaDictionary* progress) = 0;
    virtual void tryToRestorePurchases() = 0;
    virtual void showRestorePopup(bool flag) = 0;
    virtual bool isTurnedOn() = 0;
    virtual void updatePurchases() = 0;
    virtual void showCloudNotificationPopup() = 0;
    virtual void refresh(const std::function<void(bool)>& callback) = 0;
    virtual KaDictionary* mergeClouds(KaDictionary* a, KaDictionary* b) = 0;
};

// What the game's accessor offers the wrapper.
class CloudAccessorWrapperDelegate {
public:
    virtual ~CloudAccessorWrapperDelegate() = default;
    virtual void kaonCloudDataChanged() = 0;
    virtual void karefresh(const std::function<void(bool)>& callback) = 0;
    virtual bool kaisTurnedOn() = 0;
    virtual KaDictionary* kamergeClouds(KaDictionary* a, KaDictionary* b) = 0;
};

class CloudAccessorWrapper : public CloudAccessor {
public:
    // Autoreleased; the delegate is not retained.
    static CloudAccessorWrapper* createWithDelegate(CloudAccessorWrapperDelegate* delegate);
    CloudAccessorWrapper* initWithDelegate(CloudAccessorWrapperDelegate* delegate);
    const char* className() const override { return "CloudAccessorWrapper"; }

    // A new empty autoreleased dictionary.
    KaDictionary* getLocalProgress() override;
    // Answers cloud.
    KaDictionary* mergeProgresses(KaDictionary* local, KaDictionary* cloud, bool flag) override;
    void applyProgress(KaDictionary*) override {}
    void tryToRestorePurchases() override {}
    void showRestorePopup(bool) override {}
    void updatePurchases() override {}
    void showCloudNotificationPopup() override {}
    bool isTurnedOn() override;
    void refresh(const std::function<void(bool)>& callback) override;
    KaDictionary* mergeClouds(KaDictionary* a, KaDictionary* b) override;
    void onCloudDataChanged() override;

    CloudAccessorWrapperDelegate* delegate = nullptr;
};
