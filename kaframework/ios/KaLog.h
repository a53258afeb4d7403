#pragma once
// The engine's log: every subsystem reports through these, never through printf.
// Lines go to standard error; a sink (the file logger, a test) can also receive them.

#include <functional>
#include <string>

namespace KaLog {

enum class Level { Info, Warning, Error };

using Sink = std::function<void(Level level, const std::string& line)>;

void info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the extra sink (empty function = none); returns the previous one.
Sink setSink(Sink sink);

// Standard error output on or off (tests that provoke errors on purpose keep their output quiet).
void setEchoToStderr(bool echo);

} // namespace KaLog
