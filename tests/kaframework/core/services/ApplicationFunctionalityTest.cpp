// Native services: which links open and how, store links, mail links, the popup when a link cannot be opened,
// the internal path and the version text.

#include "kaframework/core/services/ApplicationFunctionality.h"

#include "BrixVersion.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaString.h"
#include "tests/kaframework/core/services/RecordingPopupPresenter.h"
#include "tests/support/FakeXdgOpen.h"

#include <gtest/gtest.h>

using KaNative::ApplicationFunctionality;

namespace {

KaString* text(const std::string& s) {
    return KaString::fromNSString(s);
}

TEST(ApplicationFunctionality, LinksOpenThroughTheDesktopAndStoreLinksShowTheStorePage) {
    brixtest::FakeXdgOpen xdgOpen;
    EXPECT_FALSE(ApplicationFunctionality::openURL(nullptr));
    EXPECT_FALSE(ApplicationFunctionality::openURL(text("")));
    EXPECT_FALSE(ApplicationFunctionality::openURL(text("not a link")));
    EXPECT_TRUE(ApplicationFunctionality::openURL(text("https://example.org/help")));
    xdgOpen.opened();
    // A store link answers true whatever happens to the page.
    EXPECT_TRUE(ApplicationFunctionality::openURL(text("lk:app:12345")));
    EXPECT_EQ("1\n[https://example.org/help]\n"
              "1\n[https://store.brixgame.org/WebObjects/MZStore.woa/wa/viewSoftware?id=12345]\n",
              xdgOpen.opened());
}

TEST(ApplicationFunctionality, AStoreIdIsEncodedIntoItsPage) {
    brixtest::FakeXdgOpen xdgOpen;
    EXPECT_TRUE(ApplicationFunctionality::openURL(text("lk:app:1&x=2 3")));
    EXPECT_EQ("1\n[https://store.brixgame.org/WebObjects/MZStore.woa/wa/viewSoftware?id=1%26x%3D2%203]\n",
              xdgOpen.opened());
}

TEST(ApplicationFunctionality, MailIsAMailtoLinkWithEncodedParts) {
    brixtest::FakeXdgOpen xdgOpen;
    EXPECT_TRUE(ApplicationFunctionality::composeMail("help@brixgame.org", "Level 3 & 4", "Hi,\nthanks"));
    EXPECT_EQ("1\n[mailto:help%40brixgame.org?subject=Level%203%20%26%204&body=Hi%2C%0Athanks]\n", xdgOpen.opened());
}

TEST(ApplicationFunctionality, AFailedLinkShowsTheCannotOpenPopup) {
    brixtest::FakeXdgOpen xdgOpen;
    brixtest::RecordingPopupPresenter presenter;
    utility::openURL(text("https://example.org/ok"));
    EXPECT_TRUE(presenter.messages.empty());
    utility::openURL(text("ftp://example.org/file"));
    xdgOpen.remove();
    utility::openURL(text("https://example.org/ok"));
    ASSERT_EQ(2u, presenter.messages.size());
    EXPECT_EQ((std::pair<int, int>(330 << 16 | 642, 330 << 16 | 643)), presenter.messages[0]);
    EXPECT_EQ(presenter.messages[0], presenter.messages[1]);
}

TEST(ApplicationFunctionality, TheInternalPathIsTheCachesFolder) {
    std::string root = KaNative::Paths::dataFolder() + "/Caches/";
    EXPECT_EQ(root, ApplicationFunctionality::_getInternalRoot()->getUtf8());
    EXPECT_EQ(root, ApplicationFunctionality::getInternalPath(text(""))->getUtf8());
    EXPECT_EQ(root + "thumbs/a.raw", ApplicationFunctionality::getInternalPath(text("thumbs/a.raw"))->getUtf8());
    EXPECT_FALSE(std::filesystem::exists(root + "thumbs"));
}

TEST(ApplicationFunctionality, VersionCarrierAndPlainFileNames) {
    EXPECT_EQ(BRIX_VERSION, ApplicationFunctionality::getVersion(false)->getUtf8());
    EXPECT_EQ(0u, ApplicationFunctionality::getVersion(true)->getUtf8().find(BRIX_VERSION));
    EXPECT_EQ("", ApplicationFunctionality::getCarrierId()->getUtf8());
    const std::pair<std::string, bool> names[] = {{"a.raw", true}, {"..a", true},   {"", false},
                                                  {".", false},    {"..", false},   {"a/b", false},
                                                  {"/a", false},   {"a\\b", false}, {std::string("a\0b", 3), false}};
    for (const auto& [name, plain] : names) {
        EXPECT_EQ(plain, ApplicationFunctionality::isPlainFileName(name)) << name;
    }
}

} // namespace
