/*
 * Passes one time step to each registered listener through a single shared provider.
 */
#include "kaframework/ios/UpdateTickProvider.h"

#include "kaframework/ios/ProcessHooks.h"

UpdateTickProvider* UpdateTickProvider::instance() {
    static UpdateTickProvider provider;
    return &provider;
}

void UpdateTickProvider::update(float dt) {
    // Iterating listeners_ itself would break if a listener removed itself during its tick.
    const std::set<UpdateTickProviderListener*> ticked = listeners_;
    for (UpdateTickProviderListener* listener : ticked) {
        listener->update(dt);
    }
}

PROCESS_HOOK_RESET(ProcessHook::UpdateTicks, [] { UpdateTickProvider::instance()->removeAllListeners(); })
