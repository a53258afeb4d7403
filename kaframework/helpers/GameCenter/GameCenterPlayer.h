#pragma once
// The engine's social-network view of Game Center: the network manager (signed in? who is the local player?),
// the local player with its name and avatar (downloaded once into a file of the caches folder), and the
// observer of the service's sign-in changes that keeps the manager's player up to date. Main thread only.

#include "kaframework/ios/KaMap.h"
#include "kaframework/ios/KaObject.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class Image;
class KaString;
class Texture2D;

class Player : public KaObject {
public:
    // Not retained for the caller; the default image until the avatar is ready.
    virtual Image* getAvatarImage() const = 0;
    virtual bool isAvatarImageDownloaded() const = 0;
    virtual KaString* getId() const = 0;
    virtual KaString* getName() const = 0;
    virtual bool isNameReady() const = 0;
};

class NetworkManagerInterface {
public:
    virtual ~NetworkManagerInterface() = default;
    virtual bool isLoggedIn() = 0;
    // Not retained for the caller; may be null.
    virtual Player* getLocalPlayer() = 0;
};

class NetworkManagerDelegate {
public:
    virtual ~NetworkManagerDelegate() = default;
    virtual void localPlayerChanged(NetworkManagerInterface* manager, Player* localPlayer) = 0;
};

class GameCenterPlayer : public Player {
public:
    // Autoreleased; the name is ready at once, the avatar not yet downloaded.
    static GameCenterPlayer* createWithIdAndName(KaString* id, KaString* name);
    GameCenterPlayer* initWithIdAndName(KaString* id, KaString* name);
    void dealloc() override;
    const char* className() const override { return "GameCenterPlayer"; }

    // The avatar once it was decoded (held by the player), else the default image. Nothing is decoded on the calling
    // thread: the first call, and the first after a new photo was written, sends the file to the picture worker, and
    // a later call finds the avatar that landed.
    Image* getAvatarImage() const override;
    bool isAvatarImageDownloaded() const override { return avatarDownloaded; }
    KaString* getId() const override { return id; }
    // The name, else the fallback name.
    KaString* getName() const override { return name ? name : fallbackName; }
    bool isNameReady() const override { return nameReady; }

    // Autoreleased "gcimage_" and the identifier, every character other than an ASCII letter, digit or hyphen
    // made an underscore.
    KaString* getImageName() const;
    // The avatar file in the caches folder; empty without a data folder.
    std::string getImagePath() const;
    // Loads the player record (name) and, when still needed, the photo into the avatar file. The player is
    // kept alive until the download ends.
    void downloadAvatarImageAndName();

    KaString* id = nullptr;
    KaString* name = nullptr;
    bool avatarDownloaded = false;
    KaString* fallbackName = nullptr;
    Image* defaultImage = nullptr;
    bool nameReady = false;

private:
    void photoArrived(const std::vector<uint8_t>& png, bool failed);
    // Forgets the decoded avatar and any decode on its way: the file changed.
    void dropAvatar();

    // Retained; null until the avatar file landed decoded.
    mutable Image* avatar_ = nullptr;
    // The decode on its way (0: none).
    mutable uint64_t avatarTicket_ = 0;
    // The file was sent to the worker since it last changed: a file that does not decode is not tried at every call.
    mutable bool avatarAsked_ = false;
};

class GameCenterNetworkManager : public NetworkManagerInterface {
public:
    // Null before the first sign-in change was handled.
    static GameCenterNetworkManager* shared();
    // Tests: drops the manager (and its player), as a new process would start without one.
    static void destroyShared();

    GameCenterNetworkManager();
    ~GameCenterNetworkManager() override;

    // GameCenter's instance, then its sign-in.
    bool isLoggedIn() override;
    Player* getLocalPlayer() override { return localPlayer; }

    // Not owned.
    void addDelegate(NetworkManagerDelegate* delegate) { delegates.insert(delegate); }
    void removeDelegate(NetworkManagerDelegate* delegate) { delegates.erase(delegate); }

    std::set<NetworkManagerDelegate*> delegates;
    GameCenterPlayer* localPlayer = nullptr;
    int observerToken = 0;
};

// Hears the service's sign-in changes; its first run makes the manager, which registers it for the rest.
class GKLocalPlayerAuthenticationChangedDelegate {
public:
    static GKLocalPlayerAuthenticationChangedDelegate& shared();
    void localPlayerAuthenticationChanged();
};

// Player identifier -> display name, of every name downloaded.
KaMap<KaString, KaString>* playerNamesById();
