/*
 * Turns integer ids into loaded objects: a catalogue row gives an id's file and type, a loader for
 * that type builds the object, and a table indexed by id keeps it. A run starts with initLoading,
 * queues ids, then goes through them in loadImmediately or on loadAsync's thread, each finished id
 * counting as loaded or failed, so bad files do not stop the progress. The loader mutex guards the
 * queue and the manager's life, the table mutex the loaded objects. A second path readies pictures
 * for a screen's first frame: prepareForFirstDraw, then stepPreparation until it gives true.
 */
#include "kaframework/core/ResourceMgr.h"

#include "kaframework/core/Strings.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/Threads.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/ElementFactory.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/Shader.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/visual/text/CompositeFont.h"
#include "kaframework/visual/text/Font.h"
#include "kaframework/visual/text/FontWithShadow.h"
#include "kaframework/visual/text/PrerenderedFont.h"
#include "kaframework/visual/text/SystemFont.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/visual/text/TrueTypeFont.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// Shared by the manager and its loading threads, so a thread can still read the flags after the
// manager is gone. The fields change only under loaderMutex.
struct ResourceMgr::LoaderState {
    ResourceMgr* manager = nullptr;
    // Cleared for good by the manager's dealloc: a thread that outlives its manager stops without touching it.
    bool alive = true;
    // Raised by initLoading: a thread of an earlier run stops and neither counts nor notifies into the new one.
    uint64_t generation = 0;
};

namespace {

// Texture filters as GL numbers them.
constexpr unsigned kGlNearest = 0x2600;
constexpr unsigned kGlLinear = 0x2601;

// Process-wide and never destroyed: a detached loading thread may still take it while the process exits.
std::recursive_mutex& loaderMutex() {
    // Recursive because loadTask holds it through a load and the delegate's calls; a delegate that
    // queues or aborts from there locks it again on the same thread.
    static auto* mutex = new std::recursive_mutex();
    return *mutex;
}

// Atomic because it is read on whichever thread loads a sound, without a lock.
std::atomic<ResourceMgr::SoundLoader> soundLoader{nullptr};

// Counts queue loaders and picture decoders together, for the whole process and not per manager.
struct ThreadCount {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

ThreadCount& threadCount() {
    static auto* count = new ThreadCount();
    return *count;
}

// A loading thread ends: the last one wakes whoever waits for them all.
void loadingThreadEnded() {
    ThreadCount& count = threadCount();
    {
        std::lock_guard<std::mutex> lock(count.mutex);
        --count.running;
    }
    // The lock is already let go, so a woken waiter does not run into it; the count is never
    // destroyed, so this late call still finds it.
    count.ended.notify_all();
}

// Starts a loading thread, counted until it calls loadingThreadEnded; false (uncounted) when none starts.
bool launchLoadingThread(void* (*task)(void*), void* argument) {
    {
        std::lock_guard<std::mutex> lock(threadCount().mutex);
        // Counted before the start: a task that ended at once would otherwise take the count below
        // 0, and a waiter could see 0 while a thread was starting.
        ++threadCount().running;
    }
    if (KaNative::Threads::launchTask(task, argument)) {
        return true;
    }
    // Takes back the count of a thread that never ran.
    loadingThreadEnded();
    return false;
}

// The manager that answers the element tree's and the texture rebind's questions: the latest one made.
ResourceMgr* installedManager = nullptr;

// The loaded object of an id of the given type; null, with a log line, for an id outside the catalogue or of
// another type.
KaObject* loadedOfType(int resourceId, int32_t type, const char* caller, const char* kind) {
    if (!installedManager || !installedManager->isCatalogueId(resourceId, caller)) {
        return nullptr;
    }
    if (installedManager->getResourceEntry(resourceId, RESOLUTION_ANY).type != type) {
        KaLog::error("ResourceMgr: resource %d is no %s", resourceId, kind);
        return nullptr;
    }
    // The type check above is what makes the callers' static_casts valid. An id of the right type
    // that is not loaded gives null without a log line.
    return installedManager->getResource(resourceId);
}

// Holds no state of its own, so one object serves whichever manager is installed at the time of
// the call.
class ManagerResources : public ResourceProvider {
public:
    Texture2D* getTextureResource(int resourceId) override {
        return static_cast<Texture2D*>(loadedOfType(resourceId, RES_TYPE_IMAGE, "getTextureResource", "image"));
    }
    BaseElement* getElementResource(int resourceId) override {
        return static_cast<BaseElement*>(
            loadedOfType(resourceId, RES_TYPE_ELEMENT, "getElementResource", "element tree"));
    }
};

ManagerResources managerResources;

// The path is worked out anew at each call with the manager's present resolution, so it can differ
// from the file first loaded if the resolution has changed since.
KaString* rebindPath(int resourceId) {
    if (!installedManager || !installedManager->isCatalogueId(resourceId, "Texture2D::rebind")) {
        return nullptr;
    }
    KaString* path = installedManager->getResPath(resourceId, RESOLUTION_ANY);
    return path ? ResourceMgr::getBundlePath(path) : nullptr;
}

std::string utf8(const KaString* s) {
    return s ? s->getUtf8() : std::string("(no file)");
}

// Why the load in hand on this thread failed although a loader may have made an object in its place (an empty
// texture, a tree built from what a damaged file held); empty while nothing went wrong. The loaders say it here
// rather than in a line of their own, so that the failure is one line that names the file.
thread_local std::string loadFailure;

void failLoad(const std::string& reason) {
    // The first reason is kept: later ones in the same load tend to be its consequences.
    if (loadFailure.empty()) {
        loadFailure = reason;
    }
}

} // namespace

void ResourceMgr::setSoundLoader(SoundLoader loader) {
    soundLoader.store(loader);
}

KaString* ResourceMgr::getBundlePath(KaString* name) {
    // A null name is treated as an empty one.
    return KaString::createWithUtf8(KaNative::Paths::bundlePath(name ? name->getUtf8() : std::string()).c_str());
}

// Must not be called with loaderMutex held: a loading thread needs that lock to finish, so both
// would wait for ever. When the main-thread check refuses the wait, it returns at once and threads
// may still be running.
void ResourceMgr::waitForLoadingThreads() {
    if (!KaNative::MainThread::requireMayWait("Waiting for the loading threads")) {
        return;
    }
    ThreadCount& count = threadCount();
    std::unique_lock<std::mutex> lock(count.mutex);
    count.ended.wait(lock, [&count] { return count.running == 0; });
}

int ResourceMgr::runningLoadingThreads() {
    ThreadCount& count = threadCount();
    std::lock_guard<std::mutex> lock(count.mutex);
    return count.running;
}

ResourceMgr::ResourceMgr() = default;
ResourceMgr::~ResourceMgr() = default;

// The manager whose init ran last takes over the element tree's and the textures' questions. The
// catalogue stays empty until setResList, so until then every id is refused.
ResourceMgr* ResourceMgr::init() {
    resources = kaAlloc<KaArray<KaObject>>()->init();
    loadQueue = kaAlloc<KaArray<KaNumber>>()->init();
    elementFactory = kaAlloc<ElementFactory>()->init();
    resolution = RESOLUTION_SMALL;
    for (float& scale : normalScales) {
        scale = 1.0f;
    }
    resList = nullptr;
    resCount = 0;
    // The list ends with 0, so this one is empty.
    fallbackResolutions.reset(new int32_t[1]{0});
    loaderState_ = std::make_shared<LoaderState>();
    loaderState_->manager = this;
    installedManager = this;
    ResourceProvider::install(&managerResources);
    Texture2D::setRebindPathResolver(rebindPath);
    return this;
}

// The order matters. The preparation gives its textures back first; then alive is cleared under
// the loader lock, which waits for the load a thread has in hand, since loadTask holds that lock
// through each one. Only then do the table and the element factory go, when no loadTask can reach
// them.
void ResourceMgr::dealloc() {
    endPreparation();
    {
        std::lock_guard<std::recursive_mutex> lock(loaderMutex());
        if (loaderState_) {
            loaderState_->alive = false;
            loaderState_->manager = nullptr;
        }
        fallbackResolutions.reset();
        releaseAndNull(loadQueue);
    }
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        releaseAndNull(resources);
    }
    releaseAndNull(elementFactory);
    // A newer manager may have taken over; its installation must stay.
    if (installedManager == this) {
        installedManager = nullptr;
        if (ResourceProvider::installed() == &managerResources) {
            ResourceProvider::install(nullptr);
        }
        Texture2D::setRebindPathResolver(nullptr);
    }
    KaObject::dealloc();
}

// Copies the list, so the caller's array may go afterwards. Two values take three slots, the third
// being the closing 0; a 0 inside the list would end it early.
void ResourceMgr::setFallbackResolutions(const Resolution* list, size_t count) {
    fallbackResolutions.reset(new int32_t[count + 1]);
    for (size_t i = 0; i < count; ++i) {
        fallbackResolutions[i] = list[i];
    }
    fallbackResolutions[count] = 0;
}

void ResourceMgr::setResList(const ResRecord* table, int count) {
    // The table is kept by pointer and not copied, so it must stay in place for as long as the
    // manager uses it.
    resList = table;
    resCount = table ? count : 0;
    std::lock_guard<std::mutex> lock(tableMutex);
    // Room for every id up front: the loading thread's stores never move the table under a reader.
    if (resources && resCount > resources->capacity) {
        resources->setObjectAt(nullptr, resCount - 1);
        // Only the room was wanted: with the last index back at -1 the table reads as empty. The
        // catalogue therefore has to be set before anything is loaded.
        resources->lastIndex = -1;
    }
}

// The gate before each direct use of resList by id. With 10 rows it lets 0 to 9 through; without a
// catalogue it refuses everything.
bool ResourceMgr::isCatalogueId(int id, const char* caller) const {
    if (resList && id >= 0 && id < resCount) {
        return true;
    }
    KaLog::error("ResourceMgr::%s: resource id %d is outside the catalogue (0 to %d); refused", caller, id,
                 resCount - 1);
    return false;
}

// Comes first in each run. It clears the delegate and the counters, so the delegate is set and ids
// are queued after it. It waits for the load a running thread has in hand; that thread then sees
// the new generation and stops.
void ResourceMgr::initLoading() {
    std::lock_guard<std::recursive_mutex> lock(loaderMutex());
    // A fresh queue: a thread still finishing an earlier run keeps its own and never sees this run's ids.
    releaseAndNull(loadQueue);
    loadQueue = kaAlloc<KaArray<KaNumber>>()->init();
    ++loaderState_->generation;
    queuedCount = 0;
    loadedCount = 0;
    failedCount_ = 0;
    delegate = nullptr;
}

// Frees each queued id, whether this run loaded it or it was there before, and empties the queue,
// at which a running loadTask ends. The counters keep their values until the next initLoading.
void ResourceMgr::abortLoading() {
    std::lock_guard<std::recursive_mutex> lock(loaderMutex());
    if (!loaderState_->alive || !loadQueue || loadQueue->count() == 0) {
        return;
    }
    for (int i = 0; i <= loadQueue->lastIndex; ++i) {
        if (KaNumber* number = loadQueue->objectAt(i)) {
            freeResource(static_cast<int>(number->int64Value()));
        }
    }
    loadQueue->removeAllObjects();
}

void ResourceMgr::addResourceToLoadQueue(int id) {
    std::lock_guard<std::recursive_mutex> lock(loaderMutex());
    // The count of queued ids doubles as the next free index, which holds because initLoading
    // resets both together. An id queued twice is loaded and counted twice.
    loadQueue->setObjectAt(KaNumber::createWithInt64(id), queuedCount.load());
    ++queuedCount;
}

// Skips only what is already loaded, not what is already waiting: 5, 5, -1 queues 5 twice if it is
// not loaded yet.
void ResourceMgr::loadPack(const int* ids) {
    for (int i = 0; ids && ids[i] != -1; ++i) {
        if (!hasResource(ids[i])) {
            addResourceToLoadQueue(ids[i]);
        }
    }
}

// Must follow loadResource on the same thread, because the reason it reads is thread-local. An id
// raises exactly one of the two counters; an object that came with a failure reason stays in the
// table but counts as failed, and the delegate's resourceLoaded is not called for it.
void ResourceMgr::countFinished(int id, bool ok) {
    if (ok && loadFailure.empty()) {
        ++loadedCount;
        if (ResourceMgrDelegate* d = delegate.load()) {
            // In an asynchronous run this arrives on the loading thread with the loader lock held,
            // so a slow delegate holds up the callers of initLoading and abortLoading.
            d->resourceLoaded(id);
        }
        return;
    }
    ++failedCount_;
    // The range is tested here first because getResourceEntry would log a second line for an id
    // that loadResource has already refused.
    ResEntry entry = id >= 0 && id < resCount ? getResourceEntry(id, RESOLUTION_ANY) : ResEntry{};
    if (loadFailure.empty()) {
        KaLog::error("ResourceMgr: resource %d ('%s') failed to load; counted as finished", id,
                     utf8(entry.path).c_str());
    } else {
        KaLog::error("ResourceMgr: resource %d ('%s') failed to load: %s; counted as finished", id,
                     utf8(entry.path).c_str(), loadFailure.c_str());
    }
    loadFailure.clear();
}

// Works from a copy of the queue, so the loader lock is not held while files are read and the
// delegate may change the queue. Ids added meanwhile are not loaded by this call, and an abort
// does not shorten it.
void ResourceMgr::loadImmediately(bool upload) {
    std::vector<int> ids;
    {
        std::lock_guard<std::recursive_mutex> lock(loaderMutex());
        for (int i = 0; i <= loadQueue->lastIndex; ++i) {
            if (KaNumber* number = loadQueue->objectAt(i)) {
                ids.push_back(static_cast<int>(number->int64Value()));
            }
        }
    }
    for (int id : ids) {
        countFinished(id, loadResource(id, upload) != nullptr);
    }
    if (ResourceMgrDelegate* d = delegate.load()) {
        d->allResourcesLoaded();
    }
}

namespace {

// Owned by the thread once it starts. The state is held untyped and cast back in loadTask; the
// shared ownership keeps it alive past the manager.
struct TaskArgument {
    std::shared_ptr<void> state;
    uint64_t generation;
};

} // namespace

void ResourceMgr::loadAsync() {
    // The shader is made here, on the thread that owns the GL context.
    ColoredTexturedShader::instance();
    auto* argument = new TaskArgument{loaderState_, 0};
    {
        std::lock_guard<std::recursive_mutex> lock(loaderMutex());
        // Ties the thread to the run that is current now; a later initLoading makes this number
        // stale and so stops it.
        argument->generation = loaderState_->generation;
    }
    if (!launchLoadingThread(loadTask, argument)) {
        // The thread never started, so the argument is still ours to delete.
        delete argument;
        // No thread: load here rather than leave the loading screen waiting for ever.
        KaLog::error("ResourceMgr: no loading thread; the queue is loaded on the calling thread");
        loadImmediately(false);
    }
}

// The body of the loading thread. It takes the loader lock afresh for each id, so that
// initLoading, abortLoading and dealloc get in between two loads and wait for one load at most,
// not for the whole queue.
void* ResourceMgr::loadTask(void* raw) {
    std::unique_ptr<TaskArgument> argument(static_cast<TaskArgument*>(raw));
    LoaderState& state = *static_cast<LoaderState*>(argument->state.get());
    const uint64_t generation = argument->generation;
    KaArray<KaNumber>* queue = nullptr;
    int last = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(loaderMutex());
        if (state.alive && state.generation == generation) {
            queue = state.manager->loadQueue;
            // Our own reference: initLoading and dealloc release the manager's queue while this
            // thread may still be looking at it.
            retain(queue);
            // The end is fixed here, so ids queued after the start are not loaded by this thread.
            last = queue->lastIndex;
        }
    }
    bool notify = queue != nullptr;
    for (int i = 0; queue && i <= last; ++i) {
        std::lock_guard<std::recursive_mutex> lock(loaderMutex());
        // Checked again for each id because the lock was free in between. A stale thread must not
        // touch the manager, which may be gone, nor tell the delegate of the new run.
        if (!state.alive || state.generation != generation) {
            notify = false;
            break;
        }
        // An abort empties the queue under this loop, so the index is tested again before it is
        // used.
        KaNumber* number = i <= queue->lastIndex ? queue->objectAt(i) : nullptr;
        if (!number) {
            break; // aborted
        }
        const int id = static_cast<int>(number->int64Value());
        ResourceMgr* manager = state.manager;
        manager->countFinished(id, manager->loadResource(id, false) != nullptr);
        // Lets go of what this load autoreleased, so temporary objects do not pile up over a long
        // queue; the loaded object stays in the table.
        KaAutoReleasePool::instance()->clearPool(true);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(loaderMutex());
        if (queue) {
            release(queue);
        }
        // The lock was released after the last id, so the run may have ended since. An abort
        // within the same run does not clear notify, so the delegate is still told then.
        if (notify && state.alive && state.generation == generation) {
            if (ResourceMgrDelegate* d = state.manager->delegate.load()) {
                d->allResourcesLoaded();
            }
        }
    }
    KaAutoReleasePool::instance()->clearPool(true);
    // Everything the thread holds goes before it counts itself out, because waitForLoadingThreads
    // lets its caller go on from that moment.
    argument.reset();
    loadingThreadEnded();
    return nullptr;
}

bool ResourceMgr::isBusy() {
    return !isAllLoaded();
}

bool ResourceMgr::isAllLoaded() {
    // Failed ids count as finished, so a broken file cannot keep the manager busy. With nothing
    // queued it is true at once.
    return queuedCount.load() == loadedCount.load() + failedCount_.load();
}

float ResourceMgr::getPercentLoaded() {
    const int32_t queued = queuedCount.load();
    if (queued == 0) {
        return 100.0f;
    }
    // With 8 queued, 5 loaded and 1 failed this gives 6 * 100 / 8 = 75.
    return static_cast<float>(loadedCount.load() + failedCount_.load()) * 100.0f / static_cast<float>(queued);
}

bool ResourceMgr::hasResource(int id) {
    // Also true for an object kept from a load that counted as failed, such as an empty texture,
    // so loadPack does not try that id again.
    return id >= 0 && getResource(id) != nullptr;
}

// No reference is taken for the caller: the table's lock ends with this call, and the object lasts
// only while something else holds it.
KaObject* ResourceMgr::storedResource(int id) {
    std::lock_guard<std::mutex> lock(tableMutex);
    if (!resources || id < 0 || id > resources->lastIndex) {
        return nullptr;
    }
    return resources->objectAt(id);
}

// A null object clears the slot. Past the last index there is nothing to clear, so the table is
// not grown for it.
void ResourceMgr::storeResource(int id, KaObject* object) {
    std::lock_guard<std::mutex> lock(tableMutex);
    if (!resources || id < 0) {
        return;
    }
    if (object) {
        resources->setObjectAt(object, id);
    } else if (id <= resources->lastIndex) {
        resources->unsetObjectAtIndex(id);
    }
}

KaObject* ResourceMgr::getResource(int id) {
    return storedResource(id);
}

// Compares by identity, not content, and gives the lowest matching id, or -1 for null or an object
// that is not in the table.
int ResourceMgr::getResourceID(KaObject* object) {
    std::lock_guard<std::mutex> lock(tableMutex);
    for (int i = 0; object && resources && i <= resources->lastIndex; ++i) {
        if (resources->objectAt(i) == object) {
            return i;
        }
    }
    return -1;
}

KaF::Font* ResourceMgr::getFont(int id) {
    KaObject* font = getResource(id);
    // The entry is looked up only for a loaded object; otherwise the empty entry leads to the same
    // refusal as an id of another type. That check is what allows the cast below.
    const ResEntry entry = font ? getResourceEntry(id, RESOLUTION_ANY) : ResEntry{};
    if (entry.type != RES_TYPE_TRUETYPE_FONT && entry.type != RES_TYPE_BITMAP_FONT) {
        KaLog::error("Font resource %d is not loaded", id);
        return nullptr;
    }
    return static_cast<KaF::Font*>(font);
}

KaString* ResourceMgr::getString(int stringId) {
    // The upper 16 bits name the strings resource and the lower 16 the string in it: 0x00050003 is
    // string 3 of resource 5.
    const int id = stringId >> 16;
    KaObject* strings = isCatalogueId(id, "getString") ? getResource(id) : nullptr;
    if (!strings || std::strcmp(strings->className(), "Strings") != 0) {
        KaLog::error("ResourceMgr::getString: no strings resource %d is loaded for string 0x%x", id,
                     static_cast<unsigned>(stringId));
        return nullptr;
    }
    return static_cast<Strings*>(strings)->getString(stringId & 0xFFFF);
}

void ResourceMgr::freeResource(int id) {
    if (hasResource(id)) {
        storeResource(id, nullptr);
    }
}

void ResourceMgr::freePack(const int* ids) {
    int count = 0;
    while (ids && ids[count] != -1) {
        ++count;
    }
    // Frees from last to first, so an object listed after one it was built from goes before it.
    for (int i = count - 1; i >= 0; --i) {
        freeResource(ids[i]);
    }
}

// Picks the variant of a row: a single entry is taken whatever its resolution, otherwise the
// wanted resolution, then the fallbacks in their order, then the first entry. With variants 1 and
// 3, wanted 2 and fallbacks 3, 1, it gives variant 3. An id outside the catalogue or an empty row
// gives an entry without a path.
ResEntry ResourceMgr::getResourceEntry(int id, Resolution r) {
    if (!isCatalogueId(id, "getResourceEntry")) {
        return ResEntry{};
    }
    const ResRecord& row = resList[id];
    if (row.count < 1 || !row.entries) {
        return ResEntry{};
    }
    if (row.count == 1) {
        return row.entries[0];
    }
    // RESOLUTION_ANY stands for the manager's current resolution, not for whichever entry comes
    // first.
    const int32_t wanted = r == RESOLUTION_ANY ? resolution : r;
    for (int i = 0; i < row.count; ++i) {
        if (row.entries[i].resolution == wanted) {
            return row.entries[i];
        }
    }
    for (int f = 0; fallbackResolutions && fallbackResolutions[f] != 0; ++f) {
        for (int i = 0; i < row.count; ++i) {
            if (row.entries[i].resolution == fallbackResolutions[f]) {
                return row.entries[i];
            }
        }
    }
    return row.entries[0];
}

KaString* ResourceMgr::getResPath(int id, Resolution r) {
    return getResourceEntry(id, r).path;
}

float ResourceMgr::getNormalScaleX(ResEntry e) {
    // An entry valid for any resolution is scaled by the manager's current one. Values outside 0
    // to 6 have no slot in the scale table and give 1.
    const int32_t r = e.resolution == RESOLUTION_ANY ? resolution : e.resolution;
    return r >= 0 && r < 7 ? normalScales[r] : 1.0f;
}

float ResourceMgr::getNormalScaleY(ResEntry e) {
    return getNormalScaleX(e);
}

// Compares only the first variant of each row, so the path of another resolution's file is not
// found. Where several ids share a file, the lowest is given.
int ResourceMgr::getResourceIDFromPath(KaString* path) {
    for (int id = 0; path && resList && id < resCount; ++id) {
        const ResRecord& row = resList[id];
        if (row.count > 0 && row.entries && row.entries[0].path && row.entries[0].path->isEqualToString(path)) {
            return id;
        }
    }
    return -1;
}

// Builds the object of an id and puts it in the table. What it is built from must be loaded
// already: a TrueType font takes its bytes from the table and does not load them itself.
KaObject* ResourceMgr::loadResource(int id, bool upload) {
    // A reason left by an earlier load on this thread would otherwise be blamed on this one.
    loadFailure.clear();
    if (!isCatalogueId(id, "loadResource")) {
        return nullptr;
    }
    const ResEntry entry = getResourceEntry(id, RESOLUTION_ANY);
    KaObject* object = nullptr;
    if (!entry.path) {
        KaLog::error("ResourceMgr: resource %d has no file and cannot be loaded", id);
    } else {
        const float scaleX = getNormalScaleX(entry), scaleY = getNormalScaleY(entry);
        switch (entry.type) {
        case RES_TYPE_IMAGE:
            object = loadTextureImageInfo(entry.path, imageInfoOf(entry), scaleX, scaleY, id, upload);
            break;
        case RES_TYPE_BITMAP_FONT:
            object = loadVariableFontInfo(entry.path, bitmapFontInfoOf(entry), scaleX, scaleY, id, upload);
            break;
        case RES_TYPE_SOUND:
        case RES_TYPE_MUSIC:
        case RES_TYPE_SOUND_ALT:
            object = loadSoundInfo(entry.path, static_cast<const SoundInfo*>(entry.info), id);
            break;
        case RES_TYPE_BINARY:
            object = loadBinaryInfo(entry.path, static_cast<const BinaryInfo*>(entry.info));
            break;
        case RES_TYPE_STRINGS:
            object = loadStringsInfo(entry.path, static_cast<const StringsInfo*>(entry.info));
            break;
        case RES_TYPE_ELEMENT:
            object = loadElementInfo(entry.path, elementInfoOf(entry));
            break;
        case RES_TYPE_TRUETYPE_FONT:
            // The entry's own path is not used for this type, but it must be set, or the check
            // above refuses the resource.
            object = loadTrueTypeFont(trueTypeFontInfoOf(entry));
            break;
        default:
            KaLog::error("ResourceMgr: resource %d has the unknown type %d", id, entry.type);
            break;
        }
    }
    // Stores null too: when a reload fails, the object of the earlier load is dropped from the
    // table.
    storeResource(id, object);
    return object;
}

KaObject* ResourceMgr::loadTextureImageInfo(KaString* path, const ImageInfo* info, float scaleX, float scaleY, int id,
                                            bool upload) {
    if (!info) {
        KaLog::error("ResourceMgr: image resource %d has no atlas record", id);
        return nullptr;
    }
    // Bit 0 alone decides: flags 3 give linear, flags 2 nearest. The same filter serves for
    // shrinking and enlarging.
    const unsigned filter = (info->filterFlags & 1) ? kGlLinear : kGlNearest;
    Texture2D::defaultMinFilter = filter;
    Texture2D::defaultMagFilter = filter;
    Texture2D* texture = kaAlloc<Texture2D>();
    const auto format = static_cast<Texture2DPixelFormat>(info->pixelFormat);
    KaString* file = getBundlePath(path);
    // A missing picture is said once, in the failure's line; the texture stands in empty, so that what draws
    // it draws nothing rather than finding no texture.
    auto readPicture = [&](Texture2D* into) {
        if (!KaNative::FileManager::fileExists(file->getUtf8())) {
            // The texture is still returned, so the table gets an object that can be drawn, while
            // the reason makes countFinished count a failure.
            into->initEmpty(format);
            failLoad("the picture file is missing");
        } else {
            into->initWithPath(file, upload, format);
            if (!into->pixels && !into->isUploaded()) {
                failLoad("the picture has no pixels (unreadable, or not a picture that can be decoded)");
            }
        }
    };
    // Images packed into one file share one GL texture, so that what draws them together stays in one run.
    if (!fileServesAnotherImage(path, id)) {
        readPicture(texture);
    } else if (!shareLoadedPage(texture, path, id)) {
        // The first image loaded from a packed file makes a page to hold the pixels, and its own
        // texture only shares them. Siblings loaded later find the page through shareLoadedPage.
        Texture2D* page = kaAlloc<Texture2D>();
        readPicture(page);
        // The page carries the id of the image that made it, from which stepPreparation finds the
        // file again when the pixels have to be decoded anew.
        page->valueTag = id;
        page->linkToLiveList();
        page->setParkable(page->pixels != nullptr);
        texture->initSharingPixelsOf(page);
        // Gives up the reference from its creation; from here the page is kept by the textures
        // that share it.
        release(page);
    }
    const float sx = info->useNormalScale ? scaleX : SCREEN_SCALE.x;
    const float sy = info->useNormalScale ? scaleY : SCREEN_SCALE.y;
    texture->scaleX = sx;
    texture->scaleY = sy;
    texture->calculateForQuickDrawing();
    // NaN marks an uncut size that is not known; it stays unless the record has both offsets and a
    // full size. NaN is unequal even to itself, so a reader must test for it with isnan.
    texture->uncutWidth = std::numeric_limits<float>::quiet_NaN();
    texture->uncutHeight = std::numeric_limits<float>::quiet_NaN();
    if (info->quadRects && info->quadCount > 0) {
        texture->setQuadsCapacity(info->quadCount);
        for (int i = 0; i < info->quadCount; ++i) {
            // Four floats a quad, so quad 3 starts at index 12. With a scale of 2 both ways, 10,
            // 20, 64, 32 becomes 5, 10, 32, 16.
            const float* q = info->quadRects + i * 4;
            Rectangle rect{q[0] / sx, q[1] / sy, q[2] / sx, q[3] / sy};
            const bool rotated = info->quadRotated && info->quadRotated[i] != 0;
            texture->setQuadAt(&rect, rotated, i, 1.0f);
        }
        if (info->quadOffsets) {
            // Two floats an offset, bounded by the texture's own list as well as by the record.
            for (int i = 0; i < info->quadCount && i < static_cast<int>(texture->quadOffsets.size()); ++i) {
                texture->quadOffsets[i] = Vector(info->quadOffsets[i * 2] / sx, info->quadOffsets[i * 2 + 1] / sy);
            }
            const int fullWidth = static_cast<int>(info->fullWidth), fullHeight = static_cast<int>(info->fullHeight);
            if (fullWidth != 0 && fullHeight != 0) {
                texture->uncutWidth = static_cast<float>(fullWidth) / sx;
                texture->uncutHeight = static_cast<float>(fullHeight) / sy;
            }
        }
    }
    texture->valueTag = id;
    autorelease(texture);
    texture->linkToLiveList();
    // Its file can give the pixels again: while it waits undrawn they may go (Texture2D::parkIdlePixels).
    texture->setParkable(texture->pixels != nullptr);
    return texture;
}

// Asks the catalogue, not the table, so the first image of a packed file already gets a page
// although no sibling is loaded yet. Paths are compared as they stand for the current resolution.
bool ResourceMgr::fileServesAnotherImage(KaString* path, int id) {
    for (int other = 0; path && other < resCount; ++other) {
        if (other == id) {
            continue;
        }
        const ResEntry entry = getResourceEntry(other, RESOLUTION_ANY);
        if (entry.type == RES_TYPE_IMAGE && entry.path && entry.path->isEqualToString(path)) {
            return true;
        }
    }
    return false;
}

bool ResourceMgr::shareLoadedPage(Texture2D* texture, KaString* path, int id) {
    // Under the table's lock a loaded sibling stays alive (the table holds it) while its page is shared.
    std::lock_guard<std::mutex> lock(tableMutex);
    for (int other = 0; resources && other <= resources->lastIndex; ++other) {
        KaObject* object = resources->objectAt(other);
        // The id itself may still have its old texture in the table during a reload; it must not
        // take its pixels from that. While the lock is held, storedResource and its callers must
        // not be used here, since this mutex is not recursive.
        if (other == id || !object || std::strcmp(object->className(), "Texture2D") != 0) {
            continue;
        }
        auto* sibling = static_cast<Texture2D*>(object);
        const ResEntry entry = getResourceEntry(other, RESOLUTION_ANY);
        // Only a texture that itself draws from a page can pass one on; one with pixels of its own
        // is skipped.
        if (sibling->sharedPage() && entry.path && entry.path->isEqualToString(path)) {
            texture->initSharingPixelsOf(sibling);
            return true;
        }
    }
    return false;
}

KaObject* ResourceMgr::loadSoundInfo(KaString* path, const SoundInfo* info, int id) {
    // Read once into a local, so that the loader cannot become null between the test and the call.
    SoundLoader loader = soundLoader.load();
    if (!loader) {
        KaLog::error("ResourceMgr: sound resource %d ('%s') asked for, but no sound loader is installed", id,
                     utf8(path).c_str());
        return nullptr;
    }
    return loader(getBundlePath(path));
}

// Builds the glyph atlas by way of the image loader, with the glyph record copied into an image
// record, then adds the kerning pairs. A missing picture still gives a font, over an empty
// texture, and counts as a failed load.
KaObject* ResourceMgr::loadVariableFontInfo(KaString* path, const BitmapFontInfo* info, float scaleX, float scaleY,
                                            int id, bool upload) {
    if (!info || !info->quadRects || info->quadCount <= 0) {
        KaLog::error("ResourceMgr: bitmap font %d has no glyph record", id);
        return nullptr;
    }
    ImageInfo image;
    image.pixelFormat = info->pixelFormat;
    image.fileFormat = info->fileFormat;
    image.filterFlags = info->filterFlags;
    image.useNormalScale = static_cast<int32_t>(info->useNormalScale);
    image.quadCount = info->quadCount;
    image.quadRects = info->quadRects;
    auto* texture = static_cast<Texture2D*>(loadTextureImageInfo(path, &image, scaleX, scaleY, id, upload));
    if (!texture) {
        return nullptr;
    }
    auto* font = kaAllocAndAutorelease<KaF::PrerenderedFont>();
    font->init(info->chars, texture, static_cast<int>(info->metrics[0]), static_cast<int>(info->metrics[1]),
               static_cast<int>(info->metrics[2]));
    if (!info->kerning || info->kerning->length() == 0) {
        return font;
    }
    KaArray<KaString>* items = info->kerning->newComponentsSeparatedByString(KaString::createWithUtf8(","));
    // The text alternates amounts and pairs: "-2,AV,1,To" sets A before V to -2 and T before o to
    // 1. An amount left over at the end is ignored, and a malformed pair is skipped without
    // stopping the rest.
    for (int i = 0; i + 1 <= items->lastIndex; i += 2) {
        KaString* amount = items->objectAt(i);
        KaString* pair = items->objectAt(i + 1);
        if (!amount || !pair || pair->length() != 2) {
            continue;
        }
        const std::u32string& chars = pair->text();
        // Characters beyond the 16-bit range are left out of the kerning.
        if (chars[0] >= 0x10000 || chars[1] >= 0x10000) {
            continue;
        }
        const KaF::FontGlyph first = font->getGlyphForUnicodeCodepoint(chars[0]);
        const KaF::FontGlyph second = font->getGlyphForUnicodeCodepoint(chars[1]);
        // A negative glyph means the font lacks the character; cast to unsigned short below it
        // would turn into the number of some other glyph.
        if (first.glyph < 0 || second.glyph < 0) {
            continue;
        }
        font->kerning.addPair(static_cast<unsigned short>(first.glyph), static_cast<unsigned short>(second.glyph),
                              static_cast<short>(amount->intValue()));
    }
    release(items);
    return font;
}

// Joins one font for each listed file and then, if named, a system font into one composite, in
// that order. Style 2 wraps each of them in a shadow font; other styles add them as they are.
KaObject* ResourceMgr::loadTrueTypeFont(const TTFontInfo* info) {
    if (!info) {
        KaLog::error("ResourceMgr: a TrueType font resource has no font record");
        return nullptr;
    }
    std::shared_ptr<KaF::FontTextureManager> manager = KaF::TextServices::current().fontTextureManager();
    auto* composite = autorelease(kaAlloc<KaF::CompositeFont>()->init());
    auto shadowed = [&](KaF::Font* font) -> KaF::Font* {
        if (info->style != 2) {
            return font;
        }
        auto* shadow = kaAllocAndAutorelease<KaF::FontWithShadow>();
        return shadow->initWithFont(
            font, Vector(static_cast<float>(info->shadowOffsetX), static_cast<float>(info->shadowOffsetY)),
            info->shadowParameter, manager);
    };
    for (const TTFontInfo::ExtraFile& file : info->files) {
        KaData* bytes = nullptr;
        KaString* name = nullptr;
        if (isCatalogueId(file.resourceId, "loadTrueTypeFont")) {
            KaObject* loaded = getResource(file.resourceId);
            // The file must have been loaded before as a binary resource. Otherwise the font is
            // still made and added, without bytes, so the composite keeps its order.
            if (loaded && std::strcmp(loaded->className(), "KaData") == 0) {
                bytes = static_cast<KaData*>(loaded);
            } else {
                KaLog::error("ResourceMgr: font file resource %d is not loaded; its font gets no bytes",
                             file.resourceId);
            }
            name = getResPath(file.resourceId, RESOLUTION_ANY);
        }
        auto* font = kaAllocAndAutorelease<KaF::TrueTypeFont>();
        font->init(manager, name, bytes, file.size, file.characters, file.ranges, file.faceIndex);
        if (font->getPointSize() > 0) {
            // Turns the leading from point-size units into the font's design units: 3 at size 24
            // with 2048 units to the em gives 3 * 2048 / 24 = 256. The test above keeps a size of
            // 0 out of the division.
            font->extraLeading = info->leading * font->getUnitsPerEM() / font->getPointSize();
        }
        composite->addFont(shadowed(font));
    }
    if (info->systemFontName) {
        auto* system = kaAllocAndAutorelease<KaF::SystemFont>();
        system->init(manager, info->systemFontName->getUtf8(), static_cast<float>(info->systemFontSize));
        composite->addFont(shadowed(system));
    }
    return composite;
}

KaObject* ResourceMgr::loadBinaryInfo(KaString* path, const BinaryInfo* info) {
    // A null result carries no reason of its own, so countFinished logs the plain line with the
    // file's name.
    return KaData::dataWithContentsOfFile(getBundlePath(path));
}

KaObject* ResourceMgr::loadStringsInfo(KaString* path, const StringsInfo* info) {
    KaData* bytes = KaData::dataWithContentsOfFile(getBundlePath(path));
    if (!bytes) {
        return nullptr;
    }
    XMLDocument* document = kaAlloc<XMLDocument>();
    document->init();
    Strings* strings = nullptr;
    if (document->parseData(bytes)) {
        // The strings are built from the document's tree, so the document may be released only
        // after this.
        strings = autorelease(kaAlloc<Strings>()->initWithXML(document->root));
    } else {
        failLoad("the strings document is not well-formed XML");
    }
    release(document);
    return strings;
}

KaObject* ResourceMgr::loadElementInfo(KaString* path, const ElementInfo* info) {
    KaData* bytes = KaData::dataWithContentsOfFile(getBundlePath(path));
    if (!bytes) {
        failLoad("the file cannot be read");
        return nullptr;
    }
    BaseElement* root = nullptr;
    // The record decides the format, not the file's content; without a record the file is read as
    // binary.
    if (info && info->isXml) {
        XMLDocument* document = kaAlloc<XMLDocument>();
        document->init();
        if (!document->parseData(bytes)) {
            failLoad("not well-formed XML");
        } else if (!(root = elementFactory->generateElement(document->root))) {
            failLoad("no element tree in it");
        }
        release(document);
    } else {
        // A damaged file may still give part of a tree: it is kept, and the load counts as failed.
        std::string problem;
        root = elementFactory->generateElementQuietly(bytes, problem);
        if (!problem.empty()) {
            failLoad(problem);
        }
    }
    if (root) {
        // Named after the catalogue path, not the full bundle path.
        root->setName(path);
    }
    return root;
}

// ---- pictures made ready for a screen's first frame

// Decodes on their way from the loading thread to the main thread. The thread never touches the textures being
// prepared: it decodes each file into a texture of its own, which the main thread takes the pixels of.
struct PreparationDecodes {
    // Carries copies of the path and the pixel format, so that the thread has no need to read the
    // target.
    struct Job {
        Texture2D* target; // identity only, never dereferenced off the main thread
        std::string path;
        Texture2DPixelFormat format;
    };
    struct Landed {
        Texture2D* target;
        Texture2D* decoded; // owned
    };
    std::mutex mutex;
    std::vector<Landed> landed;
    // Raised by endPreparation. The thread looks at it before and after each decode, so it does at
    // most one decode for nothing.
    bool ended = false;

    // Under the mutex: the decoded textures nobody will take.
    void dropLanded() {
        for (Landed& l : landed) {
            release(l.decoded);
        }
        landed.clear();
    }
};

// Exists only while pictures are still being readied. The decodes are shared with the thread,
// which may outlast it.
struct ResourceMgr::Preparation {
    struct Entry {
        Texture2D* texture; // retained
        // The setting to put back at the end; parking is switched off meanwhile.
        bool wasParkable;
        // Keeps a later step from sending the same file to a second thread.
        bool decoding;
    };
    std::vector<Entry> entries;
    std::shared_ptr<PreparationDecodes> decodes = std::make_shared<PreparationDecodes>();
};

namespace {

struct DecodeArgument {
    std::shared_ptr<PreparationDecodes> decodes;
    std::vector<PreparationDecodes::Job> jobs;
};

// Decodes outside the lock, so the main thread's short visit in stepPreparation does not wait for
// a picture to be read.
void* decodeForPreparation(void* raw) {
    std::unique_ptr<DecodeArgument> argument(static_cast<DecodeArgument*>(raw));
    PreparationDecodes& decodes = *argument->decodes;
    for (const PreparationDecodes::Job& job : argument->jobs) {
        {
            std::lock_guard<std::mutex> lock(decodes.mutex);
            if (decodes.ended) {
                break;
            }
        }
        Texture2D* decoded = kaAlloc<Texture2D>();
        decoded->prepareForInitialization();
        decoded->pixelFormat = job.format;
        KaString* path = kaAlloc<KaString>()->initWithUtf8(job.path.c_str(), -1);
        decoded->bindWithPath(path, false);
        release(path);
        std::lock_guard<std::mutex> lock(decodes.mutex);
        // The preparation may have ended during the decode. The landed list has then been emptied
        // for the last time, and a texture added now would never be released.
        if (decodes.ended) {
            release(decoded);
            break;
        }
        decodes.landed.push_back({job.target, decoded});
    }
    KaAutoReleasePool::instance()->clearPool(true);
    argument.reset();
    loadingThreadEnded();
    return nullptr;
}

} // namespace

// Picks the images that are among both the ids and the used textures and still have something to
// send, and holds on to them. Nothing is decoded or uploaded yet; stepPreparation does that.
void ResourceMgr::prepareForFirstDraw(const std::vector<int>& ids, const std::vector<Texture2D*>& used) {
    // An earlier preparation has to give back the parking settings before they are read below, or
    // its temporary false would be recorded as the real one.
    endPreparation();
    auto preparation = std::make_unique<Preparation>();
    // A texture of an atlas page is drawn from its page.
    std::vector<Texture2D*> usedPages;
    usedPages.reserve(used.size());
    for (Texture2D* t : used) {
        if (t) {
            usedPages.push_back(t->sharedPage() ? t->sharedPage() : t);
        }
    }
    // Sorted for the binary search below.
    std::sort(usedPages.begin(), usedPages.end());
    for (int id : ids) {
        // The range is tested first so that a stray id is passed over without the log line of
        // getResourceEntry.
        if (id < 0 || id >= resCount || getResourceEntry(id, RESOLUTION_ANY).type != RES_TYPE_IMAGE) {
            continue;
        }
        KaObject* object = storedResource(id);
        if (!object || std::strcmp(object->className(), "Texture2D") != 0) {
            continue;
        }
        auto* texture = static_cast<Texture2D*>(object);
        if (texture->sharedPage()) {
            texture = texture->sharedPage();
        }
        if (!std::binary_search(usedPages.begin(), usedPages.end(), texture)) {
            continue;
        }
        if (texture->isUploaded() && !texture->dirty) {
            continue;
        }
        // Several images of one page lead to the same texture. A second entry would note the
        // parking as already off, and the end would restore that wrong value.
        const bool listed = std::any_of(preparation->entries.begin(), preparation->entries.end(),
                                        [texture](const Preparation::Entry& e) { return e.texture == texture; });
        if (listed) {
            continue;
        }
        retain(texture);
        preparation->entries.push_back({texture, texture->isParkable(), false});
        // Its pixels stay until they are sent.
        texture->setParkable(false);
    }
    // With nothing to do no preparation is kept, and the first step gives true at once.
    if (!preparation->entries.empty()) {
        preparation_ = std::move(preparation);
    }
}

// One step of work: takes in finished decodes, uploads within the budget, and starts a thread for
// pixels that were parked. True means nothing is left to wait for. With a budget of 0 nothing is
// uploaded, but decodes are still taken in and started.
bool ResourceMgr::stepPreparation(size_t budget) {
    if (!preparation_) {
        return true;
    }
    Preparation& p = *preparation_;
    std::vector<PreparationDecodes::Landed> landed;
    {
        std::lock_guard<std::mutex> lock(p.decodes->mutex);
        // Swapped out under the lock and worked through after it, so the thread is hardly held up.
        landed.swap(p.decodes->landed);
    }
    for (PreparationDecodes::Landed& l : landed) {
        for (Preparation::Entry& e : p.entries) {
            Texture2D* t = e.texture;
            // Matching by address is sound because each entry keeps its texture retained.
            if (t != l.target) {
                continue;
            }
            e.decoding = false;
            // A draw that came first has decoded it itself: the copy is dropped. A file that gave no pixels (the
            // decoder said why) is not read again: the texture goes up empty, as its first draw would leave it.
            if (!t->takePixelsOf(l.decoded) && !t->pixels && !t->isUploaded()) {
                t->parked = false;
            }
        }
        release(l.decoded);
    }
    bool ready = true;
    std::vector<PreparationDecodes::Job> jobs;
    for (Preparation::Entry& e : p.entries) {
        Texture2D* t = e.texture;
        if (t->isUploaded() && !t->dirty) {
            continue;
        }
        // Parked pixels must be decoded before an upload. The texture waits for its turn in a
        // later step while the others go on.
        if (!t->pixels && t->parked) {
            ready = false;
            if (!e.decoding) {
                KaString* file = getResPath(t->valueTag, RESOLUTION_ANY);
                jobs.push_back({t, file ? getBundlePath(file)->getUtf8() : std::string(), t->pixelFormat});
                e.decoding = true;
            }
            continue;
        }
        if (budget == 0 || !t->uploadSlice(budget)) {
            ready = false;
        }
    }
    if (!jobs.empty()) {
        auto* argument = new DecodeArgument{p.decodes, std::move(jobs)};
        if (!launchLoadingThread(decodeForPreparation, argument)) {
            delete argument;
            // They stay parked: their first draws decode them.
            KaLog::error("ResourceMgr: no thread to decode a screen's pictures; their first draws will");
            // Gives true so that the caller does not wait for decodes that will not come. The
            // preparation is destroyed here, so neither p nor its entries may be used afterwards.
            endPreparation();
            return true;
        }
    }
    if (ready) {
        endPreparation();
    }
    return ready;
}

// Does nothing without a preparation, so it can be called at any point. It does not wait for a
// decoding thread: the flag is raised and the landed textures are dropped under one lock, after
// which the thread releases its own decode and stops.
void ResourceMgr::endPreparation() {
    if (!preparation_) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(preparation_->decodes->mutex);
        preparation_->decodes->ended = true;
        preparation_->decodes->dropLanded();
    }
    for (Preparation::Entry& e : preparation_->entries) {
        // The setting goes back before our reference does, since the release may be the last one.
        e.texture->setParkable(e.wasParkable);
        release(e.texture);
    }
    preparation_.reset();
}

// Puts back the null that the loader starts with; a sound asked for after that fails with a log
// line.
PROCESS_HOOK_RESET(ProcessHook::SoundLoader, [] { ResourceMgr::setSoundLoader(nullptr); })
