#include "kaframework/helpers/GameCenter/GameCenterPlayer.h"

#include "kaframework/core/platform/GameKit.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/helpers/GameCenter/GameCenter.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/render/ImageChecker.h"
#include "kaframework/visual/render/OutsidePicture.h"

#include <fstream>
#include <sys/stat.h>
#include <vector>

using KaNative::GameKit::Service;

namespace {

GameCenterNetworkManager* sharedManager = nullptr;

// Made at start-up, kept for the process.
KaMap<KaString, KaString>* const namesById = kaAlloc<KaMap<KaString, KaString>>()->init();

KaString* utf8(const std::string& text) {
    return KaString::createWithUtf8(text.data(), static_cast<int>(text.size()));
}

// Whether the kept avatar looks like a picture, from its size and first bytes: sign-in runs on the frame's thread,
// which never decodes an outside picture. A file damaged past its header is found when the avatar is decoded.
bool looksLikePicture(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<uint64_t>(info.st_size) > KaNative::GameKit::MAX_PHOTO_BYTES) {
        return false;
    }
    char head[32] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(head, sizeof head);
    const auto got = static_cast<size_t>(in.gcount());
    switch (KaNative::ImageChecker::getImageFormat(head, got)) {
    case KaNative::ImageChecker::IMAGE_FORMAT_PNG:
    case KaNative::ImageChecker::IMAGE_FORMAT_JPEG:
    case KaNative::ImageChecker::IMAGE_FORMAT_WEBP:
        return true;
    default:
        return false;
    }
}

} // namespace

KaMap<KaString, KaString>* playerNamesById() {
    return namesById;
}

GameCenterPlayer* GameCenterPlayer::createWithIdAndName(KaString* playerId, KaString* playerName) {
    return autorelease(kaAlloc<GameCenterPlayer>()->initWithIdAndName(playerId, playerName));
}

GameCenterPlayer* GameCenterPlayer::initWithIdAndName(KaString* playerId, KaString* playerName) {
    if (!KaObject::init()) {
        return nullptr;
    }
    retainInto(id, playerId);
    retainInto(name, playerName);
    nameReady = true;
    avatarDownloaded = false;
    return this;
}

void GameCenterPlayer::dealloc() {
    dropAvatar();
    releaseAndNull(id);
    releaseAndNull(name);
    KaObject::dealloc();
}

KaString* GameCenterPlayer::getImageName() const {
    std::u32string cleaned = id ? id->text() : std::u32string();
    for (char32_t& c : cleaned) {
        bool plain = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'-';
        if (!plain) {
            c = U'_';
        }
    }
    std::u32string full = U"gcimage_" + cleaned;
    return KaString::createWithUtf32(full.c_str(), static_cast<int>(full.size()));
}

std::string GameCenterPlayer::getImagePath() const {
    std::string folder = KaNative::Paths::dataSubfolder("Caches");
    return folder.empty() ? std::string() : folder + "/" + getImageName()->getUtf8();
}

Image* GameCenterPlayer::getAvatarImage() const {
    if (avatar_) {
        return avatar_;
    }
    const std::string path = getImagePath();
    if (avatarAsked_ || path.empty() || !KaNative::FileManager::fileExists(path)) {
        return defaultImage;
    }
    avatarAsked_ = true;
    OutsidePicture::Request request;
    request.path = path;
    // The avatar is a copy of the photo: bounded as the photo is, before it is read.
    request.maxFileBytes = KaNative::GameKit::MAX_PHOTO_BYTES;
    // The ticket is cancelled when the player goes, so the landing never meets a freed player.
    avatarTicket_ = OutsidePicture::load(request, [this](Texture2D* texture) {
        avatarTicket_ = 0;
        if (texture) {
            retainInto(avatar_, Image::create(texture));
        }
    });
    return defaultImage;
}

void GameCenterPlayer::dropAvatar() {
    OutsidePicture::cancel(avatarTicket_);
    avatarTicket_ = 0;
    avatarAsked_ = false;
    releaseAndNull(avatar_);
}

void GameCenterPlayer::downloadAvatarImageAndName() {
    // The download's own reference, given up when it ends.
    retain(this);
    Service::shared().loadPlayers(
        {id ? id->getUtf8() : std::string()},
        [this](const std::vector<KaNative::GameKit::PlayerRecord>& records, const KaNative::GameKit::Error* error) {
            if (error || records.empty()) {
                // The fallback name, if any, becomes the name.
                releaseAndNull(name);
                name = fallbackName;
                fallbackName = nullptr;
                if (defaultImage) {
                    avatarDownloaded = true;
                }
                release(this);
                return;
            }
            retainInto(name, utf8(records.front().alias));
            KaMap<KaString, KaString>::Container& map = namesById->map;
            map.erase(utility::shared<KaString>(id));
            map[utility::shared<KaString>(id)] = utility::shared<KaString>(name);
            nameReady = true;
            if (avatarDownloaded) {
                release(this);
                return;
            }
            // The reference passes on to the photo's answer.
            Service::shared().loadPhoto(records.front().playerID, [this](const std::vector<uint8_t>& png,
                                                                         const KaNative::GameKit::Error* photoError) {
                photoArrived(png, photoError != nullptr);
                release(this);
            });
        });
}

void GameCenterPlayer::photoArrived(const std::vector<uint8_t>& png, bool failed) {
    if (failed) {
        if (defaultImage) {
            avatarDownloaded = true;
        }
        return;
    }
    avatarDownloaded = true;
    std::string path = getImagePath();
    if (path.empty()) {
        return;
    }
    KaData* data = KaData::dataWithNSData(&png);
    if (data) {
        data->doWriteToFile(utf8(path), false);
        dropAvatar();
    }
}

GameCenterNetworkManager* GameCenterNetworkManager::shared() {
    return sharedManager;
}

void GameCenterNetworkManager::destroyShared() {
    delete sharedManager;
    sharedManager = nullptr;
}

GameCenterNetworkManager::GameCenterNetworkManager() {
    observerToken = Service::shared().addAuthenticationObserver(
        [] { GKLocalPlayerAuthenticationChangedDelegate::shared().localPlayerAuthenticationChanged(); });
}

GameCenterNetworkManager::~GameCenterNetworkManager() {
    Service::shared().removeAuthenticationObserver(observerToken);
    releaseAndNull(localPlayer);
}

bool GameCenterNetworkManager::isLoggedIn() {
    GameCenter* gc = GameCenter::instance();
    return gc && gc->isLoggedIn();
}

GKLocalPlayerAuthenticationChangedDelegate& GKLocalPlayerAuthenticationChangedDelegate::shared() {
    static GKLocalPlayerAuthenticationChangedDelegate observer;
    return observer;
}

void GKLocalPlayerAuthenticationChangedDelegate::localPlayerAuthenticationChanged() {
    if (!sharedManager) {
        sharedManager = new GameCenterNetworkManager();
    }
    Service& service = Service::shared();
    if (service.isAuthenticated()) {
        GameCenterPlayer* player =
            GameCenterPlayer::createWithIdAndName(utf8(service.playerID()), utf8(service.alias()));
        std::string path = player->getImagePath();
        if (!path.empty() && KaNative::FileManager::fileExists(path)) {
            player->avatarDownloaded = looksLikePicture(path);
        }
        if (!player->avatarDownloaded) {
            player->downloadAvatarImageAndName();
        }
        retainInto(sharedManager->localPlayer, player);
    } else {
        releaseAndNull(sharedManager->localPlayer);
    }
    std::set<NetworkManagerDelegate*> delegates = sharedManager->delegates;
    for (NetworkManagerDelegate* delegate : delegates) {
        delegate->localPlayerChanged(sharedManager, sharedManager->localPlayer);
    }
}

PROCESS_HOOK_RESET(ProcessHook::GameCenterPlayers, [] {
    GameCenterNetworkManager::destroyShared();
    playerNamesById()->map.clear();
})
