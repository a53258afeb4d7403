#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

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
    EXPECT_EQ(CommandLine::Action::Help, parse({"--window", "1x1", "-h"}).action);
    EXPECT_EQ(CommandLine::Action::Version, parse({"--version", "--bogus"}).action);
}

TEST(CommandLine, BadInputIsAnErrorThatSaysWhatWasWrong) {
    struct Case {
        std::vector<const char*> args;
        const char* says;
    };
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
    };
    for (const Case& c : cases) {
        CommandLine line = parse(c.args);
        EXPECT_EQ(CommandLine::Action::Error, line.action) << c.says;
        EXPECT_NE(std::string::npos, line.error.find(c.says)) << line.error;
    }
    EXPECT_EQ(16384, parse({"--window", "16384x1"}).windowWidth);
}

TEST(CommandLine, TheUsageNamesEveryOption) {
    std::string usage = CommandLine::usage();
    for (const char* option : {"--help", "--version", "--window WxH", "--bundle DIR", "--data DIR"}) {
        EXPECT_NE(std::string::npos, usage.find(option)) << option;
    }
}
