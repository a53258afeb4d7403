#pragma once
// The cloud record reader. The record ("GAME_PROGRESS") comes from outside: another device, another build, or
// a file anyone can edit. Before any slot sees it, every entry is checked against what its key may hold (type
// and range: a level status 0..31, a pack status 0..2, a flag 0 or 1, a percent 0..100, counters not
// negative, a cohort date d.m.y, lists of ids, short texts, the balances and their companions). An entry that
// fails is dropped, with one log line for the record, so garbage never becomes local progress and the next
// save no longer carries it. Entries of keys this build does not know are kept as they are (numbers and
// texts only) and never applied locally.

#include <json/value.h>

#include <string>

class KaDictionary;

namespace BrixCloudRecord {

constexpr const char* RECORD_KEY = "GAME_PROGRESS";
// More entries than this are not ours: the rest is dropped.
constexpr int MAX_ENTRIES = 20000;

// Autoreleased dictionary of the valid entries (numbers as integer or double KaNumbers, texts as KaStrings);
// a record that is not an object gives an empty one.
KaDictionary* read(const Json::Value& record);
// Builds the table of what each known key may hold, from the game's own objects: on the main thread, before any
// check runs on another thread.
void prepareChecks();
// The same valid entries as plain data (no objects: any thread, such as the cloud store's, once prepareChecks ran).
Json::Value validEntries(const Json::Value& record);
// The record as a save of read(record) with entries added over it would write it, without an object made: the
// cloud store's thread works it out at a purchase.
Json::Value withEntries(const Json::Value& record, const Json::Value& entries);

// The entry's verdict, exposed for tests: empty when valid, else why not.
std::string checkEntry(const std::string& key, const Json::Value& value);

// A cohort text "day.month.year" with each part in range; split into its parts.
bool parseCohortDay(const std::string& text, int& day, int& month, int& year);

} // namespace BrixCloudRecord
