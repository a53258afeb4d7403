// The schemes the desktop can open, read from the association lists of the XDG folders.

#include "kaframework/core/platform/SchemeHandlers.h"
#include "tests/kaframework/core/platform/XdgFolders.h"

#include <gtest/gtest.h>

namespace SchemeHandlers = KaNative::SchemeHandlers;

TEST(SchemeHandlers, ASchemeCountsWhereAnApplicationIsRegisteredForIt) {
    brixtest::XdgFolders xdg;
    xdg.write("XDG_CONFIG_HOME", "mimeapps.list",
              "[Default Applications]\n"
              "x-scheme-handler/defaulted=a.desktop\n"
              "X-Scheme-Handler/Upper = b.desktop;\n"
              "x-scheme-handler/nobody=;\n"
              "text/plain=c.desktop\n"
              "# x-scheme-handler/commented=d.desktop\n"
              "[Removed Associations]\n"
              "x-scheme-handler/removed=e.desktop\n"
              "[Added Associations]\n"
              "x-scheme-handler/added=f.desktop;\n"
              "x-scheme-handler/bad_scheme=g.desktop\n");
    xdg.write("XDG_DATA_DIRS", "applications/mimeinfo.cache", "[MIME Cache]\nx-scheme-handler/cached=h.desktop;\n");
    xdg.write("XDG_DATA_HOME", "applications/defaults.list",
              "[Default Applications]\nx-scheme-handler/old-style+1.0=i.desktop\n");
    xdg.write("XDG_CONFIG_DIRS", "mimeapps.list", "x-scheme-handler/nosection=j.desktop\n");

    EXPECT_EQ((std::set<std::string>{"added", "cached", "defaulted", "old-style+1.0", "upper"}),
              SchemeHandlers::registered());
}

TEST(SchemeHandlers, OnlyWellFormedSchemesAreAskedAbout) {
    const std::set<std::string> registered{"app", "a.b"};
    const std::pair<const char*, bool> cases[] = {
        {"app", true},   {"APP", true},   {"a.b", true},  {"other", false}, {"", false},
        {"1app", false}, {"ap p", false}, {"a/b", false}, {"ä", false},
    };
    for (const auto& [scheme, open] : cases) {
        EXPECT_EQ(open, SchemeHandlers::canOpen(scheme, registered)) << scheme;
    }
}
