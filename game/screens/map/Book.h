#pragma once
// Book: the open page of one level pack on the world map. Built from the pack's MapResourcePack: the background
// (BookBase), the path through the levels, the decoration with its title, a MapLevel per level, the cartoons stand,
// the sponsorship element, the corners that turn to the neighbouring packs, the cross-promotion stand, the hero, and
// a BookmarkButton per pack along the page's edge. The map screen creates one per visit, sets its callbacks before
// init, and rebuilds it for another pack with updatePack. All coordinates are the map atlas' layout (resource 124)
// relative to quad 124:1, the book's pivot quad. Main thread only.

#include "common/classes/Local/General/State/StateHelper.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/QuadHelpers.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class BookHero;
class FlashAnimation;
class MapLevel;
class Path;
struct MapLevelDescription;
struct MapResourcePack;

struct LevelIdHash {
    size_t operator()(const LevelId& id) const { return static_cast<size_t>(id.pack) << 6 | id.level; }
};
struct LevelIdLess {
    bool operator()(const LevelId& a, const LevelId& b) const {
        return a.pack != b.pack ? a.pack < b.pack : a.level < b.level;
    }
};

// The page background and the owner of the page's content.
class BookBase : public BaseElement {
public:
    static constexpr int REFERENCE_QUAD = quadId(124, 1);

    static BookBase* allocAndAutorelease();

    // The two mirrored halves of the spread.
    BookBase* init() override;
    void dealloc() override;
    const char* className() const override { return "BookBase"; }

    // Placed at the offset from quad 124:1's point (e's parent anchor) to the quad's point (e's anchor), then added.
    void addMapElement(int quad, BaseElement* e);
    // Appended to elements and added to the layer.
    void addMapElement(BaseElement* e);

    std::vector<BaseElement*> elements; // in the layer
    Path* path = nullptr;               // retained, in the layer
    BaseElement* layer = nullptr;       // child
};

// A pack's bookmark: its tab (scenes on and off) and its icon.
class BookmarkButton : public BaseElement {
public:
    // Autoreleased; null when the bookmark's tree is not loaded (logged).
    static BookmarkButton* create(int resource, int sceneOn, int sceneOff, int iconScene, const char* touchPart);

    const char* className() const override { return "BookmarkButton"; }
    bool processTouchUp(float x, float y, int touchId) override;

    // Plays the other scene, flips toggled and tells the handler.
    void toggle();
    void setOnToggledHandler(std::function<void(BookmarkButton*, bool)> handler);

    FlashAnimation* tab = nullptr;  // child
    FlashAnimation* icon = nullptr; // child
    bool toggled = false;
    std::function<void(BookmarkButton*, bool)> onToggled;
    int sceneOn = -1;
    int sceneOff = -1;
    int iconScene = -1;
    std::string touchPart;
};

class Book : public BaseElement {
public:
    // Sounds.
    static constexpr int SOUND_PAGE_TURN = 323;
    // Element trees.
    static constexpr int CARTOONS_RESOURCE = 28;
    static constexpr int CORNER_RESOURCE = 29;
    static constexpr int COMING_SOON_SCENE = 24;
    // The pack title's text element and the box on the page it is fitted to.
    static constexpr const char* kTitleName = "_pack_title";
    static constexpr int kTitleBox = quadId(124, 123);

    static Book* allocAndAutorelease();

    // Builds the whole page for "PREFS_LAST_PLAYED_PACK".
    Book* init() override;
    void dealloc() override;
    const char* className() const override { return "Book"; }
    // Then the on-screen reports of the sponsorship element and the cross-promotion stand.
    void update(float dt) override;

    // Rebuilds everything but the bookmarks for currentPack (the caller sets it first).
    void updatePack();
    // The level's node position on the page; (0, 0) without such a node.
    Vector levelPosition(const LevelId& id) const;
    // The centre-top point of the quad of the pack's last played level.
    Vector getGobboPosition() const;

    // The page builders, in init's order.
    void addPath();
    void addDecor();
    void addLevels();
    void addCartoons();
    void addBookmarks();
    void addSponsorship();
    void addCorners();
    void addCrossPromo();
    void addGobbo();

    // A tap on an open node: the hero jumps to the point, then the level is chosen and stored as the pack's last
    // played one. Nothing without a hero.
    void onLevelTapped(const LevelId& id, Vector point);
    // A bookmark toggled on selects its pack.
    void onBookmarkToggled(int pack, BookmarkButton* button, bool on);

    // The page's path geometry: Catmull-Rom samples through the points and a band along them, as coloured
    // triangles (18 vertices per step between two samples).
    static std::vector<Vector> pathSamples(const std::vector<Vector>& points);
    static void pathBand(const std::vector<Vector>& samples, std::vector<Vector>& vertices,
                         std::vector<RGBAColor>& colors);

    int currentPack = 0;
    BookBase* base = nullptr;                      // child
    BookHero* hero = nullptr;                      // in the base's layer, or null
    const MapResourcePack* resourcePack = nullptr; // process-wide constant
    BaseElement* sponsorshipElement = nullptr;     // in the base's layer, or null
    BaseElement* crossPromoElement = nullptr;      // in the base's layer, or null
    bool sponsorshipOnScreen = false;
    bool crossPromoOnScreen = false;

    // Set by the map before init.
    std::function<void(const LevelId&)> onLevelChosen;
    std::function<void()> bowlTutorialPreUnlock;
    std::function<void()> bowlTutorialPostUnlock;
    std::function<void()> firstBossPreUnlock;
    std::function<void()> firstBossPostUnlock;
    // Called after a bookmark changed currentPack.
    std::function<void()> onPageChange;

    // What the page takes from screens built elsewhere; each is empty until its owner installs it, and the page
    // then goes without that piece.
    // A new hero, initialised and autoreleased (the map hero).
    std::function<BookHero*()> heroMaker;
    // The energy popup, opened by a tap on a hungry hero.
    std::function<void()> openEnergyPopup;
    // The sponsor number (0 none, 1 to 5).
    std::function<int()> sponsorNumber;
    // The sponsorship element's content for the sponsor, autoreleased, or null.
    std::function<BaseElement*(int sponsor)> makeSponsorshipContent;
    // Whether the sponsorship bonus on the map was taken.
    std::function<bool()> sponsorshipBonusTaken;
    // The cross-promotion stand, autoreleased; null when the map stand's banner system is missing or empty.
    std::function<BaseElement*()> makeCrossPromo;
    // The pointing finger over the next-page corner, autoreleased.
    std::function<BaseElement*()> makeTutorialFinger;
    // The screen left to by the cartoons stand; by default the root controller loads VIEW_CARTOONS.
    std::function<void()> openCartoons;

    // Indexed by pack number.
    std::vector<BookmarkButton*> bookmarks; // children
    std::unordered_map<LevelId, MapLevel*, LevelIdHash> levelNodes;
    std::map<LevelId, MapLevel*, LevelIdLess> bossNodes;

private:
    // The current pack's status (StateHelper::PACK_LOCKED, PACK_UNLOCKED or PACK_OPEN).
    int packStatus() const;
    void reportOnScreen(BaseElement* element, bool& onScreen, bool sponsorship);
};
