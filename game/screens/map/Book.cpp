/*
 * Builds the map's book: a mirrored spread for one level pack, carrying the path, decor, level
 * nodes, stands and hero, with bookmarks for changing pack. init picks the last played pack and
 * runs the add methods; updatePack empties the spread and runs them again for currentPack, leaving
 * the bookmarks alone. A pressed bookmark or page corner ends in onBookmarkToggled, which sets
 * currentPack and then calls onPageChange; the spread itself changes only through updatePack. A
 * tapped level makes the hero jump, and onLevelChosen runs when it lands. Hooks read while
 * building must be set before init, or they count only from the next updatePack.
 */
#include "game/screens/map/Book.h"
#include "game/resources/ElementNames.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/screens/map/BookHero.h"
#include "game/screens/map/MapLevel.h"
#include "game/screens/map/MapResourcePack.h"
#include "game/screens/root/BrixRootController.h"
#include "game/world/geometry/Path.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Pyx3Popup.h"

#include <algorithm>
#include <cmath>

namespace {

// The map atlas: the spread's halves, the first page's extra picture and its place, the title's box, the corners.
constexpr int PAGE_LEFT = quadId(124, 1);
constexpr int PAGE_MIDDLE = quadId(124, 2);
constexpr int PAGE_RIGHT = quadId(124, 3);
constexpr int FIRST_PAGE_PICTURE = quadId(124, 4);
constexpr int FIRST_PAGE_PICTURE_PLACE = quadId(124, 109);
constexpr int PREVIOUS_CORNER = quadId(124, 110);
constexpr int NEXT_CORNER = quadId(124, 111);
constexpr int COMING_SOON_TITLE = stringIdOf(641);
constexpr int COMING_SOON_TEXT = stringIdOf(640);

// The middle strip of a half is stretched a little past its neighbours so no seam shows.
constexpr float MIDDLE_OVERLAP = 1.05f;
// Half of the extra 5 percent: the strip starts this part of its stretched width early, so the
// surplus is shared between its two seams.
constexpr float MIDDLE_SHIFT = 0.025f;

// The path's band: solid colour with a faded edge on both sides.
constexpr float BAND_WIDTH = 20;
constexpr float BAND_EDGE = 3;
// Half transparent, so the page shows through the band; the faded edges start from this alpha and
// go down to zero.
const RGBAColor BAND_COLOUR(0.8509804f, 0.4117647f, 0.14509805f, 0.5f);
// The band's vertices are in page units already; this shifts the finished path as a whole, so the
// path quads need no correction of their own.
const Vector PATH_POSITION(-12, -80);
// Used only to reserve room for the samples; the count itself comes from the 0.1 step in
// pathSamples, so change the two together.
constexpr int SAMPLES_PER_SEGMENT = 10;

// The bookmarks hang this far lower (page units) than their atlas places: from there the map's top corner
// buttons, fixed on the window while the page scrolls under them, would cover them.
constexpr float kBookmarkDrop = 40;
const RGBAColor TITLE_COLOUR(167 / 255.0f, 97 / 255.0f, 54 / 255.0f, 1);

// Cartoons stand timelines: idle, then the press that leads to the cartoons.
constexpr int CARTOONS_IDLE = 0;
constexpr int CARTOONS_PRESS = 1;
constexpr float COMING_SOON_PAUSE = 1.0f;

// Levels after which the map's tutorials hook into a node.
constexpr int BOWL_TUTORIAL_LEVEL = 8;
constexpr int FIRST_BOSS_LEVEL = 5;
// More than this many unlocked levels in a row from the start of the first pack, so at least six,
// bring up the bowl tutorial when no node carries it.
constexpr int BOWL_TUTORIAL_OPEN_LEVELS = 5;
constexpr float BOWL_TUTORIAL_DELAY = 0.1f;
// Sponsors whose map element is the simple banner; the others show their bonus chest.
constexpr int SPONSOR_BANNER = 2;
// Packs 0 and 1 have a sponsor's stand; the test is on the pack number, not on its place in the
// pack list.
constexpr int SPONSORED_PAGES = 2;
// The comparison is strict: nine levels won still report "locked", the tenth gives "unlocked".
constexpr int WON_LEVELS_FOR_BONUS = 9;

// A zero vector stays zero instead of dividing by zero, so two equal neighbouring samples put no
// NaN into the band.
Vector normalised(Vector v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0 ? Vector(v.x / length, v.y / length) : Vector(0, 0);
}

// The list with a phantom point before the first and after the last, each continuing the end segment.
std::vector<Vector> withPhantomEnds(const std::vector<Vector>& points) {
    std::vector<Vector> out;
    out.reserve(points.size() + 2);
    // Needs at least two points, since the second and the last but one are read unchecked;
    // pathSamples and pathBand both test for that before calling. For points (0, 0) and (10, 0)
    // the phantoms are (-10, 0) and (20, 0).
    const Vector& a = points[0];
    const Vector& b = points[1];
    out.push_back(Vector(a.x + (a.x - b.x), a.y + (a.y - b.y)));
    out.insert(out.end(), points.begin(), points.end());
    const Vector& y = points[points.size() - 2];
    const Vector& z = points.back();
    out.push_back(Vector(z.x + (z.x - y.x), z.y + (z.y - y.y)));
    return out;
}

// A point of the map's atlases on the page: the page's origin is quad 124:1's top-left, as for addMapElement.
Vector pagePoint(Vector atlasPoint) {
    const Vector origin = getQuadOffsetEx(BookBase::REFERENCE_QUAD, TOP | LEFT);
    return Vector(atlasPoint.x - origin.x, atlasPoint.y - origin.y);
}

// Takes null, and changes only the touchable bit, so other flags such as TOUCH_FLAG_OWN_HANDLERS
// survive a lock and unlock.
void setTouchable(BaseElement* e, bool on) {
    if (e) {
        e->touchFlags = on ? (e->touchFlags | TOUCH_FLAG_TOUCHABLE) : (e->touchFlags & ~TOUCH_FLAG_TOUCHABLE);
    }
}

// The pack's place in the list of all packs, or -1 for a pack that is not in it; addCorners then
// adds no corners.
int packIndex(LevelPack pack) {
    const auto& packs = allLevelPacks();
    auto found = std::find(packs.begin(), packs.end(), pack);
    return found == packs.end() ? -1 : static_cast<int>(found - packs.begin());
}

KaString* partName(const std::string& name) {
    return KaString::createWithUtf8(name.c_str());
}

} // namespace

// --- BookBase ---

BookBase* BookBase::allocAndAutorelease() {
    return kaAllocAndAutorelease<BookBase>();
}

// Puts one half together from three pictures, then adds a mirrored clone of it as the facing page.
// The half's width is measured between the outer edges of the atlas places, and the middle strip
// is stretched to fill what the two sides leave. Without the pictures the layer is still created,
// so that page elements always have a parent.
BookBase* BookBase::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    setAnchors(TOP | LEFT);
    const Vector span = getRelativeQuadOffsetEx(PAGE_LEFT, TOP | LEFT, PAGE_RIGHT, TOP | RIGHT);
    const float w0 = span.x;
    Image* left = Image::createWithQuad(PAGE_LEFT);
    Image* middle = Image::createWithQuad(PAGE_MIDDLE);
    Image* right = Image::createWithQuad(PAGE_RIGHT);
    layer = BaseElement::create();
    layer->setAnchors(TOP | LEFT);
    if (left && middle && right) {
        BaseElement* half = BaseElement::create();
        half->setAnchors(TOP | LEFT);
        for (Image* piece : {left, middle, right}) {
            piece->setAnchors(TOP | LEFT);
        }
        // Only the heights come from the atlas; the x positions are worked out below from the
        // widths, because the middle strip is stretched.
        middle->y = getRelativeQuadOffset(PAGE_LEFT, PAGE_MIDDLE).y;
        right->y = span.y;
        // With a half 400 wide and sides of 100 each, the gap is 200 and the strip is drawn 210
        // wide. It starts at 100 - 5.25 = 94.75 and ends at 304.75, while the right piece starts
        // at 300: about five units are covered at either seam.
        const float stretch =
            middle->width > 0 ? (w0 - left->width - right->width) * MIDDLE_OVERLAP / middle->width : 1.0f;
        // Scaling has to grow from the left edge, as x is worked out for that edge; about the
        // centre the strip would spread to both sides and miss its seams.
        middle->setRotationCenter(LEFT);
        middle->scaleX = stretch;
        const float middleWidth = middle->width * stretch;
        float run = 0;
        left->x = run;
        run += left->width;
        middle->x = run - MIDDLE_SHIFT * middleWidth;
        // Advances by the true gap, without the overlap, so the right piece ends exactly at the
        // half's full width.
        run += middleWidth / MIDDLE_OVERLAP;
        right->x = run;
        // The middle strip goes in first and so lies under both sides, which hide its overlapping
        // ends.
        half->addChildwithID(middle, 0);
        half->addChildwithID(left, 1);
        half->addChildwithID(right, 2);
        const float height = std::max({left->height, middle->y + middle->height, right->y + right->height});
        half->setSize(Vector(w0, height));
        BaseElement* mirrored = half->clone(true, true, false);
        mirrored->scaleX = -1;
        // The halves overlap by one unit so the spine shows no gap.
        mirrored->x = w0 * half->scaleX - 1;
        layer->addChild(half);
        layer->addChild(mirrored);
        layer->setSize(Vector(2 * w0, height));
    } else {
        KaLog::error("map: the book's page pictures are not loaded");
    }
    addChild(layer);
    setSizeToChildrenBounds();
    return this;
}

// Gives up the reference that Book::addPath took on the path; the layer's own hold on it as a
// parent is separate.
void BookBase::dealloc() {
    releaseAndNull(path);
    elements.clear();
    BaseElement::dealloc();
}

// Places the element from its own anchors, so setAnchors has to come before this call; anchors
// changed afterwards no longer match the position computed here.
void BookBase::addMapElement(int quadId, BaseElement* e) {
    if (!e) {
        return;
    }
    e->setPos(getRelativeQuadOffsetEx(REFERENCE_QUAD, e->parentAnchor, quadId, e->anchor));
    addMapElement(e);
}

// For an element that already has its position. Being listed in elements is what lets
// Book::updatePack take it off again; a child added straight to the layer would stay on the next
// pack's page.
void BookBase::addMapElement(BaseElement* e) {
    if (!e) {
        return;
    }
    elements.push_back(e);
    layer->addChild(e);
}

// --- BookmarkButton ---

BookmarkButton* BookmarkButton::create(int resource, int sceneOn, int sceneOff, int iconScene, const char* touchPart) {
    // The tab and the icon are two separate copies of the same tree, so the open and close
    // animation and the icon's notice can play independently of each other.
    FlashAnimation* tab = FlashAnimation::createWithScenes(resource, true, {sceneOn, sceneOff});
    FlashAnimation* icon = FlashAnimation::createWithScenes(resource, true, std::vector<int>{iconScene});
    if (!tab || !icon) {
        KaLog::error("map: no bookmark tree %d", resource);
        return nullptr;
    }
    BookmarkButton* b = kaAllocAndAutorelease<BookmarkButton>();
    if (!b->init()) {
        return nullptr;
    }
    b->sceneOn = sceneOn;
    b->sceneOff = sceneOff;
    b->iconScene = iconScene;
    b->touchPart = touchPart ? touchPart : "";
    b->tab = tab;
    // At rest on the last frame of the off animation.
    tab->playTimeline(sceneOff);
    // Advancing by the whole length at once carries the closing animation to its end, so a new
    // bookmark does not visibly close on its first frames.
    if (Timeline* off = tab->getTimeline(sceneOff)) {
        tab->update(off->getLength());
    }
    tab->setAnchors(TOP | LEFT);
    // Only this named part answers touches: processTouchUp tests its zone rather than the
    // bookmark's whole box.
    if (BaseElement* part = tab->getChildWithName(partName(b->touchPart))) {
        part->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
    }
    b->icon = icon;
    // The icon is a copy of the whole tree: at rest on its timeline's first frame it shows no second tab (pack 1's)
    // over this one; its notice waits for the timeline to play (a pack just opened).
    icon->setToInitialStateOfTimeline(iconScene);
    if (BaseElement* notice = icon->getChildWithName(ElementNames::map_tab::N_notif)) {
        notice->visible = false;
    }
    icon->setAnchors(TOP | LEFT);
    b->setSize(Vector(tab->width, tab->height));
    b->addChild(tab);
    b->addChild(icon);
    b->setAnchors(TOP | LEFT);
    return b;
}

// Tests the touch against the tab's named part. While the tab is still animating, a touch on it is
// consumed but toggles nothing, so quick taps cannot cut an opening or closing short.
bool BookmarkButton::processTouchUp(float x, float y, int touchId) {
    BaseElement* part = tab ? tab->getChildWithName(partName(touchPart)) : nullptr;
    if (!part || !part->isInTouchZone(x, y)) {
        return false;
    }
    if (tab->getCurrentTimelinesCount() == 0) {
        // Toggling runs the owner's handler, which may change the page; the bookmark must outlive
        // that call.
        KaKeepAlive alive(this);
        toggle();
    }
    return true;
}

// Flips the state and tells the handler, for touches and for calls from code alike; the corners
// and addBookmarks open packs through here. Unlike processTouchUp it does not wait for a running
// animation, but stops it.
void BookmarkButton::toggle() {
    if (tab) {
        tab->stopAllTimelines();
        // The state is still the old one here: an open bookmark plays its off scene, a closed one
        // its on scene.
        tab->playTimeline(toggled ? sceneOff : sceneOn);
    }
    // Flipped before the handler runs, because onBookmarkToggled reads the toggled state of the
    // other bookmarks and may toggle them in turn.
    toggled = !toggled;
    if (onToggled) {
        // Called through a copy, so a handler that replaces onToggled while running does not
        // destroy itself.
        auto handler = onToggled;
        handler(this, toggled);
    }
}

void BookmarkButton::setOnToggledHandler(std::function<void(BookmarkButton*, bool)> handler) {
    onToggled = std::move(handler);
}

// --- Book ---

Book* Book::allocAndAutorelease() {
    return kaAllocAndAutorelease<Book>();
}

// Picks the pack first, since every add method reads currentPack or resourcePack, and then the
// base they all put their elements on. The bookmarks are added only here; the other steps are
// repeated by updatePack, and a new kind of page element needs a call in both.
Book* Book::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    Preferences* prefs = Preferences::instance;
    // Without preferences the book opens at pack 0.
    currentPack = prefs ? prefs->getIntForKey(Pyx2Preferences::PREFS_LAST_PLAYED_PACK) : 0;
    resourcePack = MapResourceManager::resourcePack(static_cast<LevelPack>(currentPack));
    if (!resourcePack) {
        // A damaged preference must not leave the map without a page.
        KaLog::error("map: last played pack %d has no page; showing the first", currentPack);
        currentPack = allLevelPacks().front();
        resourcePack = MapResourceManager::resourcePack(static_cast<LevelPack>(currentPack));
    }
    base = BookBase::allocAndAutorelease()->init();
    setPivotQuadId(BookBase::REFERENCE_QUAD);
    setSize(Vector(base->width, base->height));
    addChild(base);
    addPath();
    addDecor();
    addLevels();
    addCartoons();
    addBookmarks();
    addSponsorship();
    addCorners();
    addCrossPromo();
    addGobbo();
    return this;
}

// Drops the owner's callbacks and the node lists before the base class takes the children down.
void Book::dealloc() {
    onLevelChosen = nullptr;
    onPageChange = nullptr;
    levelNodes.clear();
    bossNodes.clear();
    bookmarks.clear();
    BaseElement::dealloc();
}

// Checked every frame after the children have moved, because the page can scroll a stand in or out
// without telling the book.
void Book::update(float dt) {
    BaseElement::update(dt);
    reportOnScreen(sponsorshipElement, sponsorshipOnScreen, true);
    reportOnScreen(crossPromoElement, crossPromoOnScreen, false);
}

// Posts its event only when the element comes into view: the flag keeps the last answer, so a
// stand that stays visible is reported once, and again only after it has left. A missing element
// clears the flag, so the stand of a new page counts as newly shown.
void Book::reportOnScreen(BaseElement* element, bool& onScreen, bool sponsorship) {
    if (!element) {
        onScreen = false;
        return;
    }
    // The element's left edge where it was last drawn, in screen design units; not drawn yet, not on screen.
    const Matrix3x3& m = element->touchMatrix;
    // A transform whose first two entries are both zero has not been filled by a draw, and would
    // put the left edge at a meaningless place.
    if (m.m[0] == 0 && m.m[1] == 0) {
        onScreen = false;
        return;
    }
    const float left = m.m[0] * element->drawX + m.m[3] * element->drawY + m.m[6] - SCREEN_OFFSET.x;
    // Only the left edge counts, both limits included: a stand whose left edge has gone past the
    // screen's left side is off screen here even if part of it can still be seen.
    const bool now = left >= 0 && left <= FULLSCREEN.x;
    if (now && !onScreen) {
        if (sponsorship) {
            const int sponsor = sponsorNumber ? sponsorNumber() : 0;
            // The first match wins: sponsor 2 is "banner" whatever the bonus says, then a
            // collected bonus gives "taken", and only after that does the number of won levels
            // decide.
            const char* state = sponsor == SPONSOR_BANNER                                 ? "banner"
                                : (sponsorshipBonusTaken && sponsorshipBonusTaken())      ? "taken"
                                : StateHelper::getTotalLevelsWon() > WON_LEVELS_FOR_BONUS ? "unlocked"
                                                                                          : "locked";
            sharedEventBus().post(
                Events::SponsorshipStandShown{utility::shared<KaString>(KaString::createWithAscii(state))});
        } else {
            sharedEventBus().post(Events::CrossstandShown{});
        }
    }
    onScreen = now;
}

// Takes the old page's elements off the base and builds those of currentPack. The caller sets
// currentPack first. Bookmarks are children of the book itself, not of the base, so their open and
// closed states carry over.
void Book::updatePack() {
    KaKeepAlive alive(this);
    // These three point at elements of the old page, which may go away with removeChild below. An
    // empty hero is also what lets addGobbo make a new one.
    hero = nullptr;
    sponsorshipElement = nullptr;
    crossPromoElement = nullptr;
    for (BaseElement* e : base->elements) {
        base->layer->removeChild(e);
    }
    base->elements.clear();
    // The path is not listed in elements, so it is taken off the layer by itself, and the
    // reference held by the base is released.
    if (base->path) {
        base->layer->removeChild(base->path);
        releaseAndNull(base->path);
    }
    levelNodes.clear();
    bossNodes.clear();
    // A pack without resources keeps the previous resourcePack, so the page is rebuilt with the
    // old pictures rather than left empty.
    if (const MapResourcePack* p = MapResourceManager::resourcePack(static_cast<LevelPack>(currentPack))) {
        resourcePack = p;
    }
    addPath();
    addDecor();
    addLevels();
    addCartoons();
    addSponsorship();
    addCorners();
    addCrossPromo();
    addGobbo();
}

// The node's position on the page, or (0, 0) for a level that is not on this one; callers cannot
// tell that from a node at the origin.
Vector Book::levelPosition(const LevelId& id) const {
    auto found = levelNodes.find(id);
    return found == levelNodes.end() ? Vector(0, 0) : Vector(found->second->x, found->second->y);
}

// Where the hero stands: the top centre of the last played level's quad, the same point addLevels
// hands to the tap handler, so standing and landing places agree. Level numbers start at 1, so
// level 3 is entry 2 of the list; a number out of range gives (0, 0).
Vector Book::getGobboPosition() const {
    const int level = LevelRegistry().lastPlayedLevel(static_cast<LevelPack>(currentPack));
    if (!resourcePack || level < 1 || level > static_cast<int>(resourcePack->levels.size())) {
        return Vector(0, 0);
    }
    return pagePoint(getQuadOffsetEx(resourcePack->levels[static_cast<size_t>(level - 1)].quad, HCENTER | TOP));
}

int Book::packStatus() const {
    return StateHelper::getPackStatus(currentPack);
}

// Runs a Catmull-Rom curve through the points, so it passes through each of them and needs no
// control points. Every segment gives its start but not its end, which the next segment supplies;
// the last point itself is therefore not sampled. Three points make two segments and 20 samples,
// the last at t = 0.9 of the second.
std::vector<Vector> Book::pathSamples(const std::vector<Vector>& points) {
    std::vector<Vector> samples;
    if (points.size() < 2) {
        return samples;
    }
    const std::vector<Vector> p = withPhantomEnds(points);
    samples.reserve((points.size() - 1) * SAMPLES_PER_SEGMENT);
    // Segment i runs between real points i and i + 1: entries i + 1 and i + 2 of the extended list.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Vector& a = p[i];
        const Vector& b = p[i + 1];
        const Vector& c = p[i + 2];
        const Vector& d = p[i + 3];
        for (float t = 0; t < 1; t += 0.1f) {
            const float t2 = t * t;
            const float t3 = t2 * t;
            // The four weights add up to 1 for every t. At t = 0 only b counts; at t = 0.5 they
            // are -0.0625, 0.5625, 0.5625 and -0.0625, so the outer points bend the curve
            // slightly.
            const float ka = (2 * t2 - t3 - t) / 2;
            const float kb = 1.5f * t3 - 2.5f * t2 + 1;
            const float kc = -1.5f * t3 + 2 * t2 + 0.5f * t;
            const float kd = (t3 - t2) / 2;
            samples.push_back(
                Vector(a.x * ka + b.x * kb + c.x * kc + d.x * kd, a.y * ka + b.y * kb + c.y * kc + d.y * kd));
        }
    }
    return samples;
}

// Turns the sampled line into triangles. Each sample gets four points across the line, and each
// pair of neighbouring samples is joined by three strips: a fading edge, the solid middle and the
// other fading edge. Both output lists are cleared first and stay empty for fewer than two
// samples; otherwise they have equal length, one colour per vertex.
void Book::pathBand(const std::vector<Vector>& samples, std::vector<Vector>& vertices, std::vector<RGBAColor>& colors) {
    vertices.clear();
    colors.clear();
    if (samples.size() < 2) {
        return;
    }
    // With phantom ends the first and last samples also have a direction on both sides, and the
    // loop needs no special case for them.
    const std::vector<Vector> s = withPhantomEnds(samples);
    struct Edge {
        Vector outerPlus, innerPlus, innerMinus, outerMinus;
    };
    std::vector<Edge> edges;
    edges.reserve(samples.size());
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        const Vector in = normalised(Vector(s[i].x - s[i - 1].x, s[i].y - s[i - 1].y));
        const Vector out = normalised(Vector(s[i + 1].x - s[i].x, s[i + 1].y - s[i].y));
        // Perpendicular to the average of the incoming and outgoing directions, so neighbouring
        // pieces share their corners at a bend. For a line going right, (1, 0) twice, this is (0,
        // -2), normalised to (0, -1). An exact turn back sums to zero and pinches the band to a
        // point.
        const Vector n = normalised(Vector(in.y + out.y, -in.x - out.x));
        const Vector& c = s[i];
        auto at = [&](float d) { return Vector(c.x + n.x * d, c.y + n.y * d); };
        // With a width of 20 and an edge of 3 the offsets are 10, 8.5, -8.5 and -10: the solid
        // part is 17 wide and each fade 1.5.
        edges.push_back({at(BAND_WIDTH / 2), at((BAND_WIDTH - BAND_EDGE) / 2), at(-(BAND_WIDTH - BAND_EDGE) / 2),
                         at(-BAND_WIDTH / 2)});
    }
    // The same colour with no alpha, so the edge fades out without turning darker on the way.
    RGBAColor clear = BAND_COLOUR;
    clear.a = 0;
    // Three strips of two triangles make 18 vertices per pair of samples; 20 samples give 19 pairs
    // and 342 vertices. There are at least two edges here, so the subtraction cannot wrap.
    vertices.reserve((edges.size() - 1) * 18);
    colors.reserve((edges.size() - 1) * 18);
    auto put = [&](const Vector& v, const RGBAColor& c) {
        vertices.push_back(v);
        colors.push_back(c);
    };
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const Edge& a = edges[i];
        const Edge& b = edges[i + 1];
        put(a.outerPlus, clear), put(b.outerPlus, clear), put(a.innerPlus, BAND_COLOUR);
        put(a.innerPlus, BAND_COLOUR), put(b.outerPlus, clear), put(b.innerPlus, BAND_COLOUR);
        put(a.innerPlus, BAND_COLOUR), put(b.innerPlus, BAND_COLOUR), put(a.innerMinus, BAND_COLOUR);
        put(a.innerMinus, BAND_COLOUR), put(b.innerPlus, BAND_COLOUR), put(b.innerMinus, BAND_COLOUR);
        put(a.innerMinus, BAND_COLOUR), put(b.innerMinus, BAND_COLOUR), put(a.outerMinus, clear);
        put(a.outerMinus, clear), put(b.innerMinus, BAND_COLOUR), put(b.outerMinus, clear);
    }
}

// Turns the pack's path quads into page points, samples the curve through them and adds the band
// to the layer. With fewer than two quads the path is added empty.
void Book::addPath() {
    if (!resourcePack) {
        return;
    }
    std::vector<Vector> points;
    points.reserve(resourcePack->pathQuads.size());
    for (int q : resourcePack->pathQuads) {
        points.push_back(pagePoint(getQuadCenter(q)));
    }
    Path* path = Path::create();
    pathBand(pathSamples(points), path->vertices, path->colors);
    path->setAnchors(TOP | LEFT);
    path->setPos(PATH_POSITION);
    releaseAndNull(base->path);
    // The base keeps its own reference besides the layer's, matched by releaseAndNull in
    // updatePack and BookBase::dealloc.
    retain(path);
    base->path = path;
    base->layer->addChild(path);
}

// Adds the pack's decor tree and, on the first pack's page only, the extra picture. It runs before
// the levels are added, so the decor comes ahead of them among the layer's children.
void Book::addDecor() {
    if (!resourcePack) {
        return;
    }
    if (currentPack == allLevelPacks().front()) {
        if (Image* picture = Image::createWithQuad(FIRST_PAGE_PICTURE)) {
            picture->setAnchors(LEFT | BOTTOM, TOP | LEFT);
            base->addMapElement(FIRST_PAGE_PICTURE_PLACE, picture);
        }
    }
    FlashAnimation* decor = copyAnimationResource(resourcePack->decorResource);
    if (!decor) {
        return;
    }
    decor->setAnchors(TOP | LEFT);
    base->addMapElement(decor);
    decor->playTimeline(resourcePack->decorTimeline);
    // The title's box is given in atlas places; with the page's reference quad as the pivot,
    // addPivotChild can place the title inside the decor tree by them. The title then belongs to
    // the decor and leaves the page with it.
    decor->setPivotQuadId(BookBase::REFERENCE_QUAD);
    TextBuilder title(nullptr);
    title.stringId = resourcePack->titleString;
    title.fitQuad = kTitleBox;
    title.colour = TITLE_COLOUR;
    title.name.reset(KaString::createWithAscii(kTitleName));
    if (BaseElement* text = title.build()) {
        text->setAnchors(HCENTER | VCENTER, TOP | LEFT);
        decor->addPivotChild(text);
    }
}

// Makes a node for each level of the pack, hooks the tutorials into those that qualify, and
// records the nodes by level id for levelPosition. A node that cannot be created is skipped and
// leaves no entry.
void Book::addLevels() {
    levelNodes.clear();
    bossNodes.clear();
    if (!resourcePack) {
        return;
    }
    LevelRegistry registry;
    // Both flags are read once before the loop, so all nodes of this page are judged by the same
    // state.
    const bool bowlTutorialShown = CommonProps::COMMON_BOWL_TUTORIAL_SHOWN.get();
    const bool firstBossShown = CommonProps::COMMON_MY_FIRST_BOSS_SHOWN.get();
    bool bowlTutorialHooked = false;
    for (const MapLevelDescription& e : resourcePack->levels) {
        const LevelInfo info = registry.levelInfo(e.id);
        const MapLevelResourcePack& kind =
            e.boss == 1 ? MapLevelResourcePack::boss() : MapLevelResourcePack::ordinary();
        MapLevel* node = MapLevel::createWith(kind, info);
        if (!node) {
            continue;
        }
        const bool firstPack = e.id.pack == allLevelPacks().front();
        if (firstPack && e.id.level >= BOWL_TUTORIAL_LEVEL && info.state == LevelInfo::OPEN && !bowlTutorialShown) {
            // An unset owner hook is replaced by one that does nothing, so the node's hook is
            // never empty.
            node->m_onPreUnlocked = bowlTutorialPreUnlock ? bowlTutorialPreUnlock : [] {};
            node->m_onPostUnlocked = bowlTutorialPostUnlock ? bowlTutorialPostUnlock : [] {};
            bowlTutorialHooked = true;
        }
        if (firstPack && e.id.level >= FIRST_BOSS_LEVEL && !firstBossShown) {
            node->m_onPreUnlocked = firstBossPreUnlock ? firstBossPreUnlock : [] {};
            node->m_onPostUnlocked = firstBossPostUnlock ? firstBossPostUnlock : [] {};
        }
        node->setAnchors(HCENTER | VCENTER, TOP | LEFT);
        const LevelId id = e.id;
        // The node is centred on its quad, but the hero aims for the quad's top centre, so it
        // lands on the node's upper edge. The point is captured by value and stays valid if
        // resourcePack changes.
        const Vector point = pagePoint(getQuadOffsetEx(e.quad, HCENTER | TOP));
        node->onTap = [this, id, point](MapLevel*) { onLevelTapped(id, point); };
        levelNodes[e.id] = node;
        if (e.boss == 1) {
            bossNodes[e.id] = node;
        }
        base->addMapElement(e.quad, node);
    }
    // No node on this page took the tutorial, for example because another pack is shown, so it may
    // be started directly, based on progress in the first pack.
    if (!bowlTutorialHooked && !bowlTutorialShown) {
        const LevelPack first = allLevelPacks().front();
        const auto& levels = GameMetainfo::defaultInfo().packs.at(static_cast<size_t>(first)).levels;
        int open = 0;
        // Counts unlocked levels from the first up to the first locked one; a level unlocked
        // beyond a gap does not count. Level indexes start at 0 here, unlike the level numbers in
        // LevelId.
        while (open < static_cast<int>(levels.size()) &&
               (StateHelper::getLevelStatus(first, open) & StateHelper::UNLOCKED) != 0) {
            ++open;
        }
        if (open > BOWL_TUTORIAL_OPEN_LEVELS) {
            // The command runs later and holds the book only weakly: if the book is gone by then,
            // nothing happens. The hook is looked up when the delay ends, so it may be set after
            // the page is built.
            utility::weak<Book> self(this);
            scheduleCommand(BOWL_TUTORIAL_DELAY, [self] {
                if (Book* book = self; book && book->bowlTutorialPostUnlock) {
                    book->bowlTutorialPostUnlock();
                }
            });
        }
    }
}

// Adds the stand that leads to the cartoons. A tap only starts the press animation; the cartoons
// open from that timeline's completion, so the player sees the press through first.
void Book::addCartoons() {
    if (!resourcePack) {
        return;
    }
    FlashAnimation* stand = copyAnimationResource(CARTOONS_RESOURCE);
    if (!stand) {
        return;
    }
    stand->setTimelineLoopType(CARTOONS_IDLE, TIMELINE_REPLAY);
    stand->playTimeline(CARTOONS_IDLE);
    if (Timeline* press = stand->getTimeline(CARTOONS_PRESS)) {
        utility::weak<Book> self(this);
        press->completion = [self](Timeline*) {
            Book* book = self;
            if (!book) {
                return;
            }
            // The owner's hook takes precedence; without it the root controller loads the cartoons
            // view itself.
            if (book->openCartoons) {
                book->openCartoons();
            } else if (BrixRootController* root = BrixRootController::shared()) {
                root->loadView(VIEW_CARTOONS, nullptr, nullptr);
            }
        };
    }
    utility::weak<Book> self(this);
    // The handler is stored on the stand, so it refers to the stand weakly: a strong reference
    // would keep the stand alive through itself.
    utility::weak<FlashAnimation> weakStand(stand);
    stand->addTouchHandler(KA_TOUCH_UP, [self, weakStand](float x, float y, int) {
        FlashAnimation* s = weakStand;
        Book* book = self;
        if (!s || !book || !s->isInTouchZone(x, y)) {
            return false;
        }
        // Only an open pack reacts; on a locked or merely unlocked one the tap is consumed without
        // animation or sound.
        if (book->packStatus() != StateHelper::PACK_OPEN) {
            return true;
        }
        s->stopAllTimelines();
        s->playTimeline(CARTOONS_PRESS);
        playClickSound();
        return true;
    });
    // The stand's timelines keep its own position at (0, 0): it plays inside a holder of its size that carries it
    // to its place on the page.
    BaseElement* holder = BaseElement::create();
    holder->setSize(Vector(stand->width, stand->height));
    holder->setAnchors(HCENTER | VCENTER, TOP | LEFT);
    stand->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    holder->addChild(stand);
    base->addMapElement(resourcePack->cartoonsQuad, holder);
}

// Adds a bookmark per row, opens the one of the current pack, and unlocks packs whose star
// requirement is now met. As this runs only from init, stars earned later unlock a pack when the
// next book is built.
void Book::addBookmarks() {
    bookmarks.clear();
    const int stars = StateHelper::getTotalCollectedStars();
    Configuration* configuration = Configuration::instance();
    for (const MapResourceManager::Bookmark& row : MapResourceManager::bookmarks()) {
        BookmarkButton* b =
            BookmarkButton::create(row.resource, row.sceneOn, row.sceneOff, row.iconScene, row.touchPart);
        // A failed bookmark is stored as null on purpose: the page corners index this list by pack
        // number, and skipping an entry would shift all that follow.
        bookmarks.push_back(b);
        if (!b) {
            continue;
        }
        b->setAnchors(HCENTER | VCENTER, TOP | LEFT);
        const int pack = row.pack;
        b->setOnToggledHandler([this, pack](BookmarkButton* button, bool on) { onBookmarkToggled(pack, button, on); });
        // Goes through onBookmarkToggled like a press would, so this bookmark stops taking
        // touches; an onPageChange that is already set is called too.
        if (pack == currentPack) {
            b->toggle();
        }
        // Pack 0 is never star-locked. For the others, 24 stars against a requirement of 20 turn a
        // locked pack into an unlocked one; a missing configuration leaves the requirement at 0
        // and the pack locked.
        if (pack > 0 && StateHelper::getPackStatus(pack) == StateHelper::PACK_LOCKED) {
            const int needed = configuration && configuration->balance
                                   ? configuration->balance->pack(static_cast<LevelPack>(pack)).stars
                                   : 0;
            // No known requirement is no reason to give a pack away.
            if (needed > 0 && stars >= needed) {
                StateHelper::setPackStatus(pack, StateHelper::PACK_UNLOCKED);
            } else if (needed <= 0) {
                KaLog::warning("map: no star requirement for pack %d; it stays locked", pack);
            }
        }
        // The status is read again, so a pack unlocked a few lines above plays its notice at once.
        if (StateHelper::getPackStatus(pack) == StateHelper::PACK_UNLOCKED) {
            b->icon->playTimeline(row.iconScene);
        }
        b->setPos(pagePoint(getQuadCenter(row.quad)) + Vector(0, kBookmarkDrop));
        // A child of the book rather than a map element, so updatePack does not remove it.
        addChild(b);
    }
}

// Makes the opened bookmark the only open one and moves the book to its pack. Closing the others
// calls back in here with on false, which returns at once; that keeps the chain from running in
// circles.
void Book::onBookmarkToggled(int pack, BookmarkButton* button, bool on) {
    if (!on) {
        return;
    }
    KaKeepAlive alive(this);
    // The open bookmark takes no touches, so the player cannot close it and leave the book without
    // a chosen pack; it becomes touchable again when another one opens.
    setTouchable(button, false);
    // Set before onPageChange runs, since updatePack builds the page from this value.
    currentPack = pack;
    if (onPageChange) {
        // Copied, so the callback may replace or clear onPageChange while it runs.
        auto change = onPageChange;
        change();
        playSound(SOUND_PAGE_TURN);
    }
    // Opening the pack ends its notice: the icon returns to its first frame.
    if (button->icon) {
        button->icon->setToInitialStateOfTimeline(button->iconScene);
    }
    for (BookmarkButton* other : bookmarks) {
        if (!other || other == button) {
            continue;
        }
        if (other->toggled) {
            other->toggle();
        }
        setTouchable(other, true);
    }
}

// Adds the sponsor's chest on the sponsored pages. Sponsor number 0, which is also the result
// without the hook, means no chest. Without content the chest is still added, with no size set
// here.
void Book::addSponsorship() {
    sponsorshipElement = nullptr;
    if (!resourcePack || currentPack < 0 || currentPack >= SPONSORED_PAGES) {
        return;
    }
    const int sponsor = sponsorNumber ? sponsorNumber() : 0;
    if (sponsor == 0) {
        return;
    }
    BaseElement* chest = BaseElement::create();
    chest->setName(KaString::createWithAscii("sponsorship-chest"));
    chest->setAnchors(HCENTER | VCENTER, TOP | LEFT);
    if (BaseElement* content = makeSponsorshipContent ? makeSponsorshipContent(sponsor) : nullptr) {
        chest->setSize(Vector(content->width, content->height));
        content->setAnchors(HCENTER | VCENTER);
        chest->addChild(content);
    }
    const int status = packStatus();
    // On a locked pack the chest is visible but does not react to touches.
    setTouchable(chest, status == StateHelper::PACK_UNLOCKED || status == StateHelper::PACK_OPEN);
    // Its drawn transform is kept, so that the book can tell when it comes on screen.
    chest->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
    base->addMapElement(resourcePack->sponsorshipQuad, chest);
    sponsorshipElement = chest;
}

// Adds the page corners: the previous one unless this is the first pack, and either the next one
// or, on the last pack, a curl that announces more to come. A corner does not turn the page
// itself; it toggles the neighbour's bookmark, so both ways of changing pack run the same steps.
void Book::addCorners() {
    const auto& packs = allLevelPacks();
    const int index = packIndex(static_cast<LevelPack>(currentPack));
    if (index < 0) {
        return;
    }
    auto makeCorner = [](const MapResourcePack* neighbour) -> AnimatedButtonEx* {
        if (!neighbour) {
            return nullptr;
        }
        // The scenes come from the neighbouring pack, not from the current one, because the corner
        // shows the page that it leads to.
        const auto& scenes = neighbour->cornerScenes;
        FlashAnimation* animation =
            FlashAnimation::createWithScenes(CORNER_RESOURCE, true, {scenes[0], scenes[1], scenes[2], scenes[3]});
        if (!animation) {
            return nullptr;
        }
        // A button hangs its look from its own top left: the tree's centre anchor would centre the curl on that
        // corner instead, half a box up and out past the page's edge, cut off there and away from its touch.
        animation->setAnchors(TOP | LEFT, TOP | LEFT);
        AnimatedButtonEx* button =
            AnimatedButtonEx::allocAndAutorelease()->initWith(animation, nullptr, scenes[1], scenes[2], -1);
        button->idleTimeline = scenes[0];
        button->setAnchors(HCENTER | VCENTER, TOP | LEFT);
        return button;
    };
    utility::weak<Book> self(this);
    if (index > 0) {
        if (AnimatedButtonEx* corner = makeCorner(MapResourceManager::resourcePack(packs[index - 1]))) {
            corner->addPressHandler([self](Button*) {
                Book* book = self;
                if (!book) {
                    return;
                }
                // Worked out from currentPack at the moment of the press; the range and null
                // checks cover a bookmark that could not be created.
                const int target = book->currentPack - 1;
                if (target >= 0 && target < static_cast<int>(book->bookmarks.size()) && book->bookmarks[target]) {
                    book->bookmarks[target]->toggle();
                }
            });
            base->addMapElement(PREVIOUS_CORNER, corner);
        }
    }
    if (index + 1 < static_cast<int>(packs.size())) {
        const MapResourcePack* next = MapResourceManager::resourcePack(packs[index + 1]);
        if (AnimatedButtonEx* corner = makeCorner(next)) {
            // The same corner art serves both sides; the negative x scale mirrors it for the
            // right-hand page.
            corner->setScale(Vector(-corner->scaleX, corner->scaleY));
            const int lastLevel = resourcePack ? static_cast<int>(resourcePack->levels.size()) - 1 : -1;
            // One bit per pack in a single stored number: pack 3 has the value 8.
            const int bit = 1 << currentPack;
            const bool lastWon =
                lastLevel >= 0 && (StateHelper::getLevelStatus(currentPack, lastLevel) & StateHelper::WON) != 0;
            // The tutorial finger shows once the pack's last level is won, and only until this
            // corner has been pressed once.
            const bool finger = lastWon && (CommonProps::COMMON_LIGHTED_CORNER_PRESSED.get() & bit) == 0;
            if (finger) {
                BaseElement* overlay = BaseElement::create();
                overlay->setAnchors(TOP | LEFT);
                overlay->setSize(Vector(corner->width, corner->height));
                if (BaseElement* f = makeTutorialFinger ? makeTutorialFinger() : nullptr) {
                    f->setAnchors(HCENTER | VCENTER);
                    overlay->addChild(f);
                }
                corner->addChild(overlay);
                // The neighbour's fourth scene is repeated for as long as the finger is shown.
                corner->animation->setTimelineLoopType(next->cornerScenes[3], TIMELINE_REPLAY);
                corner->animation->playTimeline(next->cornerScenes[3]);
            }
            const int pack = currentPack;
            corner->addPressHandler([self, finger, bit, pack](Button*) {
                Book* book = self;
                if (!book) {
                    return;
                }
                // Uses the answer from when the corner was built: only a press on a corner with
                // the finger marks its pack as done, and the other packs' bits are kept.
                if (finger) {
                    CommonProps::COMMON_LIGHTED_CORNER_PRESSED.set(CommonProps::COMMON_LIGHTED_CORNER_PRESSED.get() |
                                                                   bit);
                }
                const int target = pack + 1;
                if (target < static_cast<int>(book->bookmarks.size()) && book->bookmarks[target]) {
                    book->bookmarks[target]->toggle();
                }
            });
            base->addMapElement(NEXT_CORNER, corner);
        }
    } else if (FlashAnimation* soon =
                   FlashAnimation::createWithScenes(CORNER_RESOURCE, true, std::vector<int>{COMING_SOON_SCENE})) {
        soon->setToInitialStateOfTimeline(COMING_SOON_SCENE);
        utility::weak<FlashAnimation> weakSoon(soon);
        soon->addTouchHandler(KA_TOUCH_UP, [self, weakSoon](float x, float y, int) {
            FlashAnimation* s = weakSoon;
            Book* book = self;
            if (!s || !book) {
                return false;
            }
            // Touches are off for one second after a release, so a quick second tap cannot open
            // another popup over the first.
            setTouchable(s, false);
            s->scheduleCommand(COMING_SOON_PAUSE, [weakSoon] { setTouchable(weakSoon, true); });
            if (!s->isInTouchZone(x, y)) {
                return false;
            }
            // On a locked pack the tap is still consumed below, but no popup appears.
            const int status = book->packStatus();
            if (status == StateHelper::PACK_UNLOCKED || status == StateHelper::PACK_OPEN) {
                PopupBuilder b;
                b.title.reset(KaF::TextServices::current().getString(COMING_SOON_TITLE));
                b.description.reset(KaF::TextServices::current().getString(COMING_SOON_TEXT));
                if (Pyx3Popup* popup = b.build()) {
                    popup->show();
                }
            }
            return true;
        });
        soon->setAnchors(HCENTER | VCENTER, TOP | LEFT);
        base->addMapElement(NEXT_CORNER, soon);
    }
}

// Adds the stand made by the owner's hook, if there is one. The hook has to return it with its
// anchors set, because addMapElement places it by them.
void Book::addCrossPromo() {
    crossPromoElement = nullptr;
    if (!resourcePack || !makeCrossPromo) {
        return;
    }
    BaseElement* stand = makeCrossPromo();
    if (!stand) {
        return;
    }
    const int status = packStatus();
    setTouchable(stand, status == StateHelper::PACK_UNLOCKED || status == StateHelper::PACK_OPEN);
    // As with the sponsorship chest, the drawn transform is kept so that reportOnScreen can read
    // it.
    stand->touchFlags |= TOUCH_FLAG_OWN_HANDLERS;
    base->addMapElement(resourcePack->crossPromoQuad, stand);
    crossPromoElement = stand;
}

// Makes the hero for this page, at most one at a time and none on a locked pack. Must run after
// resourcePack is settled, since the hero's place is read from its level list.
void Book::addGobbo() {
    if (hero || !resourcePack || !heroMaker) {
        return;
    }
    const int status = packStatus();
    if (status == StateHelper::PACK_LOCKED) {
        return;
    }
    BookHero* h = heroMaker();
    if (!h) {
        return;
    }
    utility::weak<Book> self(this);
    h->onHungryTap = [self](BookHero*) {
        if (Book* book = self; book && book->openEnergyPopup) {
            book->openEnergyPopup();
        }
    };
    // A new hero starts its page not hungry: the mark is cleared and the animation put back on
    // timeline 0.
    if (h->hungry == 1) {
        h->hungry = 0;
        if (h->animation) {
            h->animation->stopAllTimelines();
            h->animation->playTimeline(0);
        }
    }
    base->addMapElement(h);
    hero = h;
    const Vector target = getGobboPosition();
    // On a pack that is unlocked but not yet open the hero arrives with a jump from the page's
    // origin; on an open one it simply stands at the last played level.
    if (status == StateHelper::PACK_UNLOCKED) {
        h->setPos(Vector(0, 0));
        h->jumpTo(target);
    } else {
        h->setPos(target);
    }
}

// Sends the hero to the tapped level and reports the choice only when it has landed. On a page
// without a hero, such as a locked pack's, taps do nothing.
void Book::onLevelTapped(const LevelId& id, Vector point) {
    // A hero in the air ignores the new jump: the level it is heading for stays the one chosen.
    if (!hero || hero->isJumping()) {
        return;
    }
    utility::weak<Book> self(this);
    // Set before jumpTo, so the landing is sure to find it; it replaces the handler of the
    // previous jump.
    hero->onJumpFinished = [self, id](BookHero*) {
        Book* book = self;
        if (!book) {
            return;
        }
        // The owner may leave the map and drop the book inside the callback; this holds it until
        // the handler is done.
        KaKeepAlive alive(book);
        if (book->onLevelChosen) {
            // Called through a copy, because the callback may clear onLevelChosen, as dealloc
            // does.
            auto chosen = book->onLevelChosen;
            chosen(id);
        }
        // Saved on landing, after the owner's callback, so while that callback runs the registry
        // still holds the previous level. getGobboPosition reads this value when the next page is
        // built.
        LevelRegistry().setLastPlayedLevel(static_cast<LevelPack>(id.pack), id.level);
    };
    hero->jumpTo(point);
}
