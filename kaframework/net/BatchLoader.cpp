#include "kaframework/net/BatchLoader.h"

#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/net/Loader.h"

namespace {

// The program's one batch loader, made on first use (main thread only).
BatchLoader* sharedLoader = nullptr;

// The delegate of one download: holds its batch loader and chunk until the answer, then deletes itself.
class AnonymousLoaderDelegate : public LoaderDelegate {
public:
    AnonymousLoaderDelegate(BatchLoader* owner, BatchLoader::Chunk* chunk) : owner_(owner), chunk_(chunk) {
        retain(owner_);
        retain(chunk_);
    }
    virtual ~AnonymousLoaderDelegate() {
        release(chunk_);
        release(owner_);
    }

    void loaderFinished(KaData* data, KaString*, bool ok) override {
        if (ok) {
            chunk_->downloadFinished(data);
        } else {
            chunk_->downloadFailed();
        }
        // The loader may be sent again below: it must not call this delegate any more.
        if (owner_->loader->delegate == this) {
            owner_->loader->delegate = nullptr;
        }
        owner_->busy = false;
        owner_->tryToLoadNext();
        delete this;
    }

private:
    BatchLoader* owner_;
    BatchLoader::Chunk* chunk_;
};

} // namespace

BatchLoader* BatchLoader::newBatchLoader() {
    BatchLoader* batch = kaAlloc<BatchLoader>();
    batch->init();
    batch->queue = kaAlloc<KaArray<Chunk>>()->init();
    batch->loader = Loader::newLoader();
    batch->loader->async = true;
    batch->loader->timeout = 60.0f;
    return batch;
}

BatchLoader* BatchLoader::sharedBatchLoader() {
    if (!sharedLoader) {
        sharedLoader = newBatchLoader();
    }
    return sharedLoader;
}

void BatchLoader::dropShared() {
    releaseAndNull(sharedLoader);
}

void BatchLoader::dealloc() {
    releaseAndNull(queue);
    releaseAndNull(loader);
    KaObject::dealloc();
}

void BatchLoader::add(Chunk* chunk) {
    if (!chunk) {
        return;
    }
    queue->addObject(chunk);
    tryToLoadNext();
}

void BatchLoader::tryToLoadNext() {
    while (!busy) {
        if (queue->count() == 0) {
            busy = false;
            return;
        }
        busy = true;
        Chunk* chunk = queue->objectAt(0);
        retain(chunk);
        queue->removeObjectAtIndex(0);
        // A result that appeared while the chunk waited (an earlier chunk of the same file) is handed over, not
        // fetched again; a chunk without a URL could never finish and is dropped.
        const bool inPlace = chunk->checkValid();
        if (inPlace || !chunk->getUrlPath()) {
            busy = false;
            if (inPlace) {
                chunk->resultInPlace();
            }
            release(chunk);
            continue;
        }
        loader->delegate = new AnonymousLoaderDelegate(this, chunk);
        loader->loadUrl(chunk->getUrlPath());
        release(chunk);
    }
}

PROCESS_HOOK_RESET(ProcessHook::SharedBatchLoader, [] { BatchLoader::dropShared(); })
