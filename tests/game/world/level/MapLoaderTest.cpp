#include "game/world/level/KaMapLoader.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNode.h"
#include "tests/game/world/level/LoaderTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using leveltest::names;
using leveltest::RecordingDelegate;
using leveltest::text;

class MapLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("BRIX_BUNDLE", brixtest::fixturePath("world/bundle").c_str(), 1);
        loader = KaMapLoader::create(text("pyx3"), &delegate);
    }
    void TearDown() override { unsetenv("BRIX_BUNDLE"); }

    RecordingDelegate delegate;
    KaMapLoader* loader = nullptr;
};

} // namespace

TEST_F(MapLoaderTest, TheIndexGivesPacksAndTheirLevels) {
    // Pack 100 is listed but is no pack; a level marked for the desktop is left out.
    EXPECT_EQ(loader->getPacksCount(), 2);
    EXPECT_EQ(names(loader->getMapListForPack(1)), (std::vector<std::string>{"golden.xml", "no_design.xml"}));
    EXPECT_EQ(loader->getLevelsCount(1), 2);
    EXPECT_EQ(loader->getLevelsCount(7), 0);
    EXPECT_EQ(loader->getMapName(1, 1)->getUtf8(), "no_design.xml");
    EXPECT_EQ(loader->getMapName(1, 2), nullptr);
    EXPECT_EQ(loader->getMapName(1, -1), nullptr);
    EXPECT_EQ(names(loader->getMapListForAllMaps()), (std::vector<std::string>{"golden.xml", "no_design.xml"}));
}

TEST_F(MapLoaderTest, LoadsByPackAndLevelAndMovesOn) {
    loader->loadMap(1, 0);
    ASSERT_EQ(delegate.deliveries.size(), 1u);
    EXPECT_EQ(delegate.deliveries[0].name, "golden.xml");
    EXPECT_TRUE(delegate.deliveries[0].ok);
    EXPECT_EQ(delegate.deliveries[0].rootTag, "level");
    EXPECT_EQ(loader->getCurrentFileName()->getUtf8(), "golden.xml");

    loader->loadNextMap();
    ASSERT_EQ(delegate.deliveries.size(), 2u);
    EXPECT_EQ(delegate.deliveries[1].name, "no_design.xml");
    // The last level of the pack: nothing more.
    loader->loadNextMap();
    EXPECT_EQ(delegate.deliveries.size(), 2u);

    loader->reloadMap();
    ASSERT_EQ(delegate.deliveries.size(), 3u);
    EXPECT_EQ(delegate.deliveries[2].name, "no_design.xml");
    EXPECT_TRUE(delegate.deliveries[2].ok);
}

TEST_F(MapLoaderTest, FailuresReachTheDelegateAsNotOk) {
    brixtest::LogCapture log;
    struct Case {
        const char* what;
        std::function<void()> load;
        std::string name;
    };
    const Case cases[] = {
        {"reload before any load asks for \"none\"", [&] { loader->reloadMap(); }, "none"},
        {"a file that is not there", [&] { loader->loadMap(text("absent.xml")); }, "absent.xml"},
        {"malformed XML", [&] { loader->loadMap(text("malformed.xml")); }, "malformed.xml"},
        {"a pack whose level file is missing", [&] { loader->loadMap(2, 0); }, "missing_file.xml"},
        {"a name that climbs out of the folder", [&] { loader->loadMap(text("../maps/golden.xml")); },
         "../maps/golden.xml"},
        {"no data at all", [&] { loader->loadMap(static_cast<KaData*>(nullptr)); }, "../maps/golden.xml"},
    };
    for (const Case& c : cases) {
        delegate.deliveries.clear();
        c.load();
        ASSERT_EQ(delegate.deliveries.size(), 1u) << c.what;
        EXPECT_FALSE(delegate.deliveries[0].ok) << c.what;
        EXPECT_EQ(delegate.deliveries[0].rootTag, "") << c.what;
        EXPECT_EQ(delegate.deliveries[0].name, c.name) << c.what;
    }
    EXPECT_TRUE(log.contains("refused the level file name"));
    EXPECT_TRUE(log.contains("not a well-formed XML document"));
}

// A level file beyond the bound is refused by its size before a byte is read (an 85 MB file took gigabytes to
// parse), and bytes beyond it are not parsed; one at the bound is read.
TEST_F(MapLoaderTest, ALevelFileBeyondTheBoundIsNotRead) {
    const std::string folder = ::testing::TempDir();
    auto fileOf = [&](const std::string& name, std::uintmax_t size) {
        const std::string path = folder + name;
        std::ofstream(path) << "<level/>";
        std::filesystem::resize_file(path, size);
        return path;
    };
    {
        brixtest::LogCapture log;
        EXPECT_EQ(readLevelFile(fileOf("huge.xml", 85u << 20)), nullptr);
        EXPECT_TRUE(log.contains("is larger than"));
        EXPECT_EQ(log.lines().size(), 1u);
    }
    KaData* atBound = readLevelFile(fileOf("at_bound.xml", kMaxLevelFileBytes));
    ASSERT_NE(atBound, nullptr);
    EXPECT_EQ(atBound->length, kMaxLevelFileBytes);

    brixtest::LogCapture log;
    std::string bytes = "<level>" + std::string(kMaxLevelFileBytes, ' ') + "</level>";
    loader->loadMap(KaData::dataWithBytes(bytes.data(), static_cast<int>(bytes.size())));
    ASSERT_EQ(delegate.deliveries.size(), 1u);
    EXPECT_FALSE(delegate.deliveries[0].ok);
    EXPECT_TRUE(log.contains("it is not parsed"));
}

TEST_F(MapLoaderTest, AMissingIndexMeansNoPacks) {
    brixtest::LogCapture log;
    setenv("BRIX_BUNDLE", brixtest::homePath("empty").c_str(), 1);
    EXPECT_EQ(loader->getPacksCount(), 0);
    EXPECT_EQ(loader->getMapListForPack(1)->count(), 0);
    loader->loadMap(1, 0);
    ASSERT_EQ(delegate.deliveries.size(), 1u);
    EXPECT_FALSE(delegate.deliveries[0].ok);
    EXPECT_TRUE(log.contains("no level 0 in pack 1"));
}

TEST(LevelFileName, OnlyPlainFileNamesPass) {
    for (const char* good : {"golden.xml", "1_1.xml", "!_MasterGameDesignDocument.xml", "..hidden"}) {
        EXPECT_TRUE(isPlainLevelFileName(KaString::createWithUtf8(good))) << good;
    }
    for (const char* bad : {"", ".", "..", "../x.xml", "maps/x.xml", "/etc/passwd", "a\\b"}) {
        EXPECT_FALSE(isPlainLevelFileName(KaString::createWithUtf8(bad))) << bad;
    }
    EXPECT_FALSE(isPlainLevelFileName(nullptr));
}
