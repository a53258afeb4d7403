#include "tests/game/elements/PlayKit.h"

#include "kaframework/ios/XMLNode.h"

#include <gtest/gtest.h>

namespace playtest {

void Player::setUp() {
    env.setUp();
    ASSERT_TRUE(attach(env.newScene(), BRIX_BUNDLE_SOURCES));
}

void Player::tearDown() {
    detach();
    env.tearDown();
}

std::string withHeroAndCandy(const std::string& objects) {
    std::string level = objects;
    if (objects.find("<gobbo ") == std::string::npos) {
        // Its box touches the screen's top left corner: in sight (a hero wholly out of sight loses the level once it
        // rests), and nothing of it drawn on the screen.
        level += "<gobbo id=\"gobbo\" x=\"-23\" y=\"-23\"/>";
    }
    if (objects.find("<candy ") == std::string::npos && objects.find("<walking_candy ") == std::string::npos) {
        // On a short rope out of sight beside the screen, too far for the hero to open its mouth.
        level += "<grab x=\"-30\" y=\"75\" length=\"5\" target_id=\"kit_candy\"/>"
                 "<candy id=\"kit_candy\" x=\"-30\" y=\"80\"/>";
    }
    return level;
}

XMLNode* levelOf(const std::string& objects) {
    return worldtest::parseXml("<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"sky\"/>"
                               "<gobbo_abilities/></layer><layer name=\"Objects\">" +
                               withHeroAndCandy(objects) + "</layer></level>");
}

Player& PlayerSeries::fresh() {
    tearDown();
    players.push_back(std::make_unique<Player>());
    players.back()->setUp();
    return *players.back();
}

void PlayerSeries::tearDown() {
    if (!players.empty() && players.back()->scene) {
        players.back()->tearDown();
        players.back()->scene = nullptr;
    }
}

uint64_t PlayerSeries::finalHash(const std::string& fileName, const std::vector<Swipe>& moves, int steps) {
    Player& p = fresh();
    if (!p.load(fileName)) {
        return 0;
    }
    p.play(moves, steps);
    return worldtest::transformHash(p.scene->world);
}

std::vector<int> statesOfWinningPlay(Player& player, const std::string& fileName,
                                     const std::function<int(GameScene*)>& stateOf) {
    levelplay::Moves moves;
    std::string error;
    if (!player.load(fileName) ||
        !levelplay::readMoves(levelplay::movesPathOf(player.bundleSources, fileName), &moves, &error)) {
        return {};
    }
    std::vector<int> seen;
    player.playMoves(moves, levelplay::Play::kMaxSteps, [&](GameScene* scene) {
        const int now = stateOf(scene);
        if (now >= 0 && (seen.empty() || seen.back() != now)) {
            seen.push_back(now);
        }
    });
    return seen;
}

} // namespace playtest
