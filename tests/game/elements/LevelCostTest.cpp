// A level's cost counted as a whole from its file before anything is built: many outlines, each within its own caps,
// add up past the budget and the file is refused with one line before any is splined or ear-clipped; what loads
// never does more ear clipping than it was charged; every shipped level stays far below the budget.

#include "game/world/level/LevelCost.h"
#include "game/world/geometry/SmoothPath.h"
#include "game/world/geometry/Triangulate.h"
#include "game/world/scene/GameScene.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class LevelCostTest : public ::testing::Test {
protected:
    void SetUp() override { player.setUp(); }
    void TearDown() override { player.tearDown(); }
    playtest::Player player;
};

std::string costLevel(const std::string& objects) {
    return "<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"sky\"/><gobbo_abilities/>"
           "<map width=\"320\" height=\"480\"/></layer><layer name=\"Objects\">" +
           playtest::withHeroAndCandy(objects) + "</layer></level>";
}

// An editor path round a centre: n points of a circle, or of a spiral of that many turns (level units).
std::string spiralPath(int n, double radius, double turns = 1) {
    std::string path;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * turns * i / n;
        const double r = turns > 1 ? radius * (0.2 + 0.8 * i / n) : radius;
        char pair[64];
        std::snprintf(pair, sizeof pair, "%s%.2f,%.2f", i ? "," : "", r * std::cos(a), r * std::sin(a));
        path += pair;
    }
    return path;
}

std::string repeated(int n, const std::string& piece) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += piece;
    }
    return out;
}

std::string smoothPolygons(int count, const std::string& attributes) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += "<polygon x=\"" + std::to_string(20 + i % 6 * 50) + "\" y=\"" + std::to_string(40 + i / 6 * 60) + "\" " +
               attributes + "/>";
    }
    return out;
}

// Refused before anything is built: no spline sampled, no corner ear-clipped, one line that says why; what is within
// the budget loads, and its ear clipping never passes what it was charged.
TEST_F(LevelCostTest, ALevelIsWeighedAsAWholeBeforeItIsBuilt) {
    const std::string smooth = "smoothFactor=\"63\" polygon=\"" + spiralPath(64, 0.4) + "\"";
    const std::string area = "<hittest_area purpose=\"no_grow_up\" hittestarea=\"" +
                             spiralPath(static_cast<int>(SmoothPath::kMaxEditorPathPoints), 100, 6) + "\"/>";
    struct Case {
        const char* what;
        std::string level;
        bool loads;
    };
    const Case cases[] = {
        {"24 smooth outlines (the kept fixture)", "", false},
        {"one static smooth outline", costLevel(smoothPolygons(1, "body_type=\"static\" " + smooth)), true},
        {"one moving smooth outline", costLevel(smoothPolygons(1, "body_type=\"dynamic\" " + smooth)), true},
        {"90 static smooth outlines", costLevel(smoothPolygons(90, "body_type=\"static\" " + smooth)), false},
        {"a spiral of the most points",
         costLevel("<polygon x=\"160\" y=\"240\" body_type=\"static\" polygon=\"" +
                   spiralPath(static_cast<int>(SmoothPath::kMaxEditorPathPoints), 150, 6) + "\"/>"),
         true},
        {"ten such spirals",
         costLevel(smoothPolygons(10, "body_type=\"static\" polygon=\"" +
                                          spiralPath(static_cast<int>(SmoothPath::kMaxEditorPathPoints), 150, 6) +
                                          "\"")),
         false},
        {"a hittest area of the most points", costLevel(repeated(1, area)), true},
        {"twelve such hittest areas", costLevel(repeated(12, area)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XMLNode* level = c.level.empty() ? worldtest::readXml(brixtest::fixturePath("levels/many_smooth_outlines.xml"))
                                         : worldtest::parseXml(c.level);
        ASSERT_NE(level, nullptr);
        const LevelCost charged = GameScene::levelCostOf(level);
        EXPECT_EQ(charged.overBudget(), !c.loads) << charged.describe();
        brixtest::LogCapture log;
        const int polygonsBefore = player.scene->objects.staticPolygons->count();
        const size_t workBefore = Triangulate::workDone();
        EXPECT_EQ(player.scene->loadMap(level), c.loads);
        const size_t work = Triangulate::workDone() - workBefore;
        const std::vector<std::string> lines = log.lines();
        const auto refusals = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("it is not loaded") != std::string::npos;
        });
        if (c.loads) {
            EXPECT_EQ(refusals, 0);
            EXPECT_GT(work, 0u);
            EXPECT_LE(work * LevelCost::kEarWork, charged.triangulation);
            EXPECT_LE(player.scene->levelCost.total(), LevelCost::kBudget);
        } else {
            EXPECT_EQ(refusals, 1);
            EXPECT_TRUE(log.contains("would cost"));
            EXPECT_EQ(work, 0u);
            // Nothing built: the level before stays as it was.
            EXPECT_EQ(player.scene->objects.staticPolygons->count(), polygonsBefore);
        }
        player.play({}, 2);
    }
}

// The same outline sampled more costs more; past the editor path's own cap it is refused before its spline and
// costs nothing beyond its element.
TEST(LevelCostParts, OutlinesCostWithTheirSamples) {
    EXPECT_EQ(LevelCost::outlineSamples(65, 63), 4095u);
    EXPECT_EQ(LevelCost::outlineSamples(65, 64), 4095u);
    EXPECT_EQ(LevelCost::outlineSamples(64, 64), SmoothCyclePath::kMaxOutlineSamples);
    EXPECT_EQ(LevelCost::outlineSamples(3000, 2), 3000u);
    EXPECT_EQ(LevelCost::outlineSamples(10, 0), 0u);
    EXPECT_EQ(LevelCost::outlineSamples(10, -3), 0u);
    KaString* square = KaString::createWithUtf8("100,0,100,100,0,100");
    EXPECT_NEAR(LevelCost::editorPathChord(square), 800, 1e-3);
    LevelCost plain, smooth, drawn;
    plain.addOutline(square, 1, false);
    smooth.addOutline(square, 50, false);
    drawn.addOutline(square, 1, true);
    EXPECT_LT(plain.total(), smooth.total());
    EXPECT_EQ(plain.triangulation, Triangulate::workLimit(4));
    EXPECT_EQ(plain.drawing, 0u);
    EXPECT_GT(drawn.drawing, 0u);
    LevelCost tooLong;
    tooLong.addOutline(KaString::createWithUtf8(std::string(2 * (SmoothPath::kMaxEditorPathPoints + 1), ',').c_str()),
                       50, true);
    EXPECT_EQ(tooLong.total(), 0u);
}

// Every shipped level, what it builds and runs included, costs a small part of the budget; the largest is printed.
TEST_F(LevelCostTest, ShippedLevelsStayFarBelowTheBudget) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(BRIX_BUNDLE_SOURCES) + "/levels")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".xml" && name != "allmaps.xml" && name != "sortedlist.xml") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 98u);
    uint64_t largest = 0;
    std::string largestName;
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        XMLNode* level = worldtest::readXml(file.string());
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(player.scene->loadMap(level));
        const LevelCost& cost = player.scene->levelCost;
        EXPECT_LT(cost.total(), LevelCost::kBudget / 20) << cost.describe();
        if (cost.total() > largest) {
            largest = cost.total();
            largestName = file.filename().string() + ": " + cost.describe();
        }
    }
    std::printf("The costliest shipped level: %.2f M of %.1f M (%s)\n", static_cast<double>(largest) / 1e6,
                static_cast<double>(LevelCost::kBudget) / 1e6, largestName.c_str());
    RecordProperty("largest_shipped_level_cost", std::to_string(largest));
}

} // namespace
