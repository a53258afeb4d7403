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

struct FileLogger::State {
    std::mutex mutex;
    std::string path;
    size_t maximumSize = MAXIMUM_FILE_SIZE;
    size_t size = 0;
    int fd = -1;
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
        static const char* const levels[] = {"info", "warning", "error"};
        struct timeval tv;
        ::gettimeofday(&tv, nullptr);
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
};

void FileLogger::log(const char* text) {
    KaLog::info("%s", text ? text : "");
}

std::unique_ptr<FileLogger> FileLogger::create(size_t maximumFileSize) {
    std::string folder = KaNative::Paths::dataSubfolder("logs");
    if (folder.empty()) {
        KaLog::error("No log file: the logs folder cannot be made");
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
    state->previous = KaLog::setSink([weak](KaLog::Level level, const std::string& line) {
        if (std::shared_ptr<State> s = weak.lock()) {
            s->write(level, line);
            if (s->previous) {
                s->previous(level, line);
            }
        }
    });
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
