#include "kaframework/ios/KaLog.h"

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

void emit(Level level, const char* format, va_list args) {
    char buffer[1024];
    vsnprintf(buffer, sizeof buffer, format, args);
    static const char* const prefixes[] = {"info", "warning", "error"};
    std::lock_guard<std::mutex> lock(logMutex());
    if (echo) {
        std::fprintf(stderr, "[brix %s] %s\n", prefixes[static_cast<int>(level)], buffer);
    }
    if (currentSink()) {
        currentSink()(level, buffer);
    }
}

} // namespace

#define KALOG_EMIT(level)                                                                                              \
    va_list args;                                                                                                      \
    va_start(args, format);                                                                                            \
    emit(level, format, args);                                                                                         \
    va_end(args)

void info(const char* format, ...) { KALOG_EMIT(Level::Info); }
void warning(const char* format, ...) { KALOG_EMIT(Level::Warning); }
void error(const char* format, ...) { KALOG_EMIT(Level::Error); }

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

} // namespace KaLog
