/*
 * Runs the map screen: a side panel with the bowl and, to its right, the book of level pages, both
 * inside one horizontally scrolled container. Loading notes the sponsor's art, builds the visuals,
 * replays the last game's result from saved properties and then subscribes to events. Touch
 * handlers only record travel and speed; update turns them into snaps, glides, the bowl's
 * indicator and its volume. Offset 0 shows the panel and offset sideWidth puts the book's left
 * edge at the view's left. Features from elsewhere come in through the static hooks, and callbacks
 * hold the map weakly because they may fire after it is gone.
 */
#include "game/screens/map/MapView.h"

#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ScreenFlow.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "game/elements/hero/Gobbo2.h"
#include "game/resources/ResourcePacks.h"
#include "game/screens/map/Book.h"
#include "game/screens/map/MapGobbo.h"
#include "game/screens/map/MapHud.h"
#include "game/screens/map/MapInterstitial.h"
#include "game/screens/map/MapLevel.h"
#include "game/screens/map/MapResourcePack.h"
#include "game/screens/root/BrixRootController.h"
#include "game/screens/root/ViewFactory.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/platform/QuitRequest.h"
#include "kaframework/core/screen/ScreenLayout.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/ViewTransitions.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Button.h"
#include "kaframework/widgets/Pyx3Popup.h"
#include "kaframework/widgets/ScrollableContainer.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

// Shared by all maps in the process. Calling an empty std::function throws, so each direct call in
// the map's code tests its hook first and has a fallback or does nothing.
MapView::Hooks MapView::hooks;

namespace {

// Element trees.
constexpr int TREE_SHELF = 21;
constexpr int TREE_PAGE_TURN = 36;
// Used both as the scene to build the indicator from and as the index of the timeline it plays.
constexpr int BOWL_INDICATOR_SCENE = 6;
// The map atlas: the shelf's bottom over the page's top, the book's reference, the frame over the screen.
constexpr int QUAD_SHELF_BOTTOM = quadId(124, 0);
constexpr int QUAD_BOOK = quadId(124, 1);
constexpr int QUAD_FRAME = quadId(124, 5);
constexpr float FRAME_MARGIN = 4;
// Texts of the leave-the-game popup.
constexpr int TEXT_LEAVE_TITLE = 218;
constexpr int TEXT_YES = 9;
constexpr int TEXT_NO = 10;
// Sounds.
constexpr int MUSIC_MENU = 305;
constexpr int SOUND_PACK_UNLOCKED = 307;
constexpr int SOUND_BOILING = 213;
// The page-turn effect's two halves: its end turns the page under it, then the second half uncovers it.
constexpr int PAGE_TURN_COVER = 0;
constexpr int PAGE_TURN_UNCOVER = 1;
// Tutorials that come on pack 0 once enough of it is played.
constexpr int MAP_BOWL_TUTORIAL_LEVEL = 6;
constexpr int MAP_FIRST_BOSS_LEVEL = 3;
constexpr int MORE_GAMES_LEVEL = 5;
const char* const UNLOCK_PANEL = "unlock_panel";
const char* const LEAVE_POPUP = "leave_popup";

// The bowl trees of the sponsors: resource 22 plain, then sponsors 1 to 5.
int bowlTree(int sponsor) {
    // Sponsor 3 gives tree 26 and sponsor 5 gives 25; zero, negative numbers and 6 upwards give
    // 22. The order must agree with addSponsorResources, where each list's last id before the -1
    // is this same tree, or the bowl's indicator would be built from a tree that was not loaded.
    static const int trees[] = {22, 23, 24, 26, 27, 25};
    return sponsor >= 1 && sponsor <= 5 ? trees[sponsor] : trees[0];
}

void addSponsorResources(ResourceBundle& bundle, int sponsor) {
    // The lists are passed as bare pointers with no length, so each needs its closing -1.
    static const int none[] = {22, -1};
    static const int s1[] = {182, 71, 132, 23, -1};
    static const int s2[] = {183, 133, 24, -1};
    static const int s3[] = {185, 135, 73, 26, -1};
    static const int s4[] = {186, 136, 74, 27, -1};
    static const int s5[] = {184, 134, 72, 25, -1};
    static const int* const table[] = {none, s1, s2, s3, s4, s5};
    bundle.addResources(sponsor >= 1 && sponsor <= 5 ? table[sponsor] : none);
}

Preferences* prefs() {
    return Preferences::instance;
}

bool boolPref(const KaString* key) {
    Preferences* p = prefs();
    return p && p->getBooleanForKey(key);
}

int sponsor() {
    return MapView::hooks.sponsorNumber ? MapView::hooks.sponsorNumber() : 0;
}

// Packs count from 0 and levels from 1, so level 3 reads levels[2]. An id outside the metadata
// counts as an ordinary level, which lets callers pass placeholder ids such as level 0.
bool isBossLevel(const LevelId& id) {
    const auto& packs = GameMetainfo::defaultInfo().packs;
    if (id.pack < 0 || static_cast<size_t>(id.pack) >= packs.size()) {
        return false;
    }
    const auto& levels = packs[static_cast<size_t>(id.pack)].levels;
    return id.level >= 1 && static_cast<size_t>(id.level) <= levels.size() &&
           levels[static_cast<size_t>(id.level - 1)].boss == 1;
}

MapLevel* nodeOf(Book* book, const LevelId& id) {
    if (!book) {
        return nullptr;
    }
    auto found = book->levelNodes.find(id);
    return found == book->levelNodes.end() ? nullptr : found->second;
}

void setMapTouchable(BaseElement* e, bool on) {
    if (e) {
        e->touchFlags = on ? (e->touchFlags | TOUCH_FLAG_TOUCHABLE) : (e->touchFlags & ~TOUCH_FLAG_TOUCHABLE);
    }
}

// A text of the strings resource; null when the strings are not loaded.
KaString* text(int index) {
    return KaF::TextServices::current().getString(stringIdOf(index));
}

} // namespace

// ---- ScrollTween ----

MapView::ScrollTween::ScrollTween(float fromOffset, float toOffset, float speed)
    : from(fromOffset), to(toOffset), duration(speed > 0 ? std::sqrt(std::fabs(fromOffset - toOffset) / speed) : 0) {}

float MapView::ScrollTween::advance(float dt) {
    elapsed += dt;
    progress = duration > 0 ? elapsed / duration : 1;
    if (progress >= 1) {
        progress = 1;
        // update goes on calling this after the end, with progress held at 1; the flag keeps the
        // callback to a single run.
        if (finishPending) {
            finishPending = false;
            if (onFinished) {
                auto finished = onFinished;
                finished();
            }
        }
    }
    const float p = progress;
    const float eased = p < 0.5f ? 2 * p * p : 1 - 2 * (1 - p) * (1 - p);
    return from + eased * (to - from);
}

// ---- snapping ----

std::optional<MapView::Snap> MapView::releaseSnap(float s, float h, float d, float v) {
    // s is the scroll offset, h the panel's width, d the finger's travel and v its release speed.
    // The content follows the finger, so a move to the left (negative d and v) raises the offset
    // and goes into the book. A fast release is decided here alone; when it fits neither case it
    // returns nothing and skips the slower pull rules below.
    if (std::fabs(v) >= kFastRelease) {
        // A fling into the book settles on its left edge; one to the panel only when it began at the book's edge.
        if (v < 0 && s - d <= h) {
            return Snap{h, kSnapSpeed};
        }
        // s + d is the offset at which the touch began. With h = 300, s = 100 and d = 220 it began
        // at 320, 20 past the book's edge, and counts if kFlingReach is at least 20. A swipe that
        // began deeper in the book does not throw the view over to the panel.
        if (v > 0 && s + d >= h && s + d <= h + kFlingReach) {
            return Snap{0, kSnapSpeed};
        }
        return std::nullopt;
    }
    // For a slow release the direction of the pull matters as well as the place: the same offset
    // can settle on the book after a pull to the left and on the panel after one to the right.
    if (d < 0 && s >= kPullIntoBook * h && s < h) {
        return Snap{h, kSnapSpeed};
    }
    if (d > 0 && s <= kPullToPanel * h) {
        return Snap{0, kSnapSpeed};
    }
    return std::nullopt;
}

std::optional<MapView::Snap> MapView::restingSnap(float s, float h) {
    // Catches a view left part-way across the panel and sends it to the nearer end. With h = 300,
    // an offset of 200 goes to 300, and one of 100 goes to 0 if it is above kAtPanel. Exactly 150
    // stays put, as does anything at 300 or beyond, so a view resting inside the book is not
    // pulled about.
    if (s > kAtPanel && s < 0.5f * h) {
        return Snap{0, kRestSpeed};
    }
    if (s > 0.5f * h && s < h) {
        return Snap{h, kRestSpeed};
    }
    return std::nullopt;
}

// ---- construction ----

MapView* MapView::create() {
    MapView* view = kaAllocAndAutorelease<MapView>();
    return view->init();
}

MapView* MapView::init() {
    if (!Pyx2View::init()) {
        return nullptr;
    }
    // The map's own back action: the tree asks whatever lies over the map first (a popup, a child screen, an
    // interstitial), so only a bare map asks to leave.
    utility::weak<MapView> self(this);
    // The map owns this handler, so a strong reference would keep the map alive through its own
    // callback. It returns true in either case, which marks the press as handled.
    setButtonHandler(KA_BUTTON_BACK, [self] {
        if (MapView* map = self.get()) {
            KaKeepAlive alive(map);
            map->showLeavePopup();
            playClickSound();
        }
        return true;
    });
    return this;
}

void MapView::dealloc() {
    // Subscriptions and size-manager registrations are undone while the elements still exist,
    // before the base class lets go of the children. Some of them may be null when the visuals
    // were not fully built.
    scrollTween.reset();
    sponsorResources = ResourceBundle();
    resignActiveHandle.unsubscribe();
    cloudRestoredHandle.unsubscribe();
    progressResetHandle.unsubscribe();
    languageHandle.unsubscribe();
    for (BaseElement* e :
         std::initializer_list<BaseElement*>{scrollContainer, frameOverlay, bowlIndicator, bowlIndicatorButton, hud}) {
        if (e) {
            ScreenSizeMgr::detach(e);
        }
    }
    Pyx2View::dealloc();
}

void MapView::startPreLoading() {
    // Starts from an empty bundle so that a second load does not carry the previous sponsor's art.
    // startPostLoading compares against this record to find what came too late.
    sponsorResources = ResourceBundle();
    addSponsorResources(sponsorResources, sponsor());
}

ResourceBundle MapView::requiredResources() {
    ResourceBundle bundle;
    for (const int* pack : {PACK_COMMON, PACK_MENU, PACK_MENU_COMMON, PACK_MENU_MAP, PACK_MENU_MUSIC, PACK_MAP_SOUNDS,
                            PACK_STORE, PACK_STRINGS}) {
        bundle.addResources(pack);
    }
    // Filled by startPreLoading, which has to run first; otherwise the sponsor's art is left out
    // of the load.
    bundle.addResources(sponsorResources);
    return bundle;
}

void MapView::startPostLoading() {
    Configuration* configuration = Configuration::instance();
    if (!configuration->loaded) {
        // No new data: the cached copy, else the bundle's default.
        configuration->handleResponse(nullptr, false);
    }
    // A banner configuration that named a sponsor while the map loaded: the map is built for that sponsor, so its art
    // is loaded now, still behind the loading screen, rather than asked for and missing.
    ResourceBundle sponsorArt;
    addSponsorResources(sponsorArt, sponsor());
    KaF::Application* app = KaF::Application::existingInstance();
    if (ResourceMgr* manager = app ? app->resourceManager : nullptr) {
        // Only ids absent from the earlier record are looked at, and those already in memory are
        // skipped. If no sponsor was set before loading and sponsor 2 arrives meanwhile, that
        // leaves 183, 133 and 24.
        for (int id : sponsorArt.difference(sponsorResources).resources) {
            if (!manager->hasResource(id)) {
                manager->loadResource(id, false);
            }
        }
    }
    sponsorResources = ResourceBundle();
    createVisuals();
    setTransition(AppertureTransition::create(this));
    createView();
}

void MapView::createVisuals() {
    // The order below matters. The scroll container comes first because the shelf, book and panel
    // become its children; the panel's width is measured before placeBook, which uses it as the
    // book's x; and fitBookToScreen needs all of them, since it sets their scales, places and
    // sizes.
    KaKeepAlive alive(this);
    createScrollContainer();
    shelf = createShelf();
    bowl = hooks.makeBowl ? hooks.makeBowl() : nullptr;
    Texture2D* side = textureOfResource(kSidePanelTexture);
    // The uncut width is preferred when known, with the drawn width as the fallback. Snapping,
    // limits and the book's place all derive from this value; at 0 the book starts at the
    // content's left edge.
    sideWidth = side ? (side->uncutWidth > 0 ? side->uncutWidth : side->drawWidth) : 0;
    if (!side) {
        KaLog::error("MapView: no side-panel picture (resource %d); the panel has no width", kSidePanelTexture);
    }
    createBook();
    placeBook();
    createSidePanel();
    fitBookToScreen();
    createMoreGamesIfDue();

    BaseElement* layer = BaseElement::create();
    layer->setSize(FULLSCREEN);
    layer->addChild(scrollContainer);
    createBowlIndicator(layer);
    addChild(layer);
    createFrame();
    hud = MapHud::create(this);
    if (hud) {
        addChild(hud);
        ScreenSizeMgr::attach(hud, ScreenSizeMgr::FULLSCREEN_WIDTH | ScreenSizeMgr::FULLSCREEN_HEIGHT);
    }
    // Its width and place across are the size follower's (fitBookToScreen).
    ScreenSizeMgr::attach(scrollContainer, ScreenSizeMgr::FULLSCREEN_HEIGHT);
    ScreenSizeMgr::follow(this, [this] { followWindow(); });

    // Done before the scroll is set, because it may switch the book to another pack and the
    // level's position is read from the page then shown.
    const LevelId presented = presentResult();
    setScrollOffset(centringOffset(book->levelPosition(presented).x));
}

void MapView::createScrollContainer() {
    scrollContainer = ScrollableContainer::allocAndAutorelease();
    scrollContainer->initWithWidthHeightContainerWidthHeight(FULLSCREEN.x, FULLSCREEN.y, 2 * FULLSCREEN.x,
                                                             FULLSCREEN.y);
    scrollContainer->setAnchors(LEFT | TOP, LEFT | TOP);
    scrollContainer->resetOnShow = false;
    ScreenSizeMgr::attach(scrollContainer, ScreenSizeMgr::LEFT | ScreenSizeMgr::TOP);
}

// A shelf over the book, as wide as its page, scaled about its top-left corner: anchored to the book's corner rather
// than to the scrolled content's right edge, which is not the page's while the content is being sized.
static FlashAnimation* newShelf() {
    FlashAnimation* shelf = copyAnimationResource(TREE_SHELF);
    if (!shelf) {
        return nullptr;
    }
    shelf->setToInitialStateOfTimeline(0);
    shelf->setRotationCenter(TOP | LEFT);
    // The board is drawn stretched from its left end: about its middle it would end halfway along the page, the
    // last row of books standing beyond it.
    if (BaseElement* board = shelf->getChildWithName(KaString::createWithAscii(MapView::kShelfBoardName))) {
        board->setRotationCenter(LEFT | BOTTOM);
    }
    shelf->setAnchors(LEFT | TOP, LEFT | TOP);
    return shelf;
}

// A missing tree gives null, and the layout then counts the shelf's height as 0 and adds no upper
// rows.
FlashAnimation* MapView::createShelf() {
    FlashAnimation* shelf = newShelf();
    if (shelf) {
        // fitBookToScreen places it.
        scrollContainer->addChild(shelf);
    }
    return shelf;
}

void MapView::createBook() {
    utility::weak<MapView> self(this);
    book = Book::allocAndAutorelease();
    // The map reaches the book through its element tree, so the book's callbacks hold the map
    // weakly to avoid a cycle of owners.
    book->onLevelChosen = [self](const LevelId& id) {
        if (MapView* map = self.get()) {
            map->onLevelChosen(id);
        }
    };
    // Takes a pointer to the hook's member instead of a copy of the hook, so the hook is looked up
    // when the book fires it. One installed after the map was built still works.
    auto tutorial = [self](std::function<void(MapView*)> MapView::Hooks::*hook) {
        return [self, hook] {
            MapView* map = self.get();
            if (map && hooks.*hook) {
                (hooks.*hook)(map);
            }
        };
    };
    book->bowlTutorialPreUnlock = tutorial(&Hooks::bowlTutorialPreUnlock);
    book->bowlTutorialPostUnlock = tutorial(&Hooks::bowlTutorialPostUnlock);
    book->firstBossPreUnlock = tutorial(&Hooks::firstBossPreUnlock);
    book->firstBossPostUnlock = tutorial(&Hooks::firstBossPostUnlock);
    book->openEnergyPopup = tutorial(&Hooks::openEnergyPopup);
    book->heroMaker = []() -> BookHero* { return MapGobbo::create(); };
    book->sponsorNumber = [] { return sponsor(); };
    // These three are copied as they stand now; changing the hooks later does not reach this book.
    book->makeSponsorshipContent = hooks.makeSponsorshipContent;
    book->sponsorshipBonusTaken = hooks.sponsorshipBonusTaken;
    book->makeCrossPromo = hooks.makeCrossPromo;
    // init comes after the callbacks and makers are set, so they are in place for whatever it
    // builds.
    if (!book->init()) {
        KaLog::error("MapView: the book could not be built");
    }
}

void MapView::placeBook() {
    // Scaling about the top-left corner keeps the left edge at x. bookEnd and centringOffset rely
    // on this when they compute x plus the scaled width or position.
    book->setRotationCenter(TOP | LEFT);
    book->setAnchors(LEFT | TOP, LEFT | TOP);
    book->x = sideWidth;
    scrollContainer->addChild(book);
    utility::weak<MapView> self(this);
    book->onPageChange = [self] {
        if (MapView* map = self.get()) {
            map->onPageChange();
        }
    };
}

void MapView::createSidePanel() {
    sidePanel = BaseElement::create();
    sidePanel->setAnchors(LEFT | TOP, LEFT | TOP);
    if (bowl) {
        bowl->setAnchors(HCENTER | BOTTOM, HCENTER | BOTTOM);
        sidePanel->addChild(bowl);
    }
    scrollContainer->addChild(sidePanel);
}

float MapView::fitBookToScreen() {
    if (!book || !scrollContainer) {
        return 1;
    }
    // Worked example: a gap of -20, a book 1000 high and a shelf 220 high make a total of 1200. If
    // the column is 960 in a window 1000 high, the scale is 0.8 and the top is 40. The shelf
    // stands at 40 and the book at 40 + 200 * 0.8 = 200; its 800 scaled units then end exactly at
    // the window's foot.
    const float gap = getRelativeQuadOffsetEx(QUAD_SHELF_BOTTOM, HCENTER | BOTTOM, QUAD_BOOK, HCENTER | TOP).y;
    const float shelfHeight = shelf ? shelf->height : 0;
    const float total = gap + book->height + shelfHeight;
    // As high as the window, but never wider than the design's reach across it: a window taller than the design's
    // shape would blow the page up past the screen's width, its title off the screen. Such a page stands on the
    // window's foot with its shelf over it, and the room above holds more shelves of the same wall, row over row.
    const float column = ScreenLayout::tallestContent();
    const float k = total > 0 ? column / total : 1;
    const float top = std::max(0.0f, FULLSCREEN.y - column);
    book->setScale(k);
    if (shelf) {
        shelf->setScale(k);
        shelf->x = book->x;
        shelf->y = top;
    }
    book->y = top + (gap + shelfHeight) * k;
    fillAboveShelf(top, (gap + shelfHeight) * k, k);
    // The panel is not scaled with the page: its width stays sideWidth and its height follows the
    // window. That is why offsets inside it need no conversion when the scale changes.
    if (sidePanel) {
        sidePanel->setSize(Vector(sideWidth, kSidePanelHeight * FULLSCREEN.y));
    }
    // The content is as wide as the panel and the scaled page together, which sets how far it can
    // scroll.
    scrollContainer->container->setSize(Vector(book->width * k + sideWidth, FULLSCREEN.y));
    // A window wider than the page shows it centred, the frame's bars beside it.
    const float view = std::min(FULLSCREEN.x, book->width * k);
    scrollContainer->width = view;
    scrollContainer->x = ScreenLayout::windowTopLeft().x + (FULLSCREEN.x - view) / 2;
    return k;
}

void MapView::fillAboveShelf(float top, float pitch, float scale) {
    // Every refit starts over, so the rows of the last fit are removed first; otherwise each
    // resize would add another set.
    for (BaseElement* row : upperShelves) {
        if (BaseElement* holder = row->parent.get()) {
            holder->removeChild(row);
        }
    }
    upperShelves.clear();
    // With a pitch of 0 the loop below would not move upwards and would never end.
    if (!shelf || pitch <= 0) {
        return;
    }
    // Each row stands a shelf's pitch above the one below it, up to the window's top, clear of the page.
    for (float y = top - pitch; y + shelf->height * scale > 0; y -= pitch) {
        // With top = 250, a pitch of 160 and a scaled shelf height of 176, rows go at 90 and -70.
        // The next would be at -230 and end above the window, at -54, so the loop stops there.
        FlashAnimation* row = newShelf();
        if (!row) {
            return;
        }
        row->setScale(scale);
        row->x = book->x;
        row->y = y;
        row->setName(KaString::createWithAscii(kUpperShelfName));
        scrollContainer->addChild(row);
        upperShelves.push_back(row);
    }
}

// The indicator that the bowl has something, over the side panel's place; a press scrolls to the panel.
void MapView::createBowlIndicator(BaseElement* layer) {
    utility::weak<MapView> self(this);
    // No bowl means no indicator and no button, and indicatorRules then returns at once. Both
    // start hidden and untouchable until that method turns them on.
    if (bowl) {
        bowlIndicator = FlashAnimation::createWithScenes(bowlTree(sponsor()), BOWL_INDICATOR_SCENE);
    }
    if (bowlIndicator) {
        bowlIndicator->visible = false;
        bowlIndicator->stopAllTimelines();
        bowlIndicator->setTimelineLoopType(BOWL_INDICATOR_SCENE, TIMELINE_REPLAY);
        BaseElement* badge = bowlIndicator->getChildWithName(KaString::createWithAscii("badge_base_02"));
        Button* button = Button::allocAndAutorelease();
        button->initWithID(0);
        button->setSize(badge ? Vector(badge->width, 2 * badge->height)
                              : Vector(bowlIndicator->width, 2 * bowlIndicator->height));
        button->addPressHandler([self](Button*) {
            if (MapView* map = self.get()) {
                // update advances a tween only while this flag is set, and the flag also keeps
                // snappingRules from starting a glide of its own. A new touch clears it and hands
                // the view back to the finger.
                map->tweenActive = true;
                map->prepareScrollTweener(0, kIndicatorSpeed);
            }
        });
        setMapTouchable(button, false);
        bowlIndicatorButton = button;
        // The badge is drawn in the middle of the bowl's wide tree (whose own timeline keeps its place): the tree is
        // shifted left until the badge stands at the window's edge, under its button and clear of the page's title.
        if (badge) {
            // The ring round the badge is the widest part, and it swells by a tenth as it pulses.
            BaseElement* ring = bowlIndicator->getChildWithName(KaString::createWithAscii("badge_base_01"));
            const float half = 1.1f * std::max(badge->width, ring ? ring->width : 0.0f) / 2;
            // With a tree 600 wide, a badge at x = 10 and a ring 80 wide, half is 44 and the shift
            // is -(300 + 10 - 44) = -266. The badge's middle lands at 44, so the swollen ring just
            // touches the window's edge.
            bowlIndicator->translateX = -(bowlIndicator->width / 2 + badge->x - half);
        }
        for (BaseElement* e : std::initializer_list<BaseElement*>{bowlIndicator, bowlIndicatorButton}) {
            e->setAnchors(LEFT | TOP, LEFT | TOP);
            e->y = kSidePanelHeight * 0.33f * FULLSCREEN.y;
            ScreenSizeMgr::attach(e, ScreenSizeMgr::LEFT | ScreenSizeMgr::TOP);
            layer->addChild(e);
        }
    }
}

void MapView::createFrame() {
    if (Image* frame = Image::createWithQuad(QUAD_FRAME)) {
        frame->setRotationCenter(TOP | LEFT);
        frame->setAnchors(LEFT | TOP, LEFT | TOP);
        frame->setPos(Vector(-FRAME_MARGIN, -FRAME_MARGIN));
        ScreenSizeMgr::attach(frame, ScreenSizeMgr::LEFT | ScreenSizeMgr::TOP);
        // Set before the fit, which reads the frame from this member.
        frameOverlay = frame;
        fitFrameToScreen();
        addChild(frame);
    }
}

void MapView::fitFrameToScreen() {
    if (BaseElement* frame = frameOverlay) {
        // Each direction is scaled on its own, so the frame may be stretched. It overshoots the
        // window by 4 units on each side to match its -4 position: a frame 504 wide in a window of
        // 1000 is scaled by 1008 / 504 = 2. A zero size keeps scale 1 instead of dividing by it.
        frame->setScale(Vector(frame->width > 0 ? (FULLSCREEN.x + 2 * FRAME_MARGIN) / frame->width : 1,
                               frame->height > 0 ? (FULLSCREEN.y + 2 * FRAME_MARGIN) / frame->height : 1));
    }
}

LevelId MapView::presentResult() {
    const int pack = Preferences::intOfInstance(Pyx2Preferences::PREFS_LAST_PLAYED_PACK);
    // The preference counts levels from 0 and LevelId from 1, hence the + 1: a stored 4 is level
    // 5.
    const int last = Preferences::intOfInstance(Pyx2Preferences::PREFS_LAST_PLAYED_LEVEL) + 1;
    LevelId presented(pack, last);
    auto showPack = [this, pack] {
        // The page is rebuilt only when the pack differs, as updatePack would otherwise redo a
        // page that is already right.
        if (book->currentPack != pack) {
            book->currentPack = pack;
            book->updatePack();
        }
    };

    const std::string available = CommonProps::COMMON_NEW_LEVEL_AVAILABLE.get();
    showPack();
    if (!available.empty()) {
        const LevelId opened(available);
        // Cleared as soon as it is read, so the opening is shown once and not again on the next
        // visit to the map. The passed level below is treated the same way.
        CommonProps::COMMON_NEW_LEVEL_AVAILABLE.set("");
        // A level opened in another pack has no node on this page, so the view stays on the level
        // last played. After playing level 5, an opened level 6 gets the opening animation, while
        // an opened level 5 goes straight to its open state.
        presented = LevelId(pack, opened.pack == pack ? opened.level : last);
        if (MapLevel* node = nodeOf(book, presented)) {
            node->occupied = isBossLevel(presented);
            if (presented.level == last) {
                node->playAvailable();
            } else {
                node->playBecomeAvailable();
            }
        }
    }

    const std::string passed = CommonProps::COMMON_NEW_LEVEL_PASSED.get();
    if (!passed.empty()) {
        const LevelId won(passed);
        CommonProps::COMMON_NEW_LEVEL_PASSED.set("");
        float wait = 0;
        MapLevel* node = nodeOf(book, won);
        // Only nodes whose pack has a completed timeline play one; for the others the wait stays 0
        // and the steps below follow without a pause.
        if (node && node->resources && node->resources->completedTimeline != -1) {
            node->playCompleted();
            Timeline* completed =
                node->animation ? node->animation->getTimeline(node->resources->completedTimeline) : nullptr;
            wait = completed ? completed->getLength() : 0;
        }
        // Level 0 stands for no next boss, since real levels start at 1. It is still passed on to
        // relocateBoss, so that hook must accept it.
        const LevelId nextBoss = hooks.nextBossLevel ? hooks.nextBossLevel(won) : LevelId(won.pack, 0);
        if (nextBoss.level >= 1) {
            if (MapLevel* bossNode = nodeOf(book, nextBoss)) {
                bossNode->occupied = true;
            }
        }
        if (isBossLevel(won)) {
            // Holds showBoss back while the beaten boss plays its exit, which lasts for the wait
            // computed above. Without a relocateBoss hook the flag is dropped when the wait is
            // over; with one, clearing it is left to the hook, and until then showBoss does
            // nothing.
            bossRelocationPending = true;
            utility::weak<MapView> self(this);
            scheduleCommand(wait, [self, nextBoss] {
                MapView* map = self.get();
                if (map && hooks.relocateBoss) {
                    hooks.relocateBoss(map, nextBoss);
                } else if (map) {
                    map->bossRelocationPending = false;
                }
            });
        }
    }
    return presented;
}

void MapView::createMoreGamesIfDue() {
    // Called at build time and again after a cloud restore, so an existing element ends it early
    // and no second one is added.
    if (moreGames || !hooks.makeMoreGames || !scrollContainer) {
        return;
    }
    // The stored level counts from 0, so a value above 5 in pack 0 means the seventh level or
    // later. In later packs only the shown bowl tutorial makes it due.
    const bool due = CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.get() ||
                     (Preferences::intOfInstance(Pyx2Preferences::PREFS_CURRENT_PACK) == 0 &&
                      Preferences::intOfInstance(Pyx2Preferences::PREFS_CURRENT_LEVEL) > MORE_GAMES_LEVEL);
    if (due) {
        moreGames = hooks.makeMoreGames();
        if (moreGames) {
            scrollContainer->addChild(moreGames);
        }
    }
}

void MapView::createView() {
    utility::weak<MapView> self(this);
    resignActiveHandle = sharedEventBus().subscribe<Events::WillResignActive>([self](Events::WillResignActive) {
        if (MapView* map = self.get()) {
            // Re-arms the panel's report, so a panel that is still on view after the game returns
            // is reported again.
            map->sideShown = false;
        }
    });
    cloudRestoredHandle =
        sharedEventBus().subscribe<Events::CloudProgressRestored>([self](Events::CloudProgressRestored) {
            MapView* map = self.get();
            if (!map || !map->book) {
                return;
            }
            // Rebuilding the page can run callbacks that release the map, so it is held until the
            // handler is done. updatePack goes before onPackShown, because the latter takes the
            // hero's position and the current pack from the rebuilt page.
            KaKeepAlive alive(map);
            map->createMoreGamesIfDue();
            map->setScrollLimits(!CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.get());
            map->book->updatePack();
            map->onPackShown();
        });
    progressResetHandle = sharedEventBus().subscribe<Events::ProgressReset>([self](Events::ProgressReset) {
        MapView* map = self.get();
        if (!map || !map->book) {
            return;
        }
        KaKeepAlive alive(map);
        map->setScrollLimits(!CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.get());
        map->book->updatePack();
        map->onPackShown();
    });
    languageHandle = sharedEventBus().subscribe<Events::LanguageChanged>([self](Events::LanguageChanged) {
        MapView* map = self.get();
        if (map && map->book) {
            // Only the texts change here, so the page is rebuilt without onPackShown and the view
            // is not centred again.
            map->book->updatePack();
        }
    });
}

// ---- scrolling ----

float MapView::scrollOffset() const {
    // The container moves its content, so the offset is the content's x negated: content at -300
    // means the view is 300 into it.
    return scrollContainer && scrollContainer->container ? -scrollContainer->container->x : 0;
}

void MapView::setScrollOffset(float offset) {
    if (scrollContainer) {
        scrollContainer->setScroll(Vector(offset, 0));
    }
}

float MapView::bookEnd() const {
    // The book's width is unscaled, so it has to be multiplied by the scale before it is added to
    // x.
    return book ? book->x + book->width * book->scaleX : 0;
}

float MapView::viewWidth() const {
    return scrollContainer ? scrollContainer->width : FULLSCREEN.x;
}

float MapView::centringOffset(float bookX) const {
    if (!book) {
        return 0;
    }
    const float fw = viewWidth();
    // bookX is in the page's unscaled units. With the book at 300, a scale of 0.8 and a view of
    // 1000, bookX = 1000 lies at 1100 and asks for offset 600. If the book ends at 1500 the result
    // is cut to 500, so nothing past the page shows. The lower bound keeps the side panel out of
    // view.
    return std::min(bookEnd() - fw, std::max(book->x, bookX * book->scaleX + book->x - fw / 2));
}

void MapView::setScrollLimits(bool on) {
    if (!scrollContainer) {
        return;
    }
    // The callers pass true until the bowl tutorial has been shown, which keeps the player in the
    // book and away from the panel. With a panel of 300, a book end of 1500 and a view of 1000,
    // positions run from -500 to -300, that is offsets 300 to 500. The max keeps the two ends in
    // order when the page fits the view.
    scrollContainer->positionLimits = on;
    // Positions are negated offsets: from the book's end on the screen's right edge to its left edge on the left.
    scrollContainer->minimumPosition = Vector(-std::max(sideWidth, bookEnd() - viewWidth()), 0);
    scrollContainer->maximumPosition = Vector(-sideWidth, 0);
}

void MapView::followWindow() {
    if (!scrollContainer) {
        return;
    }
    // The old scale has to be read before fitBookToScreen overwrites it, as their ratio converts
    // the offsets below.
    const float before = book ? book->scaleX : 0;
    const float after = fitBookToScreen();
    fitFrameToScreen();
    // A view into the book stays on the same part of the page at the new scale, and short of the page's new end. A
    // glide that has run holds its offset until a touch: its ends follow too, or it would hold the old window's.
    const float end = std::max(sideWidth, bookEnd() - viewWidth());
    // Only the part of the offset beyond the panel grows with the page. With a panel of 300 and a
    // scale going from 0.8 to 1.0, offset 700 becomes 300 + 400 * 1.25 = 800, while an offset of
    // 200, still in the panel, is left alone. The result is then held between 0 and the new end.
    auto follow = [&](float offset) {
        if (before > 0 && offset > sideWidth) {
            offset = sideWidth + (offset - sideWidth) * after / before;
        }
        return std::clamp(offset, 0.0f, end);
    };
    setScrollOffset(follow(scrollOffset()));
    if (scrollTween) {
        scrollTween->from = follow(scrollTween->from);
        scrollTween->to = follow(scrollTween->to);
    }
    // Recomputes both ends for the new sizes and leaves the on or off state as it was.
    setScrollLimits(scrollContainer->positionLimits);
    if (scrollContainer->positionLimits) {
        const Vector least = scrollContainer->minimumPosition;
        const Vector most = scrollContainer->maximumPosition;
        // Negating a position swaps the ends: the maximum position gives the smallest offset.
        // std::clamp needs its bounds in order, which the max in setScrollLimits ensures.
        setScrollOffset(std::clamp(scrollOffset(), -most.x, -least.x));
    }
}

void MapView::prepareScrollTweener(float target, float speed) {
    // Starts from wherever the view is now, so replacing a running tween does not make the view
    // jump.
    scrollTween = std::make_unique<ScrollTween>(scrollOffset(), target, speed);
}

// ---- per frame ----

void MapView::update(float dt) {
    KaKeepAlive alive(this);
    Pyx2View::update(dt);
    if (!scrollContainer || !book) {
        return;
    }
    const float s = scrollOffset();
    const float h = sideWidth;
    // Runs ahead of the sponsor branch, so the panel's report is kept up to date while the rest of
    // the frame's rules are skipped.
    sidePanelRules(s);

    // While the sponsor's bonus is pending the view drifts until the stand is in the middle, and
    // the touch handlers swallow input. Returning here keeps the tween and the snapping from
    // pulling against the drift. The target is negated because the container works in positions,
    // not offsets.
    if (sponsorBonusPending) {
        const int pack = Preferences::intOfInstance(Pyx2Preferences::PREFS_LAST_PLAYED_PACK);
        const MapResourcePack* record = MapResourceManager::resourcePack(static_cast<LevelPack>(pack));
        const float q =
            record ? getRelativeQuadOffsetEx(QUAD_BOOK, LEFT | TOP, record->sponsorshipQuad, HCENTER | VCENTER).x : 0;
        scrollContainer->moveToPointDeltaSpeed(Vector(-(h + q - viewWidth() / 2), 0), dt, kSponsorDriftSpeed);
        return;
    }

    if (MapInterstitial::due()) {
        MapInterstitial::tryToShow(this);
    }

    if (tweenActive && scrollTween) {
        float value = scrollTween->advance(dt);
        // With the limits on, a glide may aim outside them, as the indicator's glide to 0 does;
        // the clamp stops it at the book's edge. The inner max keeps the upper bound from falling
        // below the lower one.
        if (scrollContainer->positionLimits) {
            value = std::clamp(value, -scrollContainer->maximumPosition.x,
                               std::max(-scrollContainer->maximumPosition.x, -scrollContainer->minimumPosition.x));
        }
        setScrollOffset(value);
    }
    // The offset is read afresh, because the tween may just have moved the view since s was taken.
    snappingRules(scrollOffset());
    indicatorRules(scrollOffset());

    if (bowl && hooks.bowlBoilVolume) {
        const float offset = scrollOffset();
        // The sound fades in step with the distance from the panel: with a width of 300, offset 0
        // gives 1, offset 75 gives 0.75 and offset 300 gives 0. A panel without width gives 0 and
        // avoids the division. The volume last set is stored with the bowl, so the sound manager
        // is called only when it changes.
        const float volume = h > 0 && offset <= h ? 1 - offset / h : 0;
        if (float* stored = hooks.bowlBoilVolume(bowl); stored && *stored != volume) {
            *stored = volume;
            if (SoundMgr* sounds = SoundMgr::current()) {
                sounds->setVolume(SOUND_BOILING, volume);
            }
        }
    }
}

void MapView::sidePanelRules(float s) {
    // Reporting and re-arming use different thresholds. The panel is reported once when it is
    // fully in view, and again only after the view has gone all the way back to the book. Small
    // moves near offset 0 therefore do not repeat the events.
    if (s >= sideWidth) {
        sideShown = false;
    }
    if (s <= 0 && !sideShown) {
        sideShown = true;
        if (moreGames && hooks.moreGamesShown) {
            hooks.moreGamesShown(moreGames);
        }
        sharedEventBus().post(Events::BowlShown{});
        if (sponsor() != 0) {
            Events::SponsorshipBannerShown shown;
            shown.location = KaString::createWithAscii("cauldron");
            sharedEventBus().post(shown);
        }
    }
}

void MapView::snappingRules(float s) {
    // A finger on the container takes over: the glide is given up at once, and no snap is chosen
    // until the touch ends.
    if (scrollContainer->touchState != 0) {
        tweenActive = false;
        return;
    }
    // The flag stays set after a glide has arrived, so the view is held at its target until the
    // next touch.
    if (tweenActive) {
        return;
    }
    std::optional<Snap> snap;
    if (releasePending) {
        // A release is used once, on the first frame after the touch has ended, with the travel
        // and speed noted in processTouchUp. If it leads to no snap, the resting rule is tried in
        // the same frame.
        releasePending = false;
        snap = releaseSnap(s, sideWidth, touchTravel, releaseSpeed);
    }
    if (!snap) {
        snap = restingSnap(s, sideWidth);
    }
    if (snap) {
        tweenActive = true;
        prepareScrollTweener(snap->target, snap->speed);
    }
}

void MapView::indicatorRules(float s) {
    if (!bowl || !bowlIndicator) {
        return;
    }
    // The hint is useful only when the bowl itself is out of sight, so it waits until the view is
    // at least half the panel's width away, and until the tutorial has introduced the bowl.
    const bool show =
        hooks.bowlReady && hooks.bowlReady(bowl) && CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.get() && s >= sideWidth / 2;
    if (show) {
        // This runs every frame; without the test the timeline would be started over each time and
        // stay on its first frame.
        if (!bowlIndicator->isTimelineAtIndexPlaying(BOWL_INDICATOR_SCENE)) {
            bowlIndicator->visible = true;
            bowlIndicator->playTimeline(BOWL_INDICATOR_SCENE);
            setMapTouchable(bowlIndicatorButton, true);
        }
    } else {
        bowlIndicator->stopAllTimelines();
        bowlIndicator->visible = false;
        setMapTouchable(bowlIndicatorButton, false);
    }
}

// ---- touches ----

bool MapView::processTouchDown(float x, float y, int touchId) {
    // Returning true uses up the touch, so nothing below the map reacts during the sponsor's
    // drift. The move and up handlers do the same.
    if (sponsorBonusPending) {
        return true;
    }
    if (touchId == 0) {
        // Only the first finger is measured, since a second one would overwrite the start and
        // falsify the travel.
        touchStartX = x;
        touchTravel = 0;
    }
    return Pyx2View::processTouchDown(x, y, touchId);
}

bool MapView::processTouchMove(float x, float y, int touchId) {
    if (sponsorBonusPending) {
        return true;
    }
    if (touchId == 0) {
        touchTravel = x - touchStartX;
    }
    return Pyx2View::processTouchMove(x, y, touchId);
}

bool MapView::processTouchUp(float x, float y, int touchId) {
    if (sponsorBonusPending) {
        return true;
    }
    // The container's state is read before the base class handles the release, which may reset it.
    // A zero touchState means that the container has no part in this touch, so there is nothing to
    // snap.
    if (touchId == 0 && scrollContainer && scrollContainer->touchState != 0 && popups.empty()) {
        touchTravel = x - touchStartX;
        // The fling's speed as the container will take it from the last move, unless the limits hold the view.
        const ScrollableContainer* c = scrollContainer;
        // For a last move of 30, a timer at half the inertia window and a multiplier of 4, the
        // speed is 30 * 0.5 * 4 = 60. The sign is the finger's direction, as releaseSnap expects.
        // The tests on the timer and the window also keep the division valid.
        releaseSpeed = c->touchState == 2 && !c->positionLimits && c->moveWindowTimer > 0 && c->inertiaWindow > 0
                           ? c->lastMoveDelta.x * (c->moveWindowTimer / c->inertiaWindow * c->inertiaMultiplier)
                           : 0;
        releasePending = true;
    }
    return Pyx2View::processTouchUp(x, y, touchId);
}

void MapView::showLeavePopup() {
    PopupBuilder b;
    b.title.reset(text(TEXT_LEAVE_TITLE));
    Pyx3Popup::ButtonParameters yes;
    yes.caption.reset(text(TEXT_YES));
    yes.setting = BH::MEDIUM;
    yes.handler = [](Pyx3Popup* popup) {
        popup->hide();
        // An installed hook replaces both the saving and the quitting below, so it has to take
        // care of them itself.
        if (hooks.leaveGame) {
            hooks.leaveGame();
            return;
        }
        // On a desktop the player may leave: saved first, then out the way the window's close button goes.
        if (KaF::Application* app = KaF::Application::existingInstance(); app && app->preferences) {
            app->preferences->savePreferences();
        }
        KaNative::QuitRequest::post();
    };
    Pyx3Popup::ButtonParameters no;
    no.caption.reset(text(TEXT_NO));
    no.setting = BH::MEDIUM;
    no.handler = [](Pyx3Popup* popup) { popup->hide(); };
    b.addButtonRow({yes, no});
    b.closeButton = false;
    if (Pyx3Popup* popup = b.build()) {
        popup->setName(KaString::createWithAscii(LEAVE_POPUP));
        popup->show();
    }
}

// ---- the screen's life ----

void MapView::onViewShown() {
    sharedEventBus().post(Events::MapViewShown{});
    Pyx2View::onViewShown();
}

void MapView::onActivated() {
    KaKeepAlive alive(this);
    playSound(MUSIC_MENU);
    sharedEventBus().post(Events::MapViewActivated{book ? book->currentPack : 0});
    Pyx2View::onActivated();

    const auto& packs = GameMetainfo::defaultInfo().packs;
    // Both indexes count from 0 and become -1 when there are no packs or no levels; the checks in
    // endOfGame then stop the status lookup.
    const int lastPack = static_cast<int>(packs.size()) - 1;
    const int lastLevel = lastPack >= 0 ? static_cast<int>(packs.back().levels.size()) - 1 : -1;
    const bool endOfGame =
        lastPack >= 0 && lastLevel >= 0 &&
        (StateHelper::getLevelStatus(lastPack, lastLevel) & (StateHelper::WON | StateHelper::HINT_BOUGHT)) != 0 &&
        boolPref(Pyx2Preferences::PREFS_SHOULD_PLAY_OUTRO);
    if (endOfGame) {
        if (Preferences* p = prefs()) {
            // Cleared before the popup is asked for, so the ending is offered once even when no
            // popup is installed.
            p->setBooleanForKey(false, Pyx2Preferences::PREFS_SHOULD_PLAY_OUTRO, true);
        }
        if (hooks.showEndGamePopup) {
            hooks.showEndGamePopup(this);
        } else {
            KaLog::info("map: the end-game popup is not installed");
        }
    } else {
        if (hooks.clearSessionStarted) {
            hooks.clearSessionStarted();
        }
        const bool firstPack = Preferences::intOfInstance(Pyx2Preferences::PREFS_CURRENT_PACK) == 0;
        const int level = Preferences::intOfInstance(Pyx2Preferences::PREFS_CURRENT_LEVEL);
        // The stored level counts from 0, so the bowl tutorial is due from the seventh level of
        // pack 0 and the boss one from the fourth. While either is due, or a bonus is, no popup or
        // interstitial is put over the map.
        const bool tutorialDue =
            firstPack && ((level >= MAP_BOWL_TUTORIAL_LEVEL && !CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.get()) ||
                          (level >= MAP_FIRST_BOSS_LEVEL && !CommonProps::COMMON_MY_FIRST_BOSS_SHOWN.get()));
        const bool bonusDue = hooks.needShowMapBonus && hooks.needShowMapBonus();
        if (!tutorialDue && !bonusDue) {
            const int autoAds =
                Preferences::intOfInstance(Pyx2Preferences::PREFS_ADNET_INTERSTITIALS_AUTOADS_COUNT_THIS_SESSION);
            // After an automatic ad this session, the offer to disable ads takes the
            // interstitial's place until it has been marked as shown. Without its hook neither of
            // them appears.
            if (autoAds >= 1 &&
                !boolPref(Pyx2Preferences::PREFS_ADNET_DISABLE_ADS_POPUP_SHOWN_AFTER_FIRST_INTERSTITIAL)) {
                if (hooks.showDisableAdsPopup) {
                    hooks.showDisableAdsPopup(this);
                }
            } else {
                MapInterstitial::tryToShow(this);
            }
        }
        if (bonusDue) {
            // This flag starts the drift in update and blocks touches. The command clears it after
            // kSponsorBonusTime, and only then tells the hook that the bonus was shown.
            sponsorBonusPending = true;
            utility::weak<MapView> self(this);
            scheduleCommand(kSponsorBonusTime, [self] {
                if (MapView* map = self.get()) {
                    map->sponsorBonusPending = false;
                    if (hooks.mapBonusShown) {
                        hooks.mapBonusShown();
                    }
                }
            });
        }
    }
    sideShown = false;
    onPackShown();
}

void MapView::onShowView(int viewId) {
    // Settings are the only child screen the map builds itself, under id 0; other ids are ignored.
    if (viewId != 0) {
        return;
    }
    View* settings = hooks.makeSettings ? hooks.makeSettings(this) : nullptr;
    if (settings) {
        addViewWithID(settings, 0);
    } else {
        KaLog::info("map: the settings screen is not installed");
    }
}

void MapView::onChildDeactivated(int viewId) {
    sideShown = false;
    if (viewId == 0) {
        // The settings screen is dropped when it closes, and onShowView builds a new one on the
        // next request.
        deleteView(0);
    }
}

void MapView::onPackShown() {
    if (!book) {
        return;
    }
    KaKeepAlive alive(this);
    setScrollLimits(!CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.get());
    // Follows updatePack, as the hero's position belongs to the page now shown. The limits are
    // renewed first, so the scroll is set with the right ends.
    setScrollOffset(centringOffset(book->getGobboPosition().x));
    showBoss();
    // A panel left from the previous page is taken away first, or two would lie over each other.
    // The lookup has to come before the new panel is added, since both carry the same name.
    if (BaseElement* previous = getChildWithName(KaString::createWithAscii(UNLOCK_PANEL))) {
        previous->markedForRemoval = true;
    }
    const int pack = book->currentPack;
    const int status = StateHelper::getPackStatus(pack);
    // PACK_UNLOCKED means that the opening has yet to be shown. showUnlockPackFx moves the status
    // on to PACK_OPEN, so the effect plays on the first visit only.
    if (status == StateHelper::PACK_UNLOCKED) {
        showUnlockPackFx(pack);
    } else if (status == StateHelper::PACK_LOCKED && hooks.makeUnlockPanel) {
        utility::weak<MapView> self(this);
        auto done = [self, pack] {
            MapView* map = self.get();
            if (!map || !map->book) {
                return;
            }
            KaKeepAlive keep(map);
            // The player may have turned the page before the panel reports back; the effect is
            // then left for the next visit to that pack.
            if (map->book->currentPack == pack) {
                map->showUnlockPackFx(pack);
            }
            for (size_t i = 0; i < map->book->bookmarks.size(); ++i) {
                BookmarkButton* mark = map->book->bookmarks[i];
                if (!mark || !mark->icon) {
                    continue;
                }
                // The bookmark's index is its pack number. A pack opened just above is already
                // PACK_OPEN, so its icon goes to the initial state, and only packs still waiting
                // to be opened play theirs.
                if (StateHelper::getPackStatus(static_cast<int>(i)) == StateHelper::PACK_UNLOCKED) {
                    mark->icon->playTimeline(mark->iconScene);
                } else {
                    mark->icon->setToInitialStateOfTimeline(mark->iconScene);
                }
            }
            map->showBoss();
        };
        if (BaseElement* panel = hooks.makeUnlockPanel(pack, book, done)) {
            panel->setName(KaString::createWithAscii(UNLOCK_PANEL));
            addChild(panel);
        }
    }
}

void MapView::showUnlockPackFx(int pack) {
    // The status is stored before the effect is tried, so a missing effect cannot leave the pack
    // closed.
    StateHelper::setPackStatus(pack, StateHelper::PACK_OPEN);
    // The opening goes on without its effect rather than end the game over a missing bundle file.
    if (!FxFactory::shared()->available(FxFactory::blok)) {
        KaLog::error("MapView: the pack's opening effect is missing from the bundle; the pack opens without it");
    } else if (auto* fx = FxFactory::shared()->createCenteredFx(FxFactory::blok, this, this, false)) {
        addChild(fx);
    }
    playSound(SOUND_PACK_UNLOCKED);
}

void MapView::showBoss() {
    if (bossRelocationPending) {
        return;
    }
    if (hooks.showBoss) {
        hooks.showBoss(this);
    }
}

void MapView::onLevelChosen(const LevelId& id) {
    KaKeepAlive alive(this);
    if (Preferences* p = prefs()) {
        // Stored from 0 while ids count from 1: level 5 is saved as 4. createGameView takes no
        // level, so the choice is recorded here before it is called.
        p->setIntForKey(id.level - 1, Pyx2Preferences::PREFS_CURRENT_LEVEL, false);
        p->setIntForKey(id.pack, Pyx2Preferences::PREFS_CURRENT_PACK, false);
    }
    Pyx2View* game = ViewFactory::createGameView();
    // The root controller is asked first and the installed ScreenFlow only when there is none.
    // With neither, the error is logged and no screen is loaded.
    if (BrixRootController* root = BrixRootController::shared()) {
        root->loadView(-1, nullptr, game);
    } else if (ScreenFlow* flow = ScreenFlow::installed()) {
        flow->loadView(-1, nullptr, game);
    } else {
        KaLog::error("MapView: no root controller to load level %s", id.asString().c_str());
    }
    Gobbo2::greetingRequested = true;
    if (bowl) {
        if (SoundMgr* sounds = SoundMgr::current()) {
            sounds->stop(SOUND_BOILING, 1);
        }
    }
}

void MapView::onPageChange() {
    if (!book) {
        return;
    }
    KaKeepAlive alive(this);
    // The book takes no touches from the request until the page has turned, so a second request
    // cannot start in between.
    setMapTouchable(book, false);
    FlashAnimation* turn = copyAnimationResource(TREE_PAGE_TURN);
    Timeline* cover = turn ? turn->getTimeline(PAGE_TURN_COVER) : nullptr;
    utility::weak<MapView> self(this);
    // Shared by both paths: the covering effect calls it when the page is hidden, and without an
    // effect it runs as a scheduled command. It checks for the map again, because the map may have
    // closed in the meantime.
    auto turnPage = [self] {
        MapView* map = self.get();
        if (!map || !map->book) {
            return;
        }
        KaKeepAlive keep(map);
        map->book->updatePack();
        map->onPackShown();
        setMapTouchable(map->book, true);
    };
    if (!cover) {
        // Without the effect the page turns at the next frame: the bookmark or corner that asked is still pressed.
        scheduleCommand(0, turnPage);
        return;
    }
    turn->setAnchors(HCENTER | VCENTER, LEFT | TOP);
    turn->setPos(Vector(FULLSCREEN.x / 2 - SCREEN_OFFSET.x, FULLSCREEN.y / 2 - SCREEN_OFFSET.y));
    utility::weak<FlashAnimation> weakTurn(turn);
    // Set before the timeline starts, so its end cannot be missed. The page changes first, while
    // it is covered, and only then does the second half uncover it. The effect is held weakly
    // because its own timeline stores this function; a strong reference would keep it alive for
    // good.
    cover->completion = [turnPage, weakTurn](Timeline*) {
        turnPage();
        if (FlashAnimation* t = weakTurn.get()) {
            if (Timeline* uncover = t->getTimeline(PAGE_TURN_UNCOVER)) {
                uncover->completion = [weakTurn](Timeline*) {
                    if (FlashAnimation* done = weakTurn.get()) {
                        done->markedForRemoval = true;
                    }
                };
                t->playTimeline(PAGE_TURN_UNCOVER);
            } else {
                t->markedForRemoval = true;
            }
        }
    };
    addChild(turn);
    turn->playTimeline(PAGE_TURN_COVER);
}

// ---- installation ----

void installMapScreen() {
    ViewFactory::mapViewMaker = []() -> Pyx2View* { return MapView::create(); };
}

PROCESS_HOOK_RESET(ProcessHook::MapScreenHooks, [] {
    // Assigning fresh values empties all the hooks at once and lets go of whatever they captured.
    MapView::hooks = MapView::Hooks();
    MapHud::storeHooks = MapHud::StoreHooks();
})
