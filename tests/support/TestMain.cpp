// The main of every test executable: a fresh BRIX_HOME per test, and the main thread's autorelease pool
// drained after each test so that the leak checker sees only real leaks.

#include "kaframework/ios/KaAutoReleasePool.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace {

class PerTestEnvironment : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { brixtest::makeTempHome(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        KaAutoReleasePool::instance()->clearPool(true);
        brixtest::removeTempHome();
    }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestEnvironment);
    return RUN_ALL_TESTS();
}
