/*
 * Gets level files and the two level lists over the network and answers through callbacks. Paths
 * are built from the project and the provider's fixed pieces, and fetch puts the base address in
 * front and adds the credentials. requestMap passes the bytes straight on, while fetchLists keeps
 * them, has them parsed and keeps the roots too, so the list getters only read what an earlier
 * fetchLists stored. The project must be set before either request, since an empty one is refused.
 */
#include "game/world/level/KaNetMapLoader.h"

#include "kaframework/core/platform/net/Http.h"
#include "kaframework/core/platform/net/ServiceSettings.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNode.h"
#include "kaframework/net/Loader.h"
#include "kaframework/utility/shared.h"

#include <memory>

namespace {

// The added retain is the reference a field owns; the provider's dealloc gives it back.
KaString* retainedText(const std::string& text) {
    KaString* s = KaString::createWithUtf8(text.c_str());
    retain(s);
    return s;
}

// The held object for a caller that keeps it past a later fetch: retained and autoreleased.
template <typename T>
T* heldCopy(T* data) {
    if (!data) {
        return nullptr;
    }
    // This retain pays for the release that autorelease makes later. Without it the pool would
    // take the field's own reference and leave the field pointing at a freed object.
    retain(data);
    return autorelease(data);
}

// Null reads as an empty string, so an unset project can be logged and an absent address tested
// with empty().
std::string utf8(KaString* s) {
    return s ? s->getUtf8() : std::string();
}

} // namespace

// ---- KaDefaultNetMapLoaderParametersProvider ----

KaDefaultNetMapLoaderParametersProvider* KaDefaultNetMapLoaderParametersProvider::init() {
    KaObject::init();
    using KaNative::ServiceSettings;
    std::string base = ServiceSettings::baseAddress(ServiceSettings::Service::LevelEditor);
    username_ = retainedText(ServiceSettings::levelEditorUser());
    password_ = retainedText(ServiceSettings::levelEditorPassword());
    maps_ = retainedText("/maps");
    // An unset address must stay empty instead of becoming "/editor/", because fetch takes an
    // empty base as the sign that the source is off.
    base_ = retainedText(base.empty() ? std::string() : base + "/editor/");
    fileList_ = retainedText("filelist.php?dir=");
    sortedList_ = retainedText("/images/SortedList.xml");
    return this;
}

void KaDefaultNetMapLoaderParametersProvider::dealloc() {
    releaseAndNull(username_);
    releaseAndNull(password_);
    releaseAndNull(maps_);
    releaseAndNull(base_);
    releaseAndNull(fileList_);
    releaseAndNull(sortedList_);
    KaObject::dealloc();
}

KaString* KaDefaultNetMapLoaderParametersProvider::createUsername() {
    return KaString::createWithString(username_);
}

KaString* KaDefaultNetMapLoaderParametersProvider::createPassword() {
    return KaString::createWithString(password_);
}

KaString* KaDefaultNetMapLoaderParametersProvider::createMapsLocation() {
    return KaString::createWithString(maps_);
}

KaString* KaDefaultNetMapLoaderParametersProvider::createMapsBaseLocation() {
    return KaString::createWithString(base_);
}

KaString* KaDefaultNetMapLoaderParametersProvider::createRequestFileListLocation() {
    return KaString::createWithString(fileList_);
}

KaString* KaDefaultNetMapLoaderParametersProvider::createSortedListLocation() {
    return KaString::createWithString(sortedList_);
}

// ---- KaNetMapLoader ----

KaNetMapLoader* KaNetMapLoader::create() {
    return autorelease(kaAlloc<KaNetMapLoader>()->init());
}

KaNetMapLoader* KaNetMapLoader::init() {
    KaObject::init();
    KaDefaultNetMapLoaderParametersProvider* provider = kaAlloc<KaDefaultNetMapLoaderParametersProvider>()->init();
    setParametersProvider(provider);
    // The loader retained the provider in the line above, so the reference from kaAlloc is dropped
    // here and the loader is left as the sole owner.
    release(provider);
    return this;
}

void KaNetMapLoader::dealloc() {
    releaseAndNull(project);
    releaseAndNull(parameters);
    releaseAndNull(allMaps);
    releaseAndNull(sortedMaps);
    releaseAndNull(allMapsParsed);
    releaseAndNull(sortedMapsParsed);
    KaMapLoader::Location::dealloc();
}

// Only the name changes: lists already held stay those of the earlier project until fetchLists
// replaces them.
void KaNetMapLoader::setProject(KaString* name) {
    retainInto(project, name);
}

void KaNetMapLoader::setParametersProvider(KaNetMapLoaderParametersProvider* provider) {
    retainInto(parameters, provider);
}

KaData* KaNetMapLoader::getAllMaps() {
    return heldCopy(allMaps);
}

KaData* KaNetMapLoader::getSortedMaps() {
    return heldCopy(sortedMaps);
}

XMLNode* KaNetMapLoader::allMapsRoot() {
    return heldCopy(allMapsParsed);
}

XMLNode* KaNetMapLoader::sortedMapsRoot() {
    return heldCopy(sortedMapsParsed);
}

KaData* KaNetMapLoader::getMap(KaString* name) {
    KaLog::error("KaNetMapLoader: \"%s\" must be requested, the network is never waited for", utf8(name).c_str());
    return nullptr;
}

void KaNetMapLoader::requestMap(KaString* name, const std::function<void(KaData*)>& done) {
    if (!isPlainLevelFileName(name) || !isPlainLevelFileName(project)) {
        KaLog::error("KaNetMapLoader: \"%s\" of project \"%s\" is no plain file name; nothing is requested",
                     utf8(name).c_str(), utf8(project).c_str());
        // A refusal calls done before requestMap returns, as fetch does when the source is off, so
        // a caller must be ready for its callback to run inside the call.
        done(nullptr);
        return;
    }
    using KaNative::Http;
    // Project and name are encoded separately so that the slashes between them remain separators:
    // with the default provider, project "abc" and file "one.xml" give "abc/maps/one.xml" behind
    // the base.
    fetch(Http::encodeQueryValue(utf8(project)) + utf8(parameters->createMapsLocation()) + "/" +
              Http::encodeQueryValue(utf8(name)),
          done);
}

void KaNetMapLoader::fetchLists(const std::function<void(bool)>& done) {
    if (!isPlainLevelFileName(project)) {
        KaLog::error("KaNetMapLoader: project \"%s\" is no plain name; nothing is requested", utf8(project).c_str());
        done(false);
        return;
    }
    using KaNative::Http;
    // Both answers, in whichever order they come, then done.
    struct Pending {
        int left = 2;
        bool ok = true;
    };
    // Shared, because the callbacks of both requests hold copies of arrived and must count down
    // the same number. It starts at 2 before anything is sent, so an immediate failure cannot
    // finish early: with the source off, the first list leaves 1, the second leaves 0, and
    // done(false) runs once.
    auto pending = std::make_shared<Pending>();
    // Keeps the loader alive until the last callback has run, since the answers are written into
    // its fields.
    utility::shared<KaNetMapLoader> self(this);
    auto arrived = [pending, done](bool ok) {
        pending->ok = pending->ok && ok;
        if (--pending->left == 0) {
            done(pending->ok);
        }
    };
    // Each list is kept as it came and as parsed, on the loader that asked.
    auto fetchList = [self, arrived](const std::string& path, KaData* KaNetMapLoader::*raw,
                                     XMLNode* KaNetMapLoader::*tree) {
        self->fetch(path, [self, arrived, raw, tree](KaData* data) {
            if (!data) {
                arrived(false);
                return;
            }
            // The bytes are replaced before the parse ends, so for a while the new bytes stand
            // beside the old root.
            retainInto(self.get()->*raw, data);
            parseOutsideXml(data, [self, arrived, tree](XMLNode* root, bool parsed) {
                // Badly formed bytes clear the root instead of leaving the earlier one, so the
                // tree does not outlast the bytes it came from. The root arrives autoreleased,
                // hence the retain.
                retainInto(self.get()->*tree, parsed ? root : nullptr);
                arrived(parsed && root);
            });
        });
    };
    const std::string name = utf8(project);
    // Project and folder form one query value here and are encoded together; in the index request
    // below, the project is a path segment and is encoded alone.
    fetchList(utf8(parameters->createRequestFileListLocation()) +
                  Http::encodeQueryValue(name + utf8(parameters->createMapsLocation())),
              &KaNetMapLoader::allMaps, &KaNetMapLoader::allMapsParsed);
    fetchList(Http::encodeQueryValue(name) + utf8(parameters->createSortedListLocation()), &KaNetMapLoader::sortedMaps,
              &KaNetMapLoader::sortedMapsParsed);
}

void KaNetMapLoader::fetch(const std::string& path, const std::function<void(KaData*)>& done) {
    // A missing provider gives an empty base and leaves by the same way as an unset address, so
    // the credentials further down are read only from a provider that exists.
    const std::string base = utf8(parameters ? parameters->createMapsBaseLocation() : nullptr);
    if (base.empty()) {
        KaLog::info("KaNetMapLoader: no level-editor address is set (BRIX_LEVEL_EDITOR); the source is off");
        done(nullptr);
        return;
    }
    // done is captured by value, because the answer comes after the caller's reference may be
    // gone.
    LoaderEx* loader = LoaderEx::newWithCompletion([done](KaData* data, KaString*, bool ok) {
        // Only a whole answer is a file: an error page is no level.
        done(ok ? data : nullptr);
    });
    // Both limits are set before loadAuth starts the request.
    loader->timeout = kTimeout;
    // Level files and their lists: nothing larger is parsed anyway.
    loader->maxAnswerSize = kMaxLevelFileBytes;
    loader->loadAuth(KaString::createWithUtf8((base + path).c_str()), parameters->createUsername(),
                     parameters->createPassword());
}

// ---- Pyx3NetMapLoader ----

Pyx3NetMapLoader* Pyx3NetMapLoader::create() {
    // init is declared to return the base type; the cast down holds because kaAlloc made a
    // Pyx3NetMapLoader.
    return autorelease(static_cast<Pyx3NetMapLoader*>(kaAlloc<Pyx3NetMapLoader>()->init()));
}
