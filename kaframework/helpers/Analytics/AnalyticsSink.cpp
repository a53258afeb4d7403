#include "kaframework/helpers/Analytics/AnalyticsSink.h"

#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaLog.h"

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

// How long a flush waits for the worker: a disk that takes longer is not waited for at quit.
constexpr auto kFlushWait = std::chrono::seconds(5);

int64_t nowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

AnalyticsSink::AnalyticsSink(const std::string& service, Limits limits) : service_(service), limits_(limits) {
    path_ = KaNative::Paths::dataPath("analytics-" + service + ".jsonl");
    if (path_.empty()) {
        KaLog::warning("Analytics service %s: no data folder, its events are not kept", service.c_str());
    }
}

AnalyticsSink::~AnalyticsSink() {
    if (droppedInARow_ > 0) {
        KaLog::warning("Analytics service %s: %zu events were dropped", service_.c_str(), droppedInARow_);
    }
    queue_([this] { closeFile(); });
}

void AnalyticsSink::setProperties(const Json::Value& properties) {
    // The worker adds them to each line it writes, so they change in its order.
    queue_([this, properties] { properties_ = properties; });
}

std::string AnalyticsSink::rolledFilePath(int n) const {
    const std::string stem = path_.substr(0, path_.size() - std::strlen(".jsonl"));
    return stem + "." + std::to_string(n) + ".jsonl";
}

void AnalyticsSink::record(const std::string& name, Json::Value params) {
    if (path_.empty()) {
        return;
    }
    if (pending_.load() >= limits_.maximumPending) {
        if (droppedInARow_++ == 0) {
            KaLog::warning("Analytics service %s: %zu events wait to be written, later ones are dropped",
                           service_.c_str(), limits_.maximumPending);
        }
        ++dropped_;
        return;
    }
    if (droppedInARow_ > 0) {
        KaLog::warning("Analytics service %s: %zu events were dropped", service_.c_str(), droppedInARow_);
        droppedInARow_ = 0;
    }
    // Only the time is taken here: the line is put together and formatted on the worker.
    const Json::Int64 time = nowMilliseconds();
    ++pending_;
    queue_([this, name, params = std::move(params), time]() mutable {
        Json::Value line(Json::objectValue);
        line["event"] = name;
        line["params"] = std::move(params);
        if (!properties_.empty()) {
            line["properties"] = properties_;
        }
        line["time"] = time;
        if (!writer_) {
            Json::StreamWriterBuilder builder;
            builder["indentation"] = "";
            builder["emitUTF8"] = true;
            writer_.reset(builder.newStreamWriter());
        }
        std::ostringstream text;
        writer_->write(line, &text);
        text << '\n';
        write(text.str());
        --pending_;
    });
}

bool AnalyticsSink::flush() {
    if (path_.empty()) {
        return true;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> written = done->get_future();
    queue_([this, done] {
        if (fd_ >= 0) {
            ::fsync(fd_);
        }
        done->set_value();
    });
    if (written.wait_for(kFlushWait) != std::future_status::ready) {
        KaLog::error("Analytics service %s: its events could not be written in time", service_.c_str());
        return false;
    }
    return true;
}

bool AnalyticsSink::openFile() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        return false;
    }
    struct stat st {};
    size_ = ::fstat(fd_, &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
    return true;
}

void AnalyticsSink::closeFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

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
    while (left > 0) {
        const ssize_t n = ::write(fd_, at, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            dropLine("write", n < 0 ? std::strerror(errno) : "nothing written");
            closeFile();
            return;
        }
        at += n;
        left -= static_cast<size_t>(n);
        size_ += static_cast<size_t>(n);
    }
    writeFailed_ = false;
}

void AnalyticsSink::dropLine(const char* action, const char* reason) {
    if (!writeFailed_) {
        KaLog::error("Analytics service %s: cannot %s %s (%s); its events are dropped until it can", service_.c_str(),
                     action, path_.c_str(), reason);
    }
    writeFailed_ = true;
    ++dropped_;
}
