#include "tests/game/elements/PlayKit.h"

#include "game/elements/GameElementFactory.h"
#include "game/world/level/MasterGameDesign.h"
#include "kaframework/ios/XMLNode.h"

#include <gtest/gtest.h>

namespace playtest {

void Player::setUp() {
    env.setUp();
    ASSERT_TRUE(worldtest::useDesignDocument(std::string(BRIX_BUNDLE_SOURCES) + "/!_MasterGameDesignDocument.xml"));
    GameElementFactory::install();
    // The scene reports to the hub (an earlier environment's tear-down may have removed it).
    GameStateListener::install(GameState::instance());
    GameState::instance()->addDelegate(&outcome);
    // What the controller does at every start.
    GameState::instance()->collectedStars = 0;
    scene = env.newScene();
    // A fixed touch clock: the tap rules never see wall time.
    scene->input.touchClock = [this] { return static_cast<int64_t>(step) * 16700; };
}

void Player::tearDown() {
    GameState::instance()->removeDelegate(&outcome);
    env.tearDown();
}

bool Player::load(const std::string& fileName) {
    XMLNode* level = worldtest::readXml(std::string(BRIX_BUNDLE_SOURCES) + "/levels/" + fileName);
    return level && scene->loadMap(level);
}

XMLNode* levelOf(const std::string& objects) {
    return worldtest::parseXml("<level><layer name=\"settings\"><gameDesign id=\"level_design\" location=\"sky\"/>"
                               "<gobbo_abilities/></layer><layer name=\"Objects\">" +
                               objects + "</layer></level>");
}

void swipeAt(GameScene* scene, const std::vector<Swipe>& swipes, int step) {
    for (const Swipe& s : swipes) {
        const int into = step - s.atStep;
        if (into < 0 || into > s.steps) {
            continue;
        }
        const float f = static_cast<float>(into) / static_cast<float>(s.steps);
        const float x = s.x1 + f * (s.x2 - s.x1);
        const float y = s.y1 + f * (s.y2 - s.y1);
        if (into == 0) {
            scene->processTouchDown(x, y, 0);
        } else {
            scene->processTouchMove(x, y, 0);
            if (into == s.steps) {
                scene->processTouchUp(x, y, 0);
            }
        }
    }
}

void Player::play(const std::vector<Swipe>& swipes, int totalSteps) {
    for (; step < totalSteps; ++step) {
        swipeAt(scene, swipes, step);
        scene->update(GameScene::kStep);
        if (outcome.wins + outcome.losses > 0) {
            return;
        }
    }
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

} // namespace playtest
