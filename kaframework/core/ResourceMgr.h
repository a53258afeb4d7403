#pragma once
// ResourceMgr: the engine's resource manager. It turns a catalogue id into a live object (texture, sound, font,
// strings, element tree, byte block), keeps each loaded object at its id, picks the variant that fits the device's
// resolution, and loads queued ids at once or on a detached loading thread while the main thread draws. The
// application object owns the one manager; it installs itself as the element tree's resource provider and as the
// texture rebind resolver. ResourceMgrDelegate is the loading screens' callback interface (not retained, called on
// the loading thread).
//
// Screens follow one protocol: initLoading, set the delegate, queue (loadPack, addResourceToLoadQueue), loadAsync,
// then poll isAllLoaded / getPercentLoaded every frame. A resource that fails to load counts as finished with an
// error (logged with its id and file), so a run always completes.

#include "kaframework/core/ResourceRecords.h"
#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaObject.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ElementFactory;
class KaNumber;
class KaString;
class Texture2D;
namespace KaF {
class Font;
}

class ResourceMgrDelegate {
public:
    virtual void resourceLoaded(int id) {}
    virtual void allResourcesLoaded() = 0;
    virtual ~ResourceMgrDelegate() = default;
};

class ResourceMgr : public KaObject {
public:
    // Makes the object of a sound resource from its full bundle path (autoreleased, or null). The sound layer,
    // which sits above this one, installs it; called on the loading thread.
    using SoundLoader = KaObject* (*)(KaString* path);
    static void setSoundLoader(SoundLoader loader);

    // The bundle folder joined with name (autoreleased).
    static KaString* getBundlePath(KaString* name);

    // Waits until every loading thread of the process has ended (tests and shutdown; a condition, no timer).
    static void waitForLoadingThreads();
    // Loading threads that have not ended yet.
    static int runningLoadingThreads();

    // Out of line: the preparation's type is the source file's.
    ResourceMgr();
    ~ResourceMgr() override;
    ResourceMgr* init() override;
    void dealloc() override;
    const char* className() const override { return "ResourceMgr"; }

    virtual void setFallbackResolutions(const Resolution* list, size_t count);
    // The catalogue (not owned) and its row count; every id at or above count is refused.
    virtual void setResList(const ResRecord* table, int count);
    virtual void initLoading();
    virtual void abortLoading();
    virtual void addResourceToLoadQueue(int id);
    virtual void loadImmediately(bool upload);
    virtual void loadAsync();
    virtual bool isBusy();
    virtual bool isAllLoaded();
    virtual float getPercentLoaded();
    virtual bool hasResource(int id);
    // Borrowed; null when not loaded.
    virtual KaObject* getResource(int id);
    virtual int getResourceID(KaObject* object);
    // The text of a string id (stringIdOf in Strings.h); borrowed, null with a log line when the strings
    // resource is not loaded.
    virtual KaString* getString(int stringId);
    // The font loaded at id; borrowed, null with a log line when id holds no loaded font.
    KaF::Font* getFont(int id);
    virtual void freeResource(int id);
    // ids end with -1.
    virtual void loadPack(const int* ids);
    virtual void freePack(const int* ids);
    virtual KaString* getResPath(int id, Resolution r);
    virtual KaObject* loadResource(int id, bool upload);
    virtual KaObject* loadTextureImageInfo(KaString* path, const ImageInfo* info, float scaleX, float scaleY, int id,
                                           bool upload);
    virtual KaObject* loadSoundInfo(KaString* path, const SoundInfo* info, int id);
    virtual KaObject* loadVariableFontInfo(KaString* path, const BitmapFontInfo* info, float scaleX, float scaleY,
                                           int id, bool upload);
    virtual KaObject* loadTrueTypeFont(const TTFontInfo* info);
    virtual KaObject* loadBinaryInfo(KaString* path, const BinaryInfo* info);
    virtual KaObject* loadStringsInfo(KaString* path, const StringsInfo* info);
    virtual KaObject* loadElementInfo(KaString* path, const ElementInfo* info);
    // The variant of id for resolution r (0: the manager's). An id outside the catalogue answers an empty entry.
    virtual ResEntry getResourceEntry(int id, Resolution r);
    virtual int getResourceIDFromPath(KaString* path);
    virtual float getNormalScaleX(ResEntry e);
    virtual float getNormalScaleY(ResEntry e);

    // Makes the loaded pictures among ids that used lists (BaseElement::collectPictures of the screen) ready for their
    // first draw, so that the screen they belong to shows its first frame without decoding or uploading (main
    // thread; a new call replaces the last). The others wait for their own first draw, as any picture does, and may
    // give their pixels back meanwhile: a screen loads the pictures of all it may open (its popups, the store, every
    // form of the hero). A picture that gave its pixels back is decoded again on a loading thread; the uploads are
    // cut into slices that stepPreparation sends a frame at a time. Meanwhile the pictures wait without giving their
    // pixels back.
    void prepareForFirstDraw(const std::vector<int>& ids, const std::vector<Texture2D*>& used);
    // One frame's share of the preparation (main thread): takes what the loading thread decoded and uploads up to
    // budget bytes. Answers whether every picture of the last prepareForFirstDraw is uploaded (true without one).
    bool stepPreparation(size_t budget = kPreparedBytesPerFrame);
    // What a frame sends to GL while a screen is prepared: a few milliseconds on a software rasteriser, where the
    // storage's fresh pages cost about what the copy does.
    static constexpr size_t kPreparedBytesPerFrame = size_t(4) << 20;

    // Queued ids of this run that finished with an error (a null result).
    int failedCount() const { return failedCount_.load(); }
    // True for an id inside the catalogue; otherwise false with a log line naming the caller.
    bool isCatalogueId(int id, const char* caller) const;

    // Not retained; set directly by the screen that starts a load, cleared by initLoading.
    std::atomic<ResourceMgrDelegate*> delegate{nullptr};
    // The loaded object of each id at its index; read and written under tableMutex.
    KaArray<KaObject>* resources = nullptr;
    // Queued ids, each an integer KaNumber, under the loader mutex.
    KaArray<KaNumber>* loadQueue = nullptr;
    std::atomic<int32_t> queuedCount{0};
    std::atomic<int32_t> loadedCount{0};
    const ResRecord* resList = nullptr;
    int resCount = 0;
    ElementFactory* elementFactory = nullptr;
    int32_t resolution = RESOLUTION_SMALL;
    // Ends with 0.
    std::unique_ptr<int32_t[]> fallbackResolutions;
    float normalScales[7] = {1, 1, 1, 1, 1, 1, 1};

protected:
    // resources[id] = object (retained; null empties the slot), under the table lock.
    void storeResource(int id, KaObject* object);
    // resources[id] without the virtual overrides, under the table lock.
    KaObject* storedResource(int id);
    // Counts one finished id of the current run; failures are logged with the id and the file.
    void countFinished(int id, bool ok);
    mutable std::mutex tableMutex;

private:
    // Whether another image of the catalogue names the same file (at the current resolution).
    bool fileServesAnotherImage(KaString* path, int id);
    // Initialises texture as a sharer of the page of a loaded image of the same file; false when none is loaded.
    bool shareLoadedPage(Texture2D* texture, KaString* path, int id);
    struct LoaderState;
    static void* loadTask(void* argument);
    struct Preparation;
    // Ends the preparation in hand: the pictures may give their pixels back again, decodes on their way are dropped.
    void endPreparation();
    std::unique_ptr<Preparation> preparation_;
    std::atomic<int32_t> failedCount_{0};
    // Shared with the manager's loading threads, which outlive it safely: they check alive under the loader mutex.
    std::shared_ptr<LoaderState> loaderState_;
};
