#pragma once
// The application's lifecycle notifications and the one centre that delivers them to their observers
// (the GL view, the launch-time services), in the order the observers registered.

#include <functional>
#include <vector>

namespace KaNative {

enum class AppNotification {
    DidFinishLaunching,
    DidBecomeActive,
    WillResignActive,
    DidEnterBackground,
    WillEnterForeground,
    WillTerminate,
};

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    // observer is only a tag for removeObserver.
    void addObserver(const void* observer, AppNotification name, std::function<void()> handler);
    // Removes every registration of the observer.
    void removeObserver(const void* observer);
    void removeAllObservers() { entries_.clear(); }
    // Calls the handlers registered for name; a handler may add or remove observers meanwhile.
    void post(AppNotification name);

private:
    struct Entry {
        const void* observer;
        AppNotification name;
        std::function<void()> handler;
        unsigned serial;
    };
    std::vector<Entry> entries_;
    unsigned nextSerial_ = 0;
};

} // namespace KaNative
