/*
 * Finds level files by name or by pack and index, gets their bytes from a replaceable source, and
 * hands the parsed XML root to a delegate. Data from a local source is parsed in place; data from
 * elsewhere is parsed on a worker queue and its tree comes back through the main thread's queue.
 * Every request to the source takes a new serial, and an answer with an older serial is dropped
 * without a delegate call. The level index is read and parsed afresh for each query, so nothing
 * here caches it.
 */
#include "game/world/level/KaMapLoader.h"

#include "kaframework/core/platform/MainThreadQueue.h" // Required for: parsed outside files handed back to the frame
#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/TaskQueue.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNode.h"
#include "kaframework/utility/shared.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

KaString* text(const char* s) {
    return KaString::createWithUtf8(s);
}

KaData* readBundleFile(const std::string& name) {
    return readLevelFile(KaNative::Paths::bundlePath("maps/" + name));
}

// Level-editor files are parsed here, one at a time.
task_queue& levelWorker() {
    static task_queue queue;
    return queue;
}

// Main thread only: what to do with each parse when it comes back. The worker never holds them, so no engine
// object they capture is counted off the main thread.
std::map<uint64_t, std::function<void(XMLNode*, bool)>>& waitingParses() {
    static std::map<uint64_t, std::function<void(XMLNode*, bool)>> waiting;
    return waiting;
}

// The parsed index (autoreleased root) or null.
XMLNode* parsedRoot(KaData* data) {
    bool parsed = false;
    XMLNode* root = parseXmlRoot(data, parsed);
    return parsed ? root : nullptr;
}

} // namespace

// Call on the main thread, since the counter and the map of waiting callbacks have no lock. Empty,
// null or oversized data calls done before this returns; otherwise done runs later from the main
// queue. Callers must cope with both orders.
void parseOutsideXml(KaData* data, std::function<void(XMLNode* root, bool parsed)> done) {
    if (!data || data->length <= 0 || data->length > kMaxLevelFileBytes) {
        if (data && data->length > kMaxLevelFileBytes) {
            KaLog::error("KaMapLoader: a level-editor file of %d bytes is larger than %d bytes; it is not parsed",
                         data->length, kMaxLevelFileBytes);
        }
        done(nullptr, false);
        return;
    }
    static uint64_t lastParse = 0;
    const uint64_t parse = ++lastParse;
    // Registered before the work is queued, so the delivery finds its entry however quickly the
    // worker finishes.
    waitingParses()[parse] = std::move(done);
    // The worker gets a plain copy of the bytes. It does not touch the caller's KaData, whose
    // count belongs to the main thread and which may be gone by then.
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data->bytes, data->bytes + data->length);
    levelWorker()([bytes, parse] {
        XMLNode* root = nullptr;
        bool parsed = false;
        // If this check fails, root stays null and parsed false, and the delivery below still
        // runs, so the caller hears of the failure.
        if (KaNative::MainThread::requireOffMainThread("Parsing a level-editor file")) {
            KaData* copy = KaData::dataWithBytes(bytes->data(), static_cast<int>(bytes->size()));
            root = parseXmlRoot(copy, parsed);
            // Kept past the worker's pool: the main thread gives it up after the delivery.
            if (root) {
                retain(root);
            }
        }
        // What the parse left in this thread's pool is released before the tree is handed over: from then on only
        // the main thread counts its objects.
        KaAutoReleasePool::instance()->clearPool(true);
        KaNative::MainThreadQueue::post([root, parsed, parse] {
            if (root) {
                // Balances the worker's retain. It stands before the lookup so that the tree is
                // given up even when no callback is waiting; a callback that wants the tree for
                // longer must retain it.
                autorelease(root);
            }
            auto found = waitingParses().find(parse);
            if (found == waitingParses().end()) {
                return;
            }
            // The callback is moved out and its entry erased before the call, so it may start
            // another parse without its own finished entry still in the map.
            std::function<void(XMLNode*, bool)> call = std::move(found->second);
            waitingParses().erase(found);
            call(root, parsed);
        });
    });
}

// The size is looked up first so that a huge file is not read into memory just to be refused. A
// failed lookup does not throw: it skips the read and ends in the "cannot read" log.
KaData* readLevelFile(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // The error is tested first because file_size answers the largest possible value on failure,
    // which would report an absent file as too large.
    if (!error && size > static_cast<std::uintmax_t>(kMaxLevelFileBytes)) {
        KaLog::error("KaMapLoader: \"%s\" is larger than %d bytes; it is not read", path.c_str(), kMaxLevelFileBytes);
        return nullptr;
    }
    KaData* data = error ? nullptr : KaData::dataWithContentsOfFile(KaString::createWithUtf8(path.c_str()));
    // The file may have grown between the look and the read.
    if (data && data->length > kMaxLevelFileBytes) {
        KaLog::error("KaMapLoader: \"%s\" is larger than %d bytes; it is not read", path.c_str(), kMaxLevelFileBytes);
        return nullptr;
    }
    if (!data) {
        KaLog::error("KaMapLoader: cannot read \"%s\"", path.c_str());
    }
    return data;
}

// Parsed and root are separate answers: a failed parse can still leave a root, so callers must
// test parsed before using the tree.
XMLNode* parseXmlRoot(KaData* data, bool& parsed) {
    parsed = false;
    if (!data) {
        return nullptr;
    }
    XMLDocument* document = kaAlloc<XMLDocument>();
    document->init();
    parsed = document->parseData(data);
    XMLNode* root = document->root;
    if (root) {
        // The root is taken over before the document is released, or it could go with it. The
        // autorelease then leaves the caller a borrowed tree.
        retain(root);
        autorelease(root);
    }
    release(document);
    return root;
}

// Keeps a name within the one folder it is joined to. "a.xml" and "a..b" pass; "../a.xml" fails on
// its slash. A zero character is refused because a C string path would end there and name another
// file.
bool isPlainLevelFileName(const KaString* name) {
    if (!name || name->length() == 0) {
        return false;
    }
    const std::string s = name->getUtf8();
    if (s == "." || s == "..") {
        return false;
    }
    for (char c : s) {
        if (c == '/' || c == '\\' || c == '\0') {
            return false;
        }
    }
    return true;
}

KaMapLoader* KaMapLoader::create(KaString* project, LevelDocumentDelegate* delegate) {
    return autorelease(kaAlloc<KaMapLoader>()->init(project, delegate));
}

KaMapLoader* KaMapLoader::init(KaString* name, LevelDocumentDelegate* listener) {
    KaObject::init();
    // The project has to be set before setLocation below, which passes it on to the source. The
    // delegate, by contrast, is stored without a retain and must outlive its use here.
    retainInto(project, name);
    delegate = listener;
    retainInto(currentFileName, text("none"));
    setLocation(KaFileMapLoader::create());
    return this;
}

void KaMapLoader::dealloc() {
    releaseAndNull(project);
    releaseAndNull(currentFileName);
    releaseAndNull(source);
    KaObject::dealloc();
}

// A null location is allowed: later loads then report failure to the delegate, and index queries
// come back empty.
void KaMapLoader::setLocation(Location* location) {
    retainInto(source, location);
    if (source) {
        source->setProject(project);
    }
}

// Parses on the calling thread. Refused data still reaches the delegate as a failure, so a
// listener waiting for an answer is not left hanging.
void KaMapLoader::loadMap(KaData* data) {
    if (!data || data->length > kMaxLevelFileBytes) {
        if (data) {
            KaLog::error("KaMapLoader: \"%s\" is larger than %d bytes; it is not parsed",
                         currentFileName ? currentFileName->getUtf8().c_str() : "", kMaxLevelFileBytes);
        }
        if (delegate) {
            delegate->xmlLoaderFinished(nullptr, currentFileName, false);
        }
        return;
    }
    bool parsed = false;
    XMLNode* root = parseXmlRoot(data, parsed);
    deliver(root, parsed);
}

// The delegate never sees a partial tree: the root is cleared when the parse failed, and success
// is reported only together with a root.
void KaMapLoader::deliver(XMLNode* root, bool parsed) {
    if (!parsed) {
        KaLog::error("KaMapLoader: \"%s\" is not a well-formed XML document",
                     currentFileName ? currentFileName->getUtf8().c_str() : "");
        root = nullptr;
    }
    if (delegate) {
        delegate->xmlLoaderFinished(root, currentFileName, parsed && root);
    }
}

void KaMapLoader::loadMap(KaString* name) {
    if (!name) {
        KaLog::error("KaMapLoader: no level file name");
        // The cast picks the KaData overload; a bare nullptr would fit both pointer overloads and
        // not compile.
        loadMap(static_cast<KaData*>(nullptr));
        return;
    }
    retainInto(currentFileName, KaString::createWithString(name));
    if (!source) {
        loadMap(static_cast<KaData*>(nullptr));
        return;
    }
    // If A is requested as 1 and B as 2 before A's bytes arrive, A's answer finds 1 against 2 and
    // is dropped.
    const uint64_t serial = ++loadSerial_;
    const bool outside = !source->isLocalLoader();
    // The source may answer after this call has returned, so the callbacks reach the loader
    // through self instead of a bare this.
    utility::shared<KaMapLoader> self(this);
    source->requestMap(currentFileName, [self, serial, outside](KaData* data) {
        if (serial != self->loadSerial_) {
            return;
        }
        // Null data takes the direct way too, as loadMap already turns it into a failure report.
        if (!outside || !data) {
            self->loadMap(data);
            return;
        }
        parseOutsideXml(data, [self, serial](XMLNode* root, bool parsed) {
            // Checked a second time because another load may have started while the worker was
            // parsing.
            if (serial == self->loadSerial_) {
                self->deliver(root, parsed);
            }
        });
    });
}

// Pack and level are stored before the lookup, so they change even when the index has no such
// level. The null name then goes through loadMap and reaches the delegate as a failure.
void KaMapLoader::loadMap(int packNumber, int levelNumber) {
    pack = packNumber;
    level = levelNumber;
    KaString* name = getMapName(packNumber, levelNumber);
    if (!name) {
        KaLog::error("KaMapLoader: the index has no level %d in pack %d", levelNumber, packNumber);
    }
    loadMap(name);
}

XMLNode* KaMapLoader::Location::allMapsRoot() {
    return parsedRoot(getAllMaps());
}

XMLNode* KaMapLoader::Location::sortedMapsRoot() {
    return parsedRoot(getSortedMaps());
}

// Answers an empty list, not null, when the index or the pack is not found. A level is left out
// when its "desktop" attribute is present and not "0", or when it has no "short" name. Positions
// count only what remains: of three named levels with "desktop" as "0", "1" and absent, the first
// and third become 0 and 1.
KaArray<KaString>* KaMapLoader::getMapListForPack(int packNumber) {
    KaArray<KaString>* names = KaArray<KaString>::create();
    XMLNode* index = source ? source->sortedMapsRoot() : nullptr;
    if (!index) {
        return names;
    }
    KaString* idKey = text("id");
    KaString* desktopKey = text("desktop");
    KaString* shortKey = text("short");
    for (XMLNode* packNode : *index->children()) {
        if (!packNode || packNode->intAttr(idKey, 0) != packNumber) {
            continue;
        }
        for (XMLNode* levelNode : *packNode->children()) {
            KaString* desktop = levelNode ? levelNode->stringAttr(desktopKey, nullptr) : nullptr;
            if (!levelNode || (desktop && desktop->getUtf8() != "0")) {
                continue;
            }
            if (KaString* name = levelNode->stringAttr(shortKey, nullptr)) {
                names->addObject(name);
            }
        }
        // Only the first pack with the number is used; a later one with the same id is not merged
        // in.
        break;
    }
    return names;
}

KaArray<KaString>* KaMapLoader::getMapListForAllMaps() {
    KaArray<KaString>* names = KaArray<KaString>::create();
    XMLNode* list = source ? source->allMapsRoot() : nullptr;
    if (!list) {
        return names;
    }
    KaString* shortKey = text("short");
    for (XMLNode* node : *list->children()) {
        if (KaString* name = node ? node->stringAttr(shortKey, nullptr) : nullptr) {
            names->addObject(name);
        }
    }
    return names;
}

int KaMapLoader::getPacksCount() {
    XMLNode* index = source ? source->sortedMapsRoot() : nullptr;
    if (!index) {
        return 0;
    }
    KaString* idKey = text("id");
    int count = 0;
    for (XMLNode* packNode : *index->children()) {
        KaString* id = packNode ? packNode->stringAttr(idKey, nullptr) : nullptr;
        // The id is compared as text, and a pack without an id is counted.
        if (packNode && !(id && id->getUtf8() == "100")) {
            ++count;
        }
    }
    return count;
}

int KaMapLoader::getLevelsCount(int packNumber) {
    return getMapListForPack(packNumber)->count();
}

// The index starts at 0 and refers to the filtered list, not to the position in the XML. A
// negative or too large one gives null.
KaString* KaMapLoader::getMapName(int packNumber, int index) {
    KaArray<KaString>* names = getMapListForPack(packNumber);
    return index >= 0 && index < names->count() ? names->objectAt(index) : nullptr;
}

void KaMapLoader::loadNextMap() {
    // In a pack of ten levels the last is 9, and 9 + 1 equals the count, so nothing is loaded and
    // the delegate is not called.
    if (level + 1 == getLevelsCount(pack)) {
        return;
    }
    loadMap(pack, level + 1);
}

// Goes by file name, so pack and level keep their values; the new serial also outdates a load
// still under way.
void KaMapLoader::reloadMap() {
    loadMap(KaString::createWithString(currentFileName));
}

KaFileMapLoader* KaFileMapLoader::create() {
    KaFileMapLoader* location = kaAlloc<KaFileMapLoader>();
    location->init();
    return autorelease(location);
}

KaData* KaFileMapLoader::getAllMaps() {
    return readBundleFile("allmaps.xml");
}

KaData* KaFileMapLoader::getSortedMaps() {
    return readBundleFile("sortedlist.xml");
}

KaData* KaFileMapLoader::getMap(KaString* name) {
    // Checked before the name is joined to the maps folder; a refusal comes back as null data,
    // which the loader reports as a failed load.
    if (!isPlainLevelFileName(name)) {
        KaLog::error("KaFileMapLoader: refused the level file name \"%s\"", name ? name->getUtf8().c_str() : "");
        return nullptr;
    }
    return readBundleFile(name->getUtf8());
}
