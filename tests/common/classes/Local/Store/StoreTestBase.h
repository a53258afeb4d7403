#pragma once
// The store's test fixture: a player's data folder, a bundle folder with the products file, the small catalogue and
// the store's lent interface; the store and the settings it read go with each test.

#include "common/classes/Local/Store/Store.h"
#include "kaframework/core/platform/Paths.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/common/classes/Local/Store/StoreFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace storetest {

class StoreTestBase : public brixtest::PlayerDataTest {
protected:
    void SetUp() override {
        PlayerDataTest::SetUp();
        bundle = brixtest::homePath("bundle");
        KaNative::Paths::makeFolders(bundle);
        ASSERT_TRUE(writeProducts(bundle, productsText()));
        ::setenv("BRIX_BUNDLE", bundle.c_str(), 1);
        ::unsetenv("BRIX_STORE_OUTCOME");
        ::unsetenv("BRIX_STORE_PAYMENTS");
        open();
        setCatalogue(10, 100);
        lent.install();
    }
    void TearDown() override {
        Store::destroyInstance();
        ::unsetenv("BRIX_STORE_OUTCOME");
        ::unsetenv("BRIX_STORE_PAYMENTS");
        ::unsetenv("BRIX_BUNDLE");
        PlayerDataTest::TearDown();
    }

    std::string bundle;
    LentInterface lent;
};

} // namespace storetest
