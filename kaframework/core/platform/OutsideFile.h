#pragma once
// The one way in for files that come from outside this install (another install's cloud file, a record another
// program leaves in the data folder): looked at first (size, modification time and identity, one stat, any thread),
// so that an unchanged file is never read again; bounded by its size before a byte is read; and read and parsed
// only off the main thread. A main-thread caller is refused with a log line (the test run stops there).

#include "kaframework/core/platform/JsonFile.h"

#include <cstdint>
#include <string>

namespace KaNative::OutsideFile {

// What stat says of a path: enough to tell that the file changed without reading it. A file replaced by rename is
// another file even with the same size and time.
struct Stamp {
    bool exists = false;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const Stamp&) const = default;
};

// One stat; a missing path gives a stamp that does not exist. Cheap enough for the main thread.
Stamp stampOf(const std::string& path);

enum class Load {
    Unchanged, // the stamp is the known one: nothing was read
    Refused,   // asked on the main thread: nothing was read (logged)
    Ok,        // out holds the file's object
    Missing,   // no file; out is an empty object
    MovedAside,
    Failed, // as JsonFile::Load: out is empty and the file must not be written over
};

struct Result {
    Load load = Load::Refused;
    // The file's stamp as it was before it was read (a move aside gives the stamp of what is at the path after).
    Stamp stamp;
};

// Reads the JSON object at path as JsonFile::load does (options.maxBytes bounds it before it is read; a damaged
// file is moved aside or kept in place as the options say), unless its stamp equals known (when given).
Result loadJson(const std::string& path, Json::Value& out, const JsonFile::LoadOptions& options,
                const Stamp* known = nullptr);

} // namespace KaNative::OutsideFile
