#pragma once
// Every test runs with its own fresh data folder in BRIX_HOME, removed when the test ends. The data folder lies in
// a temporary folder of the test's own, so what the program keeps beside the data folder (the keychain) goes too.

#include <string>

namespace brixtest {

// The current test's data folder, and the test's own folder that holds it (on memory-backed storage where there is
// some).
const std::string& tempHome();
const std::string& tempRoot();
// A path inside it.
std::string homePath(const std::string& name);
// The checked-in fixture folder (tests/fixtures) or a file in it.
std::string fixturePath(const std::string& name = "");

// Creates a fresh folder and points BRIX_HOME at it; the test listener calls these around each test.
void makeTempHome();
void removeTempHome();

} // namespace brixtest
