// The hand-over of a link to the game that runs already, on a socket in a runtime folder of the test's own: where
// the socket may live, a link reaching the listener, the bounds on what a sender may do (too long, never ending,
// nothing at all), and a second game or a socket left behind by a game that ended.

#include "app/LinkHandOver.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using LinkHandOver::Delivery;

// A private runtime folder, as the session's is.
std::string runtimeFolder() {
    const std::string folder = brixtest::homePath("run");
    ::mkdir(folder.c_str(), 0700);
    ::chmod(folder.c_str(), 0700);
    return folder;
}

std::string socketIn(const std::string& folder) {
    std::string why;
    const std::string path = LinkHandOver::socketPath(folder.c_str(), "/games/save", why);
    EXPECT_FALSE(path.empty()) << why;
    return path;
}

// A sender that writes bytes and ends (or not) as told.
int rawSender(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(0, ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address)) << std::strerror(errno);
    return fd;
}

std::vector<std::string> polled(LinkListener& listener) {
    std::vector<std::string> messages;
    listener.poll(messages);
    return messages;
}

} // namespace

TEST(LinkHandOver, TheSocketLivesOnlyInAPrivateRuntimeFolderAndIsNamedAfterTheDataFolder) {
    const std::string run = runtimeFolder();
    const std::string open = brixtest::homePath("open");
    ::mkdir(open.c_str(), 0755);
    ::chmod(open.c_str(), 0755);
    const std::string file = brixtest::homePath("file");
    std::ofstream(file) << "x";
    const std::string deep = run + "/" + std::string(120, 'd');
    ::mkdir(deep.c_str(), 0700);
    struct Case {
        const char* name;
        const char* folder;
        const char* says; // null: a path
    };
    const Case cases[] = {
        {"unset", nullptr, "not set"},
        {"relative", "run", "not set"},
        {"missing", "/nonexistent-runtime", "not a folder"},
        {"a file", file.c_str(), "not a folder"},
        {"readable by others", open.c_str(), "not this user's alone"},
        {"too long for a socket", deep.c_str(), "too long"},
        {"private", run.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const std::string path = LinkHandOver::socketPath(c.folder, "/games/save", why);
        if (c.says) {
            EXPECT_EQ("", path);
            EXPECT_NE(std::string::npos, why.find(c.says)) << why;
        } else {
            EXPECT_EQ(0u, path.rfind(run + "/brix-", 0)) << path;
        }
    }
    std::string why;
    EXPECT_EQ(LinkHandOver::socketPath(run.c_str(), "/games/save", why),
              LinkHandOver::socketPath(run.c_str(), "/games/save", why));
    EXPECT_NE(LinkHandOver::socketPath(run.c_str(), "/games/save", why),
              LinkHandOver::socketPath(run.c_str(), "/games/other", why))
        << "one game per data folder";
}

TEST(LinkHandOver, ALinkReachesTheListeningGameWhole) {
    const std::string path = socketIn(runtimeFolder());
    std::string why;
    EXPECT_EQ(Delivery::NoGame, LinkHandOver::handOver(path, "brix://bonus?u=a&sig=b", why)) << "nothing listens";

    LinkListener game;
    ASSERT_TRUE(game.listen(path, why)) << why;
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777) << "the user's alone";
    EXPECT_TRUE(polled(game).empty());

    const std::string first = "brix://bonus?u=a&sig=b";
    const std::string longest(LinkHandOver::MAX_MESSAGE_BYTES, 'l');
    EXPECT_EQ(Delivery::Delivered, LinkHandOver::handOver(path, first, why)) << why;
    EXPECT_EQ(Delivery::Delivered, LinkHandOver::handOver(path, longest, why)) << why;
    EXPECT_EQ(Delivery::Delivered, LinkHandOver::handOver(path, "", why)) << "asking whether a game runs";
    EXPECT_EQ((std::vector<std::string>{first, longest}), polled(game)) << "in order, the empty one dropped";
    EXPECT_TRUE(polled(game).empty());

    EXPECT_EQ(Delivery::Failed, LinkHandOver::handOver(path, longest + "l", why)) << "too long to send";
    EXPECT_TRUE(polled(game).empty());

    game.close();
    EXPECT_NE(0, ::access(path.c_str(), F_OK)) << "the socket goes with the game";
    EXPECT_EQ(Delivery::NoGame, LinkHandOver::handOver(path, first, why));
}

TEST(LinkHandOver, ASenderCannotMakeTheGameWaitOrKeepMoreThanTheBound) {
    const std::string path = socketIn(runtimeFolder());
    std::string why;
    LinkListener game;
    ASSERT_TRUE(game.listen(path, why)) << why;

    // Sent in two parts: nothing until the sender ends.
    const int slow = rawSender(path);
    ASSERT_EQ(5, ::write(slow, "brix:", 5));
    EXPECT_TRUE(polled(game).empty());
    ASSERT_EQ(6, ::write(slow, "//more", 6));
    ::shutdown(slow, SHUT_WR);
    EXPECT_EQ(std::vector<std::string>{"brix://more"}, polled(game));
    ::close(slow);

    // Longer than the bound: dropped as soon as it is.
    const int flood = rawSender(path);
    const std::string bytes(LinkHandOver::MAX_MESSAGE_BYTES + 1, 'f');
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(flood, bytes.data(), bytes.size()));
    EXPECT_TRUE(polled(game).empty());
    ::shutdown(flood, SHUT_WR);
    EXPECT_TRUE(polled(game).empty());
    ::close(flood);

    // Never ending: given up after its polls, and the game goes on taking links.
    const int silent = rawSender(path);
    for (int i = 0; i < LinkListener::MAX_POLLS; ++i) {
        EXPECT_TRUE(polled(game).empty());
    }
    ::send(silent, "late", 4, MSG_NOSIGNAL); // the game may have closed its end already
    ::shutdown(silent, SHUT_WR);
    EXPECT_TRUE(polled(game).empty()) << "dropped before it ended";
    ::close(silent);
    EXPECT_EQ(Delivery::Delivered, LinkHandOver::handOver(path, "brix://next", why));
    EXPECT_EQ(std::vector<std::string>{"brix://next"}, polled(game));
}

TEST(LinkHandOver, ASecondGameDoesNotListenButTakesOverWhatAGameThatEndedLeft) {
    const std::string path = socketIn(runtimeFolder());
    std::string why;
    {
        LinkListener first;
        ASSERT_TRUE(first.listen(path, why)) << why;
        LinkListener second;
        EXPECT_FALSE(second.listen(path, why));
        EXPECT_NE(std::string::npos, why.find("another game")) << why;
        EXPECT_EQ(0, ::access(path.c_str(), F_OK)) << "the first game's socket stays";
    }

    // A game that ended without a word leaves its socket behind.
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(0, ::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address));
    ::close(dead);
    EXPECT_EQ(Delivery::NoGame, LinkHandOver::handOver(path, "brix://x", why));
    LinkListener next;
    ASSERT_TRUE(next.listen(path, why)) << why;
    EXPECT_EQ(Delivery::Delivered, LinkHandOver::handOver(path, "brix://x", why));
    EXPECT_EQ(std::vector<std::string>{"brix://x"}, polled(next));

    // Something else in its place is not removed.
    next.close();
    std::ofstream(path) << "not a socket";
    LinkListener blocked;
    EXPECT_FALSE(blocked.listen(path, why));
    EXPECT_EQ(0, ::access(path.c_str(), F_OK));
}
