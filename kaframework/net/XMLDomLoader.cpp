/*
 * Parses XML from a network answer, a stored file or a bundle file and reports the root to
 * xmlDelegate. All three sources meet in parseAndAnswer, which also owns the replacement of
 * document. Network requests get there through loaderFinished, because the loader makes itself its
 * own delegate.
 */
#include "kaframework/net/XMLDomLoader.h"

#include "kaframework/core/platform/Paths.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"

XMLDomLoader* XMLDomLoader::newLoader() {
    XMLDomLoader* loader = kaAlloc<XMLDomLoader>();
    loader->init();
    return loader;
}

void XMLDomLoader::dealloc() {
    releaseAndNull(document);
    Loader::dealloc();
}

void XMLDomLoader::loaderFinished(KaData* answer, KaString* answerUrl, bool ok) {
    parseAndAnswer(answer, answerUrl, ok);
}

void XMLDomLoader::parseAndAnswer(KaData* answer, KaString* answerUrl, bool ok) {
    XMLNode* root = nullptr;
    // A failed answer reports a null root but leaves the previous tree in place; a good one frees
    // it, so roots handed out earlier become invalid.
    if (ok) {
        releaseAndNull(document);
        document = kaAlloc<XMLDocument>();
        document->init();
        if (answer) {
            document->parseData(answer);
        }
        root = document->root;
    }
    if (xmlDelegate) {
        xmlDelegate->xmlLoaderFinished(root, answerUrl, ok);
    }
}

void XMLDomLoader::loadFile(const KaString* path) {
    KaData* bytes = path ? KaData::dataWithContentsOfFile(path) : nullptr;
    parseAndAnswer(bytes, const_cast<KaString*>(path), bytes != nullptr);
}

void XMLDomLoader::load(const KaString* requestUrl) {
    // Set before sending, since a synchronous request calls back inside loadUrl.
    delegate = this;
    loadUrl(requestUrl);
}

void XMLDomLoader::loadFromBundle(const KaString* name) {
    if (!name) {
        parseAndAnswer(nullptr, nullptr, false);
        return;
    }
    KaData* bytes =
        KaData::dataWithContentsOfFile(KaString::fromNSString(KaNative::Paths::bundlePath(name->getUtf8())));
    parseAndAnswer(bytes, const_cast<KaString*>(name), bytes != nullptr);
}

void XMLDomLoader::loadAuth(const KaString* requestUrl, const KaString* user, const KaString* password) {
    delegate = this;
    Loader::loadAuth(requestUrl, user, password);
}
