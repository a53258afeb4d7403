/*
 * Shows a list of map files as rows on the screen and loads the one that is tapped. loadList()
 * builds the rows, the touch methods find the row under the finger, and onButtonPressed() passes
 * its name to the parent, or carries out a command such as listing or sorting. A row's buttonId is
 * its index in entries, so whatever reorders the rows must renumber them too. The Pyx2 controller
 * at the end filters the list and changes how the next map and a reload are obtained.
 */
#include "game/screens/game/LevelPicker.h"

#include "game/world/level/KaMapLoader.h"
#include "game/world/level/MasterGameDesign.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/DrawingPrimitives.h"

#include <GLES2/gl2.h>

#include <algorithm>

namespace {

// An entry is as wide as the screen and a fifteenth of its height.
constexpr float kEntryRows = 15;

KaString* text(const char* s) {
    return KaString::createWithUtf8(s);
}

// Low eight bits of each character as unsigned bytes; a prefix comes first.
bool nameBefore(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Where char is signed, a byte such as 0xC3 would compare as -61 and sort before the plain
        // letters; the casts prevent that.
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

} // namespace

KaString* extractMapName(KaString* path) {
    if (!path) {
        return nullptr;
    }
    const std::string s = path->getUtf8();
    // Both kinds of slash end a directory: "maps/a.xml" gives "a.xml". A path without one is
    // returned as the same object, and one ending in a slash gives an empty string.
    const size_t cut = s.find_last_of("/\\");
    return cut == std::string::npos ? path : KaString::createWithUtf8(s.substr(cut + 1).c_str());
}

void MapPickerElement::dealloc() {
    releaseAndNull(name);
    releaseAndNull(fullName);
    releaseAndNull(type);
    BaseElement::dealloc();
}

void MapPickerElement::draw() {
    if (!visible) {
        return;
    }
    preDraw();
    // The corners go round the rectangle in order, as the triangle fan needs to fill it with two
    // triangles.
    const Vector v[4] = {
        {drawX, drawY}, {drawX + width, drawY}, {drawX + width, drawY + height}, {drawX, drawY + height}};
    drawSolidPolygonWOBorder(v, 4, pressed ? RGBAColor(1, 1, 0, 1) : RGBAColor(0.3f, 0.3f, 0.3f, 1), GL_TRIANGLE_FAN);
    postDraw();
}

void KaMapPickerView::dealloc() {
    releaseAndNull(loader);
    releaseAndNull(entries);
    releaseAndNull(remoteDirectory);
    View::dealloc();
}

KaMapPickerView* KaMapPickerView::init(MapPickerParent* parent, KaMapLoader* mapLoader, int fontId) {
    if (!View::init()) {
        return nullptr;
    }
    parentView = parent;
    retainInto(loader, mapLoader);
    font = fontId;
    sortByTime = false;
    refreshPending = false;
    retainInto(entries, KaArray<MapPickerElement>::create());
    retainInto(remoteDirectory, text("/"));
    setSize(Vector(ScreenSizeMgr::SCREEN.x, ScreenSizeMgr::SCREEN.y));
    return this;
}

void KaMapPickerView::loadMap(KaString* name) {
    if (!loader || !name) {
        return;
    }
    // The name may be the loader's own current one, which the loader lets go of when it takes the new name.
    KaKeepAlive keep(name);
    // From here on loadNextMap() of this class follows the list shown instead of asking the
    // loader.
    loadingByName = true;
    loader->loadMap(name);
    if (Preferences::instance) {
        Preferences::instance->setStringForKey(name, text(kLastLoadedMap), false);
    }
}

void KaMapPickerView::loadNextMap() {
    if (!loader) {
        return;
    }
    if (!loadingByName) {
        loader->loadNextMap();
        return;
    }
    const std::string current = loader->getCurrentFileName() ? loader->getCurrentFileName()->getUtf8() : "";
    bool found = false;
    // The found flag is updated after the test, so the current map itself is not picked. With a,
    // b, c listed and b current, b sets the flag and c is loaded. After the last entry, or when
    // the current name is not listed, nothing is loaded.
    for (MapPickerElement* entry : *entries) {
        if (found && entry->type && entry->type->getUtf8() == "file") {
            loadMap(entry->name);
            return;
        }
        found = found || (entry->name && entry->name->getUtf8() == current);
    }
}

void KaMapPickerView::reloadMap() {
    if (loader) {
        loader->reloadMap();
    }
}

void KaMapPickerView::loadList(KaArray<KaString>* names) {
    removeAllChildren();
    entries->removeAllObjects();
    // On a screen 480 high a row is 32 high, so entry 3 starts at 96; entries from the sixteenth
    // on start below the screen.
    const float rowHeight = ScreenSizeMgr::SCREEN.y / kEntryRows;
    int index = 0;
    for (KaString* name : *names) {
        MapPickerElement* entry = kaAlloc<MapPickerElement>();
        entry->init();
        retainInto(entry->name, name);
        retainInto(entry->type, text("file"));
        entry->buttonId = index;
        entry->setSize(Vector(ScreenSizeMgr::SCREEN.x, rowHeight));
        entry->y = static_cast<float>(index) * rowHeight;
        entries->addObject(entry);
        addChild(entry);
        // Drops the reference held since kaAlloc, now that the entry is in the array and among the
        // children.
        release(entry);
        ++index;
    }
    retainInto(remoteDirectory, text("/"));
}

void KaMapPickerView::sortEntries() {
    std::vector<MapPickerElement*> sorted(entries->begin(), entries->end());
    const bool byTime = sortByTime;
    // Directories come before files in both orders; then either the newest comes first or the
    // names ascend. The sort is stable, so equal entries keep their places.
    std::stable_sort(sorted.begin(), sorted.end(), [byTime](MapPickerElement* a, MapPickerElement* b) {
        const bool aDir = a->type && a->type->getUtf8() == "dir";
        const bool bDir = b->type && b->type->getUtf8() == "dir";
        if (aDir != bDir) {
            return aDir;
        }
        if (byTime) {
            return a->modificationTime > b->modificationTime;
        }
        return nameBefore(a->name ? a->name->getUtf8() : "", b->name ? b->name->getUtf8() : "");
    });
    for (MapPickerElement* e : sorted) {
        // The vector holds bare pointers, so each entry needs a reference of its own while the
        // array lets go of it; the loop below gives that reference back.
        retain(e);
    }
    entries->removeAllObjects();
    const float rowHeight = ScreenSizeMgr::SCREEN.y / kEntryRows;
    int index = 0;
    for (MapPickerElement* e : sorted) {
        // The id must match the new position, as onButtonPressed() uses it as an index. The
        // children are not added again, only moved.
        e->buttonId = index;
        e->y = static_cast<float>(index) * rowHeight;
        entries->addObject(e);
        release(e);
        ++index;
    }
}

std::vector<std::string> KaMapPickerView::entryNames() const {
    std::vector<std::string> names;
    for (MapPickerElement* e : *entries) {
        names.push_back(e->name ? e->name->getUtf8() : "");
    }
    return names;
}

void KaMapPickerView::onButtonPressed(int id) {
    // Commands are matched before rows, so an id reaches the entries only if it is none of the
    // commands.
    switch (id) {
    case LIST_PACK_100:
        if (loader) {
            loadList(loader->getMapListForPack(100));
        }
        return;
    case LOAD_LAST: {
        KaString* last = Preferences::instance ? Preferences::instance->getStringForKey(text(kLastLoadedMap)) : nullptr;
        // Nothing happens when no map has been remembered yet. The name goes to the parent, as a
        // tapped row's does, not straight to the loader.
        if (last && last->length() > 0 && parentView) {
            parentView->loadPickedMap(last);
        }
        return;
    }
    case REFRESH:
        if (loader) {
            loadList(loader->getMapListForAllMaps());
        }
        return;
    case SORT:
        // The order is by name after init(), so the first press sorts by time and the next one by
        // name again.
        sortByTime = !sortByTime;
        sortEntries();
        return;
    case LOAD_SELECTED:
    case SWITCH_SOURCE:
    case UP_DIRECTORY:
        // The selection field and the network source belong to the level-editor tools.
        return;
    default:
        break;
    }
    if (id >= 0 && id < entries->count() && parentView) {
        parentView->loadPickedMap(entries->objectAt(id)->name);
    }
}

bool KaMapPickerView::processTouchDown(float px, float py, int finger) {
    pressedEntry = -1;
    for (MapPickerElement* e : *entries) {
        // The right and bottom edges are excluded, so a point on the border of two rows belongs to
        // the lower one only. A touch by another finger matches no row and also clears the row
        // held so far.
        e->pressed = finger == 0 && px >= e->x && px < e->x + e->width && py >= e->y && py < e->y + e->height;
        if (e->pressed) {
            pressedEntry = e->buttonId;
        }
    }
    return true;
}

bool KaMapPickerView::processTouchUp(float px, float py, int finger) {
    // The pick is copied and cleared first, so no press is left pending when the handler runs.
    const int picked = pressedEntry;
    pressedEntry = -1;
    bool inside = false;
    for (MapPickerElement* e : *entries) {
        if (e->buttonId == picked) {
            inside = finger == 0 && px >= e->x && px < e->x + e->width && py >= e->y && py < e->y + e->height;
        }
        e->pressed = false;
    }
    // A row counts as tapped only if the finger lifts inside the row it went down on. The call
    // waits until the loop has ended because the handler may rebuild the entries.
    if (picked >= 0 && inside) {
        onButtonPressed(picked);
    }
    return true;
}

Pyx2MapPickerController* Pyx2MapPickerController::create(MapPickerParent* parent, KaMapLoader* mapLoader) {
    Pyx2MapPickerController* picker = kaAlloc<Pyx2MapPickerController>();
    if (!picker->init(parent, mapLoader, kFont)) {
        // A failed init() leaves the reference from kaAlloc with this function, so it is released
        // here. On success the result is autoreleased, and a caller who keeps it must retain it.
        release(picker);
        return nullptr;
    }
    return autorelease(picker);
}

void Pyx2MapPickerController::loadNextMap() {
    if (loader) {
        // The loader chooses the next map here even after a load by name; the list shown plays no
        // part.
        loader->loadNextMap();
    }
}

void Pyx2MapPickerController::reloadMap() {
    if (!loader || !loader->getCurrentFileName()) {
        return;
    }
    // Going through loadMap() also remembers the map as the last loaded one, which the base
    // class's reload does not do itself.
    loadMap(loader->getCurrentFileName());
}

void Pyx2MapPickerController::loadList(KaArray<KaString>* names) {
    std::string design = MasterGameDesign::kDocumentName;
    // Cuts the last four characters, the length of an ending such as ".xml", so that the
    // comparison below ignores the ending.
    design = design.substr(0, design.size() - 4);
    KaArray<KaString>* kept = KaArray<KaString>::create();
    for (KaString* name : *names) {
        // rfind() from position 0 matches only at the start of the name. If the cut name were
        // "design", "design2.xml" would be left out and "my_design.xml" kept. Null names are
        // dropped too.
        if (name && name->getUtf8().rfind(design, 0) != 0) {
            kept->addObject(name);
        }
    }
    KaMapPickerView::loadList(kept);
}
