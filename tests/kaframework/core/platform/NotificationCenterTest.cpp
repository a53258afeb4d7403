#include "kaframework/core/platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>

using namespace KaNative;

TEST(NotificationCenter, ObserversHearTheirNotificationsInRegistrationOrder) {
    NotificationCenter center;
    std::string heard;
    int a = 0;
    int b = 0;
    center.addObserver(&a, AppNotification::WillResignActive, [&] { heard += "a"; });
    center.addObserver(&b, AppNotification::WillResignActive, [&] { heard += "b"; });
    center.addObserver(&b, AppNotification::DidBecomeActive, [&] { heard += "B"; });
    center.post(AppNotification::WillResignActive);
    center.post(AppNotification::WillTerminate);
    EXPECT_EQ("ab", heard);
    center.removeObserver(&a);
    center.post(AppNotification::WillResignActive);
    center.post(AppNotification::DidBecomeActive);
    EXPECT_EQ("abbB", heard);
}

TEST(NotificationCenter, AnObserverRemovedDuringAPostIsNotCalled) {
    NotificationCenter center;
    std::string heard;
    int a = 0;
    int b = 0;
    center.addObserver(&a, AppNotification::WillTerminate, [&] {
        heard += "a";
        center.removeObserver(&b);
        center.addObserver(&a, AppNotification::WillTerminate, [&] { heard += "late"; });
    });
    center.addObserver(&b, AppNotification::WillTerminate, [&] { heard += "b"; });
    center.post(AppNotification::WillTerminate);
    EXPECT_EQ("a", heard);
}
