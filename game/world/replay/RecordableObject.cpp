/*
 * Keeps the set of listeners steady while it is being told of an event, and tells it when the
 * object goes.
 */
#include "game/world/replay/RecordableObject.h"

#include <algorithm>

RecordableObject::~RecordableObject() {
    notify([this](RecordableObjectListener* listener) { listener->onDeleted(this); });
}

void RecordableObject::addRecordListener(RecordableObjectListener* listener) {
    if (!listener) {
        return;
    }
    // Waiting listeners join after the telling, so they miss the current event.
    if (notifying) {
        if (std::find(pendingListeners.begin(), pendingListeners.end(), listener) == pendingListeners.end()) {
            pendingListeners.push_back(listener);
        }
    } else {
        listeners.insert(listener);
    }
}

void RecordableObject::removeRecordListener(RecordableObjectListener* listener) {
    // Erasing is safe while telling: the telling works on a copy and skips those gone.
    listeners.erase(listener);
    // One that joins and leaves within the same telling must not be inserted afterwards.
    pendingListeners.erase(std::remove(pendingListeners.begin(), pendingListeners.end(), listener),
                           pendingListeners.end());
}
