// Every JSON file the data folder keeps goes through one reader: whatever is wrong with the file (bad text, a
// nesting too deep for the parser, which it reports by throwing, another kind of value) makes it damaged: moved
// aside untouched, logged, and the file's defaults serve. Nothing escapes as an exception.

#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/CloudKeyValueStore.h"
#include "kaframework/core/platform/Keychain.h"
#include "kaframework/core/platform/LocalNotification.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/ios/FileManager.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include "tests/kaframework/core/platform/FileText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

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
        // Only a caller that may give up its items moves a damaged keychain aside.
        {"keychain", Keychain::path, [] { return Keychain::add("item", "value"); }},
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

namespace {

// What the file and its temporary file looked like in the middle of a write (the write fault is called there).
struct MidWrite {
    bool fileExisted = false;
    std::string fileText;
    unsigned temporaryMode = 0;
};
MidWrite midWrite;

int lookMidWrite(const std::string& path) {
    midWrite = MidWrite();
    midWrite.fileExisted = std::filesystem::exists(path);
    if (midWrite.fileExisted) {
        midWrite.fileText = brixtest::readFile(path);
    }
    const std::filesystem::path file(path);
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().rfind(file.filename().string() + ".tmp", 0) == 0) {
            struct stat st;
            midWrite.temporaryMode = ::stat(entry.path().c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
        }
    }
    return 0;
}

} // namespace

// A kill at any moment of a write leaves the old file or the new one: the file is not touched (not even made)
// before the rename, and the temporary file has the wanted mode before it holds a byte.
TEST(JsonFile, AWriteLeavesTheFileAloneUntilItsRename) {
    const std::string path = brixtest::homePath("private.json");
    FileManager::setWriteFault(&lookMidWrite);
    ASSERT_TRUE(JsonFile::writeText(path, "{\"a\": 1}\n", 0600));
    EXPECT_FALSE(midWrite.fileExisted);
    EXPECT_EQ(0600u, midWrite.temporaryMode);
    EXPECT_EQ("{\"a\": 1}\n", brixtest::readFile(path));

    ::chmod(path.c_str(), 0644);
    ASSERT_TRUE(JsonFile::writeText(path, "{\"a\": 2}\n", 0600));
    EXPECT_TRUE(midWrite.fileExisted);
    EXPECT_EQ("{\"a\": 1}\n", midWrite.fileText);
    EXPECT_EQ(0600u, midWrite.temporaryMode);
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    FileManager::setWriteFault(nullptr);
}

// The temporary files of writes that a kill cut short go at the next read of their file; one young enough to be
// another process's write under way stays.
TEST(JsonFile, ReadsRemoveTheTemporaryFilesOfWritesCutShort) {
    struct File {
        const char* name;
        std::function<std::string()> path;
        std::function<void()> read;
    };
    const File files[] = {
        {LocalNotification::FILE_NAME, [] { return brixtest::homePath(LocalNotification::FILE_NAME); },
         [] { LocalNotification::scheduled(); }},
        {"keychain", Keychain::path,
         [] {
             std::string value;
             Keychain::read("item", value);
         }},
        {CloudKeyValueStore::FILE_NAME, [] { return brixtest::homePath(CloudKeyValueStore::FILE_NAME); },
         [] {
             CloudKeyValueStore store;
             store.dictionaryForKey("GAME_PROGRESS");
         }},
    };
    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = file.path();
        const std::string stale = path + ".tmpAbC123";
        const std::string young = path + ".tmpXyZ789";
        std::ofstream(stale) << "{\"cut";
        std::ofstream(young) << "{\"under";
        std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() -
                                                    std::chrono::seconds(JsonFile::STALE_TEMPORARY_SECONDS + 5));
        brixtest::LogCapture log;
        file.read();
        EXPECT_FALSE(std::filesystem::exists(stale));
        EXPECT_TRUE(std::filesystem::exists(young));
        EXPECT_TRUE(log.contains("Removed 1 unfinished temporary file of " + path));
        std::filesystem::remove(young);
    }
}

namespace {

// Another program's write, done while a load has read the file and not judged it yet.
void (*otherWriter)(const std::string& path) = nullptr;
void writeMeanwhile(const std::string& path) {
    if (otherWriter) {
        otherWriter(path);
        otherWriter = nullptr;
    }
}

void putBackTime(const std::string& path, const struct stat& before) {
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

} // namespace

// What was read was damaged (a write in place caught halfway), but another program rewrote the file meanwhile: the
// file standing there now may be good and stays where it is; only the file that was read goes aside.
TEST(JsonFile, OnlyTheFileThatWasReadIsMovedAside) {
    static const std::string damaged = "{\"a\":[}";
    static const std::string good = "{\"a\":1}";
    ASSERT_EQ(damaged.size(), good.size());
    struct Case {
        const char* name;
        void (*write)(const std::string& path);
        bool movedAside;
    };
    const Case cases[] = {
        {"left as it was read", nullptr, true},
        {"rewritten in place",
         [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::trunc) << good << ' '; },
         false},
        // Same identity, size and time: only the bytes tell.
        {"rewritten in place within the same clock tick",
         [](const std::string& path) {
             struct stat before {};
             ::stat(path.c_str(), &before);
             std::ofstream(path, std::ios::binary | std::ios::in) << good;
             putBackTime(path, before);
         },
         false},
        {"replaced by rename", [](const std::string& path) { JsonFile::write(path, Json::Value(Json::objectValue)); },
         false},
    };
    const std::string path = brixtest::homePath("cloud.json");
    JsonFile::setReadHook(writeMeanwhile);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        for (const std::string& aside : movedAside(path)) {
            std::filesystem::remove(aside);
        }
        std::ofstream(path, std::ios::binary) << damaged;
        otherWriter = c.write;
        JsonFile::LoadOptions options;
        options.what = "Cloud store";
        Json::Value out;
        brixtest::LogCapture log;
        EXPECT_EQ(c.movedAside ? JsonFile::Load::MovedAside : JsonFile::Load::Failed,
                  JsonFile::load(path, out, options));
        EXPECT_EQ(c.movedAside ? 1u : 0u, movedAside(path).size());
        EXPECT_EQ(!c.movedAside, std::filesystem::exists(path));
        if (!c.movedAside) {
            EXPECT_TRUE(log.contains("changed while it was read"));
            Json::Value now;
            EXPECT_EQ(JsonFile::Status::Ok, JsonFile::read(path, now)) << "what the other program wrote is whole";
        }
    }
    JsonFile::setReadHook(nullptr);
}
