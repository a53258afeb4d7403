#pragma once
// RecordableObject: what a level object offers the replay recorders: snapshots of its body's state and the events
// it reports (a rope's cuts, a star's catch, an ability switched). RecordableObjectListener is the recorders' side.
// The object keeps its listeners (not owned); one going away tells them first, so no recorder keeps a dead object.

#include "kaframework/ios/Vector.h"

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

// One body's physical state as a replay snapshot holds it (metres, radians, per second); a missing value is not
// applied.
struct BodyState {
    std::optional<float> x, y, angle;
    std::optional<float> vx, vy, angularVelocity;
};

class RecordableObject;

class RecordableObjectListener {
public:
    virtual ~RecordableObjectListener() = default;
    virtual void onFullSyncRequested(RecordableObject*) {}
    virtual void onDeleted(RecordableObject*) {}
    // The collector's kind bits.
    virtual void onStarCaught(RecordableObject*, uint32_t) {}
    // The cut point in level coordinates and the link cut.
    virtual void onRopeCut(RecordableObject*, Vector, int) {}
    virtual void onMysteryBoxCaught(RecordableObject*) {}
    virtual void onAbilityActivation(RecordableObject*, int) {}
    virtual void onAbilityDeactivation(RecordableObject*, int) {}
};

class RecordableObject {
public:
    RecordableObject() = default;
    RecordableObject(const RecordableObject&) = delete;
    RecordableObject& operator=(const RecordableObject&) = delete;
    // Tells the listeners it is going.
    virtual ~RecordableObject();

    virtual bool canSaveObjectState() const { return true; }
    virtual bool wouldSaveObjectState(int) const { return false; }
    virtual void dumpObjectState(BodyState*, int, bool) {}
    virtual void applyObjectState(const BodyState&) {}

    // While the object is telling its listeners, a new one waits until the telling ends.
    void addRecordListener(RecordableObjectListener* listener);
    void removeRecordListener(RecordableObjectListener* listener);
    bool hasRecordListener(RecordableObjectListener* listener) const { return listeners.count(listener) > 0; }

protected:
    // Calls the operation on every listener (a listener may leave or join while told).
    template <class Call>
    void notify(Call call) {
        notifying = true;
        const std::unordered_set<RecordableObjectListener*> told = listeners;
        for (RecordableObjectListener* listener : told) {
            if (listeners.count(listener)) {
                call(listener);
            }
        }
        for (RecordableObjectListener* listener : pendingListeners) {
            listeners.insert(listener);
        }
        pendingListeners.clear();
        notifying = false;
    }

private:
    bool notifying = false;
    std::unordered_set<RecordableObjectListener*> listeners;
    std::vector<RecordableObjectListener*> pendingListeners;
};
