// The analytics services' sinks: one JSON line per event in order, written by their worker and on disk after a
// flush; the roll at the size limit that keeps the last files and loses no line in between; appending across runs;
// the quit in a frame that hands the events over without waiting; and the ways a line is refused (too many waiting, no
// data folder, a file that cannot be opened), each logged once.

#include "kaframework/helpers/Analytics/AnalyticsSink.h"
#include "kaframework/helpers/Analytics/AnalyticsServices.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/ProcessHooks.h"
#include "tests/support/JsonLines.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The events' numbers, as recorded in "n", file after file.
std::vector<int> numbersIn(const std::vector<std::string>& paths) {
    std::vector<int> numbers;
    for (const std::string& path : paths) {
        for (const Json::Value& line : brixtest::readJsonLines(path)) {
            numbers.push_back(line["params"]["n"].asInt());
        }
    }
    return numbers;
}

Json::Value numbered(int n) {
    Json::Value params(Json::objectValue);
    params["n"] = n;
    return params;
}

TEST(AnalyticsSink, WritesEachEventAsOneLineInOrderWithTheServicesProperties) {
    AnalyticsSink sink("test");
    EXPECT_EQ(sink.filePath(), brixtest::homePath("analytics-test.jsonl"));
    Json::Value properties(Json::objectValue);
    properties["app"] = "Brix";
    sink.record("BEFORE_PROPERTIES", Json::Value(Json::objectValue));
    sink.setProperties(properties);
    Json::Value params(Json::objectValue);
    params["reason"] = "won";
    params["result"] = 3;
    params["name"] = "caf\xC3\xA9 \"quoted\"\nnext";
    sink.record("GAME_LEVEL_COMPLETED", params);
    ASSERT_TRUE(sink.flush());

    const std::vector<Json::Value> lines = brixtest::readJsonLines(sink.filePath());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "BEFORE_PROPERTIES");
    EXPECT_FALSE(lines[0].isMember("properties"));
    EXPECT_EQ(lines[1]["event"], "GAME_LEVEL_COMPLETED");
    EXPECT_EQ(lines[1]["params"], params);
    EXPECT_EQ(lines[1]["properties"], properties);
    EXPECT_TRUE(lines[1]["time"].isInt64());
    EXPECT_GT(lines[1]["time"].asInt64(), 1500000000000);
}

// A list of parameters is written as the object it makes: texts, integers and reals under literal or own names, a
// name given twice with its last value.
TEST(AnalyticsSink, AListOfParametersIsWrittenAsTheObjectItMakes) {
    AnalyticsSink sink("list");
    AnalyticsParameters list;
    list.push_back(AnalyticsParameter::integer("count", 3));
    list.push_back(AnalyticsParameter::text("reason", "won"));
    AnalyticsParameter real;
    real.kind = AnalyticsParameter::Kind::Real;
    real.realValue = 0.5;
    list.push_back(AnalyticsParameter::named(std::string("ratio"), real));
    list.push_back(AnalyticsParameter::named(std::string("reason"), AnalyticsParameter::text(nullptr, "lose")));
    list.push_back(AnalyticsParameter::integer("big", int64_t{1} << 40));
    sink.record("LISTED", list);
    sink.record("EMPTY", AnalyticsParameters{});
    ASSERT_TRUE(sink.flush());

    Json::Value expected(Json::objectValue);
    expected["count"] = 3;
    expected["reason"] = "lose";
    expected["ratio"] = 0.5;
    expected["big"] = Json::Int64(int64_t{1} << 40);
    const std::vector<Json::Value> lines = brixtest::readJsonLines(sink.filePath());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "LISTED");
    EXPECT_EQ(lines[0]["params"], expected);
    EXPECT_EQ(lines[1]["params"], Json::Value(Json::objectValue));
}

TEST(AnalyticsSink, RollsAtTheSizeLimitAndKeepsTheLastFilesWithNoLineLostBetweenThem) {
    AnalyticsSink::Limits limits;
    limits.maximumFileSize = 400;
    limits.keptFiles = 2;
    AnalyticsSink sink("roll", limits);
    constexpr int kEvents = 60;
    for (int n = 0; n < kEvents; ++n) {
        sink.record("EVENT", numbered(n));
    }
    ASSERT_TRUE(sink.flush());

    const std::vector<std::string> files = {sink.rolledFilePath(2), sink.rolledFilePath(1), sink.filePath()};
    for (const std::string& path : files) {
        ASSERT_TRUE(fs::exists(path)) << path;
        EXPECT_LE(fs::file_size(path), limits.maximumFileSize) << path;
    }
    EXPECT_FALSE(fs::exists(sink.rolledFilePath(3)));
    // Oldest file first, the numbers run on without a gap up to the last event.
    const std::vector<int> kept = numbersIn(files);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), kEvents - 1);
    for (size_t i = 1; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i], kept[i - 1] + 1);
    }
    EXPECT_LT(kept.size(), static_cast<size_t>(kEvents)) << "the oldest files went";
}

// The worker lets a batch gather, but a flush and the sink's end take it at once: with a long gathering time a flush
// that waited for it would give up, and an end would hold the caller. Every line once, in order, with the properties
// that were current when it was recorded, whatever the batch size.
TEST(AnalyticsSink, AFlushOrTheEndTakesAGatheringBatchAtOnceWithEveryLineOnceInOrder) {
    for (size_t batchSize : {size_t(1), size_t(4), size_t(1000)}) {
        SCOPED_TRACE(batchSize);
        AnalyticsSink::Limits limits;
        limits.gathering = std::chrono::seconds(30);
        limits.batchSize = batchSize;
        const std::string service = "batch" + std::to_string(batchSize);
        std::string path;
        {
            AnalyticsSink sink(service, limits);
            path = sink.filePath();
            for (int n = 0; n < 20; ++n) {
                if (n == 7) {
                    Json::Value properties(Json::objectValue);
                    properties["from"] = 7;
                    sink.setProperties(properties);
                }
                sink.record("EVENT", numbered(n));
                if (n == 9) {
                    ASSERT_TRUE(sink.flush());
                    EXPECT_EQ(numbersIn({path}).size(), 10u);
                }
            }
        }
        const std::vector<Json::Value> lines = brixtest::readJsonLines(path);
        ASSERT_EQ(lines.size(), 20u);
        for (int n = 0; n < 20; ++n) {
            EXPECT_EQ(lines[n]["params"]["n"].asInt(), n);
            EXPECT_EQ(lines[n].isMember("properties"), n >= 7) << n;
        }
    }
}

// The quit runs in a frame, where the main thread waits for no writer (a wait there stops the test run): it hands
// the events over, a flush there only does the same and says so, and nothing handed over is lost once the sink goes
// after the main loop.
TEST(AnalyticsSink, InAFrameTheEventsAreHandedOverWithoutWaitingAndNoneIsLost) {
    AnalyticsSink::Limits limits;
    // A batch that gathers longer than any test: only the hand-over or the end takes it.
    limits.gathering = std::chrono::hours(1);
    {
        // First, and on a sink of its own: the death test's child runs the test up to here, and writes nothing.
        AnalyticsSink refusing("refusing", limits);
        KaNative::MainThread::Frame frame;
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_DEATH(refusing.flush(), "Waiting for the analytics writer on the main thread in a frame");
    }
    std::string path;
    {
        AnalyticsSink sink("quit", limits);
        path = sink.filePath();
        {
            KaNative::MainThread::Frame frame;
            sink.record("EVENT", numbered(1));
            sink.writeOut();
            sink.record("EVENT", numbered(2));
            KaNative::MainThread::setStrict(false);
            brixtest::LogCapture log;
            EXPECT_FALSE(sink.flush());
            EXPECT_TRUE(log.contains("Waiting for the analytics writer on the main thread in a frame"));
            KaNative::MainThread::setStrict(true);
            sink.record("EVENT", numbered(3));
        }
        // Between frames the wait is allowed, and the batch handed over in the frame is on disk by then.
        ASSERT_TRUE(sink.flush());
        EXPECT_EQ(numbersIn({path}), (std::vector<int>{1, 2, 3}));
        sink.record("EVENT", numbered(4));
    }
    EXPECT_EQ(numbersIn({path}), (std::vector<int>{1, 2, 3, 4}));
}

// The game's quit: both services hand over in the frame, and the main loop's end writes everything and ends them.
TEST(AnalyticsServices, TheQuitHandsOverInTheFrameAndTheLoopsEndFinishesThem) {
    AnalyticsServices::startFirst("1.2.3", "key");
    AnalyticsServices::startSecond("token", Json::Value(Json::objectValue));
    {
        KaNative::MainThread::Frame frame;
        AnalyticsServices::record(AnalyticsServices::FIRST, "SESSION_END", numbered(1));
        AnalyticsServices::record(AnalyticsServices::SECOND, "SESSION_END", numbered(2));
        AnalyticsServices::writeOut();
    }
    AnalyticsServices::finish();
    EXPECT_EQ(AnalyticsServices::sink(AnalyticsServices::FIRST), nullptr);
    EXPECT_EQ(AnalyticsServices::sink(AnalyticsServices::SECOND), nullptr);
    EXPECT_EQ(numbersIn({brixtest::homePath("analytics-first.jsonl")}), std::vector<int>{1});
    EXPECT_EQ(numbersIn({brixtest::homePath("analytics-second.jsonl")}), std::vector<int>{2});
}

TEST(AnalyticsSink, ALaterRunAppendsAndRollsAFileThatIsAlreadyFull) {
    AnalyticsSink::Limits limits;
    limits.maximumFileSize = 120;
    {
        AnalyticsSink first("runs", limits);
        first.record("EVENT", numbered(1));
        // Not flushed: going away writes what is pending.
    }
    {
        AnalyticsSink second("runs", limits);
        second.record("EVENT", numbered(2));
        ASSERT_TRUE(second.flush());
        EXPECT_EQ(numbersIn({second.filePath()}), (std::vector<int>{1, 2}));
    }
    AnalyticsSink third("runs", limits);
    third.record("EVENT", numbered(3));
    ASSERT_TRUE(third.flush());
    EXPECT_EQ(numbersIn({third.rolledFilePath(1)}), (std::vector<int>{1, 2}));
    EXPECT_EQ(numbersIn({third.filePath()}), (std::vector<int>{3}));
}

TEST(AnalyticsSink, LinesItCannotTakeAreDroppedCountedAndLoggedOnce) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        AnalyticsSink::Limits limits;
        const char* logged;
    };
    AnalyticsSink::Limits noRoom;
    noRoom.maximumPending = 0;
    const Case cases[] = {
        {"too many waiting", [] {}, noRoom, "later ones are dropped"},
        {"a folder where the file goes", [] { fs::create_directories(brixtest::homePath("analytics-refused.jsonl")); },
         AnalyticsSink::Limits{}, "cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        brixtest::LogCapture log;
        {
            AnalyticsSink sink("refused", c.limits);
            for (int n = 0; n < 3; ++n) {
                sink.record("EVENT", numbered(n));
            }
            ASSERT_TRUE(sink.flush());
            EXPECT_EQ(sink.droppedCount(), 3u);
        }
        int mentions = 0;
        for (const std::string& line : log.lines()) {
            mentions += line.find(c.logged) != std::string::npos;
        }
        EXPECT_EQ(mentions, 1);
        fs::remove_all(brixtest::homePath("analytics-refused.jsonl"));
    }
}

TEST(AnalyticsSink, WithoutADataFolderNothingIsKept) {
    const std::string blocker = brixtest::homePath("not-a-folder");
    std::ofstream(blocker) << "x";
    ::setenv("BRIX_HOME", (blocker + "/home").c_str(), 1);
    brixtest::LogCapture log;
    AnalyticsSink sink("nowhere");
    sink.record("EVENT", numbered(1));
    EXPECT_TRUE(sink.flush());
    EXPECT_EQ(sink.filePath(), "");
    EXPECT_TRUE(log.contains("Analytics service nowhere: no data folder"));
    ::setenv("BRIX_HOME", brixtest::tempHome().c_str(), 1);
}

TEST(AnalyticsServices, RecordNothingUntilStartedThenEachIntoItsOwnFile) {
    AnalyticsServices::record(AnalyticsServices::FIRST, "EARLY", numbered(0));
    EXPECT_EQ(AnalyticsServices::sink(AnalyticsServices::FIRST), nullptr);

    AnalyticsServices::startFirst("1.2.3", "key");
    Json::Value superProperties(Json::objectValue);
    superProperties["app"] = "Brix";
    AnalyticsServices::startSecond("token", superProperties);
    AnalyticsServices::record(AnalyticsServices::FIRST, "ONE", numbered(1));
    AnalyticsServices::record(AnalyticsServices::SECOND, "TWO", numbered(2));
    AnalyticsServices::flush();

    const std::vector<Json::Value> first = brixtest::readJsonLines(brixtest::homePath("analytics-first.jsonl"));
    const std::vector<Json::Value> second = brixtest::readJsonLines(brixtest::homePath("analytics-second.jsonl"));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0]["event"], "ONE");
    EXPECT_EQ(first[0]["properties"]["version"], "1.2.3");
    EXPECT_EQ(second[0]["event"], "TWO");
    EXPECT_EQ(second[0]["properties"], superProperties);
}

TEST(AnalyticsServices, AResetWritesWhatTheyHoldAndForgetsThem) {
    ASSERT_TRUE(isProcessHookRegistered(ProcessHook::AnalyticsServices));
    AnalyticsServices::startFirst("1.2.3", "key");
    AnalyticsServices::record(AnalyticsServices::FIRST, "LAST", numbered(1));
    resetProcessHooks();
    EXPECT_EQ(AnalyticsServices::sink(AnalyticsServices::FIRST), nullptr);
    EXPECT_EQ(numbersIn({brixtest::homePath("analytics-first.jsonl")}), std::vector<int>{1});
}

} // namespace
