/*
 * Formats printf-style lines and writes them to standard error and to one replaceable sink. The
 * public logging functions hand their arguments to emit, which drops lines below the threshold,
 * formats the rest and delivers them under one mutex. That mutex guards the sink and the echo
 * flag, while the level lives in an atomic and is read without it.
 */
#include "kaframework/ios/KaLog.h"

#include "kaframework/ios/ProcessHooks.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <strings.h>

namespace KaLog {
namespace {

std::mutex& logMutex() {
    static std::mutex m;
    return m;
}

Sink& currentSink() {
    static Sink sink;
    return sink;
}

bool echo = true;

// An unset or empty variable gives Info with unknown false; only a non-empty name that levelNamed
// rejects sets unknown.
Level environmentLevel(bool& unknown) {
    const char* name = std::getenv("BRIX_LOG_LEVEL");
    Level level = Level::Info;
    unknown = name && *name && !levelNamed(name, level);
    return level;
}

struct LevelState {
    std::atomic<Level> threshold;
    // A BRIX_LOG_LEVEL that names no level, said once at the first line logged.
    std::atomic<bool> unknownName;
};

// Read from the environment at first use, which may come from another file's static initialiser.
LevelState& levelState() {
    static LevelState* state = [] {
        bool unknown = false;
        const Level level = environmentLevel(unknown);
        // Never freed, so the level can still be read while other statics are being destroyed.
        return new LevelState{level, unknown};
    }();
    return *state;
}

// The whole line, however long: a line cut short can end inside a character.
std::string formatLine(const char* format, va_list args) {
    char small[512];
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    const int needed = std::vsnprintf(small, sizeof small, format, args);
    std::string line;
    if (needed < 0) {
        line = format;
    } else if (static_cast<size_t>(needed) < sizeof small) {
        line.assign(small, static_cast<size_t>(needed));
    } else {
        // needed excludes the terminator: 511 characters fit in small, 512 come here, and the
        // second pass writes its zero over the string's own terminator.
        line.resize(static_cast<size_t>(needed));
        std::vsnprintf(line.data(), line.size() + 1, format, again);
    }
    va_end(again);
    return line;
}

void emit(Level level, const char* format, va_list args) {
    if (!isEnabled(level)) {
        return;
    }
    const std::string line = formatLine(format, args);
    static const char* const prefixes[] = {"debug", "info", "warning", "error"};
    // exchange clears the flag before warning re-enters emit, which ends the recursion after one
    // level. This must stay ahead of the lock, because the nested call takes the same
    // non-recursive mutex.
    if (levelState().unknownName.exchange(false)) {
        warning("BRIX_LOG_LEVEL='%s' is not debug, info, warning or error: logging at info",
                std::getenv("BRIX_LOG_LEVEL"));
    }
    std::lock_guard<std::mutex> lock(logMutex());
    if (echo) {
        std::fprintf(stderr, "[brix %s] %s\n", prefixes[static_cast<int>(level)], line.c_str());
    }
    // The sink runs with the mutex held, so it must not log an enabled line or call setSink or
    // setEchoToStderr.
    if (currentSink()) {
        currentSink()(level, line);
    }
}

} // namespace

#define KALOG_EMIT(level)                                                                                              \
    va_list args;                                                                                                      \
    va_start(args, format);                                                                                            \
    emit(level, format, args);                                                                                         \
    va_end(args)

void debug(const char* format, ...) {
    KALOG_EMIT(Level::Debug);
}
void info(const char* format, ...) {
    KALOG_EMIT(Level::Info);
}
void warning(const char* format, ...) {
    KALOG_EMIT(Level::Warning);
}
void error(const char* format, ...) {
    KALOG_EMIT(Level::Error);
}

Sink setSink(Sink sink) {
    std::lock_guard<std::mutex> lock(logMutex());
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

void setLevel(Level level) {
    levelState().threshold.store(level);
}

Level level() {
    return levelState().threshold.load();
}

bool isEnabled(Level level) {
    // Depends on Level being declared from least to most severe.
    return level >= levelState().threshold.load();
}

bool levelNamed(const char* name, Level& level) {
    static const struct {
        const char* name;
        Level level;
    } names[] = {{"debug", Level::Debug}, {"info", Level::Info}, {"warning", Level::Warning}, {"error", Level::Error}};
    for (const auto& n : names) {
        if (name && strcasecmp(name, n.name) == 0) {
            level = n.level;
            return true;
        }
    }
    return false;
}

void setEchoToStderr(bool on) {
    std::lock_guard<std::mutex> lock(logMutex());
    echo = on;
}

PROCESS_HOOK_RESET(ProcessHook::LogSink, [] {
    setSink(nullptr);
    setEchoToStderr(true);
    // Reads the environment again and rearms the notice about an unknown name.
    bool unknown = false;
    setLevel(environmentLevel(unknown));
    levelState().unknownName.store(unknown);
})

} // namespace KaLog
