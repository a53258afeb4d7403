/*
 * Writes events as lines of JSON to a file, keeping the formatting and disk work off the recording
 * thread. record stamps an event and handOver puts it in a shared list; a drain task on the worker
 * gathers a batch, swaps the list out and writes it line by line. The mutex guards that list and
 * the flags around it, while the file, its size and the properties belong to the worker once it
 * runs. Flushing, syncing and closing are queued as tasks behind the drain, so they rely on the
 * worker running tasks in order.
 */
#include "kaframework/helpers/Analytics/AnalyticsSink.h"

#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/MainThread.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a flush waits for the worker (after the main loop): a disk that takes longer is not waited for.
constexpr auto kFlushWait = std::chrono::seconds(5);

// Wall-clock time, which can step backwards when the system clock is set, so times in the file
// need not rise.
int64_t nowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

AnalyticsParameter AnalyticsParameter::integer(const char* literalName, int64_t value) {
    AnalyticsParameter p;
    // Only the pointer is kept, and the worker reads it later, so the name must be a literal or
    // live as long as one.
    p.literalName = literalName;
    p.kind = Kind::Integer;
    p.integerValue = value;
    return p;
}

AnalyticsParameter AnalyticsParameter::text(const char* literalName, std::string value) {
    AnalyticsParameter p;
    p.literalName = literalName;
    p.kind = Kind::Text;
    p.textValue = std::move(value);
    return p;
}

// Gives a finished parameter a name that it owns, for names built at run time; clearing the
// literal name leaves the owned one as its only name.
AnalyticsParameter AnalyticsParameter::named(std::string name, AnalyticsParameter value) {
    value.literalName = nullptr;
    value.ownName = std::move(name);
    return value;
}

bool AnalyticsParameter::hasKey(const char* other) const {
    return std::strcmp(key(), other) == 0;
}

Json::Value AnalyticsParameter::value() const {
    switch (kind) {
    case Kind::Integer:
        return Json::Value(Json::Int64(integerValue));
    case Kind::Real:
        return Json::Value(realValue);
    case Kind::Text:
        break;
    }
    return Json::Value(textValue);
}

AnalyticsSink::AnalyticsSink(const std::string& service, Limits limits) : service_(service), limits_(limits) {
    path_ = KaNative::Paths::dataPath("analytics-" + service + ".jsonl");
    if (path_.empty()) {
        KaLog::warning("Analytics service %s: no data folder, its events are not kept", service.c_str());
    }
}

AnalyticsSink::~AnalyticsSink() {
    // admit reports a run of drops at the next event it accepts; a run still open at the end has
    // no such event and is reported here.
    if (droppedInARow_ > 0) {
        KaLog::warning("Analytics service %s: %zu events were dropped", service_.c_str(), droppedInARow_);
    }
    // Cuts short a drain that is still gathering, so the close queued behind it comes without that
    // delay.
    hurry();
    queue_([this] { closeFile(); });
}

void AnalyticsSink::hurry() {
    {
        // Set under the lock so that a drain cannot miss it between its check and its sleep. With
        // no drain waiting, the flag stays set and the next drain starts at once.
        std::lock_guard<std::mutex> lock(waitingMutex_);
        hurry_ = true;
    }
    batchReady_.notify_one();
}

void AnalyticsSink::setProperties(const Json::Value& properties) {
    // The worker adds them to each line it writes, so they change in its order.
    Pending entry;
    // Properties do not pass through admit and are not counted as pending, so a full queue cannot
    // refuse them.
    entry.kind = Pending::Kind::Properties;
    entry.object = properties;
    handOver(std::move(entry));
}

// For "analytics-first.jsonl", n = 1 gives "analytics-first.1.jsonl".
std::string AnalyticsSink::rolledFilePath(int n) const {
    const std::string stem = path_.substr(0, path_.size() - std::strlen(".jsonl"));
    return stem + "." + std::to_string(n) + ".jsonl";
}

bool AnalyticsSink::admit() {
    if (path_.empty()) {
        return false;
    }
    // With a limit of 3 and three events pending, a fourth and a fifth are dropped with one
    // warning. Once the worker has dealt with one, the next event is accepted and the log says
    // that 2 were dropped.
    if (pending_.load() >= limits_.maximumPending) {
        if (droppedInARow_++ == 0) {
            KaLog::warning("Analytics service %s: %zu events wait to be written, later ones are dropped",
                           service_.c_str(), limits_.maximumPending);
        }
        ++dropped_;
        return false;
    }
    if (droppedInARow_ > 0) {
        KaLog::warning("Analytics service %s: %zu events were dropped", service_.c_str(), droppedInARow_);
        droppedInARow_ = 0;
    }
    // Taken back by drain after the event is dealt with, so events already swapped out for writing
    // still count towards the limit.
    ++pending_;
    return true;
}

void AnalyticsSink::record(const std::string& name, Json::Value params) {
    Pending entry;
    entry.kind = Pending::Kind::Object;
    entry.object = std::move(params);
    recordEvent(name, std::move(entry));
}

void AnalyticsSink::record(const std::string& name, AnalyticsParameters params) {
    Pending entry;
    entry.kind = Pending::Kind::List;
    entry.list = std::move(params);
    recordEvent(name, std::move(entry));
}

void AnalyticsSink::recordEvent(const std::string& name, Pending entry) {
    if (!admit()) {
        return;
    }
    // Only the time is taken here: the line is put together and formatted on the worker.
    entry.name = name;
    entry.time = nowMilliseconds();
    handOver(std::move(entry));
}

void AnalyticsSink::handOver(Pending entry) {
    bool queueDrain = false;
    bool full = false;
    {
        std::lock_guard<std::mutex> lock(waitingMutex_);
        waiting_.push_back(std::move(entry));
        // The flag is true from here until a drain takes the list, so at most one drain is waiting
        // to collect and no entry is left without one.
        queueDrain = !drainQueued_;
        drainQueued_ = true;
        // Equality makes this true only for the entry that fills the batch, not for those after
        // it.
        full = waiting_.size() == limits_.batchSize;
    }
    // One wake for what is handed over until the worker takes it, and one more if the batch fills meanwhile.
    if (queueDrain) {
        queue_([this] { drain(); });
    } else if (full) {
        batchReady_.notify_one();
    }
}

void AnalyticsSink::drain() {
    {
        std::unique_lock<std::mutex> lock(waitingMutex_);
        // Ends at whichever comes first: the gathering time, a full batch or a hurry. The lock is
        // released while it waits, so events can still be added.
        batchReady_.wait_for(lock, limits_.gathering,
                             [this] { return hurry_ || waiting_.size() >= limits_.batchSize; });
        // Only the swap happens under the lock, so a slow disk does not block handOver. The flag
        // is cleared under the same lock: an entry added afterwards queues a new drain.
        draining_.swap(waiting_);
        drainQueued_ = false;
        hurry_ = false;
    }
    for (Pending& entry : draining_) {
        if (entry.kind == Pending::Kind::Properties) {
            properties_ = std::move(entry.object);
        } else {
            writeEvent(entry);
            // Counted down even if the line was dropped, or failed writes would fill the limit for
            // good.
            --pending_;
        }
    }
    // Leaves an empty list for the next swap to give to handOver.
    draining_.clear();
}

void AnalyticsSink::writeEvent(Pending& entry) {
    Json::Value line(Json::objectValue);
    line["event"] = entry.name;
    if (entry.kind == Pending::Kind::List) {
        Json::Value& params = line["params"] = Json::Value(Json::objectValue);
        for (const AnalyticsParameter& p : entry.list) {
            // If a key occurs twice in the list, the later value replaces the earlier one.
            params[p.key()] = p.value();
        }
    } else {
        line["params"] = std::move(entry.object);
    }
    if (!properties_.empty()) {
        line["properties"] = properties_;
    }
    line["time"] = Json::Int64(entry.time);
    if (!writer_) {
        Json::StreamWriterBuilder builder;
        // No indentation keeps each event on a single line, as the file's one-object-per-line form
        // needs.
        builder["indentation"] = "";
        builder["emitUTF8"] = true;
        writer_.reset(builder.newStreamWriter());
    }
    std::ostringstream text;
    writer_->write(line, &text);
    text << '\n';
    write(text.str());
}

void AnalyticsSink::writeOut() {
    if (path_.empty()) {
        return;
    }
    hurry();
    // Queued behind the drain that was hurried above, so the sync covers the lines it writes.
    queue_([this] { sync(); });
}

void AnalyticsSink::sync() {
    if (fd_ >= 0) {
        ::fsync(fd_);
    }
}

bool AnalyticsSink::flush() {
    if (path_.empty()) {
        return true;
    }
    if (!KaNative::MainThread::requireMayWait("Waiting for the analytics writer")) {
        // On a thread that may not wait, the events are still sent on their way, but false tells
        // the caller that they are not confirmed on disk.
        writeOut();
        return false;
    }
    hurry();
    // Shared with the task, because after a timeout this function returns while the task may still
    // run and set the promise.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> written = done->get_future();
    queue_([this, done] {
        sync();
        done->set_value();
    });
    if (written.wait_for(kFlushWait) != std::future_status::ready) {
        KaLog::error("Analytics service %s: its events could not be written in time", service_.c_str());
        return false;
    }
    return true;
}

bool AnalyticsSink::openFile() {
    // Without waiting: a FIFO in the file's place would hold the writer, and the flush at quit behind it.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd_ < 0) {
        return false;
    }
    struct stat st {};
    // Opening can succeed on something other than a regular file, such as a FIFO with a reader, so
    // the type is checked on the open descriptor.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        closeFile();
        // Set after the close, which may change errno; write puts this reason in its log message.
        errno = EINVAL;
        return false;
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags != -1) {
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    }
    // Lines are appended, so the count starts from what the file already holds.
    size_ = static_cast<size_t>(st.st_size);
    return true;
}

void AnalyticsSink::closeFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// With 3 kept files, .3 is deleted, .2 becomes .3, .1 becomes .2 and the current file becomes .1.
// Going from the highest number down keeps a rename from overwriting a file not yet moved. The
// file is left closed, and write opens a new one.
void AnalyticsSink::roll() {
    closeFile();
    if (limits_.keptFiles < 1) {
        ::unlink(path_.c_str());
        return;
    }
    ::unlink(rolledFilePath(limits_.keptFiles).c_str());
    for (int n = limits_.keptFiles - 1; n >= 1; --n) {
        ::rename(rolledFilePath(n).c_str(), rolledFilePath(n + 1).c_str());
    }
    ::rename(path_.c_str(), rolledFilePath(1).c_str());
}

void AnalyticsSink::write(const std::string& line) {
    // With a maximum of 100 and a size of 90, a line of 10 bytes still fits and one of 11 rolls.
    // The test for a size above 0 lets a line longer than the maximum go into an empty file
    // instead of rolling again.
    if (fd_ >= 0 && size_ > 0 && size_ + line.size() > limits_.maximumFileSize) {
        roll();
    }
    // Opened at the first line, after a roll, and again after a failure.
    if (fd_ < 0 && !openFile()) {
        dropLine("open", std::strerror(errno));
        return;
    }
    // A file that was already full when this run opened it rolls before it grows.
    if (size_ > 0 && size_ + line.size() > limits_.maximumFileSize) {
        roll();
        if (!openFile()) {
            dropLine("open", std::strerror(errno));
            return;
        }
    }
    const char* at = line.data();
    size_t left = line.size();
    // A write may take only part of the line, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    while (left > 0) {
        const ssize_t n = ::write(fd_, at, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            dropLine("write", n < 0 ? std::strerror(errno) : "nothing written");
            // Closing makes the next line open the file again and read its real size.
            closeFile();
            return;
        }
        at += n;
        left -= static_cast<size_t>(n);
        size_ += static_cast<size_t>(n);
    }
    writeFailed_ = false;
}

// Logs only the first failure in a row; a line written in full clears the flag, so a later failure
// is logged again.
void AnalyticsSink::dropLine(const char* action, const char* reason) {
    if (!writeFailed_) {
        KaLog::error("Analytics service %s: cannot %s %s (%s); its events are dropped until it can", service_.c_str(),
                     action, path_.c_str(), reason);
    }
    writeFailed_ = true;
    ++dropped_;
}
