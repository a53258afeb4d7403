#include "game/world/level/KaMapLoader.h"

#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNode.h"
#include "kaframework/utility/shared.h"

#include <filesystem>
#include <string>

namespace {

KaString* text(const char* s) {
    return KaString::createWithUtf8(s);
}

KaData* readBundleFile(const std::string& name) {
    return readLevelFile(KaNative::Paths::bundlePath("maps/" + name));
}

} // namespace

KaData* readLevelFile(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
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
        retain(root);
        autorelease(root);
    }
    release(document);
    return root;
}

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

void KaMapLoader::setLocation(Location* location) {
    retainInto(source, location);
    if (source) {
        source->setProject(project);
    }
}

void KaMapLoader::loadMap(KaData* data) {
    if (!data) {
        if (delegate) {
            delegate->xmlLoaderFinished(nullptr, currentFileName, false);
        }
        return;
    }
    if (data->length > kMaxLevelFileBytes) {
        KaLog::error("KaMapLoader: \"%s\" is larger than %d bytes; it is not parsed",
                     currentFileName ? currentFileName->getUtf8().c_str() : "", kMaxLevelFileBytes);
        if (delegate) {
            delegate->xmlLoaderFinished(nullptr, currentFileName, false);
        }
        return;
    }
    bool parsed = false;
    XMLNode* root = parseXmlRoot(data, parsed);
    if (!parsed) {
        KaLog::error("KaMapLoader: \"%s\" is not a well-formed XML document",
                     currentFileName ? currentFileName->getUtf8().c_str() : "");
    }
    if (delegate) {
        delegate->xmlLoaderFinished(parsed ? root : nullptr, currentFileName, parsed && root);
    }
}

void KaMapLoader::loadMap(KaString* name) {
    if (!name) {
        KaLog::error("KaMapLoader: no level file name");
        loadMap(static_cast<KaData*>(nullptr));
        return;
    }
    retainInto(currentFileName, KaString::createWithString(name));
    if (!source) {
        loadMap(static_cast<KaData*>(nullptr));
        return;
    }
    const uint64_t serial = ++loadSerial_;
    utility::shared<KaMapLoader> self(this);
    source->requestMap(currentFileName, [self, serial](KaData* data) {
        if (serial == self->loadSerial_) {
            self->loadMap(data);
        }
    });
}

void KaMapLoader::loadMap(int packNumber, int levelNumber) {
    pack = packNumber;
    level = levelNumber;
    KaString* name = getMapName(packNumber, levelNumber);
    if (!name) {
        KaLog::error("KaMapLoader: the index has no level %d in pack %d", levelNumber, packNumber);
    }
    loadMap(name);
}

XMLNode* KaMapLoader::readIndex(KaData* data) {
    if (!data) {
        return nullptr;
    }
    bool parsed = false;
    XMLNode* root = parseXmlRoot(data, parsed);
    return parsed ? root : nullptr;
}

KaArray<KaString>* KaMapLoader::getMapListForPack(int packNumber) {
    KaArray<KaString>* names = KaArray<KaString>::create();
    XMLNode* index = source ? readIndex(source->getSortedMaps()) : nullptr;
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
        break;
    }
    return names;
}

KaArray<KaString>* KaMapLoader::getMapListForAllMaps() {
    KaArray<KaString>* names = KaArray<KaString>::create();
    XMLNode* list = source ? readIndex(source->getAllMaps()) : nullptr;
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
    XMLNode* index = source ? readIndex(source->getSortedMaps()) : nullptr;
    if (!index) {
        return 0;
    }
    KaString* idKey = text("id");
    int count = 0;
    for (XMLNode* packNode : *index->children()) {
        KaString* id = packNode ? packNode->stringAttr(idKey, nullptr) : nullptr;
        if (packNode && !(id && id->getUtf8() == "100")) {
            ++count;
        }
    }
    return count;
}

int KaMapLoader::getLevelsCount(int packNumber) {
    return getMapListForPack(packNumber)->count();
}

KaString* KaMapLoader::getMapName(int packNumber, int index) {
    KaArray<KaString>* names = getMapListForPack(packNumber);
    return index >= 0 && index < names->count() ? names->objectAt(index) : nullptr;
}

void KaMapLoader::loadNextMap() {
    if (level + 1 == getLevelsCount(pack)) {
        return;
    }
    loadMap(pack, level + 1);
}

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
    if (!isPlainLevelFileName(name)) {
        KaLog::error("KaFileMapLoader: refused the level file name \"%s\"", name ? name->getUtf8().c_str() : "");
        return nullptr;
    }
    return readBundleFile(name->getUtf8());
}
