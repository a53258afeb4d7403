#pragma once
// The developer level picker (VIEW_LEVEL_PICKER): a list of the level files the loader's source offers, by name, any of
// which the game view loads. Pyx2MapPickerController is the game's picker over the game controller's loader; the
// game controller makes one with every level and reloads the current level through it. Local files only: the
// level-editor server's source is not part of this build. Made autoreleased; its owner keeps it.

#include "kaframework/ios/KaArray.h"
#include "kaframework/visual/View.h"

#include <string>
#include <vector>

class KaMapLoader;
class KaString;

// The part of a path after its last "/" or "\"; the whole path without one.
KaString* extractMapName(KaString* path);

// Who loads the picked level file.
class MapPickerParent {
public:
    virtual ~MapPickerParent() = default;
    virtual void loadPickedMap(KaString* name) = 0;
};

class MapPickerElement : public BaseElement {
public:
    const char* className() const override { return "MapPickerElement"; }
    void dealloc() override;
    void draw() override;

    KaString* name = nullptr;     // retained
    KaString* fullName = nullptr; // retained, may be null
    KaString* type = nullptr;     // retained: "file" or "dir"
    int32_t modificationTime = 0;
    int buttonId = 0;
    bool pressed = false;
};

class KaMapPickerView : public View {
public:
    static constexpr const char* kLastLoadedMap = "LAST_LOADED_MAP";
    static constexpr const char* kSelectedMapPlaceholder = "<selected map>";
    enum ButtonId {
        LOAD_SELECTED = 2048,
        LIST_PACK_100 = 2049,
        LOAD_LAST = 2050,
        SWITCH_SOURCE = 2051,
        REFRESH = 2052,
        UP_DIRECTORY = 2053,
        SORT = 2054,
    };

    const char* className() const override { return "KaMapPickerView"; }
    void dealloc() override;
    // An entry's press and release pick it.
    bool processTouchDown(float x, float y, int finger) override;
    bool processTouchUp(float x, float y, int finger) override;

    // The loader is retained; the parent is not.
    virtual KaMapPickerView* init(MapPickerParent* parent, KaMapLoader* loader, int font);
    // Loads by name and remembers it as the last loaded level.
    void loadMap(KaString* name);
    virtual void loadNextMap();
    virtual void reloadMap();
    // One entry per name, in order, stacked from the top.
    virtual void loadList(KaArray<KaString>* names);
    virtual void onButtonPressed(int id);
    // Sorts the entries (directories first, then by name or newest first) and renumbers them.
    void sortEntries();
    // The names of the entries, in order.
    std::vector<std::string> entryNames() const;

    MapPickerParent* parentView = nullptr;
    KaMapLoader* loader = nullptr; // retained
    int font = 0;
    KaArray<MapPickerElement>* entries = nullptr; // retained
    KaString* remoteDirectory = nullptr;          // retained
    bool sortByTime = false;
    bool refreshPending = false;
    bool loadingByName = false;
    int pressedEntry = -1;
};

class Pyx2MapPickerController : public KaMapPickerView {
public:
    static Pyx2MapPickerController* create(MapPickerParent* parent, KaMapLoader* loader);

    const char* className() const override { return "Pyx2MapPickerController"; }
    void loadNextMap() override;
    // The current file again, by name.
    void reloadMap() override;
    // Without the master design document.
    void loadList(KaArray<KaString>* names) override;

    static constexpr int kFont = 83;
};
