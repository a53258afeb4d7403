#include "kaframework/core/platform/GameKit.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/render/OutsidePicture.h"
#include "tests/kaframework/helpers/GameCenter/GameCenterFixture.h"
#include "tests/support/LogCapture.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace brixtest;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void copyFile(const std::string& from, const std::string& to) {
    std::ofstream(to, std::ios::binary) << readAll(from);
}

class GameCenterPlayerTest : public GameCenterTestBase {
protected:
    GameCenterPlayer* signedInPlayer() {
        GameCenter::instance();
        pump();
        GameCenterNetworkManager* manager = GameCenterNetworkManager::shared();
        return manager ? static_cast<GameCenterPlayer*>(manager->getLocalPlayer()) : nullptr;
    }
    // Asks for the avatar, lets its decode land as the frame loop would, and asks again.
    static Image* landedAvatar(GameCenterPlayer* player) {
        player->getAvatarImage();
        OutsidePicture::waitForWorker();
        pump();
        return player->getAvatarImage();
    }
    // The player's photo as the service would give it.
    void givePhoto() {
        KaNative::Paths::dataSubfolder("gamecenter");
        copyFile(fixturePath("images/rgba8_filter1.png"), homePath("gamecenter/photo.png"));
    }
};

} // namespace

TEST_F(GameCenterPlayerTest, TheAvatarFileIsNamedAfterTheCleanedIdentifier) {
    GameCenterPlayer* player =
        GameCenterPlayer::createWithIdAndName(KaString::createWithAscii("G:1234/5"), KaString::createWithAscii("n"));
    EXPECT_EQ("gcimage_G_1234_5", player->getImageName()->getUtf8());
    EXPECT_STREQ("GameCenterPlayer", player->className());
}

TEST_F(GameCenterPlayerTest, ASignedInPlayerGetsItsNameAndItsAvatarDownloadedOnce) {
    givePhoto();
    GameCenterPlayer* player = signedInPlayer();
    ASSERT_NE(nullptr, player);
    EXPECT_TRUE(player->isNameReady());
    EXPECT_EQ(service().alias(), player->getName()->getUtf8());
    EXPECT_TRUE(player->isAvatarImageDownloaded());
    EXPECT_EQ(readAll(homePath("gamecenter/photo.png")), readAll(player->getImagePath()));
    Image* avatar = landedAvatar(player);
    ASSERT_NE(nullptr, avatar);
    EXPECT_TRUE(GameCenterNetworkManager::shared()->isLoggedIn());
    auto name = playerNamesById()->map.find(utility::shared<KaString>(player->getId()));
    ASSERT_NE(playerNamesById()->map.end(), name);
    EXPECT_EQ(service().alias(), name->second->getUtf8());

    // On disk already: nothing is downloaded again.
    ::unlink(homePath("gamecenter/photo.png").c_str());
    reset();
    player = signedInPlayer();
    ASSERT_NE(nullptr, player);
    EXPECT_TRUE(player->isAvatarImageDownloaded());
    EXPECT_EQ(0, KaNative::MainThreadQueue::pendingCount());
}

TEST_F(GameCenterPlayerTest, ADamagedAvatarIsFetchedAgainAndAMissingPhotoLeavesNoImage) {
    GameCenterPlayer* player = signedInPlayer();
    ASSERT_NE(nullptr, player);
    EXPECT_FALSE(player->isAvatarImageDownloaded());
    EXPECT_EQ(nullptr, player->getAvatarImage());
    std::string path = player->getImagePath();
    std::ofstream(path) << "not a picture";

    givePhoto();
    reset();
    player = signedInPlayer();
    ASSERT_NE(nullptr, player);
    EXPECT_TRUE(player->isAvatarImageDownloaded());
    EXPECT_EQ(readAll(homePath("gamecenter/photo.png")), readAll(path));
}

TEST_F(GameCenterPlayerTest, TheAvatarIsDecodedOnceOnItsWayToATexture) {
    GameCenterPlayer* player =
        GameCenterPlayer::createWithIdAndName(KaString::createWithAscii("G:7"), KaString::createWithAscii("n"));
    // A picture with stray bytes before its frame header: it decodes, and every decode says so in one warning.
    std::string bytes = readAll(fixturePath("images/colour.jpg"));
    const size_t frame = bytes.find("\xff\xc0");
    ASSERT_NE(std::string::npos, frame);
    bytes.insert(frame, "xyz");
    std::ofstream(player->getImagePath(), std::ios::binary) << bytes;

    brixtest::LogCapture log;
    Image* avatar = landedAvatar(player);
    ASSERT_NE(nullptr, avatar);
    EXPECT_EQ(avatar, player->getAvatarImage()) << "kept, not decoded again";
    int decodes = 0;
    for (const std::string& line : log.lines()) {
        decodes += line.find("JPEG: ") == 0 ? 1 : 0;
    }
    EXPECT_EQ(1, decodes);
}

// Signing in runs on the frame's thread: a kept avatar is judged by its size and first bytes there, and decoded on the
// worker only when it is asked for.
TEST_F(GameCenterPlayerTest, SigningInJudgesAKeptAvatarWithoutDecodingIt) {
    GameCenterPlayer* probe = GameCenterPlayer::createWithIdAndName(
        KaString::createWithUtf8(service().playerID().c_str()), KaString::createWithAscii("n"));
    // A picture with stray bytes before its frame header: every decode of it says so in a warning.
    std::string bytes = readAll(fixturePath("images/colour.jpg"));
    const size_t frame = bytes.find("\xff\xc0");
    ASSERT_NE(std::string::npos, frame);
    bytes.insert(frame, "xyz");
    std::ofstream(probe->getImagePath(), std::ios::binary) << bytes;

    brixtest::LogCapture log;
    GameCenterPlayer* player = signedInPlayer();
    ASSERT_NE(nullptr, player);
    EXPECT_TRUE(player->isAvatarImageDownloaded());
    for (const std::string& line : log.lines()) {
        EXPECT_NE(0u, line.find("JPEG: ")) << "decoded at sign-in: " << line;
    }
    EXPECT_NE(nullptr, landedAvatar(player));
}

TEST_F(GameCenterPlayerTest, AFailedRecordLoadLeavesTheNameEmptyAndASignOutDropsThePlayer) {
    service().failNext(KaNative::GameKit::Operation::LoadPlayers);
    GameCenterPlayer* player = signedInPlayer();
    ASSERT_NE(nullptr, player);
    EXPECT_EQ(nullptr, player->getName());

    class Watcher : public NetworkManagerDelegate {
    public:
        void localPlayerChanged(NetworkManagerInterface*, Player* p) override { players.push_back(p); }
        std::vector<Player*> players;
    } watcher;
    GameCenterNetworkManager::shared()->addDelegate(&watcher);
    service().signOut();
    pump();
    EXPECT_EQ(nullptr, GameCenterNetworkManager::shared()->getLocalPlayer());
    EXPECT_EQ(std::vector<Player*>{nullptr}, watcher.players);
    GameCenterNetworkManager::shared()->removeDelegate(&watcher);
}

// The kept avatar is a copy of the photo and bounded as the photo is: a larger file is not read, said in the log,
// and the default image serves.
TEST_F(GameCenterPlayerTest, AnAvatarOverThePhotosBoundIsNotRead) {
    GameCenterPlayer* player =
        GameCenterPlayer::createWithIdAndName(KaString::createWithAscii("G:8"), KaString::createWithAscii("n"));
    const std::string path = player->getImagePath();
    copyFile(fixturePath("images/rgba8_filter1.png"), path);
    ::truncate(path.c_str(), static_cast<off_t>(KaNative::GameKit::MAX_PHOTO_BYTES) + 1);
    brixtest::LogCapture log;
    EXPECT_EQ(nullptr, landedAvatar(player));
    EXPECT_TRUE(log.contains("Outside picture " + path + " not read: larger than 1048576 bytes"));
}

// The avatar file comes from the service: the caller's thread (the frame's) never decodes it. The first ask gives the
// default image at once and the decoded avatar lands later; a new photo is decoded again, and a player that goes
// before its avatar lands is never called back.
TEST_F(GameCenterPlayerTest, TheAvatarIsDecodedOffTheCallingThreadAndLandsLater) {
    GameCenterPlayer* player =
        GameCenterPlayer::createWithIdAndName(KaString::createWithAscii("G:9"), KaString::createWithAscii("n"));
    copyFile(fixturePath("images/rgba8_filter1.png"), player->getImagePath());
    const size_t pending = OutsidePicture::pendingCount();
    EXPECT_EQ(nullptr, player->getAvatarImage()) << "nothing decoded on the calling thread";
    EXPECT_EQ(pending + 1, OutsidePicture::pendingCount());
    EXPECT_EQ(nullptr, player->getAvatarImage()) << "asked once";
    OutsidePicture::waitForWorker();
    pump();
    Image* avatar = player->getAvatarImage();
    ASSERT_NE(nullptr, avatar);
    EXPECT_EQ(pending, OutsidePicture::pendingCount());

    GameCenterPlayer* leaving =
        GameCenterPlayer::createWithIdAndName(KaString::createWithAscii("G:10"), KaString::createWithAscii("n"));
    copyFile(fixturePath("images/rgba8_filter1.png"), leaving->getImagePath());
    leaving->getAvatarImage();
    KaAutoReleasePool::instance()->clearPool(true);
    EXPECT_EQ(pending, OutsidePicture::pendingCount()) << "its landing was cancelled with it";
    OutsidePicture::waitForWorker();
    pump();
}
