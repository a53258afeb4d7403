#pragma once
// The keychain: small secrets by item name in "keychain.json" in the data folder, mode 0600.
// A file that others may read is tightened; a damaged one is moved aside; an unreadable one is never
// written over (the caller then works without it for this process).

#include <string>

namespace KaNative::Keychain {

constexpr const char* FILE_NAME = "keychain.json";

enum class Status { Found, NotFound, Failed };

Status read(const std::string& item, std::string& value);

// Adds an item that does not exist yet; false when it exists already or the file cannot be written.
bool add(const std::string& item, const std::string& value);

} // namespace KaNative::Keychain
