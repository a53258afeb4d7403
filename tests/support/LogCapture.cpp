/*
 * Swaps the engine's log sink for one that stores each line, and puts the former sink back at the
 * end. One mutex guards the lines, so other threads may log while a test reads.
 */
#include "tests/support/LogCapture.h"

namespace brixtest {

LogCapture::LogCapture() {
    previous_ = KaLog::setSink([this](KaLog::Level, const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    });
    KaLog::setEchoToStderr(false);
}

LogCapture::~LogCapture() {
    KaLog::setSink(std::move(previous_));
    KaLog::setEchoToStderr(true);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, which stays unchanged while logging goes on.
    return lines_;
}

bool LogCapture::contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : lines_) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace brixtest
