// The way in for files from outside: read on a worker only when their stamp changed, bounded before a byte is read,
// and a main-thread reader stops the test run.

#include "kaframework/core/platform/OutsideFile.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace OF = KaNative::OutsideFile;

namespace {

// loadJson on a worker thread, as every caller must.
OF::Result loadOnWorker(const std::string& path, Json::Value& out, long maxBytes, const OF::Stamp* known) {
    KaNative::JsonFile::LoadOptions options;
    options.what = "Test file";
    options.maxBytes = maxBytes;
    OF::Result result;
    std::thread worker([&] { result = OF::loadJson(path, out, options, known); });
    worker.join();
    return result;
}

} // namespace

TEST(OutsideFileTest, ReadOnAWorkerOnlyWhenItsStampChangedAndBoundedFirst) {
    const std::string path = brixtest::homePath("outside.json");
    Json::Value out;
    OF::Result missing = loadOnWorker(path, out, 64, nullptr);
    EXPECT_EQ(OF::Load::Missing, missing.load);
    EXPECT_FALSE(missing.stamp.exists);

    std::ofstream(path) << R"({"a":1})";
    OF::Result first = loadOnWorker(path, out, 64, &missing.stamp);
    ASSERT_EQ(OF::Load::Ok, first.load);
    EXPECT_EQ(1, out["a"].asInt());
    EXPECT_EQ(first.stamp, OF::stampOf(path));
    EXPECT_EQ(OF::Load::Unchanged, loadOnWorker(path, out, 64, &first.stamp).load);
    EXPECT_TRUE(out.empty());

    // Past the bound: moved aside unread, and the stamp says what is at the path now.
    std::ofstream(path, std::ios::trunc) << R"({"a":2})" << std::string(64, ' ');
    OF::Result large = loadOnWorker(path, out, 64, &first.stamp);
    EXPECT_EQ(OF::Load::MovedAside, large.load);
    EXPECT_FALSE(large.stamp.exists);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KaNative::JsonFile::LoadOptions options;
    options.what = "An outside test file";
    EXPECT_DEATH(OF::loadJson(path, out, options), "An outside test file on the main thread");
}
