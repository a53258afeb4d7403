// Every JSON file the data folder keeps goes through one reader: whatever is wrong with the file (bad text, a
// nesting too deep for the parser, which it reports by throwing, another kind of value) makes it damaged: moved
// aside untouched, logged, and the file's defaults serve. Nothing escapes as an exception.

#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/CloudKeyValueStore.h"
#include "kaframework/core/platform/Keychain.h"
#include "kaframework/core/platform/LocalNotification.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include "tests/kaframework/core/platform/FileText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace KaNative;

namespace {

// The files beside path that a damaged one was moved to.
std::vector<std::string> movedAside(const std::string& path) {
    const std::filesystem::path file(path);
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().rfind(file.filename().string() + ".damaged-", 0) == 0) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

std::string nested(int depth) {
    return "{\"a\":" + std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']') +
           "}";
}

} // namespace

TEST(JsonFile, EveryFileOfTheDataFolderTakesAnythingWrongAsDamaged) {
    struct Reader {
        const char* name;
        std::function<std::string()> path;
        // Reads the file as the program does; true when it answered the file's defaults.
        std::function<bool()> read;
    };
    auto inHome = [](const char* name) { return [name] { return brixtest::homePath(name); }; };
    const Reader readers[] = {
        {UserDefaults::FILE_NAME, inHome(UserDefaults::FILE_NAME),
         [] { return UserDefaults(brixtest::homePath(UserDefaults::FILE_NAME)).allKeys().empty(); }},
        {"keychain", Keychain::path,
         [] {
             std::string value;
             return Keychain::read("item", value) == Keychain::Status::NotFound;
         }},
        {LocalNotification::FILE_NAME, inHome(LocalNotification::FILE_NAME),
         [] { return LocalNotification::scheduled().empty(); }},
        {CloudKeyValueStore::FILE_NAME, inHome(CloudKeyValueStore::FILE_NAME),
         [] {
             CloudKeyValueStore store;
             return store.dictionaryForKey("GAME_PROGRESS").isNull();
         }},
    };
    const std::string texts[] = {
        nested(100000), // beyond jsoncpp's own limit of 1000
        nested(300),    // beyond ours
        "{\"a\": 1,",   // cut short
        "[{\"a\": 1}]", // no object
    };
    for (const Reader& reader : readers) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::string(reader.name) + " holding " + text.substr(0, 20));
            brixtest::removeTempHome();
            brixtest::makeTempHome();
            const std::string path = reader.path();
            std::ofstream(path, std::ios::binary) << text;
            brixtest::LogCapture log;
            EXPECT_TRUE(reader.read());
            EXPECT_TRUE(log.contains("is damaged: moved it to")) << (log.lines().empty() ? "" : log.lines()[0]);
            std::vector<std::string> aside = movedAside(path);
            ASSERT_EQ(1u, aside.size());
            EXPECT_EQ(text, brixtest::readFile(aside[0]));
        }
    }
}

TEST(JsonFile, TheLoadSaysWhatItFoundAndKeepsABundledFileInPlace) {
    const std::string path = brixtest::homePath("file.json");
    Json::Value out;
    JsonFile::LoadOptions options;
    options.what = "Test file";
    EXPECT_EQ(JsonFile::Load::Missing, JsonFile::load(path, out, options));
    EXPECT_TRUE(out.isObject() && out.empty());

    std::ofstream(path) << "{\"k\": [1, 2]}";
    std::string text;
    options.text = &text;
    EXPECT_EQ(JsonFile::Load::Ok, JsonFile::load(path, out, options));
    EXPECT_EQ(2u, out["k"].size());
    EXPECT_EQ("{\"k\": [1, 2]}", text);

    std::ofstream(path) << nested(2000);
    options.keepInPlace = true;
    options.fallback = "defaults apply";
    brixtest::LogCapture log;
    EXPECT_EQ(JsonFile::Load::MovedAside, JsonFile::load(path, out, options));
    EXPECT_TRUE(out.isObject() && out.empty());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(movedAside(path).empty());
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_EQ(0u, log.lines()[0].find("Test file " + path + " is damaged ("));
    EXPECT_NE(std::string::npos, log.lines()[0].find("; defaults apply"));
}
