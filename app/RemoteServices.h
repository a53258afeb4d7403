#pragma once
// Starts the remote configuration and the server time when launching finishes, and asks for the time again on
// every return to the foreground: the part of the root controller's start-up that runs before the game's
// screens exist. Offline (no service address set) the bundle's configuration is parsed at once.

#include "common/classes/Local/General/ServerConfig/ServerTime.h"

class RemoteServices {
public:
    RemoteServices();
    ~RemoteServices();
    RemoteServices(const RemoteServices&) = delete;
    RemoteServices& operator=(const RemoteServices&) = delete;

private:
    ServerTimeRefresher refresher_;
};
