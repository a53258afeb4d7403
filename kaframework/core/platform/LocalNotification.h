#pragma once
// One-shot local notifications addressed by a caller's integer id. This platform has no notification
// service: the scheduled ones are kept in "notifications.json" in the data folder, as the phone keeps its list.

#include <string>
#include <vector>

class KaString;

namespace KaNative {

class LocalNotification {
public:
    static constexpr const char* FILE_NAME = "notifications.json";

    // Fires once at now + secondsFromNow with the text, a badge of 1 and, when asked, the default sound.
    // Another notification with the same id stays: callers that reschedule cancel first.
    static void schedule(int id, const KaString* text, int secondsFromNow, bool withSound);
    // Removes every scheduled notification of the id; an unknown id changes nothing.
    static void cancel(int id);

    // What the list holds, in scheduling order.
    struct Scheduled {
        int id;
        double fireDate; // seconds since 1970
        std::string text;
        bool withSound;
        int badge;
    };
    static std::vector<Scheduled> scheduled();

    static void setApplicationIconBadgeNumber(int number);
    static int applicationIconBadgeNumber();
};

} // namespace KaNative
