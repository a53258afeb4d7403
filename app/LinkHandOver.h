#pragma once
// The hand-over of a link of the game's own scheme to the game that runs already. The running game listens on a
// socket in the user's runtime folder, named after its data folder (one game per data folder), readable and
// writable by the user alone; a second start with a link connects, writes the link and ends instead of starting a
// second game. One message per connection, at most MAX_MESSAGE_BYTES, ended by the sender closing its side.

#include <string>
#include <vector>

namespace LinkHandOver {

constexpr size_t MAX_MESSAGE_BYTES = 1024;

// The socket's path for the data folder; empty, with the reason, when the runtime folder is unset, not absolute,
// not a folder of this user's alone (mode 0700), or its path too long for a socket.
std::string socketPath(const char* runtimeFolder, const std::string& dataFolder, std::string& why);

enum class Delivery { Delivered, NoGame, Failed };
// Connects to the game listening on path and writes the message (an empty one only asks whether a game listens).
// NoGame when nothing listens there; Failed, with the reason, when a game listens but did not take it.
Delivery handOver(const std::string& path, const std::string& message, std::string& why);

} // namespace LinkHandOver

class LinkListener {
public:
    // Connections waiting for the rest of their message; one that has not ended after MAX_POLLS polls is dropped.
    static constexpr size_t MAX_PENDING = 4;
    static constexpr int MAX_POLLS = 300;

    LinkListener() = default;
    LinkListener(const LinkListener&) = delete;
    LinkListener& operator=(const LinkListener&) = delete;
    ~LinkListener();

    // Listens on path with mode 0600, taking the place of a socket that a game which ended left behind. False,
    // with the reason, when a game listens there already or the socket cannot be made.
    bool listen(const std::string& path, std::string& why);
    bool listening() const { return socket_ >= 0; }
    // Takes the waiting connections and reads what they sent, without blocking; every message that ended is
    // appended to messages. Over-long messages, connections of another user and empty ones are dropped (the first
    // two with one log line each).
    void poll(std::vector<std::string>& messages);
    // Stops listening and removes the socket.
    void close();

private:
    struct Pending {
        int fd = -1;
        std::string bytes;
        int polls = 0;
    };
    // False when the connection is done with (ended, dropped or failed).
    bool read(Pending& p, std::vector<std::string>& messages);

    int socket_ = -1;
    std::string path_;
    std::vector<Pending> pending_;
};
