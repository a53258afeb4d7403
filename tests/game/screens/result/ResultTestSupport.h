#pragma once
// What the result-screen tests stand on: the widget tests' application, fonts and frame loop; the game's store
// in the test's data folder (so balances are the real signed values); and a catalogue of the screen's resources.
// Pictures come from the test bundle (flat colours); the element trees from tests/fixtures/result (written by
// make_trees.py), and tree 4 from the widget tests' button animation.

#include "common/classes/Local/General/ServerConfig/StarWayConfiguration.h"
#include "game/screens/result/Pyx3ResultScreen.h"
#include "tests/game/screens/root/ScreenTestFixture.h"
#include "tests/support/TestResources.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class BrixPreferences;

namespace resulttest {

using Reward = StarWayConfiguration::Reward;

// The screen's pictures from the bundle folder, its trees from the fixtures.
class ResultCatalogue : public brixtest::TestResources {
public:
    explicit ResultCatalogue(const std::string& bundle);
};

// The test bundle that tools/test-bundle writes at build time.
std::string testBundle();

// What the game view does with the screen's events, as the game controller's flow table gives it; each request to
// the root controller is written down as "show N" or "load N".
class GameViewStandIn : public Pyx3ResultScreenDelegate {
public:
    void onResultScreenEvent(Pyx3ResultScreen::EventId id) override;

    std::vector<int> events;
    std::vector<std::string> rootRequests;
    // The level shown, and whether the next level starts a new pack.
    int pack = 0;
    int level = 0;
    int levelsInPack = 15;
};

class ResultScreenTest : public screentest::CatalogueScreenTest<ResultCatalogue> {
protected:
    void SetUp() override;
    // A screen on the root view, shown and wired to the stand-in game view; the stars of the play come from
    // `playStars`.
    Pyx3ResultScreen* makeScreen();
    // Level statuses of pack 0 holding exactly `total` stars, three a level.
    void setCollectedStars(int total);
    // The level the screen was won on.
    void setCurrentLevel(int pack, int level);
    // Frames until the condition holds, at most `seconds`; true when it held.
    bool runUntil(const std::function<bool()>& condition, float seconds);
    // The sounds played since the last call.
    std::vector<int> takeSounds();
    // Taps the centre of a drawn element.
    bool tapElement(BaseElement* element);

    int secureValue(const char* key);
    int plainValue(const char* key);

    GameViewStandIn gameView;
    int playStars = 0;
};

} // namespace resulttest
