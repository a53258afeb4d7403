#pragma once
// UpdateTickProvider: fans the frame's time step out to objects outside the element tree that need a tick.
// Listeners are not owned; main thread only.

#include <set>

class UpdateTickProviderListener {
public:
    virtual ~UpdateTickProviderListener() = default;
    virtual void update(float dt) = 0;
};

class UpdateTickProvider {
public:
    // The process-wide provider, made on first use.
    static UpdateTickProvider* instance();

    // Adding a listener already present changes nothing.
    void addListener(UpdateTickProviderListener* listener) { listeners_.insert(listener); }
    void removeListener(UpdateTickProviderListener* listener) { listeners_.erase(listener); }
    void removeAllListeners() { listeners_.clear(); }

    // Ticks a copy of the listener set in address order: one added during the tick waits for the next frame;
    // one removed during it is still ticked this time, so it must stay alive until the tick ends.
    void update(float dt);

private:
    std::set<UpdateTickProviderListener*> listeners_;
};
