#pragma once
// The engine's change listener over the cloud key-value store: one listener object, made by the first setup on
// a platform that has the store and kept for the process, forwards every external change to the delegate that
// the latest setup recorded. The store finds changes on its own thread; the listener only posts them to the main
// thread, where the delegate is told (changes found before the main thread's delivery are told once).

#include "kaframework/ios/KaObject.h"

// Told that the cloud record changed elsewhere. Called on the main thread; not owned by whoever calls it.
class CloudStorageDelegate {
public:
    virtual void onCloudDataChanged() = 0;

protected:
    ~CloudStorageDelegate() = default;
};

namespace CloudStorage {

// With a store: makes the listener when there is none, then records delegate (replacing the previous one).
// Without a store: nothing, the delegate is not recorded either. The flag is not used.
void setup(CloudStorageDelegate* delegate, bool flag);
// A delegate that is going away stops being told, also of a notice already posted.
void forgetDelegate(CloudStorageDelegate* delegate);
// The recorded delegate (tests and diagnostics).
CloudStorageDelegate* currentDelegate();
bool hasListener();
// Forgets the delegate and releases the listener, as a new process starts (tests, between two of them).
void dropListener();

} // namespace CloudStorage

// The listener: observes the store's external changes from init on and forwards each to the delegate.
class AppleCloudStorage : public KaObject {
public:
    AppleCloudStorage* init() override;
    void dealloc() override;
    const char* className() const override { return "AppleCloudStorage"; }
    // One external change (main thread): the recorded delegate's onCloudDataChanged, or nothing without one.
    void notification();

private:
    int observerToken_ = 0;
};
