#include "kaframework/ios/KaLog.h"

#include "kaframework/ios/ProcessHooks.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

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

// The whole line, however long: a line cut short can end inside a character.
std::string formatLine(const char* format, va_list args) {
    char small[512];
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(small, sizeof small, format, args);
    std::string line;
    if (needed < 0) {
        line = format;
    } else if (static_cast<size_t>(needed) < sizeof small) {
        line.assign(small, static_cast<size_t>(needed));
    } else {
        line.resize(static_cast<size_t>(needed));
        std::vsnprintf(line.data(), line.size() + 1, format, again);
    }
    va_end(again);
    return line;
}

void emit(Level level, const char* format, va_list args) {
    const std::string line = formatLine(format, args);
    static const char* const prefixes[] = {"info", "warning", "error"};
    std::lock_guard<std::mutex> lock(logMutex());
    if (echo) {
        std::fprintf(stderr, "[brix %s] %s\n", prefixes[static_cast<int>(level)], line.c_str());
    }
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

void setEchoToStderr(bool on) {
    std::lock_guard<std::mutex> lock(logMutex());
    echo = on;
}

PROCESS_HOOK_RESET(ProcessHook::LogSink, [] {
    setSink(nullptr);
    setEchoToStderr(true);
})

} // namespace KaLog
