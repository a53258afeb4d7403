#pragma once
// The engine's log: every subsystem reports through these, never through printf.
// Lines go to standard error; a sink (the file logger, a test) can also receive them. Lines below the log's level
// go nowhere: debug lines (developer traces, details of the libraries under us) are off unless BRIX_LOG_LEVEL says
// "debug"; it also takes "info" (the default), "warning" and "error".

#include <functional>
#include <string>

namespace KaLog {

enum class Level { Debug, Info, Warning, Error };

using Sink = std::function<void(Level level, const std::string& line)>;

void debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the extra sink (empty function = none); returns the previous one.
Sink setSink(Sink sink);

// The lowest level that is written; at first the one BRIX_LOG_LEVEL names, else Info.
void setLevel(Level level);
Level level();
// Whether a line of that level would be written (a caller can skip building an expensive line).
bool isEnabled(Level level);
// The level a BRIX_LOG_LEVEL value names; false for any other text.
bool levelNamed(const char* name, Level& level);

// Standard error output on or off (tests that provoke errors on purpose keep their output quiet).
void setEchoToStderr(bool echo);

} // namespace KaLog
