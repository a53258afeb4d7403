#pragma once
// What the network tests share: a service address pointed at a loopback server for one test, and a fixture that
// leaves nothing in flight or queued behind it.

#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/net/Http.h"
#include "kaframework/core/platform/net/ServiceSettings.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

namespace brixtest {

class NetTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_TRUE(deliverUntil([] { return KaNative::Http::inFlightCount() == 0; }));
        KaAutoReleasePool::instance()->clearPool(true);
    }

    EnvGuard env;
};

} // namespace brixtest
