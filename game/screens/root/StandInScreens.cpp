/*
 * Provides plain game, map and cartoon pages that take part in the normal loading and switching of
 * screens and move the player's progress on. The shared base turns a tap or the back button into
 * act(), and leaveFor() passes the next screen to the root controller and marks the current one
 * for deletion. The map and the game are linked through the current pack and level in the
 * preferences: play() writes them before the game page is made, and win() reads them back to
 * record the result. Packs and levels count from 0 there, but from 1 in labels and level ids.
 */
#include "game/screens/root/StandInScreens.h"

#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/resources/ResourcePacks.h"
#include "game/screens/root/BrixRootController.h"
#include "game/screens/root/ViewFactory.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"

namespace {

// Without a preferences object this answers 0, which the callers read as the first pack or the
// first level.
int currentValue(const KaString* key) {
    Preferences* p = Preferences::instance;
    return p ? p->getIntForKey(key) : 0;
}

} // namespace

// ---- StandInScreen ----

StandInScreen* StandInScreen::init() {
    if (!Pyx2View::init()) {
        return nullptr;
    }
    asked.clear();
    return this;
}

ResourceBundle StandInScreen::requiredResources() {
    asked.push_back("requiredResources");
    ResourceBundle bundle;
    for (const int* pack : packs) {
        bundle.addResources(pack);
    }
    return bundle;
}

void StandInScreen::startPostLoading() {
    asked.push_back("startPostLoading");
    build(RGBAColor(0.2f, 0.3f, 0.5f, 1));
}

void StandInScreen::build(RGBAColor colour) {
    // The page is built at post-load and again on each activation, so the old page and label must
    // go first or they would pile up.
    removeAllChildren();
    RectangleElement* page = RectangleElement::create();
    page->setSize(FULLSCREEN);
    page->setPos({-SCREEN_OFFSET.x, -SCREEN_OFFSET.y});
    page->rectangleColor = colour;
    addChild(page);
    const std::string text = label();
    TextBuilder b(KaString::createWithUtf8(text.data(), static_cast<int>(text.size())));
    b.boxSize = {ScreenSizeMgr::SCREEN.x - 80, 200};
    if (KaF::TextElement* caption = b.build()) {
        caption->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        addChild(caption);
    }
}

void StandInScreen::onActivated() {
    Pyx2View::onActivated();
    asked.push_back("onActivated");
    // The label follows the player's progress each time the screen comes back.
    build(id() == VIEW_GAME ? RGBAColor(0.25f, 0.45f, 0.2f, 1) : RGBAColor(0.2f, 0.3f, 0.5f, 1));
}

void StandInScreen::onDeactivated() {
    asked.push_back("onDeactivated");
    View* parent = parentView.get();
    // The parent may already hold another screen under the same id. Deleting by id alone would
    // then remove the newcomer, so the parent must still have this very object there. Nothing
    // touches the members after the deletion, which may free this screen.
    if (deleteOnDeactivation && parent && parent->getView(id()) == this) {
        parent->deleteView(id());
    }
}

bool StandInScreen::processTouchUp(float x, float y, int touchId) {
    // An open popup takes the touch through the base class. Otherwise a tap anywhere counts,
    // whatever its position.
    if (!popups.empty()) {
        return Pyx2View::processTouchUp(x, y, touchId);
    }
    // act() can switch screens and so lead to this one being deleted while the call is still
    // running.
    KaKeepAlive alive(this);
    act();
    return true;
}

bool StandInScreen::processButtonDown(KA_BASE_BUTTON_EVENT event) {
    // Only the back button with no popup open acts like a tap; the other cases go to the base
    // class.
    if (!popups.empty() || event != KA_BUTTON_BACK) {
        return Pyx2View::processButtonDown(event);
    }
    KaKeepAlive alive(this);
    act();
    return true;
}

void StandInScreen::leaveFor(Pyx2View* next) {
    BrixRootController* root = BrixRootController::shared();
    if (!root || !next) {
        return;
    }
    // Set before loadView(), so it already counts if this screen is deactivated during that call.
    // With no root or no next screen the function returns earlier and the page stays as it was.
    deleteOnDeactivation = true;
    root->loadView(-1, nullptr, next);
}

// ---- the game ----

StandInGameView* StandInGameView::create() {
    StandInGameView* view = autorelease(kaAlloc<StandInGameView>());
    view->init();
    view->viewId = VIEW_GAME;
    view->packs = {PACK_COMMON, PACK_GAME, PACK_GAME_SOUNDS, PACK_STORE, PACK_STRINGS};
    return view;
}

std::string StandInGameView::label() const {
    // Stored pack 0 and level 4 are shown as "Level 1-5".
    return "Level " + std::to_string(currentValue(Pyx2Preferences::PREFS_CURRENT_PACK) + 1) + "-" +
           std::to_string(currentValue(Pyx2Preferences::PREFS_CURRENT_LEVEL) + 1) + "\n\nTap to win";
}

void StandInGameView::onActivated() {
    StandInScreen::onActivated();
    // What the real game screen does at its start: the intro is played once, the pack remembered.
    CommonProps::COMMON_SHOULD_PLAY_INTRO.set(false);
    StateHelper::setLastPlayedPack(currentValue(Pyx2Preferences::PREFS_CURRENT_PACK));
    // A one-time request: the first activation turns it into paused, and later ones leave paused
    // as it is.
    if (startPaused) {
        startPaused = false;
        paused = true;
    }
}

void StandInGameView::win() {
    const int pack = currentValue(Pyx2Preferences::PREFS_CURRENT_PACK);
    const int level = currentValue(Pyx2Preferences::PREFS_CURRENT_LEVEL);
    asked.push_back("win");
    const int status = StateHelper::getLevelStatus(pack, level);
    // The bits are added to the old status, so winning a level again takes nothing away. The whole
    // star mask is set, which gives full stars whatever was earned before.
    StateHelper::setLevelStatus(pack, level,
                                status | StateHelper::UNLOCKED | StateHelper::WON | StateHelper::STARS_MASK);
    const std::vector<PackMetainfo>& table = GameMetainfo::defaultInfo().packs;
    if (pack >= 0 && static_cast<size_t>(pack) < table.size()) {
        // In a pack of 25 levels, winning level 23 unlocks level 24. Winning level 24 fails this
        // test, since 25 is not below 25, and opens the next pack with its level 0. After the last
        // level of the last pack there is nothing to unlock.
        if (static_cast<size_t>(level + 1) < table[static_cast<size_t>(pack)].levels.size()) {
            StateHelper::setLevelUnlocked(pack, level + 1);
        } else if (static_cast<size_t>(pack + 1) < table.size()) {
            StateHelper::setLevelUnlocked(pack + 1, 0);
            StateHelper::setPackStatus(pack + 1, StateHelper::PACK_OPEN);
        }
    }
    // Saved after both the win and the unlock are recorded, so one save covers them together.
    if (Preferences* p = Preferences::instance) {
        p->savePreferences();
    }
    leaveFor(ViewFactory::createMapView());
}

// ---- the map ----

StandInMapView* StandInMapView::create() {
    StandInMapView* view = autorelease(kaAlloc<StandInMapView>());
    view->init();
    view->viewId = VIEW_MAP;
    view->packs = {PACK_COMMON,     PACK_MENU,       PACK_MENU_COMMON, PACK_MENU_MAP,
                   PACK_MENU_MUSIC, PACK_MAP_SOUNDS, PACK_STORE,       PACK_STRINGS};
    return view;
}

void StandInMapView::nextLevel(int& pack, int& level) {
    const std::vector<PackMetainfo>& table = GameMetainfo::defaultInfo().packs;
    LevelRegistry registry;
    for (size_t p = 0; p < table.size(); ++p) {
        for (size_t l = 0; l < table[p].levels.size(); ++l) {
            // Level ids count from 1 while the table counts from 0: p = 0 and l = 4 ask for level
            // 5 of the pack, but the caller gets back level 4.
            LevelInfo info = registry.levelInfo(LevelId(static_cast<int>(p), static_cast<int>(l) + 1));
            if (info.state == LevelInfo::OPEN) {
                pack = static_cast<int>(p);
                level = static_cast<int>(l);
                return;
            }
        }
    }
    // Reached when no level is open. In a table of 3 packs whose last has 25 levels this gives
    // pack 2, level 24. The table must hold at least one pack, because back() needs an element.
    pack = static_cast<int>(table.size()) - 1;
    level = static_cast<int>(table.back().levels.size()) - 1;
}

std::string StandInMapView::label() const {
    int pack = 0;
    int level = 0;
    // The same search as in act(), so the label names the level a tap will start as long as
    // progress has not changed since the page was built.
    nextLevel(pack, level);
    return "Map\n\n" + std::to_string(StateHelper::getTotalCollectedStars()) + " of " +
           std::to_string(StateHelper::getTotalStarsInGame()) + " stars\n\nTap to play level " +
           std::to_string(pack + 1) + "-" + std::to_string(level + 1);
}

void StandInMapView::act() {
    int pack = 0;
    int level = 0;
    nextLevel(pack, level);
    play(pack, level);
}

void StandInMapView::play(int pack, int level) {
    asked.push_back("play " + LevelId(pack, level + 1).asString());
    // The choice is stored before the game page is created, because that page takes its label and
    // the level to win from these two keys.
    if (Preferences* p = Preferences::instance) {
        p->setIntForKey(pack, Pyx2Preferences::PREFS_CURRENT_PACK, false);
        p->setIntForKey(level, Pyx2Preferences::PREFS_CURRENT_LEVEL, false);
    }
    // The registry gets the level counted from 1, unlike the preference above.
    LevelRegistry().setLastPlayedLevel(static_cast<LevelPack>(pack), level + 1);
    leaveFor(ViewFactory::createGameView());
}

// ---- the cartoons ----

StandInCartoonView* StandInCartoonView::create() {
    StandInCartoonView* view = autorelease(kaAlloc<StandInCartoonView>());
    view->init();
    view->viewId = VIEW_CARTOONS;
    view->packs = {PACK_VIDEO_PLAYER, PACK_MENU_COMMON, PACK_COMMON, PACK_STRINGS};
    return view;
}

// Leaves for a fresh map without recording any progress.
void StandInCartoonView::act() {
    leaveFor(ViewFactory::createMapView());
}
