#pragma once
// The small JSON file layer under every JSON file the program keeps (user defaults, keychain, notification list,
// cloud file, local Game Center, configuration cache): one bounded reader that turns anything wrong with a file
// into "damaged" (moved aside, logged, the caller's fallback), and atomic writes.

#include <json/value.h>

#include <string>

namespace KaNative::JsonFile {

enum class Status { Ok, Missing, Unreadable, Damaged };

// Larger files are taken as damaged: nothing we write comes near this.
constexpr long MAX_FILE_SIZE = 16 * 1024 * 1024;

// Reads and parses path into out; on Damaged or Unreadable *reason says why, text (when asked) gets the bytes read.
// A file larger than maxBytes is damaged, and not read.
Status read(const std::string& path, Json::Value& out, std::string* reason = nullptr, std::string* text = nullptr,
            long maxBytes = MAX_FILE_SIZE);

// Parses text as read does; false when it is no JSON document (too deep a nesting included).
bool parse(const char* begin, const char* end, Json::Value& out);

// What load found, and did.
enum class Load {
    Ok,         // out holds the file's object
    Missing,    // no file; out is an empty object
    MovedAside, // the file was damaged: moved aside (or, kept in place, left alone) and logged; out is empty
    Failed,     // the file cannot be read, or was damaged and could not be moved aside (logged): out is empty,
                // and the caller must not write over it
};

struct LoadOptions {
    // The start of the log lines: "Preferences file", "Keychain file", ...
    const char* what = "File";
    // What the caller does instead, after the log line's semicolon ("starting from defaults"); may be empty.
    const char* fallback = "";
    // A file that cannot be read (a folder in its place) is damaged too, and moved aside.
    bool unreadableIsDamaged = false;
    // Files of the bundle are the installation's: a damaged one is logged and left where it is.
    bool keepInPlace = false;
    // When set, receives the file's bytes as read (signed files check them).
    std::string* text = nullptr;
    // A larger file is damaged, and not read (files from outside are bounded nearer what they hold).
    long maxBytes = MAX_FILE_SIZE;
};

// The one reader of the JSON object files: a file that is no JSON object (not JSON, nested too deep, larger than
// MAX_FILE_SIZE, another kind of value) is damaged: moved aside as "<path>.damaged-<time>", never written over,
// with one log line saying what, why and where it went. Only the file that was read goes aside: one that another
// program rewrote or replaced meanwhile (its identity, size, time or bytes differ) stays, and load answers Failed.
// Temporary files of earlier writes cut short (older than STALE_TEMPORARY_SECONDS: another process may be writing the
// file now) are removed first.
Load load(const std::string& path, Json::Value& out, const LoadOptions& options);

// Writes value atomically (temporary file, fsync, rename). mode != 0 gives the file that mode, also when
// it existed with another one. False, with a log line, when it could not be written, or when its text would be
// larger than MAX_FILE_SIZE: the reader would take such a file as damaged, so the file on disk stays as it was.
bool write(const std::string& path, const Json::Value& value, unsigned mode = 0);
// The text write puts in the file.
std::string text(const Json::Value& value);
// The same value without spaces or line breaks (a file near its bound that its indented form would pass).
std::string compactText(const Json::Value& value);
// write for a text made by text(); false without a log line when the text is over MAX_FILE_SIZE (the caller says).
bool writeText(const std::string& path, const std::string& text, unsigned mode = 0);

// Tests: hook(path) runs after each load has read path and before it judges what it read (another program
// rewriting the file at that moment). Null, as at start: nothing runs.
using ReadHook = void (*)(const std::string& path);
void setReadHook(ReadHook hook);

// Renames path to a fresh "<path>.damaged-<time>[-n]" beside it; the new path, or empty when that failed.
std::string moveAside(const std::string& path);

// A write holds its temporary file for moments: one this old was left by a run that died.
constexpr int STALE_TEMPORARY_SECONDS = 60;

// Removes the temporary files ("<path>.tmp*") that a write cut short by a kill left beside path, those at least
// minAgeSeconds old (0: all, for a file no other process writes); how many.
int removeStaleTemporaries(const std::string& path, int minAgeSeconds = 0);

} // namespace KaNative::JsonFile
