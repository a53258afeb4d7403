#include "common/classes/Local/Helpers/iphone/FileLogger.h"

#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

struct LoggedLine {
    KaLog::Level level;
    struct timeval time;
    std::string text;
};

// The lines logged before the file logger exists. Installed as the log's sink, it hands each line on to the
// sink it replaced; create() recognises it by its type, takes its lines and puts its predecessor in its place.
struct EarlyLines {
    struct Kept {
        std::mutex mutex;
        std::vector<LoggedLine> lines;
        size_t dropped = 0;
        bool closed = false;
        KaLog::Sink previous;
    };
    std::shared_ptr<Kept> kept;

    void operator()(KaLog::Level level, const std::string& text) const {
        KaLog::Sink next;
        {
            std::lock_guard<std::mutex> lock(kept->mutex);
            if (!kept->closed) {
                if (kept->lines.size() < FileLogger::MAXIMUM_EARLY_LINES) {
                    LoggedLine line{level, {}, text};
                    ::gettimeofday(&line.time, nullptr);
                    kept->lines.push_back(std::move(line));
                } else {
                    ++kept->dropped;
                }
            }
            next = kept->previous;
        }
        if (next) {
            next(level, text);
        }
    }
};

} // namespace

struct FileLogger::State {
    std::mutex mutex;
    std::string path;
    size_t maximumSize = MAXIMUM_FILE_SIZE;
    size_t size = 0;
    int fd = -1;
    // The sink before ours, which receives every line after us; its own lock, as the log calls us under its own.
    std::mutex previousMutex;
    KaLog::Sink previous;

    // A fresh, empty file under the same name.
    bool startFile() {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(path.c_str());
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        size = 0;
        return fd >= 0;
    }

    void write(KaLog::Level level, const std::string& text) {
        struct timeval tv;
        ::gettimeofday(&tv, nullptr);
        write(level, tv, text);
    }

    void write(KaLog::Level level, const struct timeval& tv, const std::string& text) {
        static const char* const levels[] = {"debug", "info", "warning", "error"};
        struct tm parts;
        ::localtime_r(&tv.tv_sec, &parts);
        char stamp[40];
        size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
        std::snprintf(stamp + n, sizeof stamp - n, ".%03d", static_cast<int>(tv.tv_usec / 1000));
        std::string line = std::string(stamp) + " " + levels[static_cast<int>(level)] + " " + text;
        // No line may outgrow the file on its own. The cut keeps whole characters: a split one would leave the
        // file undecodable, and the crash reports without a log excerpt until the file rolls.
        if (line.size() + 1 > maximumSize) {
            line.resize(Unicode::utf8PrefixLength(line.data(), line.size(), maximumSize - 1));
        }
        line.push_back('\n');

        std::lock_guard<std::mutex> lock(mutex);
        if (fd < 0) {
            return;
        }
        if (size + line.size() > maximumSize && !startFile()) {
            return;
        }
        const char* p = line.data();
        size_t left = line.size();
        while (left > 0) {
            ssize_t w = ::write(fd, p, left);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                return;
            }
            p += w;
            left -= static_cast<size_t>(w);
            size += static_cast<size_t>(w);
        }
    }

    void forward(KaLog::Level level, const std::string& text) {
        KaLog::Sink next;
        {
            std::lock_guard<std::mutex> lock(previousMutex);
            next = previous;
        }
        if (next) {
            next(level, text);
        }
    }
};

void FileLogger::log(const char* text) {
    KaLog::info("%s", text ? text : "");
}

void FileLogger::keepEarlyLines() {
    auto kept = std::make_shared<EarlyLines::Kept>();
    // No lock of ours is held while the log's own is taken: the log calls the sinks under it.
    KaLog::Sink previous = KaLog::setSink(EarlyLines{kept});
    std::lock_guard<std::mutex> lock(kept->mutex);
    if (const EarlyLines* earlier = previous.target<EarlyLines>()) {
        // Called twice: the lines kept so far move over, and the chain does not grow. Our own reference keeps
        // them alive while the sink that held them is replaced.
        std::shared_ptr<EarlyLines::Kept> earlierKept = earlier->kept;
        std::lock_guard<std::mutex> earlierLock(earlierKept->mutex);
        kept->lines.insert(kept->lines.begin(), earlierKept->lines.begin(), earlierKept->lines.end());
        kept->dropped += earlierKept->dropped;
        earlierKept->closed = true;
        previous = earlierKept->previous;
    }
    kept->previous = std::move(previous);
}

std::unique_ptr<FileLogger> FileLogger::create(size_t maximumFileSize) {
    std::string folder = KaNative::Paths::dataSubfolder("logs");
    if (folder.empty()) {
        // Without a data folder at all, the paths have said so once already.
        if (!KaNative::Paths::dataFolder().empty()) {
            KaLog::error("No log file: the logs folder cannot be made");
        }
        return nullptr;
    }
    auto state = std::make_shared<State>();
    state->path = folder + "/brix.log";
    state->maximumSize = maximumFileSize < 256 ? 256 : maximumFileSize;
    if (!state->startFile()) {
        KaLog::error("Could not create the log file %s: %s", state->path.c_str(), std::strerror(errno));
        return nullptr;
    }
    // The sink holds the state, not the logger: a sink that outlives the logger writes nothing.
    std::weak_ptr<State> weak = state;
    std::vector<LoggedLine> early;
    size_t dropped = 0;
    // No lock of ours is held while the log's own is taken: the log calls the sinks under it.
    KaLog::Sink previous = KaLog::setSink([weak](KaLog::Level level, const std::string& line) {
        if (std::shared_ptr<State> s = weak.lock()) {
            s->write(level, line);
            s->forward(level, line);
        }
    });
    if (const EarlyLines* sink = previous.target<EarlyLines>()) {
        // Our own reference keeps the lines alive while the sink that held them is replaced.
        std::shared_ptr<EarlyLines::Kept> kept = sink->kept;
        std::lock_guard<std::mutex> keptLock(kept->mutex);
        early = std::move(kept->lines);
        dropped = kept->dropped;
        kept->closed = true;
        previous = kept->previous;
    }
    {
        std::lock_guard<std::mutex> lock(state->previousMutex);
        state->previous = std::move(previous);
    }
    if (!early.empty()) {
        state->write(KaLog::Level::Info, early.front().time, "Lines logged before the log file was opened:");
    }
    for (const LoggedLine& line : early) {
        state->write(line.level, line.time, line.text);
    }
    if (dropped > 0) {
        state->write(KaLog::Level::Warning, early.back().time,
                     std::to_string(dropped) + " more early lines were not kept");
    }
    return std::unique_ptr<FileLogger>(new FileLogger(std::move(state)));
}

FileLogger::FileLogger(std::shared_ptr<State> state) : state_(std::move(state)) {}

FileLogger::~FileLogger() {
    KaLog::Sink previous;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->fd >= 0) {
            ::close(state_->fd);
            state_->fd = -1;
        }
    }
    {
        std::lock_guard<std::mutex> lock(state_->previousMutex);
        previous = state_->previous;
    }
    // Hand the sink back to whoever had it before us.
    KaLog::setSink(previous);
}

std::vector<std::string> FileLogger::logFilePaths() const {
    return {state_->path};
}

const std::string& FileLogger::currentLogFilePath() const {
    return state_->path;
}

std::string logFilesExcerpt(const std::vector<std::string>& paths, size_t limit) {
    std::u32string text;
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        std::string bytes;
        bool wellFormed = false;
        if (!KaNative::FileManager::readFile(*it, bytes) || bytes.empty()) {
            continue;
        }
        std::u32string decoded = Unicode::decodeUtf8(bytes.data(), bytes.size(), &wellFormed);
        if (wellFormed) {
            text += decoded;
        }
    }
    if (text.size() <= limit) {
        return Unicode::utf32ToUtf8(text);
    }
    // The last limit characters, the final one included.
    return Unicode::utf32ToUtf8(text.substr(text.size() - limit));
}
