#pragma once
// The small JSON file layer under the user defaults, the keychain file and the notification list:
// bounded reads, atomic writes, and moving a damaged file aside instead of writing over it.

#include <json/value.h>

#include <string>

namespace KaNative::JsonFile {

enum class Status { Ok, Missing, Unreadable, Damaged };

// Larger files are taken as damaged: nothing we write comes near this.
constexpr long MAX_FILE_SIZE = 16 * 1024 * 1024;

// Reads and parses path into out.
Status read(const std::string& path, Json::Value& out);

// Parses text as read does; false when it is no JSON document.
bool parse(const char* begin, const char* end, Json::Value& out);

// Writes value atomically (temporary file, fsync, rename). mode != 0 gives the file that mode, also when
// it existed with another one. False, with a log line, when it could not be written.
bool write(const std::string& path, const Json::Value& value, unsigned mode = 0);

// Renames path to a fresh "<path>.damaged-<time>[-n]" beside it; the new path, or empty when that failed.
std::string moveAside(const std::string& path);

} // namespace KaNative::JsonFile
