// A FIFO put in the place of one of the game's files (the keychain, the preferences, the transactions file, the cloud
// file, any file read whole) is never waited on: its reader refuses it at once, unread, says so in one log line
// naming it, and takes what it does with a file it cannot read. Before, the open alone waited for a writer that
// never came, and the start or the quit with it.

#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/Keychain.h"
#include "kaframework/core/platform/LocalStore.h"
#include "kaframework/core/platform/OutsideFile.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/ios/FileManager.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace KaNative;

namespace {

bool isFifo(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

size_t linesNaming(const brixtest::LogCapture& log, const std::string& path) {
    const std::vector<std::string> lines = log.lines();
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(path) != l.npos; }));
}

TEST(DataFilesAsFifos, EachReaderRefusesAFifoAtOnceWithOneLineAndTakesItsFallback) {
    struct Case {
        const char* name;
        // The FIFO's path; made before the case's preparation runs.
        std::function<std::string()> path;
        // Runs the reader; true when it took the fallback of an unreadable file.
        std::function<bool(const std::string& path)> read;
        // Whether the FIFO is still in place afterwards (false: moved aside as damaged).
        bool kept;
    };
    const Case cases[] = {
        {"the keychain: no device identifier this run", [] { return Keychain::path(); },
         [](const std::string&) {
             DeviceUUID::forgetCachedUUID();
             std::string problem;
             const bool none = DeviceUUID::getUUID(&problem).empty();
             return none && problem.find("not a file") != std::string::npos;
         },
         true},
        {"the preferences: moved aside, defaults", [] { return brixtest::homePath(UserDefaults::FILE_NAME); },
         [](const std::string& path) {
             UserDefaults defaults(path);
             defaults.setInteger(1, "K");
             return defaults.integerForKey("K") == 1 && defaults.synchronize();
         },
         false},
        {"the transactions file: left as it is, nothing waits",
         [] {
             // The install's key exists, so the file is opened.
             DeviceUUID::forgetCachedUUID();
             EXPECT_FALSE(LocalStore::digestOfText("").empty());
             return Paths::dataPath(LocalStore::TRANSACTIONS_FILE);
         },
         [](const std::string&) {
             LocalStore::defaultQueue().reset();
             return LocalStore::defaultQueue().unfinished().empty();
         },
         true},
        {"the cloud file, read off the main thread: not read", [] { return brixtest::homePath("cloud.json"); },
         [](const std::string& path) {
             JsonFile::LoadOptions options;
             options.what = "Cloud file";
             OutsideFile::Result result;
             Json::Value out;
             std::thread reader([&] { result = OutsideFile::loadJson(path, out, options); });
             reader.join();
             return result.load == OutsideFile::Load::Failed && out.empty();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.path();
        ASSERT_FALSE(path.empty());
        ::unlink(path.c_str());
        ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
        brixtest::LogCapture log;
        EXPECT_TRUE(c.read(path));
        EXPECT_EQ(1u, linesNaming(log, path)) << "one line";
        EXPECT_TRUE(log.contains("not a file"));
        EXPECT_EQ(c.kept, isFifo(path));
        ::unlink(path.c_str());
    }
}

// The one door every whole-file read goes through: a FIFO or a folder is no file, found without waiting.
TEST(DataFilesAsFifos, TheFileLayerTellsAFifoOrAFolderFromAFile) {
    const std::string fifo = brixtest::homePath("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const std::string file = brixtest::homePath("file");
    std::ofstream(file) << "bytes";
    std::string out = "old";
    EXPECT_EQ(FileManager::ReadStatus::NotAFile, FileManager::readFile(fifo, out).status);
    EXPECT_EQ("", out);
    EXPECT_EQ(FileManager::ReadStatus::NotAFile, FileManager::readFile(brixtest::tempHome(), out).status);
    ASSERT_TRUE(FileManager::readFile(file, out));
    EXPECT_EQ("bytes", out);
}

// An item that is there but no text is not missing: nothing new is made over it, and the caller hears why.
TEST(DataFilesAsFifos, AKeychainItemThatIsNoTextIsNotTakenForAMissingOne) {
    ASSERT_TRUE(Keychain::add("other", "x"));
    std::ofstream(Keychain::path(), std::ios::trunc) << R"({"item": 5})";
    std::string value;
    std::string why;
    EXPECT_EQ(Keychain::Status::Failed, Keychain::read("item", value, &why));
    EXPECT_NE(std::string::npos, why.find("\"item\" as no text")) << why;
    EXPECT_FALSE(Keychain::add("item", "new"));
    EXPECT_EQ(Keychain::Status::NotFound, Keychain::read("absent", value));
}

} // namespace
