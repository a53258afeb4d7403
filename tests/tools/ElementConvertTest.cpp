/*
 * Checks the element converter both as a command, run through the shell, and as a function called
 * directly. The cases pin down the exit statuses: 0 for a file converted, 1 for input refused or
 * unreadable, 2 for wrong usage. Inputs, outputs and captured messages lie in the current test's
 * data folder, so no case sees another's files.
 */
#include "tests/kaframework/core/platform/FileText.h"
#include "tests/support/TempHome.h"
#include "tools/element-convert/XmlToSerialized.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using brixtest::readFile;

void writeFile(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // a tool is started on it.
    std::ofstream(path, std::ios::binary) << text;
}

// The tool's exit status, its error output in errors.
int runTool(const std::string& arguments, std::string* errors = nullptr) {
    // Each run overwrites this file, so errors holds the messages of the latest run alone.
    const std::string errorFile = brixtest::homePath("errors.txt");
    // The arguments go into the command unquoted, so callers put their own single quotes around
    // paths.
    const std::string command = std::string("'") + BRIX_ELEMENT_CONVERT + "' " + arguments + " 2>'" + errorFile + "'";
    const int status = std::system(command.c_str());
    if (errors) {
        *errors = readFile(errorFile);
    }
    // std::system answers a wait status, not the exit code, so it must be unpacked; -1 matches
    // none of the statuses expected here.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// The checked-in serialized fixture is what the tool makes of the XML fixture.
TEST(ElementConvert, ReproducesTheSerializedFixture) {
    const std::string output = brixtest::homePath("tree.bin");
    ASSERT_EQ(runTool("'" + brixtest::fixturePath("elements/tree.xml") + "' '" + output + "'"), 0);
    const std::string expected = readFile(brixtest::fixturePath("elements/tree.bin"));
    // Without this, an empty fixture would match an empty output and the test would pass on
    // nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(readFile(output), expected);
}

// One input holds many unsupported things at once, and every listed problem must show up in a
// single run, so the converter may not stop at the first.
TEST(ElementConvert, RefusesWhatTheSerializedFormCannotCarry) {
    const std::string input = brixtest::homePath("in.xml");
    const std::string output = brixtest::homePath("out.bin");
    writeFile(input, R"(<BaseElement x="3" color="ignored">
        <Timeline loop="1"><Rotation>1</Rotation><Pos relative="1">1,1(9)</Pos>
          <Action>AC_SV,other,0,0+AC_PLT,self,0,1+AC_SV,self,0,1</Action></Timeline>
        <Sequence>1,2</Sequence><Text/></BaseElement>)");
    std::string errors;
    EXPECT_EQ(runTool("'" + input + "' '" + output + "'", &errors), 1);
    for (const char* problem : {"attribute \"x\"", "looping timelines", "rotation tracks", "relative tracks",
                                "easing 9", "on \"other\"", "action \"AC_PLT\"", "frame sequences", "<Text>"}) {
        EXPECT_NE(errors.find(problem), std::string::npos) << problem << " in " << errors;
    }
    EXPECT_EQ(errors.find("color"), std::string::npos); // attributes the factory ignores are ignored
    // A refused conversion must leave no bytes behind; the lossy run below writes to the same
    // path.
    EXPECT_TRUE(readFile(output).empty());

    // Lossy: the same problems as warnings, and what is left is written.
    EXPECT_EQ(runTool("--lossy '" + input + "' '" + output + "'", &errors), 0);
    EXPECT_NE(errors.find("warning: /BaseElement: attribute \"x\""), std::string::npos) << errors;
    // The expected bytes come from the converter function in lossy mode, so this shows that
    // command and function agree, not that the bytes themselves are right.
    elementconvert::Result expected = elementconvert::convertXmlText(readFile(input), true);
    ASSERT_TRUE(expected.ok);
    EXPECT_EQ(readFile(output), expected.bytes);
}

TEST(ElementConvert, UsageAndUnreadableInput) {
    EXPECT_EQ(runTool(""), 2);
    // One path after the option is still one too few, which counts as wrong usage rather than a
    // failed read.
    EXPECT_EQ(runTool("--lossy only-one"), 2);
    std::string errors;
    EXPECT_EQ(runTool("'" + brixtest::homePath("missing.xml") + "' '" + brixtest::homePath("x") + "'", &errors), 1);
    EXPECT_NE(errors.find("cannot read"), std::string::npos);
    // An element that is never closed does not convert, and an unknown root element is refused
    // even in lossy mode, where there would be nothing left to write.
    EXPECT_FALSE(elementconvert::convertXmlText("<BaseElement>", false).ok);
    EXPECT_FALSE(elementconvert::convertXmlText("<Widget/>", true).ok);
}
