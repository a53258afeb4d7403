// The scan of every level of the index as CI runs it, one suite per pack, against the list of findings known today
// (known-scan-findings.txt, which only shrinks): a finding the list lacks fails, and so does a listed one that is
// gone, until its line goes too.

#include "tests/game/elements/PlayKit.h"
#include "tools/level-tool/LevelLayouts.h"
#include "tools/level-tool/LevelScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

bool listsLevel(const std::vector<std::string>& levels, const std::string& level) {
    return std::find(levels.begin(), levels.end(), level) != levels.end();
}

class ScanOfEveryLevel : public ::testing::TestWithParam<int> {};

TEST_P(ScanOfEveryLevel, FindsNothingNewAndEveryListedFindingStill) {
    const auto packs = levelplay::indexedLevels(BRIX_BUNDLE_SOURCES);
    ASSERT_EQ(packs.size(), 5u) << "the index does not read or lacks packs";
    std::vector<std::vector<levelscan::LevelPlace>> places;
    std::vector<std::string> ordered;
    for (const std::vector<std::string>& pack : packs) {
        places.emplace_back();
        for (const std::string& level : pack) {
            places.back().push_back({level, static_cast<int>(places.back().size()), levelscan::isTimingLevel(level)});
            ordered.push_back(level);
        }
    }
    const std::vector<std::string>& levels = packs[static_cast<size_t>(GetParam())];
    std::vector<levelscan::Finding> found = levelscan::timingRuleFindings(places);
    for (levelscan::Finding& f : levelscan::sameLayoutFindings(levelscan::likestPairs(ordered, BRIX_BUNDLE_SOURCES))) {
        found.push_back(std::move(f));
    }
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&](const levelscan::Finding& f) { return !listsLevel(levels, f.level); }),
                found.end());
    // The level tool's scan as CI runs it, the plan's defaults: every single input and scribble at both of its steps
    // and through the designed moves, each move left out and shifted by every step, the timing levels' windows. The
    // waits swept with the move before them and the single inputs through the level's settling are the tool's: they
    // cost as much again.
    levelscan::Plan plan;
    playtest::PlayerSeries players;
    // One player for every play, each a restart of its level on the player's scene, as the game restarts one.
    levelscan::Scanner scanner(plan, [&players](const std::string& level) -> levelplay::Play* {
        if (players.players.empty()) {
            // The cut counter lives in the preferences.
            players.fresh().env.preferences();
        }
        playtest::Player& p = players.current();
        return p.restart(level) ? &p : nullptr;
    });
    for (const levelscan::LevelPlace& place : places[static_cast<size_t>(GetParam())]) {
        levelplay::Moves moves;
        std::string error;
        if (!levelplay::readMoves(levelplay::movesPathOf(BRIX_BUNDLE_SOURCES, place.level), &moves, &error)) {
            found.push_back({place.level, "moves", error});
        }
        // The journals' fireflies are MovesFileTest's.
        for (levelscan::Finding& f : scanner.scan(place, moves)) {
            found.push_back(std::move(f));
        }
    }
    std::ifstream in(BRIX_SCAN_KNOWN);
    ASSERT_TRUE(in.good()) << BRIX_SCAN_KNOWN;
    const levelscan::KnownComparison c = levelscan::compareWithKnown(
        found, levelscan::parseKnown(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())),
        levels);
    for (const std::string& line : c.fresh) {
        ADD_FAILURE() << "new finding: " << line;
    }
    for (const std::string& key : c.gone) {
        ADD_FAILURE() << "fixed, take its line off known-scan-findings.txt: " << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Pack0, ScanOfEveryLevel, ::testing::Values(0));
INSTANTIATE_TEST_SUITE_P(Pack1, ScanOfEveryLevel, ::testing::Values(1));
INSTANTIATE_TEST_SUITE_P(Pack2, ScanOfEveryLevel, ::testing::Values(2));
INSTANTIATE_TEST_SUITE_P(Pack3, ScanOfEveryLevel, ::testing::Values(3));
INSTANTIATE_TEST_SUITE_P(Pack4, ScanOfEveryLevel, ::testing::Values(4));

} // namespace
