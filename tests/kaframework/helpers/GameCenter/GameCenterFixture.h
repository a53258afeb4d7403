#pragma once
// The Game Center tests' fixture: a fresh local service and no GameCenter instance per test, fake achievement
// records of the game, and pump() to deliver the service's answers as the shell's loop would.

#include "kaframework/core/platform/GameKit.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/helpers/GameCenter/GameCenter.h"
#include "kaframework/helpers/GameCenter/GameCenterPlayer.h"
#include "kaframework/ios/KaString.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace brixtest {

class FakeRecords : public GameCenterAchievementRecords {
public:
    ~FakeRecords() override {
        for (Record& r : list) {
            release(r.identifier);
        }
    }
    KaString* add(const char* id, int kind = 0, int target = 1) {
        KaString* identifier = kaAlloc<KaString>()->initWithAscii(id, -1);
        list.push_back({identifier, kind, target});
        return identifier;
    }
    std::vector<Record> records() override { return list; }
    double getAchievementPercent(KaString* identifier) override { return percents[identifier->getUtf8()]; }
    void setAchievementPercent(KaString* identifier, double percent) override {
        percents[identifier->getUtf8()] = percent;
    }
    void addAchievementNotification(int index) override { notified.push_back(index); }

    std::vector<Record> list;
    std::map<std::string, double> percents;
    std::vector<int> notified;
};

class GameCenterTestBase : public ::testing::Test {
protected:
    void SetUp() override { GameCenter::setAchievementRecords(&records); }
    // The answers still on their way are delivered, not dropped: they hold what they answer for.
    void TearDown() override { reset(); }
    static void reset() {
        GameCenter::destroyInstance();
        GameCenterNetworkManager::destroyShared();
        KaNative::GameKit::Service::shared().reset();
        pump();
    }
    // Delivers every answer, and the answers those start, as the shell's loop would over a few turns.
    static void pump() {
        for (int turn = 0; turn < 100 && KaNative::MainThreadQueue::deliver(0.0f) > 0; ++turn) {
        }
    }
    static KaNative::GameKit::Service& service() { return KaNative::GameKit::Service::shared(); }
    // The percents the service holds for the signed-in player.
    static std::map<std::string, double> reported();

    FakeRecords records;
};

} // namespace brixtest
