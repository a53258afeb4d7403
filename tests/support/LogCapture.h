#pragma once
// Collects the engine's log lines while alive and keeps them off standard error.

#include "kaframework/ios/KaLog.h"

#include <mutex>
#include <string>
#include <vector>

namespace brixtest {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // True when some line contains the text.
    bool contains(const std::string& text) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    KaLog::Sink previous_;
};

} // namespace brixtest
