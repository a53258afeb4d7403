#pragma once
// The keychain: small secrets by item name (the device identifier, the seed the cloud balances are bound to) in one
// file, mode 0600, kept beside the data folder rather than in it, so that wiping the data folder (a reinstall)
// leaves them: "<data folder>-keychain.json", e.g. ~/.local/share/brix-keychain.json. A keychain that an earlier
// build kept inside the data folder is moved out on first use.
// A file that others may read is tightened. A damaged or unreadable one is left where it is by read: the caller
// decides whether it may be given up (add moves a damaged one aside); an unreadable one is never written over.

#include <string>

namespace KaNative::Keychain {

// Where earlier builds kept the file: this name inside the data folder.
constexpr const char* OLD_FILE_NAME = "keychain.json";
// Appended to the data folder's path to name the file beside it.
constexpr const char* FILE_SUFFIX = "-keychain.json";

// The file's path; empty when there is no data folder. Moves a file of an earlier build out of the data folder
// when there is none beside it yet.
std::string path();

enum class Status { Found, NotFound, Damaged, Failed };

// Failed: the file exists but cannot be used (a folder in its place, no permission, the item there but not a text),
// or there is no data folder.
// Damaged: the file is no keychain (not JSON, empty, larger than the reader takes); it is left in place and
// logged by the caller. why (when given) says what went wrong in both.
Status read(const std::string& item, std::string& value, std::string* why = nullptr);

// Adds an item that does not exist yet; false when it exists already or the file cannot be written. A damaged
// file is moved aside first (logged): only a caller that may give up its items adds.
bool add(const std::string& item, const std::string& value);

} // namespace KaNative::Keychain
