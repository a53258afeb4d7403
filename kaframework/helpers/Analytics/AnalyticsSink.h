#pragma once
// AnalyticsSink: one analytics service of this platform, kept on disk. Every recorded event becomes one JSON line,
// {"event": name, "params": {...}, "properties": {...}, "time": milliseconds since 1970}, in
// "analytics-<service>.jsonl" in the data folder. The caller only hands the line over; the sink's own worker thread
// writes it, so recording never waits for the disk. The file rolls at a size limit (the last few rolled files are
// kept as "analytics-<service>.1.jsonl", ".2", ... oldest last), and lines beyond a bound of pending ones are
// dropped and counted in the log instead of letting the queue grow. Destroying the sink writes what is pending (it
// joins the worker: never in a frame). Made, fed, flushed and destroyed on one thread (the main thread); the worker
// touches only the file. Events handed
// over while the worker has not yet taken the last ones go with them: the worker is woken once per batch, and lets
// a batch gather for a moment before it takes it (at once when the batch is large, or for a flush or the end).

#include "kaframework/ios/TaskQueue.h"

#include <json/value.h>
#include <json/writer.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One parameter of an event: a name and an integer, a real or a text. A name of static storage (a literal) is not
// copied; the JSON object is put together on the sink's worker.
struct AnalyticsParameter {
    enum class Kind : uint8_t { Integer, Real, Text };

    static AnalyticsParameter integer(const char* literalName, int64_t value);
    static AnalyticsParameter text(const char* literalName, std::string value);
    // With a name of its own (copied).
    static AnalyticsParameter named(std::string name, AnalyticsParameter value);

    const char* key() const { return literalName ? literalName : ownName.c_str(); }
    bool hasKey(const char* other) const;
    Json::Value value() const;

    const char* literalName = nullptr;
    std::string ownName;
    Kind kind = Kind::Integer;
    int64_t integerValue = 0;
    double realValue = 0;
    std::string textValue;
};
// In the order they are set: a name set twice keeps its last value, as in a JSON object.
using AnalyticsParameters = std::vector<AnalyticsParameter>;

class AnalyticsSink {
public:
    struct Limits {
        // A file that would grow past this rolls first (a single longer line still goes into a file of its own).
        size_t maximumFileSize = 1024 * 1024;
        // Rolled files kept beside the current one.
        int keptFiles = 4;
        // Lines handed over and not yet written; more are dropped.
        size_t maximumPending = 4096;
        // How long the worker lets a batch gather, and the size at which it takes it without waiting longer.
        std::chrono::milliseconds gathering{50};
        size_t batchSize = 64;
    };

    // The file of service in the data folder as it is now; without a usable data folder the sink records nothing
    // (one log line says so).
    explicit AnalyticsSink(const std::string& service, Limits limits);
    explicit AnalyticsSink(const std::string& service) : AnalyticsSink(service, Limits{}) {}
    ~AnalyticsSink();
    AnalyticsSink(const AnalyticsSink&) = delete;
    AnalyticsSink& operator=(const AnalyticsSink&) = delete;

    // Sent with every later event (a service's super properties); an empty object sends none.
    void setProperties(const Json::Value& properties);
    // Hands one event over; params is a JSON object of texts and integers.
    void record(const std::string& name, Json::Value params);
    void record(const std::string& name, AnalyticsParameters params);
    // Has every line handed over so far written and synced by the worker, without waiting for it (the quit, in a
    // frame): the lines are on disk once the worker gets to them, and at the latest when the sink goes.
    void writeOut();
    // Waits until every line handed over so far is on disk (written and synced); false when the worker could not
    // be reached in time, with a log line. Never in a frame: there it only hands the lines over (writeOut), says so
    // in one line and answers false.
    bool flush();

    // The current file; empty when the sink records nothing.
    const std::string& filePath() const { return path_; }
    // The rolled file n (1 is the newest).
    std::string rolledFilePath(int n) const;
    // Lines dropped because too many were pending or the file could not be written.
    size_t droppedCount() const { return dropped_.load(); }

private:
    // What is handed over: an event (its parameters as an object or as a list), or new properties.
    struct Pending {
        enum class Kind : uint8_t { Object, List, Properties };
        Kind kind = Kind::Object;
        std::string name;
        Json::Value object;
        AnalyticsParameters list;
        int64_t time = 0;
    };
    // Main side: false when the event is dropped (too many waiting, or no file).
    bool admit();
    void recordEvent(const std::string& name, Pending entry);
    void handOver(Pending entry);
    // Tells the worker to take the gathering batch now.
    void hurry();
    // Worker side.
    void drain();
    void writeEvent(Pending& entry);
    void sync();
    void write(const std::string& line);
    bool openFile();
    void roll();
    void closeFile();
    // Counts a line that could not be written; the first of a run of failures is logged.
    void dropLine(const char* action, const char* reason);

    std::string service_;
    Limits limits_;
    std::string path_;
    // Worker side, like the file.
    Json::Value properties_;
    std::atomic<size_t> pending_{0};
    std::atomic<size_t> dropped_{0};
    // Main side: lines dropped since the last one that went through (logged when the queue takes lines again).
    size_t droppedInARow_ = 0;
    // Worker side: the open file and its size.
    int fd_ = -1;
    size_t size_ = 0;
    bool writeFailed_ = false;
    std::unique_ptr<Json::StreamWriter> writer_;
    // Handed over and not yet taken by the worker, and whether a task to take them is queued.
    std::mutex waitingMutex_;
    std::vector<Pending> waiting_;
    bool drainQueued_ = false;
    // Set by a flush or the end: the batch is taken now. Woken only for that or a full batch.
    bool hurry_ = false;
    std::condition_variable batchReady_;
    // Worker side: the batch being written (its storage goes back and forth with waiting_).
    std::vector<Pending> draining_;
    // Last: destroyed first, so the worker has finished before the state it uses goes.
    task_queue queue_;
};
