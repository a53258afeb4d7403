#pragma once
// The file logger: one log file of at most 64 KiB in the data folder, "logs/brix.log", beside the console.
// Every launch starts a new file (the old one is removed: at most one is kept); a full file is replaced by a
// new one. While a logger is set up every engine log line goes to it as well as to standard error. Lines logged
// from keepEarlyLines until the logger is set up (the damaged files found while the application starts among
// them) are kept and written first, with their own times.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class FileLogger {
public:
    static constexpr size_t MAXIMUM_FILE_SIZE = 65536;

    // One information line whose content is exactly text. Before a logger is set up it reaches the
    // console only.
    static void log(const char* text);

    // At most this many early lines are kept; a note in the log counts the ones beyond.
    static constexpr size_t MAXIMUM_EARLY_LINES = 256;
    // Keeps the engine's log lines from now on for the logger that create sets up next (they still reach
    // standard error and any sink set before).
    static void keepEarlyLines();

    // Starts the new log file and receives the engine's log lines from now on, after the kept early lines;
    // null when the file cannot be made (logged).
    static std::unique_ptr<FileLogger> create(size_t maximumFileSize = MAXIMUM_FILE_SIZE);
    // Stops receiving lines and closes the file (the file stays).
    ~FileLogger();
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    // The log files, oldest first (here: the current one).
    std::vector<std::string> logFilePaths() const;
    const std::string& currentLogFilePath() const;

    struct State;

private:
    explicit FileLogger(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// The texts of the log files, newest first, joined; files that are empty or not UTF-8 add nothing.
// When longer than limit characters, only the last limit characters.
std::string logFilesExcerpt(const std::vector<std::string>& paths, size_t limit);
