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

std::string withAHero(const std::string& objects) {
    return objects.find("<gobbo ") != std::string::npos ? objects
                                                        : objects + "<gobbo id=\"gobbo\" x=\"-60\" y=\"240\"/>";
}

XMLNode* levelOf(const std::string& objects) {
    return worldtest::parseXml("<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"sky\"/>"
                               "<gobbo_abilities/></layer><layer name=\"Objects\">" +
                               withAHero(objects) + "</layer></level>");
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
