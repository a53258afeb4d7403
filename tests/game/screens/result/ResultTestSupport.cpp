/*
 * Sets up and drives a result screen for tests: it supplies the element trees, records what the
 * screen reports, and steps frames until a condition holds. Stored stars, the current level and
 * playStars are put in place first; makeScreen then builds the screen over them and joins it to
 * gameView, which logs each event. Taps and sounds go through the same fixture, and the balances
 * are read back from the player's stored data.
 */
#include "tests/game/screens/result/ResultTestSupport.h"

#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "kaframework/core/Strings.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/FxFactory.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestResources.h"

#include <sys/stat.h>

namespace resulttest {

namespace {

// The fixture trees by resource id.
const std::map<int, const char*>& fixtureTrees() {
    static const std::map<int, const char*> files = {
        {4, "widgets/button.bin"},     {17, "result/hud_common.xml"}, {57, "result/gobbo_result.xml"},
        {64, "result/result_bgr.xml"}, {67, "result/result_2.xml"},
    };
    return files;
}

} // namespace

std::string testBundle() {
    return BRIX_TEST_BUNDLE;
}

// A fixture that can't be read is skipped without a failure here, so it shows up later, for
// instance as a null screen in makeScreen.
ResultCatalogue::ResultCatalogue(const std::string& bundle) : TestResources(brixtest::catalogueImages(bundle)) {
    for (const auto& [id, file] : fixtureTrees()) {
        if (BaseElement* tree = brixtest::readElementTree(brixtest::fixturePath(file))) {
            addElementTree(id, tree);
        }
    }
}

// Every event is logged, but only these three add a root request; the hint leaves rootRequests as
// it was.
void GameViewStandIn::onResultScreenEvent(Pyx3ResultScreen::EventId id) {
    events.push_back(id);
    switch (id) {
    case Pyx3ResultScreen::REPLAY:
        // A restart shows the game view again.
        rootRequests.push_back("show 2");
        break;
    case Pyx3ResultScreen::NEXT_LEVEL:
        // Within a pack the simple loading screen takes the next game view; a new pack goes through the loading
        // screen under the view's own id.
        rootRequests.push_back(level + 1 < levelsInPack ? "show 4" : "load 2");
        break;
    case Pyx3ResultScreen::LEVEL_SELECT:
        rootRequests.push_back("load 8");
        break;
    default:
        break;
    }
}

void ResultScreenTest::SetUp() {
    CatalogueScreenTest::SetUp();
    // The checks read where things are drawn; a test that reads pixels turns them back on.
    framePixels = false;
    resources = std::make_unique<ResultCatalogue>(testBundle());
    // The effects' descriptions stay empty: the tests need their elements, not their sparkles.
    for (FxFactory::Fxname effect : {FxFactory::star_collection_result, FxFactory::star_1_2, FxFactory::star_3}) {
        FxFactory::shared()->cache[effect] = {};
    }
    services->strings[stringIdOf(347)] = "Watch the hint";
    // Drops the sounds made so far, so a test's first takeSounds starts from its own.
    takeSounds();
}

Pyx3ResultScreen* ResultScreenTest::makeScreen() {
    Pyx3ResultScreen* screen = Pyx3ResultScreen::create();
    if (!screen) {
        ADD_FAILURE() << "no result screen";
        return nullptr;
    }
    // Reads playStars at the moment of the call, so a test may set it until the screen asks.
    screen->collectedStars = [this] { return playStars; };
    screen->delegate = &gameView;
    screen->setEnabled(true);
    root()->addChild(screen);
    frame(0);
    return screen;
}

// Fills levels of pack 0 from the first, three stars each: 13 becomes 3, 3, 3, 3, 1 on levels 0 to
// 4. Later levels are not touched, and a total of 0 writes nothing.
void ResultScreenTest::setCollectedStars(int total) {
    for (int level = 0; total > 0; ++level) {
        const int stars = std::min(total, 3);
        StateHelper::setLevelStatus(0, level,
                                    StateHelper::UNLOCKED | StateHelper::WON | stars << StateHelper::STARS_SHIFT);
        total -= stars;
    }
}

void ResultScreenTest::setCurrentLevel(int pack, int level) {
    prefs->setIntForKey(pack, Pyx2Preferences::PREFS_CURRENT_PACK, false);
    prefs->setIntForKey(level, Pyx2Preferences::PREFS_CURRENT_LEVEL, false);
    gameView.pack = pack;
    gameView.level = level;
}

// Checks before each frame, so a condition that already holds costs no time, and once more after
// the last one.
bool ResultScreenTest::runUntil(const std::function<bool()>& condition, float seconds) {
    const float dt = 1 / 60.0f;
    for (int i = 0; i < static_cast<int>(seconds / dt); ++i) {
        if (condition()) {
            return true;
        }
        frame(dt);
    }
    return condition();
}

std::vector<int> ResultScreenTest::takeSounds() {
    return sounds()->takeIds();
}

bool ResultScreenTest::tapElement(BaseElement* element) {
    if (!element) {
        ADD_FAILURE() << "nothing to tap";
        return false;
    }
    frame();
    return tap(element->drawX + element->width / 2, element->drawY + element->height / 2);
}

int ResultScreenTest::secureValue(const char* key) {
    auto found = SecureProps::registry().find(key);
    // The type name is checked because the static_cast below can't detect a property of another
    // type.
    if (found == SecureProps::registry().end() || found->second->getTypeName() != "int") {
        ADD_FAILURE() << "no secure int " << key;
        return -1;
    }
    return static_cast<const SecureProp<int>*>(found->second)->get();
}

int ResultScreenTest::plainValue(const char* key) {
    return prefs->getIntForKey(KaString::createWithAscii(key));
}

} // namespace resulttest
