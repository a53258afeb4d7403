// A level's cost counted as a whole from its file before anything is built: many outlines, each within its own caps,
// add up past the budget and the file is refused with one line before any is splined or ear-clipped; what loads
// never does more ear clipping than it was charged; every shipped level stays far below the budget.

#include "game/world/level/LevelCost.h"
#include "game/world/geometry/SmoothPath.h"
#include "game/world/geometry/Triangulate.h"
#include "game/world/level/LevelDoor.h"
#include "game/world/scene/BodyFactory.h"
#include "game/world/scene/GameScene.h"
#include "game/world/scene/MovableBodyObject.h"
#include "game/world/scene/SingleBodyObject.h"
#include "tests/game/elements/PlayKit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>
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
        // The refusal's line.
        const char* line = "would cost";
    };
    const Case cases[] = {
        {"24 smooth outlines (the kept fixture)", "", false},
        {"one static smooth outline", costLevel(smoothPolygons(1, "body_type=\"static\" " + smooth)), true},
        // Every triangle of a moving body may touch every triangle of what it falls on, at every step.
        {"one moving smooth outline", costLevel(smoothPolygons(1, "body_type=\"dynamic\" " + smooth)), false},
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
        EXPECT_EQ(charged.overBudget() || !charged.refusal.empty(), !c.loads) << charged.describe();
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
            EXPECT_TRUE(log.contains(c.line));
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

// The nodes of a document at every depth.
size_t nodesOf(XMLNode* node) {
    size_t count = node ? 1 : 0;
    if (node && node->children()) {
        for (XMLNode* child : *node->children()) {
            count += nodesOf(child);
        }
    }
    return count;
}

std::string numbered(int count, const std::string& prefix, const std::string& between, const std::string& suffix) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += (i ? between : "") + prefix + std::to_string(i) + suffix;
    }
    return out;
}

// A star following a straight path of that many design pixels there and back (the closed chord of "L/4,0").
std::string starWithPath(double pixels) {
    char path[64];
    std::snprintf(path, sizeof path, "%.3f,0", pixels / 4);
    return std::string("<star x=\"40\" y=\"40\" showPath=\"true\" path=\"") + path + "\"/>";
}

// Each bound of the level's door has its file at the bound, which loads, and just past it, which is refused with one
// line before anything is built; numbers no level has are brought within reach with one line and the level loads.
TEST_F(LevelCostTest, TheDoorChecksEveryNumberBeforeABuilderSeesIt) {
    const std::string base = costLevel("");
    const size_t baseNodes = nodesOf(worldtest::parseXml(base));
    auto nested = [&](size_t total) {
        // A star carrying its own content, to that many nodes in the document.
        return costLevel("<star x=\"40\" y=\"40\">" + repeated(static_cast<int>(total - baseNodes - 1), "<note/>") +
                         "</star>");
    };
    const int extra = static_cast<int>(LevelDoor::kMaxAttributes) - 2;
    const std::string rim = "polygon=\"40,0,40,40,0,40\" body_type=\"static\" x=\"100\" y=\"300\"";
    struct Case {
        const char* what;
        std::string level;
        bool loads;
        const char* line;
    };
    const Case cases[] = {
        {"a number that is none", costLevel("<star x=\"nan\" y=\"40\"/><star x=\"40\" y=\"-inf\"/>"), true,
         "2 numbers of the level file are not numbers and are left out, 0 are beyond"},
        {"a number beyond any level", costLevel("<pump x=\"160\" y=\"300\" power=\"1e30\"/>"), true,
         "1 are beyond 1e+07 and are brought to it"},
        {"the finest smoothing", costLevel("<polygon smoothFactor=\"64\" " + rim + "/>"), true, nullptr},
        {"past the finest smoothing", costLevel("<polygon smoothFactor=\"65\" " + rim + "/>"), false,
         "a smoothing factor of 65, more than 64"},
        {"the longest path", costLevel(starWithPath(LevelDoor::kMaxPathLength)), true, nullptr},
        {"past the longest path", costLevel(starWithPath(LevelDoor::kMaxPathLength + 1)), false, "a path of 2 points"},
        {"a trigger naming the most pins",
         costLevel("<trigger x=\"100\" y=\"100\" target_ids=\"" + numbered(64, "p", ",", "") + "\"/>"), true, nullptr},
        {"a trigger naming one more",
         costLevel("<trigger x=\"100\" y=\"100\" target_ids=\"" + numbered(65, "p", ",", "") + "\"/>"), false,
         "a trigger naming 65 targets, more than 64"},
        {"a node of the most attributes",
         costLevel("<star x=\"40\" y=\"40\" " + numbered(extra, "a", " ", "=\"1\"") + "/>"), true, nullptr},
        {"a node of one more", costLevel("<star x=\"40\" y=\"40\" " + numbered(extra + 1, "a", " ", "=\"1\"") + "/>"),
         false, "a \"star\" of 65 attributes, more than 64"},
        {"a document of the most nodes", nested(LevelDoor::kMaxNodes), true, nullptr},
        {"a document of one more", nested(LevelDoor::kMaxNodes + 1), false, "more than 4000 nodes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XMLNode* level = worldtest::parseXml(c.level);
        ASSERT_NE(level, nullptr);
        brixtest::LogCapture log;
        const int starsBefore = player.scene->objects.stars->count();
        EXPECT_EQ(player.scene->loadMap(level), c.loads);
        const std::vector<std::string> lines = log.lines();
        const auto refusals = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("it is not loaded") != std::string::npos;
        });
        EXPECT_EQ(refusals, c.loads ? 0 : 1);
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line));
        }
        if (!c.loads) {
            EXPECT_EQ(player.scene->objects.stars->count(), starsBefore);
        }
    }
}

// A tag no row builds, and content nested in an element, are nodes read and walked all the same: they are charged.
TEST(LevelCostParts, EveryNodeIsCharged) {
    const LevelCost plain = GameScene::levelCostOf(worldtest::parseXml(costLevel("")));
    const LevelCost unknown = GameScene::levelCostOf(worldtest::parseXml(costLevel(repeated(1000, "<whatnot/>"))));
    const LevelCost nested =
        GameScene::levelCostOf(worldtest::parseXml(costLevel("<whatnot>" + repeated(999, "<a/>") + "</whatnot>")));
    EXPECT_EQ(unknown.nodes - plain.nodes, 1000 * LevelCost::kNode);
    EXPECT_EQ(nested.nodes, unknown.nodes);
}

// What each crafted kind is charged against the work its build makes: the samples ear-clipped and the triangles a
// body is made of, the dots of a path; the design the element merges (its area type's outline, a star's own
// smoothing, a closed path as its body) is what is charged.
TEST_F(LevelCostTest, WhatIsChargedIsWhatIsBuilt) {
    const std::string roundPath = spiralPath(16, 20);
    struct Case {
        const char* what;
        std::string objects;
    };
    // Apart, and few: the boxes of a smoothed outline's own triangles overlap by the thousand, a bound of its own.
    auto spread = [](int count, const std::string& tag, const std::string& attributes) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            out += "<" + tag + " x=\"" + std::to_string(40 + i % 5 * 60) + "\" y=\"" +
                   std::to_string(40 + i / 5 * 100) + "\" " + attributes + "/>";
        }
        return out;
    };
    const Case cases[] = {
        {"surface objects of their area type's outline, smoothed",
         spread(3, "surface_object", "area_type=\"fly_in\" smoothFactor=\"64\"")},
        {"stars round closed paths, their bodies", spread(5, "star", "cyclePath=\"true\" path=\"" + roundPath + "\"")},
        {"a star along a path", starWithPath(3000)},
        {"polygons of a material", repeated(10, "<polygon_materialized material=\"wood\" body_type=\"dynamic\" "
                                                "x=\"100\" y=\"100\" polygon=\"20,0,20,20,0,20\"/>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XMLNode* level = worldtest::parseXml(costLevel(c.objects));
        const LevelCost charged = GameScene::levelCostOf(level);
        const int fixturesBefore = player.scene->world ? player.scene->world->GetProxyCount() : 0;
        (void)fixturesBefore;
        const size_t workBefore = Triangulate::workDone();
        ASSERT_TRUE(player.scene->loadMap(level)) << charged.describe();
        const size_t work = Triangulate::workDone() - workBefore;
        EXPECT_LE(work * LevelCost::kEarWork, charged.triangulation);
        EXPECT_EQ(work > 0, charged.triangulation > 0);
        // Each sample charged is a corner of an outline: the triangles built are fewer, and no fewer than half (the
        // charge is the work, not a bound far above it; a few too thin for a polygon are dropped).
        uint64_t triangles = 0;
        for (b2Body* body = player.scene->world->GetBodyList(); body; body = body->GetNext()) {
            for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
                triangles += f->GetShape()->GetType() == b2Shape::e_polygon ? 1 : 0;
            }
        }
        EXPECT_LE(triangles, charged.samples);
        EXPECT_GE(2 * triangles, charged.samples);
        EXPECT_LE(triangles, charged.fixtures);
        size_t dots = 0;
        for (CollectibleItem* star : *player.scene->objects.stars) {
            if (star && star->path) {
                dots += static_cast<size_t>(std::floor(star->path->getSpline().length / 26)) + 1;
            }
        }
        EXPECT_LE(dots * LevelCost::kPathDot, charged.paths);
        EXPECT_GE(dots * LevelCost::kPathDot * 2, charged.paths);
        player.play({}, 2);
    }
}

// A dynamic body of the most triangles loads, one of one more is refused; so is the small dynamic body past the
// most a level may pile. What falls is charged for every triangle it may touch.
TEST_F(LevelCostTest, WhatGrowsInPlayIsBoundAtTheDoor) {
    auto fan = [](int triangles, const char* type, int y) {
        // A fan of that many triangles round (0, 0): a closed outline of triangles + 2 points sampled once.
        std::string path;
        for (int i = 1; i < triangles + 2; ++i) {
            const double a = M_PI * i / (triangles + 1);
            char pair[48];
            std::snprintf(pair, sizeof pair, "%s%.2f,%.2f", i > 1 ? "," : "", 30 * std::cos(a) - 30, 30 * std::sin(a));
            path += pair;
        }
        return std::string("<polygon body_type=\"") + type + "\" density=\"1\" gravityScale=\"1\" x=\"160\" y=\"" +
               std::to_string(y) + "\" polygon=\"" + path + "\"/>";
    };
    auto boxes = [](int count) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            out += "<rectangle body_type=\"dynamic\" density=\"1\" gravityScale=\"1\" width=\"16\" height=\"16\" x=\"" +
                   std::to_string(20 + i % 30 * 9) + "\" y=\"" + std::to_string(20 + i / 30 * 9) + "\"/>";
        }
        return out;
    };
    // Static squares at one point: every two a pair of boxes the first step meets (n (n - 1) / 2 of them).
    auto stacked = [](int count) {
        return repeated(count, "<rectangle body_type=\"static\" width=\"30\" height=\"30\" x=\"160\" y=\"240\"/>");
    };
    const int most = static_cast<int>(kMaxDynamicTriangles);
    struct Case {
        const char* what;
        std::string objects;
        bool loads;
        const char* line;
    };
    const Case cases[] = {
        {"a falling fan of the most triangles onto another", fan(most, "dynamic", 100) + fan(99, "static", 300), true,
         nullptr},
        {"a falling fan of one more", fan(most + 1, "dynamic", 100) + fan(99, "static", 300), false,
         "a dynamic body of 25 triangles, more than 24"},
        {"the most small boxes", boxes(kMaxSmallDynamicBodies), true, nullptr},
        {"one more small box", boxes(kMaxSmallDynamicBodies + 1), false,
         "more than 200 dynamic bodies no wider than 40 pixels"},
        // Checked once built, before the first step.
        {"775 squares at one point, 299,925 pairs", stacked(775), true, nullptr},
        {"776 squares at one point, 300,700 pairs", stacked(776), false,
         "more than 300000 pairs of the level's shapes overlap as it starts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XMLNode* level = worldtest::parseXml(costLevel(c.objects));
        const LevelCost charged = GameScene::levelCostOf(level);
        brixtest::LogCapture log;
        EXPECT_EQ(player.scene->loadMap(level), c.loads) << charged.describe();
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line));
            continue;
        }
        // The contacts of the fall stay within the pairs charged.
        int most = 0;
        for (int step = 0; step < 90; ++step) {
            player.scene->update(GameScene::kStep);
            most = std::max(most, player.scene->world->GetContactCount());
        }
        EXPECT_LE(static_cast<uint64_t>(most) * LevelCost::kPairInPlay, charged.play);
    }
}

// The point bodies the ropes of the world are made of.
uint64_t ropePointsOf(b2World* world) {
    uint64_t points = 0;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        const SingleBodyObject* object = SingleBodyObject::objectOf(body);
        points += object && object->kind == GameBody::RopePoint ? 1 : 0;
    }
    return points;
}

// A rope is priced by the reckoning that builds it: the points a grab's or a rope's length makes are the points
// built, and ropes of more points than a level may have are refused with one line before any point is made (a grab
// as long as a level file may say built two thousand of them before the built level was refused). The crafted
// files at and past the bound are seeds of the level fuzz target too.
TEST_F(LevelCostTest, ARopeIsPricedByWhatItBuilds) {
    const std::string corpus = std::string(BRIX_BUNDLE_SOURCES) + "/../fuzz/corpus/levels/";
    auto grab = [](const std::string& length) {
        return "<grab x=\"160\" y=\"20\" length=\"" + length + "\"/><candy id=\"candy\" x=\"160\" y=\"100\"/>";
    };
    struct Case {
        const char* what;
        std::string level;
        bool loads;
        const char* line = nullptr;
        // The points the ropes are made of (-1: as priced).
        int points = -1;
    };
    const Case cases[] = {
        {"a grab's rope of no length", costLevel(grab("0")), true},
        {"a grab's rope under one link", costLevel(grab("3")), true},
        {"a grab's rope of 50 links", costLevel(grab("500")), true},
        {"a grab's rope a little past whole links", costLevel(grab("503.5")), true},
        {"a rope between two candies",
         costLevel(grab("30") + "<candy id=\"second\" x=\"60\" y=\"100\"/>"
                                "<rope_instance body1_id=\"candy\" body2_id=\"second\" length=\"95\"/>"),
         true},
        // With the candy, as many dynamic bodies as a level may have; 1,200 points would pass this bound and be
        // refused once built, for the candy.
        {"a rope of the most points a level may build", "grab_rope_at_bound.xml", true, nullptr, 1199},
        {"a rope of two points more", "grab_rope_past_bound.xml", false, "ropes of 1201 points, more than 1200"},
        {"a grab as long as a level file may say", costLevel(grab("1e300")), false,
         "ropes of 1999 points, more than 1200"},
        {"two ropes each within the bound", costLevel(grab("7000") + "<grab x=\"100\" y=\"20\" length=\"7000\"/>"),
         false, "ropes of 1398 points, more than 1200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XMLNode* level = c.level.find('<') == std::string::npos ? worldtest::readXml(corpus + c.level)
                                                                : worldtest::parseXml(c.level);
        ASSERT_NE(level, nullptr);
        const LevelCost charged = GameScene::levelCostOf(level);
        EXPECT_EQ(charged.refusal.empty(), c.loads) << charged.refusal;
        const int bodiesBefore = player.scene->world->GetBodyCount();
        brixtest::LogCapture log;
        EXPECT_EQ(player.scene->loadMap(level), c.loads);
        if (c.loads) {
            EXPECT_EQ(ropePointsOf(player.scene->world), charged.ropePoints);
            EXPECT_TRUE(c.points < 0 || charged.ropePoints == static_cast<uint64_t>(c.points)) << charged.ropePoints;
            EXPECT_FALSE(log.contains("it is not loaded"));
        } else {
            const std::vector<std::string> lines = log.lines();
            EXPECT_TRUE(log.contains(c.line)) << c.line << "\n" << (lines.empty() ? "" : lines.back());
            EXPECT_EQ(std::count_if(
                          lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("it is not loaded") != std::string::npos; }),
                      1);
            EXPECT_FALSE(log.contains("Rope:")) << "no rope begun";
            // Nothing built: the level before stays as it was.
            EXPECT_EQ(player.scene->world->GetBodyCount(), bodiesBefore);
        }
        player.play({}, 2);
    }
}

} // namespace
