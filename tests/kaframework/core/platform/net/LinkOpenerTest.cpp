// Links go to a stand-in xdg-open on PATH that records its arguments: one argument per link, never through a
// shell, and only http, https and mailto links.

#include "kaframework/core/platform/net/LinkOpener.h"
#include "tests/support/FakeXdgOpen.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

using KaNative::LinkOpener;

namespace {

class LinkOpenerTest : public ::testing::Test {
protected:
    std::string opened() { return xdgOpen.opened(); }

    brixtest::FakeXdgOpen xdgOpen;
};

TEST_F(LinkOpenerTest, WebAndMailLinksGoOutAsOneArgumentEach) {
    // The upper-case scheme shows that the check ignores case while the link is still handed over
    // as written.
    const char* links[] = {"https://example.org/page?q=1", "HTTP://example.org/", "mailto:help@example.org?subject=Hi"};
    std::string expected;
    for (const char* link : links) {
        EXPECT_TRUE(LinkOpener::open(link)) << link;
        // Openers run side by side: one at a time keeps the record in order.
        LinkOpener::waitForOpeners();
        // One record is the argument count on its own line, then the argument in brackets, so a
        // link split in two would show a count of 2.
        expected += std::string("1\n[") + link + "]\n";
    }
    EXPECT_EQ(expected, opened());
}

TEST_F(LinkOpenerTest, ShellCharactersInALinkStayText) {
    // ${IFS} stands for white space in a shell, so touch would get its file name without a literal
    // space in the link, which open would refuse. The quote would end a single-quoted string, and
    // the $( ) and backtick forms would run even inside double quotes.
    const std::string link = "https://example.org/';touch${IFS}pwned;'$(touch${IFS}pwned)`touch${IFS}pwned`";
    ASSERT_TRUE(LinkOpener::open(link));
    EXPECT_EQ("1\n[" + link + "]\n", opened());
    EXPECT_FALSE(std::filesystem::exists(brixtest::homePath("pwned")));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(LinkOpenerTest, OtherLinksAreRefusedAndNothingStarts) {
    // An allowed scheme alone is not enough: besides foreign schemes there are a space, a line
    // break and a mailto without an address, as well as a word that reads like an option.
    const char* links[] = {"file:///etc/passwd",
                           "javascript:alert(1)",
                           "lk:app:123",
                           "-h",
                           "",
                           "https://example.org/a b",
                           "https://example.org/\nx",
                           "mailto:",
                           "itms-apps://x/app/id1"};
    brixtest::LogCapture log;
    for (const char* link : links) {
        EXPECT_FALSE(LinkOpener::canOpen(link)) << link;
        EXPECT_FALSE(LinkOpener::open(link)) << link;
    }
    EXPECT_EQ("", opened());
    EXPECT_TRUE(log.contains("Not opened"));
}

TEST_F(LinkOpenerTest, WithoutXdgOpenTheLinkIsLoggedWithoutItsQuery) {
    xdgOpen.remove();
    brixtest::LogCapture log;
    EXPECT_FALSE(LinkOpener::open("https://example.org/help?user=secret"));
    EXPECT_TRUE(log.contains("Could not start xdg-open")) << testing::PrintToString(log.lines());
    EXPECT_TRUE(log.contains("https://example.org/help"));
    EXPECT_FALSE(log.contains("secret"));
    // A mailto link carries its address before any query, so cutting at the question mark would
    // not keep it out of the log.
    EXPECT_FALSE(LinkOpener::open("mailto:someone@example.org"));
    EXPECT_FALSE(log.contains("someone"));
}

} // namespace
