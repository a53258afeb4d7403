/*
 * Keeps registrations in one list in the order they were added and runs the handlers that match a
 * posted name. Each registration gets a rising serial number, which lets post find it again after
 * handlers have changed the list.
 */
#include "kaframework/core/platform/NotificationCenter.h"

#include "kaframework/ios/ProcessHooks.h"

#include <algorithm>

namespace KaNative {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* observer, AppNotification name, std::function<void()> handler) {
    entries_.push_back({observer, name, std::move(handler), nextSerial_++});
}

void NotificationCenter::removeObserver(const void* observer) {
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [observer](const Entry& e) { return e.observer == observer; }),
        entries_.end());
}

void NotificationCenter::post(AppNotification name) {
    // Walk by serial: handlers may change the list, and one removed meanwhile must not be called.
    std::vector<unsigned> due;
    for (const Entry& e : entries_) {
        if (e.name == name) {
            due.push_back(e.serial);
        }
    }
    // An observer added by a handler during this loop has no serial in due, so it first hears the
    // next post.
    for (unsigned serial : due) {
        auto it =
            std::find_if(entries_.begin(), entries_.end(), [serial](const Entry& e) { return e.serial == serial; });
        if (it != entries_.end()) {
            // The copy keeps the handler alive while it runs, since it may remove its own entry or
            // make the vector reallocate.
            std::function<void()> handler = it->handler;
            handler();
        }
    }
}

} // namespace KaNative

PROCESS_HOOK_RESET(ProcessHook::Notifications,
                   [] { KaNative::NotificationCenter::defaultCenter().removeAllObservers(); })
