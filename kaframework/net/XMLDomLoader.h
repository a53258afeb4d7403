#pragma once
// XMLDomLoader: a loader that parses a good answer (status 200) into an XML tree and hands its root to an
// XMLDomLoaderDelegate. It also reads stored files and bundle files the same way. The tree of the last good
// answer stays valid until the next good answer or until the loader is freed.

#include "kaframework/net/Loader.h"

class XMLDocument;
class XMLNode;

// No virtual destructor: a loader never owns its delegate.
class XMLDomLoaderDelegate {
public:
    // root is null when the answer failed or held no element.
    virtual void xmlLoaderFinished(XMLNode* root, KaString* url, bool ok) = 0;

protected:
    ~XMLDomLoaderDelegate() = default;
};

class XMLDomLoader : public Loader, public LoaderDelegate {
public:
    // Zeroed, count 1, timeout 60; the creator sets xmlDelegate and async.
    static XMLDomLoader* newLoader();

    void dealloc() override;
    const char* className() const override { return "XMLDomLoader"; }

    void loaderFinished(KaData* data, KaString* url, bool ok) override;
    // Reads the whole file at once and answers before returning: (root, path, true), or (null, path, false) for a
    // missing or empty file. The request fields stay as they were.
    virtual void loadFile(const KaString* path);
    // GET, with this loader as its own delegate.
    virtual void load(const KaString* url);
    // loadFile of the bundle's file; the callback's url is the name itself.
    virtual void loadFromBundle(const KaString* name);
    void loadAuth(const KaString* url, const KaString* user, const KaString* password) override;

    // Owned: the tree of the last good answer.
    XMLDocument* document = nullptr;
    // Not retained.
    XMLDomLoaderDelegate* xmlDelegate = nullptr;

private:
    void parseAndAnswer(KaData* data, KaString* url, bool ok);
};
