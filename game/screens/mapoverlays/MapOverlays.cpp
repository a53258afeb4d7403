/*
 * Fills MapView's shared hook table with functions that build and query the overlays, so the map
 * can reach them without naming their classes. Static methods whose signature fits are stored
 * directly, and small lambdas adapt the others. Nothing is built here; a panel, bowl or popup
 * comes into being when its hook is called.
 */
#include "game/screens/mapoverlays/MapOverlays.h"

#include "common/classes/Local/General/State/StateHelper.h"
#include "game/screens/map/MapView.h"
#include "game/screens/mapoverlays/BossPresentation.h"
#include "game/screens/mapoverlays/Bowl.h"
#include "game/screens/mapoverlays/BowlTutorial.h"
#include "game/screens/mapoverlays/EndGamePopup.h"
#include "game/screens/mapoverlays/UnlockPanel.h"

void installMapOverlays() {
    MapView::hooks.makeUnlockPanel = [](int pack, Book* book, std::function<void()> done) -> BaseElement* {
        return UnlockPanel::create(pack, book, std::move(done));
    };
    MapView::hooks.makeBowl = []() -> BaseElement* { return Bowl::create(); };
    // The cast is unchecked, here and in bowlBoilVolume: the element passed in must be a bowl that
    // makeBowl returned.
    MapView::hooks.bowlReady = [](BaseElement* bowl) {
        return static_cast<Bowl*>(bowl)->rules.state == BowlRules::FULL;
    };
    MapView::hooks.bowlBoilVolume = [](BaseElement* bowl) { return &static_cast<Bowl*>(bowl)->boilVolume; };
    MapView::hooks.showBoss = &BossPresentation::showBoss;
    MapView::hooks.relocateBoss = &BossPresentation::relocateBoss;
    MapView::hooks.bowlTutorialPreUnlock = &BowlTutorial::preUnlock;
    MapView::hooks.bowlTutorialPostUnlock = &BowlTutorial::postUnlock;
    MapView::hooks.firstBossPreUnlock = &BossPresentation::firstBossPreUnlock;
    MapView::hooks.firstBossPostUnlock = &BossPresentation::firstBossPostUnlock;
    MapView::hooks.nextBossLevel = [](const LevelId& won) { return BossPresentation::getNextBossLevel(won, false); };
    // Stars are counted at each call. With 10 of 12 collected the first argument is false, with 12
    // of 12 it is true.
    MapView::hooks.showEndGamePopup = [](MapView*) {
        const int collected = StateHelper::getTotalCollectedStars();
        const int total = StateHelper::getTotalStarsInGame();
        EndGamePopup::show(collected == total, StateHelper::canShowCOPPAContent(), collected, total);
    };
}
