#pragma once
// OutsidePicture: the one way in for pictures that come from outside the bundle (the banner server's pictures of
// every kind, and any other downloaded picture). The file is read with a bound, decoded and reduced to the largest
// size it is drawn at on this screen (never past the GL texture limit) on the picture worker, and the main thread gets
// a texture that its first draw uploads. The decode guards itself with MainThread::requireOffMainThread: a caller on
// the frame's thread gets nothing (and the test run stops), so none can bring the decode back onto a frame. After a
// GL context rebuild such a texture is decoded again on the worker, never on the frame.

#include "kaframework/visual/render/Texture2D.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class OutsidePicture {
public:
    struct Request {
        std::string path;
        // A larger file is refused before it is read (0: the decoders' own bound).
        size_t maxFileBytes = 0;
        // The texture's format for pictures that leave the choice (PNG, JPEG, WebP); others keep their own.
        Texture2DPixelFormat format = kTexture2DPixelFormat_RGBA8888;
        // The largest size it is drawn at, in pixels; 0 leaves that side free (the other side and the texture limit
        // still bound it).
        float maxWidth = 0;
        float maxHeight = 0;
        // Where the size drawn depends on the picture's own (w x h), that size in pixels; set, it takes the place of
        // the two above. Run on the worker: it captures plain values only.
        std::function<void(int w, int h, float& drawnWidth, float& drawnHeight)> drawnSize;
    };
    // Main thread. The texture is lent for the call (retain it, or make an image of it); null: no picture, and a log
    // line said why.
    using Landed = std::function<void(Texture2D* texture)>;
    using Ticket = uint64_t;

    // Main thread: the request goes to the picture worker; landed runs on the main thread at the first delivery of
    // the main-thread queue after the worker is done, unless the ticket was cancelled first.
    static Ticket load(const Request& request, Landed landed);
    // Main thread: that ticket's landing never runs (0 and landed tickets are ignored).
    static void cancel(Ticket ticket);
    // Off the main thread only: reads, decodes and reduces. An owned texture (count 1, in no pool, in the live list)
    // that waits for its first draw to upload, or null with a log line.
    static Texture2D* decode(const Request& request);

    // A picture decoded to be stored rather than drawn: w x h, four bytes a pixel, blue, green, red, alpha with
    // straight alpha, rows top first.
    struct Decoded {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> bgra;
    };
    // Off the main thread only (guarded as decode is): a download's bytes (a PNG, JPEG or WebP picture, at most the
    // request's maxFileBytes) decoded and reduced for the request, whose path names the picture in the log line of a
    // failure. False when they are no picture.
    static bool decodeDownloaded(const std::vector<uint8_t>& bytes, const Request& request, Decoded& out);

    // The size a w x h picture is reduced to for the request: uniformly, to fit, never enlarged.
    static void fittedSize(const Request& request, int w, int h, int& outW, int& outH);
    // The largest texture side of the GL context: read on the main thread once a context answers, 0 until then.
    static int maxTextureSide();
    // Pixels that design units are drawn at on this screen (the screen metrics' scale), for a request's sizes.
    static float pixelsOf(float designUnits);

    // Blocks until the worker has nothing left to do (tests, benchmarks, tools; never the frame loop). The landings
    // then wait in the main-thread queue.
    static void waitForWorker();
    // Tickets whose landing has not run yet (tests).
    static size_t pendingCount();
};
