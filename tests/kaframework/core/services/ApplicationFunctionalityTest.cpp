// Native services: which links open and how, store links, mail links, the popup when a link cannot be opened,
// the internal path and the version text, and which of the maker's apps are installed.

#include "kaframework/core/services/ApplicationFunctionality.h"

#include "BrixVersion.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/platform/GameKit.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/Pasteboard.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaString.h"
#include "tests/kaframework/core/platform/XdgFolders.h"
#include "tests/kaframework/core/services/RecordingPopupPresenter.h"
#include "tests/support/FakeXdgOpen.h"

#include <gtest/gtest.h>

using KaNative::ApplicationFunctionality;
using KaNative::LinkOpener;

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

// The popup says why: a link of a kind not opened here, or no program to open links (never the connection, which
// opening a link does not ask about).
TEST(ApplicationFunctionality, AFailedLinkShowsThePopupThatSaysWhy) {
    brixtest::FakeXdgOpen xdgOpen;
    brixtest::RecordingPopupPresenter presenter;
    utility::openURL(text("https://example.org/ok"));
    EXPECT_TRUE(presenter.messages.empty());
    utility::openURL(text("ftp://example.org/file"));
    EXPECT_EQ(LinkOpener::Result::REFUSED, ApplicationFunctionality::openLink(text("ftp://example.org/file")));
    xdgOpen.remove();
    utility::openURL(text("https://example.org/ok"));
    utility::openURL(text("mailto:help@brixgame.org?subject=Hi"));
    EXPECT_EQ(LinkOpener::Result::NO_OPENER, ApplicationFunctionality::openLink(text("https://example.org/ok")));
    ASSERT_EQ(3u, presenter.messages.size());
    EXPECT_EQ((std::pair<int, int>(stringIdOf(642), stringIdOf(643))), presenter.messages[0]);
    EXPECT_EQ((std::pair<int, int>(stringIdOf(642), stringIdOf(646))), presenter.messages[1]);
    EXPECT_EQ(presenter.messages[1], presenter.messages[2]);
}

// The platform's Game Center link: the local Game Center shows its achievements while a player is signed in, and
// while nobody is the popup says that Game Center is signed out (not that links of this kind are not opened).
TEST(ApplicationFunctionality, TheGameCenterLinkShowsTheAchievementsOrSaysGameCenterIsSignedOut) {
    brixtest::FakeXdgOpen xdgOpen;
    brixtest::RecordingPopupPresenter presenter;
    KaNative::GameKit::Service& gameCenter = KaNative::GameKit::Service::shared();
    gameCenter.reset();
    std::vector<int> drawn;
    gameCenter.setScreenPresenter([&](const KaNative::GameKit::ViewController& screen, int number) {
        drawn.push_back(screen.viewState);
        return true;
    });
    utility::openURL(text("gamecenter:"));
    ASSERT_EQ(1u, presenter.messages.size());
    EXPECT_EQ((std::pair<int, int>(stringIdOf(ApplicationFunctionality::GAME_CENTER_TITLE),
                                   stringIdOf(ApplicationFunctionality::GAME_CENTER_SIGNED_OUT_TEXT))),
              presenter.messages[0]);
    EXPECT_TRUE(drawn.empty());

    gameCenter.signIn();
    KaNative::MainThreadQueue::deliver(0);
    ASSERT_TRUE(gameCenter.isAuthenticated());
    utility::openURL(text("gamecenter:"));
    EXPECT_EQ(1u, presenter.messages.size());
    EXPECT_EQ(std::vector<int>{1}, drawn);
    ASSERT_NE(nullptr, gameCenter.presentedScreen());
    // The player closes the drawn screen: it stays until then.
    KaNative::MainThreadQueue::deliver(0);
    ASSERT_NE(nullptr, gameCenter.presentedScreen());
    gameCenter.finishPresented(gameCenter.screensShown());
    EXPECT_EQ(nullptr, gameCenter.presentedScreen());
    EXPECT_TRUE(xdgOpen.opened().empty());
    gameCenter.reset();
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

namespace {

using Provider = KaNative::ApplicationFunctionality::DefaultInstalledAppsProvider;

std::vector<std::string> texts(KaArray<KaString>* array) {
    std::vector<std::string> out;
    for (KaString* s : *array) {
        out.push_back(s->getUtf8());
    }
    return out;
}

KaArray<KaString>* keyArray(const std::vector<std::string>& keys) {
    KaArray<KaString>* array = KaArray<KaString>::create();
    for (const std::string& key : keys) {
        array->addObject(text(key));
    }
    return array;
}

// An app that publishes its version, one whose pasteboard holds nothing, one known only by its link scheme, and
// an old app under the unprefixed name.
class InstalledApps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(KaNative::Pasteboard::write("com.tavlolab.versioned", "2.1.0"));
        ASSERT_TRUE(KaNative::Pasteboard::write("com.tavlolab.plain", ""));
        ASSERT_TRUE(KaNative::Pasteboard::write("old_app", "9"));
        xdg.write("XDG_CONFIG_HOME", "mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/linkedapp=linked.desktop\n");
    }

    brixtest::XdgFolders xdg;
};

TEST_F(InstalledApps, EachKeyIsFoundByItsPasteboardOrElseByItsScheme) {
    Provider provider({}, {});
    EXPECT_EQ((std::vector<std::string>{"versioned:2.1.0", "plain", "linked_app"}),
              texts(provider.getInstalledApps(
                  keyArray({"versioned", "plain", "linked_app", "missing", "linked/app", "../versioned"}))));
    // A key without "_" and upper-case letters asks for the same scheme.
    EXPECT_EQ((std::vector<std::string>{"LinkedApp"}), texts(provider.getInstalledApps(keyArray({"LinkedApp"}))));
}

TEST_F(InstalledApps, NoKeysMeansTheWholeListAndOldNamesAreAddedAfterIt) {
    Provider provider({"missing", "plain", "versioned"}, {"old_app", "old_missing"});
    const std::vector<std::string> whole{"plain", "versioned:2.1.0", "old_app"};
    EXPECT_EQ(whole, texts(provider.getInstalledApps(nullptr)));
    EXPECT_EQ(whole, texts(provider.getInstalledApps(KaArray<KaString>::create())));
    // The old name is reported again even when the prefixed one found it too.
    Provider again({"old_app"}, {"old_app"});
    ASSERT_TRUE(KaNative::Pasteboard::write("com.tavlolab.old_app", ""));
    EXPECT_EQ((std::vector<std::string>{"old_app", "old_app"}), texts(again.getInstalledApps(nullptr)));
}

TEST_F(InstalledApps, TheBuiltInListFindsThisGamesEditionByTheVersionItPublishes) {
    const std::string version = ApplicationFunctionality::getVersion(false)->getUtf8();
    ASSERT_TRUE(KaNative::Pasteboard::write("com.tavlolab.pyx_m_hd", version));
    Provider provider;
    EXPECT_EQ((std::vector<std::string>{"pyx_m_hd:" + version}), texts(provider.getInstalledApps(nullptr)));
}

} // namespace
