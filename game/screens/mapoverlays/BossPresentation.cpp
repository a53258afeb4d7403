/*
 * Plays the boss's scenes on the map's open page, choosing the node from the level metadata and
 * the stored level states. showBoss serves a page at rest, while relocateBoss and
 * firstBossPostUnlock run a chain: glide to the boss, play its arrival, wait, glide back, take
 * touches again. The links are the tween's onFinished and commands scheduled on the map.
 * COMMON_BOSS_LANDING_SHOWN remembers the landings, and bossRelocationPending holds showBoss back
 * until relocateBoss clears it.
 */
#include "game/screens/mapoverlays/BossPresentation.h"

#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapHud.h"
#include "game/screens/map/MapLevel.h"
#include "game/screens/map/MapView.h"
#include "game/screens/popups/PopupHelper.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/widgets/ScrollableContainer.h"

namespace {

MapLevel* bossNode(MapView* map, const LevelId& id) {
    if (!map || !map->book) {
        return nullptr;
    }
    auto found = map->book->levelNodes.find(id);
    return found == map->book->levelNodes.end() ? nullptr : found->second;
}

// Changes the touchable bit and leaves the other flags alone. Nothing is counted, so one unblock
// undoes any number of blocks.
void touchable(BaseElement* e, bool on) {
    if (e) {
        e->touchFlags = on ? (e->touchFlags | TOUCH_FLAG_TOUCHABLE) : (e->touchFlags & ~TOUCH_FLAG_TOUCHABLE);
    }
}

void syncProgress() {
    if (BrixCloudAccessor* cloud = brixCloudAccessor()) {
        cloud->syncProgressWithCloud();
    }
}

// A glide that centres the book's point; then runs after once.
void glideTo(MapView* map, float bookX, std::function<void()> after) {
    map->tweenActive = true;
    map->prepareScrollTweener(map->centringOffset(bookX), BossPresentation::kGlideSpeed);
    // The callback can go in only after prepareScrollTweener, which replaces the tween and drops
    // the old one without its onFinished. A second glide started midway therefore loses the first
    // one's after.
    if (map->scrollTween) {
        map->scrollTween->onFinished = std::move(after);
    }
}

int lastPlayedLevel(int pack) {
    return LevelRegistry().lastPlayedLevel(static_cast<LevelPack>(pack));
}

} // namespace

// Levels are 1-based and indices 0-based, so from.level used as an index points at the level after
// from. From level 15 of pack 0 the scan begins at index 15, which is level 16; a boss on from
// itself is not returned.
LevelId BossPresentation::getNextBossLevel(const LevelId& from, bool onlyLocked) {
    const GameMetainfo& info = GameMetainfo::defaultInfo();
    LevelRegistry registry;
    for (int pack = from.pack; pack >= 0 && pack < static_cast<int>(info.packs.size()); ++pack) {
        const auto& levels = info.packs[static_cast<size_t>(pack)].levels;
        // No pack opens with a boss: the following packs are scanned from their second level.
        for (int index = pack == from.pack ? from.level : 1; index < static_cast<int>(levels.size()); ++index) {
            if (levels[static_cast<size_t>(index)].boss != 1) {
                continue;
            }
            const LevelId id(pack, index + 1);
            if (!onlyLocked || registry.levelInfo(id).state == LevelInfo::LOCKED) {
                return id;
            }
        }
    }
    return LevelId(0, 0);
}

void BossPresentation::showBoss(MapView* map) {
    if (!map || !map->book || map->bossRelocationPending) {
        return;
    }
    const int p = map->book->currentPack;
    const int status = StateHelper::getPackStatus(p);
    if (status != StateHelper::PACK_UNLOCKED && status != StateHelper::PACK_OPEN) {
        return;
    }
    const LevelId here(p, lastPlayedLevel(p));
    const int landed = CommonProps::COMMON_BOSS_LANDING_SHOWN.get();
    // Pack p owns bit p: for pack 2 the mask is 1 << 2 = 4, so a stored 1 (pack 0 landed) becomes
    // 5.
    if (!(landed & (1 << p))) {
        if (!CommonProps::COMMON_MY_FIRST_BOSS_SHOWN.get()) {
            return;
        }
        const LevelId n = getNextBossLevel(here, true);
        if (n.pack == p && n.level >= 1) {
            if (MapLevel* node = bossNode(map, n)) {
                node->playArrival();
            }
            // Stored even when the page has no node to animate, so the landing is not tried again
            // on a later visit.
            CommonProps::COMMON_BOSS_LANDING_SHOWN.set(landed | (1 << p));
            syncProgress();
        }
        return;
    }
    // The two differ when a boss ahead is no longer locked; if that one is open, the occupied
    // scene is not played. The level of a needs no test of its own: when n exists, the scan for a
    // stopped at n or before it.
    const LevelId a = getNextBossLevel(here, false);
    const LevelId n = getNextBossLevel(here, true);
    MapLevel* node = bossNode(map, n);
    if (n.pack == p && n.level >= 1 && LevelRegistry().levelInfo(a).state != LevelInfo::OPEN && node &&
        node->resources && node->resources->occupiedTimeline >= 0) {
        node->playOccupied();
    }
}

void BossPresentation::relocateBoss(MapView* map, const LevelId& b) {
    // After the last boss of the game nothing follows; the pending flag keeps the boss away for this visit.
    if (!map || !map->book || b.level < 1) {
        return;
    }
    const int p = map->book->currentPack;
    const LevelId n = getNextBossLevel(LevelId(p, lastPlayedLevel(p)), true);
    MapLevel* target = bossNode(map, b);
    if (n.pack == p && n.level >= 1 && target) {
        block(map);
        // The map can be deleted during a glide or the wait, so each callback looks it up again
        // and stops on null.
        utility::weak<MapView> self(map);
        glideTo(map, target->x, [self, n] {
            MapView* m = self.get();
            if (!m) {
                return;
            }
            KaKeepAlive alive(m);
            m->tweenActive = false;
            if (MapLevel* node = bossNode(m, n)) {
                node->playArrival();
            }
            m->scheduleCommand(kRelocationWait, [self] {
                MapView* back = self.get();
                if (!back || !back->book) {
                    return;
                }
                glideTo(back, back->book->getGobboPosition().x, [self] {
                    if (MapView* done = self.get()) {
                        done->tweenActive = false;
                        unblock(done);
                    }
                });
            });
        });
    } else if (StateHelper::canShowCOPPAContent() && !CommonProps::COMMON_ALREADY_RATED.get()) {
        // Reached when the next locked boss lies in another pack, when none is left, or when b has
        // no node on this page.
        PopupHelper::createRateMe();
    }
    map->bossRelocationPending = false;
}

void BossPresentation::firstBossPreUnlock(MapView* map) {
    block(map);
}

void BossPresentation::firstBossPostUnlock(MapView* map) {
    if (!map || !map->book) {
        return;
    }
    // Set before the node is looked up: without a node the scene ends here, yet showBoss may play
    // pack 0's landing later.
    CommonProps::COMMON_MY_FIRST_BOSS_SHOWN.set(true);
    block(map);
    MapLevel* boss = bossNode(map, LevelId(0, kFirstBossLevel));
    if (!boss) {
        unblock(map);
        return;
    }
    utility::weak<MapView> self(map);
    glideTo(map, boss->x, [self] {
        MapView* m = self.get();
        if (!m) {
            return;
        }
        KaKeepAlive alive(m);
        m->tweenActive = false;
        if (MapLevel* node = bossNode(m, LevelId(0, kFirstBossLevel))) {
            node->playArrival();
        }
        m->scheduleCommand(kFirstBossWait, [self] {
            MapView* back = self.get();
            Preferences* prefs = Preferences::instance;
            if (!back || !prefs) {
                return;
            }
            // The stored level is 0-based, so a stored 13 means level 14. If that level has no
            // node, the view returns to the hero.
            const LevelId played(prefs->getIntForKey(Pyx2Preferences::PREFS_LAST_PLAYED_PACK),
                                 prefs->getIntForKey(Pyx2Preferences::PREFS_LAST_PLAYED_LEVEL) + 1);
            MapLevel* node = bossNode(back, played);
            const float x = node ? node->x : back->book->getGobboPosition().x;
            glideTo(back, x, [self] {
                MapView* done = self.get();
                if (!done) {
                    return;
                }
                unblock(done);
                done->tweenActive = false;
                // Bit 0 marks pack 0's landing as done, so showBoss does not play the arrival a
                // second time.
                CommonProps::COMMON_BOSS_LANDING_SHOWN.set(CommonProps::COMMON_BOSS_LANDING_SHOWN.get() | 1);
                syncProgress();
            });
        });
    });
}

// firstBossPreUnlock relies on firstBossPostUnlock to end the block it starts.
void BossPresentation::block(MapView* map) {
    if (!map) {
        return;
    }
    touchable(map->hud, false);
    touchable(map->scrollContainer, false);
    if (map->scrollContainer) {
        map->scrollContainer->touchState = 0;
    }
}

void BossPresentation::unblock(MapView* map) {
    if (!map) {
        return;
    }
    touchable(map->hud, true);
    touchable(map->scrollContainer, true);
}
