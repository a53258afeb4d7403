/*
 * Passes cloud calls on to the game's delegate and gives a neutral answer when there is none: off,
 * null or no action.
 */
#include "kaframework/helpers/CloudStorage/CloudAccessor.h"

#include "kaframework/ios/KaDictionary.h"

CloudAccessorWrapper* CloudAccessorWrapper::createWithDelegate(CloudAccessorWrapperDelegate* delegate) {
    return autorelease(kaAlloc<CloudAccessorWrapper>()->initWithDelegate(delegate));
}

CloudAccessorWrapper* CloudAccessorWrapper::initWithDelegate(CloudAccessorWrapperDelegate* d) {
    if (!KaObject::init()) {
        return nullptr;
    }
    // A plain pointer, so the delegate must outlive this wrapper or be cleared here first.
    delegate = d;
    return this;
}

KaDictionary* CloudAccessorWrapper::getLocalProgress() {
    return KaDictionary::create();
}

KaDictionary* CloudAccessorWrapper::mergeProgresses(KaDictionary*, KaDictionary* cloud, bool) {
    return cloud;
}

bool CloudAccessorWrapper::isTurnedOn() {
    return delegate && delegate->kaisTurnedOn();
}

void CloudAccessorWrapper::refresh(const std::function<void(bool)>& callback) {
    // Without a delegate the callback is dropped uncalled, so a caller must not wait for it.
    if (delegate) {
        delegate->karefresh(callback);
    }
}

KaDictionary* CloudAccessorWrapper::mergeClouds(KaDictionary* a, KaDictionary* b) {
    return delegate ? delegate->kamergeClouds(a, b) : nullptr;
}

void CloudAccessorWrapper::onCloudDataChanged() {
    if (delegate) {
        delegate->kaonCloudDataChanged();
    }
}
