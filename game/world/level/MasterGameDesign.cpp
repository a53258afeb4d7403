/*
 * Loads the master design document and hands out copies of its entries by id. instance() creates
 * the object and init() requests the document; the loader reports back through
 * xmlLoaderFinished(), which fills designs. Until that has succeeded the lookups find nothing, so
 * designCopyFor() gives null and designUnder() starts from an empty dictionary. The lock covers
 * creating and dropping the instance, not the lookups.
 */
#include "game/world/level/MasterGameDesign.h"

#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/XMLNode.h"

#include <mutex>

namespace {

// Concurrent first calls make one instance; a call from inside its init sees it already.
std::recursive_mutex sharedMutex;
MasterGameDesign* shared = nullptr;

} // namespace

MasterGameDesign* MasterGameDesign::instance() {
    std::lock_guard<std::recursive_mutex> lock(sharedMutex);
    if (!shared) {
        MasterGameDesign* made = kaAlloc<MasterGameDesign>();
        // Published before init(): if it were set afterwards, a nested call would find null and
        // make a second instance.
        shared = made;
        made->init();
    }
    return shared;
}

void MasterGameDesign::dropInstance() {
    std::lock_guard<std::recursive_mutex> lock(sharedMutex);
    releaseAndNull(shared);
}

KaDictionary* MasterGameDesign::designCopyFor(const char* id) {
    return instance()->designCopyFor(KaString::createWithUtf8(id));
}

KaDictionary* MasterGameDesign::designUnder(const char* id, const KaDictionary* attributes) {
    KaDictionary* design = designCopyFor(id);
    if (!design) {
        design = KaDictionary::create();
    }
    if (attributes) {
        // Added last so that the element wins: a design value of 20 under an element value of 30
        // gives 30, and keys the element lacks keep the design's value.
        design->addEntriesFromDictionary(attributes);
    }
    return design;
}

MasterGameDesign* MasterGameDesign::init() {
    KaObject::init();
    designs = kaAlloc<KaDictionary>()->init();
    retryCount = 0;
    // designs must exist and fileLoader must be set before loadMap(), because xmlLoaderFinished()
    // uses both.
    fileLoader = kaAlloc<KaMapLoader>()->init(KaString::createWithUtf8("pyx3"), this);
    fileLoader->loadMap(KaString::createWithUtf8(kDocumentName));
    return this;
}

void MasterGameDesign::dealloc() {
    releaseAndNull(designs);
    releaseAndNull(fileLoader);
    KaObject::dealloc();
}

KaDictionary* MasterGameDesign::designCopyFor(const KaString* id) const {
    KaObject* design = id && designs ? designs->stringForKey(id) : nullptr;
    // The class name is compared first because the static_cast below does no check of its own.
    if (!design || std::string(design->className()) != "KaDictionary") {
        return nullptr;
    }
    return KaDictionary::dictionaryWithDictionary(static_cast<KaDictionary*>(design));
}

bool MasterGameDesign::hasDesign(const KaString* id) const {
    return id && designs && designs->stringForKey(id);
}

void MasterGameDesign::xmlLoaderFinished(XMLNode* root, KaString* name, bool ok) {
    if (!root || !ok) {
        // before is 0 on the first failure, which asks again; on the second it is 1 and the
        // loading stops there. Designs already held are kept.
        const int before = retryCount++;
        KaLog::error("MasterGameDesign: the design document could not be read (attempt %d)", before + 1);
        if (before == 0 && fileLoader) {
            fileLoader->loadMap(KaString::createWithUtf8(kDocumentName));
        }
        return;
    }
    designs->removeAllObjects();
    KaString* idKey = KaString::createWithUtf8("id");
    KaString* shapeKey = KaString::createWithUtf8("shapeType");
    for (XMLNode* group : *root->children()) {
        if (!group) {
            continue;
        }
        for (XMLNode* element : *group->children()) {
            if (!element || !element->name) {
                continue;
            }
            KaDictionary* attributes = element->attributes();
            KaString* id = element->stringAttr(idKey, nullptr);
            // The tag goes in before the attributes are stored, so that copies carry it. An
            // element without an id is not stored, since no lookup could reach it.
            attributes->setObjectforKey(KaString::createWithString(element->name), shapeKey);
            if (id && id->length() > 0) {
                designs->setObjectforKey(attributes, id);
            }
        }
    }
}

PROCESS_HOOK_RESET(ProcessHook::MasterGameDesign, [] { MasterGameDesign::dropInstance(); })
