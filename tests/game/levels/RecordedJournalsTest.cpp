// Every level of the level index, its moves file recorded again by the main recorder, gives byte for byte the hint
// journal the bundle ships: a journal recorded before a change to the game (an element's motion, the recorder's
// events) no longer shows the play its moves file describes. One suite per pack, so that the packs run side by side.

#include "tests/game/elements/PlayKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Where two byte strings first differ (the shorter one's size when one starts the other).
size_t firstDifferenceOf(const std::string& a, const std::string& b) {
    const size_t common = std::min(a.size(), b.size());
    return static_cast<size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin()).first - a.begin());
}

class RecordedJournalsTest : public ::testing::TestWithParam<int> {};

TEST_P(RecordedJournalsTest, EveryShippedJournalIsWhatItsMovesRecord) {
    const int pack = GetParam();
    const auto packs = levelplay::indexedLevels(BRIX_BUNDLE_SOURCES);
    ASSERT_EQ(packs.size(), 5u) << "the index does not read or lacks packs";
    const std::vector<std::string>& levels = packs[static_cast<size_t>(pack)];
    EXPECT_FALSE(levels.empty());
    playtest::PlayerSeries players;
    std::vector<std::string> differing;
    for (const std::string& level : levels) {
        SCOPED_TRACE(level);
        std::ifstream in(levelplay::journalPathOf(BRIX_BUNDLE_SOURCES, level), std::ios::binary);
        levelplay::Moves moves;
        std::string error;
        if (!in.good() || !levelplay::readMoves(levelplay::movesPathOf(BRIX_BUNDLE_SOURCES, level), &moves, &error)) {
            ADD_FAILURE() << level << " lacks its journal or its moves file " << error;
            continue;
        }
        const std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        playtest::Player& player = players.fresh();
        // The cut counter lives in the preferences.
        player.env.preferences();
        if (!player.load(level)) {
            ADD_FAILURE() << level << " does not load";
            continue;
        }
        std::string recorded;
        player.record(moves, &recorded);
        if (recorded != shipped) {
            ADD_FAILURE() << level << ": the recorded journal (" << recorded.size()
                          << " bytes) differs from the shipped one (" << shipped.size() << " bytes) from byte "
                          << firstDifferenceOf(recorded, shipped);
            differing.push_back(level);
        }
    }
    std::string list;
    for (const std::string& level : differing) {
        list += " " + level;
    }
    EXPECT_TRUE(differing.empty()) << "journals to record again (level-tool play NAME --record):" << list;
}

INSTANTIATE_TEST_SUITE_P(Pack0, RecordedJournalsTest, ::testing::Values(0));
INSTANTIATE_TEST_SUITE_P(Pack1, RecordedJournalsTest, ::testing::Values(1));
INSTANTIATE_TEST_SUITE_P(Pack2, RecordedJournalsTest, ::testing::Values(2));
INSTANTIATE_TEST_SUITE_P(Pack3, RecordedJournalsTest, ::testing::Values(3));
INSTANTIATE_TEST_SUITE_P(Pack4, RecordedJournalsTest, ::testing::Values(4));

} // namespace
