#pragma once
// The built-in words the integrity digests are made with. Each is a setting: the environment may give another
// value (the same one on every launch that must read older records), else the built-in default holds. A value
// of the wrong form is refused with a log line and the default is used.
//   BRIX_RECORD_SALT          10 ASCII characters: the salt of the secure values' digest
//   BRIX_CONSUMABLES_SUFFIX   4 lower-case letters: the companion word of the cloud balances
//   BRIX_LEVEL_PHRASE         24 characters: the phrase of the level statuses' companion hash
//   BRIX_LEVEL_SUFFIX         5 characters: the suffix of that hash

#include <string>

namespace IntegritySettings {

std::string recordSalt();
std::string consumablesSuffix();
std::string levelStatusPhrase();
std::string levelStatusSuffix();
// A setting of the wrong form is logged again at its next use (tests, between two of them).
void forgetWarnings();

} // namespace IntegritySettings
