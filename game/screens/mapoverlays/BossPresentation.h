#pragma once
// The boss on the world map and the first-boss tutorial: the boss lands once per pack on the next locked boss level
// of the page and then sits there; after a won boss level the view glides to where it moves next and back to the
// hero (or, after the page's last boss, the rate-the-game question); the first time a level near the first boss
// opens, the view shows where that boss waits. The map calls these through its hooks (installMapOverlays); touches
// are blocked while the view glides. Main thread only.

#include "common/classes/Local/General/State/StateHelper.h"

class MapView;

class BossPresentation {
public:
    // The glides' speed, and the waits on the map before gliding back.
    static constexpr float kGlideSpeed = 500;
    static constexpr float kRelocationWait = 1.5f;
    static constexpr float kFirstBossWait = 2.5f;
    // The first boss and the level from which its tutorial hooks open.
    static constexpr int kFirstBossLevel = 15;

    // The next boss level after from (a 1-based level); with onlyLocked, the next one still locked. Level 0 when
    // none follows.
    static LevelId getNextBossLevel(const LevelId& from, bool onlyLocked);

    static void showBoss(MapView* map);
    static void relocateBoss(MapView* map, const LevelId& nextBoss);
    static void firstBossPreUnlock(MapView* map);
    static void firstBossPostUnlock(MapView* map);

    // The HUD and the scroll container stop (or start again) taking touches.
    static void block(MapView* map);
    static void unblock(MapView* map);
};
