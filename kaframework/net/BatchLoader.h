#pragma once
// BatchLoader: downloads a queue of chunks one after another over one shared Loader. A chunk names its URL, says
// whether its result is already in place, and receives the answer or the failure. Main thread only: the next
// download starts from inside the finishing one's callback.

#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaObject.h"

class KaData;
class KaString;
class Loader;

class BatchLoader : public KaObject {
public:
    class Chunk : public KaObject {
    public:
        // The result is already in place: nothing to download.
        virtual bool checkValid() = 0;
        // The URL to download (borrowed).
        virtual KaString* getUrlPath() = 0;
        // The download ended with status 200.
        virtual void downloadFinished(KaData* answer) = 0;
        // The download ended any other way.
        virtual void downloadFailed() = 0;
        // Its result was in place by its turn (another chunk of the same file wrote it): nothing was downloaded.
        virtual void resultInPlace() {}
    };

    // Owned (count 1): an empty queue and its loader (asynchronous, 60 s, no cache).
    static BatchLoader* newBatchLoader();
    // The program's one batch loader, made on first use and kept for the whole run.
    static BatchLoader* sharedBatchLoader();
    // Lets go of it (tests, between two of them): a download on its way finishes on the old one.
    static void dropShared();

    void dealloc() override;
    const char* className() const override { return "BatchLoader"; }

    // Appends the chunk (retained), then tryToLoadNext.
    virtual void add(Chunk* chunk);
    // Starts the next download when idle; a chunk already valid by its turn is told so (resultInPlace) and dropped.
    virtual void tryToLoadNext();

    // Owned, retaining its chunks.
    KaArray<Chunk>* queue = nullptr;
    // Owned: the one loader every download goes through.
    Loader* loader = nullptr;
    // True while a download is in flight.
    bool busy = false;
};
