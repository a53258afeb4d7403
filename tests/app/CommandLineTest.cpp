/*
 * Checks how the program's arguments become a CommandLine, and how the folders it names are
 * accepted or refused. The tests go through the parse helper, which puts a program name in front,
 * and then read the fields of the result. The last test carries the parsed line on to
 * prepareFolders, with real files in a temporary home and the two environment variables set anew
 * for each case. An empty string from that call means the folders were accepted; otherwise it is
 * the whole message.
 */
#include "app/CommandLine.h"
#include "kaframework/core/platform/Paths.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace {

// The vector is taken by value so that the program name can go in at index 0, where argv holds it
// by convention: parse({}) passes an argc of 1. The argument strings are only borrowed and must
// stay alive during the call.
CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "brix");
    return CommandLine::parse(static_cast<int>(args.size()), args.data());
}

} // namespace

TEST(CommandLine, NoArgumentsRunWithTheDefaults) {
    CommandLine line = parse({});
    EXPECT_EQ(CommandLine::Action::Run, line.action);
    EXPECT_EQ(480, line.windowWidth);
    EXPECT_EQ(720, line.windowHeight);
    EXPECT_EQ("", line.bundleFolder);
    EXPECT_EQ("", line.dataFolder);
}

TEST(CommandLine, OptionsTakeTheirValueAfterASpaceOrAnEqualsSign) {
    CommandLine line = parse({"--window", "640x960", "--bundle=/b", "--data", "d"});
    EXPECT_EQ(CommandLine::Action::Run, line.action);
    EXPECT_EQ(640, line.windowWidth);
    EXPECT_EQ(960, line.windowHeight);
    EXPECT_EQ("/b", line.bundleFolder);
    EXPECT_EQ("d", line.dataFolder);
    EXPECT_EQ("", line.link);
    // The desktop opens a link of the game's scheme with the game: taken as given, checked later.
    line = parse({"--data", "d", "BRIX://bonus?u=x"});
    EXPECT_EQ(CommandLine::Action::Run, line.action);
    EXPECT_EQ("BRIX://bonus?u=x", line.link);
    EXPECT_EQ(CommandLine::Action::Help, parse({"--window", "1x1", "-h"}).action);
    // On its own an unknown option is an error, as --fullscreen is in the next test; here
    // --version stands before it and decides the action.
    EXPECT_EQ(CommandLine::Action::Version, parse({"--version", "--bogus"}).action);
}

TEST(CommandLine, BadInputIsAnErrorThatSaysWhatWasWrong) {
    struct Case {
        std::vector<const char*> args;
        const char* says;
    };
    // 16385 is one above the largest side accepted, and 99999999999 does not fit a 32-bit int, so
    // a conversion that wrapped round could let it pass. An option with nothing after it gets
    // another message than one with an empty value.
    const Case cases[] = {
        {{"--window", "640"}, "--window wants"},
        {{"--window", "0x10"}, "--window wants"},
        {{"--window", "16385x10"}, "--window wants"},
        {{"--window", "99999999999x1"}, "--window wants"},
        {{"--window", "-5x10"}, "--window wants"},
        {{"--window", "640x960x2"}, "--window wants"},
        {{"--window", " 640x960"}, "--window wants"},
        {{"--window"}, "--window needs a value"},
        {{"--data="}, "--data needs a folder"},
        {{"--bundle", ""}, "--bundle needs a folder"},
        {{"--fullscreen"}, "unknown option '--fullscreen'"},
        {{"level.xml"}, "unexpected argument 'level.xml'"},
        {{"https://brixgame.org"}, "unexpected argument 'https://brixgame.org'"},
        {{"brix://bonus?a", "brix://bonus?b"}, "more than one link"},
    };
    for (const Case& c : cases) {
        CommandLine line = parse(c.args);
        EXPECT_EQ(CommandLine::Action::Error, line.action) << c.says;
        // Only a part of the message is looked for, so its wording around that part may change
        // without breaking the test.
        EXPECT_NE(std::string::npos, line.error.find(c.says)) << line.error;
    }
    // The bound is inclusive: 16384 passes where 16385 failed above.
    EXPECT_EQ(16384, parse({"--window", "16384x1"}).windowWidth);
}

TEST(CommandLine, TheUsageNamesEveryOption) {
    std::string usage = CommandLine::usage();
    // The placeholders are part of the text looked for: renaming WxH or DIR in the usage breaks
    // this test.
    for (const char* option : {"--help", "--version", "--window WxH", "--bundle DIR", "--data DIR"}) {
        EXPECT_NE(std::string::npos, usage.find(option)) << option;
    }
}

// The folders as a newcomer gets them wrong: each named one that cannot serve stops the program with one line
// naming the path and where it came from; the default data folder may fail (the game then runs without saving).
TEST(CommandLine, FoldersThatCannotServeAreRefusedWithWhatWasTried) {
    const std::string root = brixtest::tempHome();
    const std::string bundle = root + "/bundle";
    const std::string file = root + "/a-file";
    ::mkdir(bundle.c_str(), 0700);
    // The unnamed stream is destroyed at the end of the statement, which closes the file and puts
    // its byte in place before a case looks at it.
    std::ofstream(file) << "x";
    // The arguments and variables are raw pointers into the strings around this table, so those
    // strings must be named locals that outlive it, not temporaries.
    struct Case {
        std::vector<const char*> args;
        const char* brixBundle; // BRIX_BUNDLE, null: unset
        const char* brixHome;   // BRIX_HOME, null: unset
        std::string says;       // empty: accepted
    };
    const std::string missing = root + "/missing";
    const std::string data = root + "/data";
    const std::string home = root + "/home";
    // Nothing can be created below a regular file, whatever the user's rights, so this path fails
    // in the same way for root too.
    const std::string belowFile = file + "/below";
    const Case cases[] = {
        {{"--bundle", bundle.c_str(), "--data", data.c_str()}, nullptr, nullptr, ""},
        {{}, bundle.c_str(), home.c_str(), ""},
        {{"--bundle", missing.c_str()},
         nullptr,
         root.c_str(),
         "no bundle: the bundle folder given with --bundle, " + missing + ", does not exist"},
        {{},
         missing.c_str(),
         root.c_str(),
         "no bundle: the bundle folder named by BRIX_BUNDLE, " + missing + ", does not exist"},
        {{"--bundle", file.c_str()},
         nullptr,
         root.c_str(),
         "no bundle: the bundle folder given with --bundle, " + file + ", is not a folder"},
        {{"--bundle", bundle.c_str(), "--data", file.c_str()},
         nullptr,
         nullptr,
         "cannot use the data folder " + file + " (given with --data): Not a directory"},
        {{},
         bundle.c_str(),
         belowFile.c_str(),
         "cannot use the data folder " + file + "/below (given with BRIX_HOME): Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        brixtest::EnvGuard env;
        // Both variables are set for each case, null included, so neither the case before nor the
        // caller's shell can decide the outcome.
        env.set("BRIX_BUNDLE", c.brixBundle);
        env.set("BRIX_HOME", c.brixHome);
        CommandLine line = parse(c.args);
        // A folder that cannot serve is no parse error: the action is still Run, and the refusal
        // comes from prepareFolders.
        ASSERT_EQ(CommandLine::Action::Run, line.action);
        EXPECT_EQ(c.says, line.prepareFolders());
    }
    // Where the program looks when nothing names a bundle: beside this test's executable there is none.
    brixtest::EnvGuard env;
    env.set("BRIX_BUNDLE", nullptr);
    EXPECT_EQ("no bundle: the bundle folder beside the program, " + KaNative::Paths::executableFolder() +
                  "/bundle, does not exist",
              parse({}).prepareFolders());
}
