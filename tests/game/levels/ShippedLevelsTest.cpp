// Every level of the level index, read at run time (the index and the journals grow while levels are designed):
// it loads through the scene's loader and the game's element factory without a warning, and its hint journal in the
// bundle's sources, played as a hint replay, wins it with three stars. One suite per pack, so that the packs run side
// by side.

#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaLog.h"
#include "tests/game/elements/PlayKit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

class ShippedLevelsTest : public ::testing::TestWithParam<int> {};

TEST_P(ShippedLevelsTest, EveryLevelsJournalWinsItWithThreeStars) {
    const int pack = GetParam();
    const auto packs = levelplay::indexedLevels(BRIX_BUNDLE_SOURCES);
    ASSERT_EQ(packs.size(), 5u) << "the index does not read or lacks packs";
    const std::vector<std::string>& levels = packs[static_cast<size_t>(pack)];
    EXPECT_FALSE(levels.empty());
    playtest::PlayerSeries players;
    for (size_t node = 0; node < levels.size(); ++node) {
        const std::string& level = levels[node];
        SCOPED_TRACE("pack " + std::to_string(pack) + " node " + std::to_string(node + 1) + ": " + level);
        std::ifstream in(levelplay::journalPathOf(BRIX_BUNDLE_SOURCES, level), std::ios::binary);
        if (!in.good()) {
            ADD_FAILURE() << level << " has no hint journal";
            continue;
        }
        const std::string journal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        playtest::Player& player = players.fresh();
        // The cut counter lives in the preferences.
        player.env.preferences();
        // It loads without a warning or an error (what level-tool check lists), the art this process has not
        // loaded aside.
        std::vector<std::string> complaints;
        KaLog::Sink previous = KaLog::setSink([&complaints](KaLog::Level at, const std::string& line) {
            if (at >= KaLog::Level::Warning && !levelplay::isMissingArtLine(line)) {
                complaints.push_back(line);
            }
        });
        const bool loaded = player.load(level);
        KaLog::setSink(std::move(previous));
        for (const std::string& line : complaints) {
            ADD_FAILURE() << level << " logs while loading: " << line;
        }
        if (!loaded) {
            ADD_FAILURE() << level << " does not load";
            continue;
        }
        bool parsed = false;
        const levelplay::PlayRun run = player.replay(journal, nullptr, &parsed);
        EXPECT_TRUE(parsed) << level << ": the scene refuses its journal";
        EXPECT_EQ(run.wins, 1) << level << ": the replay ends " << run.outcome() << " at step " << run.steps;
        EXPECT_EQ(run.stars, 3) << level << ": the replay takes " << run.stars << " stars";
    }
}

INSTANTIATE_TEST_SUITE_P(Pack0, ShippedLevelsTest, ::testing::Values(0));
INSTANTIATE_TEST_SUITE_P(Pack1, ShippedLevelsTest, ::testing::Values(1));
INSTANTIATE_TEST_SUITE_P(Pack2, ShippedLevelsTest, ::testing::Values(2));
INSTANTIATE_TEST_SUITE_P(Pack3, ShippedLevelsTest, ::testing::Values(3));
INSTANTIATE_TEST_SUITE_P(Pack4, ShippedLevelsTest, ::testing::Values(4));

} // namespace
