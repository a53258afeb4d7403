#pragma once
// Records of the player's data that failed an integrity check are kept, before they are reset, as JSON files in the
// "rejected" folder of the data folder (mode 0600), one file per rejection: nothing the player owned goes without
// a trace. Main thread.

#include <json/value.h>

#include <string>

namespace RejectedRecords {

// Writes the record as "<stem>-<local time>[-n].json"; the file's path, empty (logged) when it could not be written.
std::string keep(const std::string& stem, const Json::Value& record);

} // namespace RejectedRecords
