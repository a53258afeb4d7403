#pragma once
// The promotion tests stand on the banner tests' fixture (preferences, pictures on disk) with a headless GL context
// beside it: the promotions decode and draw banner pictures.

#include "kaframework/ios/KaAutoReleasePool.h"
#include "tests/kaframework/helpers/Banners/BannerTestSupport.h"
#include "tests/support/GLTestContext.h"

namespace promotiontest {

class PromotionTest : public brixtest::BannerTest {
protected:
    void SetUp() override {
        BannerTest::SetUp();
        gl.SetUp();
    }
    void TearDown() override {
        KaAutoReleasePool::instance()->clearPool(true);
        gl.TearDown();
        BannerTest::TearDown();
    }

private:
    class Context : public brixtest::GLTest {
    public:
        void SetUp() override { GLTest::SetUp(); }
        void TearDown() override { GLTest::TearDown(); }
        void TestBody() override {}
    } gl;
};

} // namespace promotiontest
