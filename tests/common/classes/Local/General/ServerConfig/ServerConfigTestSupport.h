#pragma once
// What the configuration and server-time tests share: a preferences store of their own, a fresh configuration
// singleton, the events the configuration posts, and the service addresses pointed at loopback servers.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/ServerConfig/PlayerValues.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/core/platform/net/Http.h"
#include "kaframework/core/platform/net/ServiceSettings.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaString.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <vector>

namespace brixtest {

class ServerConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("BRIX_CONFIG_SERVICE", nullptr);
        env.set("BRIX_CONFIG_SERVICE_HTTPS", nullptr);
        env.set("BRIX_CONFIG_SALT", nullptr);
        env.set("BRIX_CONFIG_APP_ID", nullptr);
        env.set("BRIX_BUNDLE", fixturePath("config/bundle").c_str());
        prefs = kaAlloc<Preferences>()->init();
        // A signed record of the secure values, as the player data's first run leaves it.
        SecureProps::resetAll();
        updates = sharedEventBus().subscribe<Events::ConfigurationUpdated>(
            [this](Events::ConfigurationUpdated e) { events.push_back(e); });
    }

    void TearDown() override {
        EXPECT_TRUE(
            deliverUntil([] { return KaNative::Http::inFlightCount() == 0 && Configuration::checksInFlight() == 0; }));
        updates = SubscriptionHandle();
        release(prefs);
        KaNative::UserDefaults::resetStandard();
        KaAutoReleasePool::instance()->clearPool(true);
    }

    PlayerValues& values() { return PlayerValues::instance(); }

    std::string prefString(const char* key) { return values().getString(key); }

    EnvGuard env;
    Preferences* prefs = nullptr;
    SubscriptionHandle updates;
    std::vector<Events::ConfigurationUpdated> events;
};

} // namespace brixtest
