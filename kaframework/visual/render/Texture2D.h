#pragma once
// Texture2D: a picture in memory and on the GPU. Decoded pixels in one of twelve formats (premultiplied alpha),
// the GL texture they go to (uploaded lazily by the first draw on the main thread, after which the pixel copy is
// freed), the scale between pixels and design units, and the quad atlas: the rectangles of the picture that images
// address by quad id. Every live texture sits in one process-wide list, so that all of them can be rebuilt after
// the GL context is recreated (LiveTextureList; guarded, as the loading thread appends to it). The class is spread
// over four files by concern: Texture2D.cpp (object, quads), Texture2DDecoding.cpp, Texture2DUpload.cpp and
// Texture2DDrawing.cpp.

#include "kaframework/ios/KaObject.h"
#include "kaframework/visual/render/Geometry.h"
#include "kaframework/visual/render/KaGLBatch.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class KaString;

enum Texture2DPixelFormat : int32_t {
    kTexture2DPixelFormat_RGBA8888 = 0,
    kTexture2DPixelFormat_RGB565 = 1,
    kTexture2DPixelFormat_RGBA4444 = 2,
    kTexture2DPixelFormat_RGB5A1 = 3,
    // One byte per pixel, uploaded as alpha.
    kTexture2DPixelFormat_A8 = 4,
    kTexture2DPixelFormat_PVRTC2 = 5,
    kTexture2DPixelFormat_PVRTC4 = 6,
    kTexture2DPixelFormat_L8 = 7,
    kTexture2DPixelFormat_LA88 = 8,
    kTexture2DPixelFormat_DXT1 = 9,
    kTexture2DPixelFormat_DXT3 = 10,
    kTexture2DPixelFormat_DXT5 = 11,
};

// Bits per pixel of a format; 32 for a value outside the table.
int texture2DBitsPerPixel(Texture2DPixelFormat format);

// Copies rows of rowBytes into a new buffer of paddedRows rows of paddedRowBytes (allocPixels), each row's tail and
// the rows beyond zero; answers the buffer, which the caller frees.
void* copyWithZeroFill(const uint8_t* src, size_t rowBytes, size_t rows, size_t paddedRowBytes, size_t paddedRows);

class Texture2D : public KaObject {
public:
    // The texture parameters new textures copy. The resource manager sets the filters per image, on the loading
    // thread, while the main thread may be making textures of its own: atomic.
    static std::atomic<unsigned> defaultMinFilter;
    static std::atomic<unsigned> defaultMagFilter;
    static std::atomic<unsigned> defaultWrapS;
    static std::atomic<unsigned> defaultWrapT;

    // Zeroed storage, count 1, owning its pixels, autoreleased; the caller then runs an initialiser.
    static Texture2D* allocAndAutorelease();

    void dealloc() override;
    const char* className() const override { return "Texture2D"; }

    // name = not uploaded, no pixels, the default parameters, scale 1, no quads.
    virtual void prepareForInitialization();
    // Reads and decodes the file (format by its signature). Not linked into the live list: its creator links it.
    // Answers the texture also when the file cannot be decoded (it then has no pixels, and a log line says why).
    virtual Texture2D* initWithPath(KaString* path, bool upload, Texture2DPixelFormat format);
    // A texture without pixels (it draws nothing), in place of a picture that could not be had; no log line.
    Texture2D* initEmpty(Texture2DPixelFormat format);
    // Decodes bytes by their signature and links the texture into the live list. Raw-format bytes are refused:
    // that format is read from files only.
    virtual Texture2D* initWithBytes(const char* bytes, int length, bool upload, Texture2DPixelFormat format);
    // Pixels already in the format; w and h are rounded up to even (callers pass buffers of the even size).
    // Without pixels the GL storage is allocated without content (render targets). Links into the live list.
    virtual Texture2D* initWithData(const void* pixels, Texture2DPixelFormat format, unsigned w, unsigned h,
                                    bool upload, bool copy);

    // The whole picture with its top-left corner at p.
    virtual void drawAtPoint(Vector p, bool mask);
    // The same, mirrored about the line y = 0 of the current frame.
    virtual void drawAtPointInvertedByY(Vector p, bool mask);
    // The part r (quad-local design units) of a quad, or of the whole texture for quad -1, at p, unscaled.
    virtual void drawRectAtPoint(int quad, Rectangle r, Vector p, bool mask);
    // A textured quadrilateral: directly, or into the single-texture batch when one is on.
    virtual void drawRectAtRect(Quad2D texCoords, Quad2D corners, bool mask);
    // corners: top-left, top-right, bottom-left, bottom-right.
    virtual void drawRectAtPoly(Quad2D texCoords, const Vector* corners, bool mask);
    // A quad at p at its own size; the quad offset is not added.
    virtual void drawQuadAtPoint(int quad, Vector p, bool mask);
    virtual void drawQuadAtPoly(int quad, const Vector* corners, bool mask);
    // drawWidth, drawHeight, stepS, stepT from the size, maxS, maxT and scale.
    virtual void calculateForQuickDrawing();
    // Grows the per-quad arrays to n (never shrinks). A count above the cap is refused with a log line.
    virtual void setQuadsCapacity(int n);
    // Quad i = (r.x, r.y, r.width * scale, r.height * scale); its texture coordinates from the pixel rectangle.
    // An index outside the capacity is refused with a log line.
    virtual void setQuadAt(const Rectangle* r, bool rotated, int i, float scale);
    virtual void addToQuadOffsetsXY(float dx, float dy);
    // Draws from the pixels and GL texture of a page: other's page when other shares one, else other itself, which
    // from then on is a page that only the textures sharing it hold. Takes other's size, format, filters and scale,
    // keeps no pixels of its own; its quads are set after. The page lives while a texture shares it, and parking
    // and the context rebuild act on the page alone. Links into the live list. Safe on the loading thread while
    // the main thread drops other textures of the same page.
    Texture2D* initSharingPixelsOf(Texture2D* other);
    // The page this texture draws from; null when it draws its own pixels.
    Texture2D* sharedPage() const { return page_; }
    // glTexParameteri for the four parameters on the bound texture.
    virtual void applyTexParameters();
    // After a context rebuild: decodes the catalogue file again (through the rebind hook) for the next draw to
    // upload. Textures that know another way to rebuild themselves override it.
    virtual void rebind();

    // Stores a decoded picture. With convert, src is w x h straight-alpha pixels in blue, green, red, alpha order,
    // converted (premultiplied) to formats 0-3; without it, src is already in pixelFormat. With copy the rows are
    // copied and zero-padded to the even size; without it src itself is kept, not owned.
    void imageLoaded(const void* src, int w, int h, bool convert, bool copy);
    // Uploads the pixels when not uploaded, dirty or forced; frees an owned pixel copy afterwards.
    void generateGLTexture(bool force);
    // One frame's share of a first upload (main thread): rows of at most about budget bytes (at least one row) go
    // into GL storage of their own, which draws take over only with the last row, so a picture of many megabytes
    // is spread over frames. budget is lowered by what was sent, the storage's allocation included. Formats that
    // cannot be sent by rows go up whole. Answers whether the texture is uploaded; false also while it has no
    // pixels because it gave them back (takePixelsOf brings them).
    bool uploadSlice(size_t& budget);
    // Takes the pixels that decoded decoded from this texture's file (on another thread) when this one is neither
    // uploaded nor holding pixels; decoded keeps none. Main thread. Answers whether it took them.
    bool takePixelsOf(Texture2D* decoded);
    // Files read and decoded for a texture on the main thread since the process began (a first draw after the
    // pixels were given back, a load on the main thread): what a frame should never pay for a screen's pictures.
    static int mainThreadFileLoads();
    // Texture coordinates of the sub-rectangle r (design units) of a quad, or of the whole texture for quad -1.
    Quad2D getTextureCoordinates(int quad, Rectangle r) const;
    // Reads and decodes a file unless the texture is uploaded; uploads when asked.
    void bindWithPath(KaString* path, bool upload);

    // Decoder entries; on failure the texture keeps no pixels and the reason is logged. All bound their reads.
    bool loadJpeg(const char* data, int length);
    bool loadPng(const char* data, int length);
    bool loadDds(const char* data, int length);
    bool loadWebp(const char* data, int length);
    bool loadPvr(const char* data, int length);
    // The raw format from a file (its part files are named after path).
    bool loadRaw(KaString* path, const char* data, int length);

    bool isUploaded() const { return name != kTextureNotUploaded; }

    // Live-texture list. link appends at the tail (once), unlink removes (safe when not linked).
    void linkToLiveList();
    void unlinkFromLiveList();
    bool isInLiveList() const;
    static int liveTextureCount();
    // A copy of the list, each texture as it stood (tests and diagnostics; the pointers are not retained).
    static std::vector<Texture2D*> liveTextures();
    // The context rebuild's first step: every live texture marked not uploaded (names died with the old context,
    // nothing is deleted) and the rebind cursor put on the head.
    static void markAllNotUploaded();
    // One step of the rebuild: rebind() of the texture at the cursor, cursor on to the next; answers whether a
    // texture is left for a later step.
    static bool rebindNext();
    // The hook behind Texture2D::rebind for catalogue textures: the resource manager resolves the texture's
    // resource id (its value tag) to a bundle path. Without a hook rebind logs and leaves the texture empty.
    using RebindPathResolver = KaString* (*)(int resourceId);
    static void setRebindPathResolver(RebindPathResolver resolver);

    // A catalogue texture that still waits for its first draw after afterSeconds of frame time (dt at a time) gives
    // its pixels back: the first draw decodes its file again (through the rebind hook) and uploads it. Screens
    // load the resources of screens they may open; those wait in memory otherwise. Main thread, once a frame.
    // Answers the bytes given back. It looks only at the waiting textures whose time is up, never at the others.
    static size_t parkIdlePixels(float dt, float afterSeconds = kParkAfterSeconds);
    static constexpr float kParkAfterSeconds = 5;
    // Whether the pixels can be decoded again from the catalogue file; while parked the first draw does that. The
    // resource manager sets it last, on the loading thread, once the texture is whole.
    void setParkable(bool value);
    bool isParkable() const { return parkable_; }

    // Fields in the engine's order.
    unsigned name = kTextureNotUploaded;
    unsigned width = 0;
    unsigned height = 0;
    Texture2DPixelFormat pixelFormat = kTexture2DPixelFormat_RGBA8888;
    float maxS = 0;
    float maxT = 0;
    float drawWidth = 0;
    float drawHeight = 0;
    float stepS = 0;
    float stepT = 0;
    bool dirty = false;
    float scaleX = 1;
    float scaleY = 1;
    unsigned byteSize = 0;
    void* pixels = nullptr;
    bool ownsPixels = true;
    unsigned minFilter = 0;
    unsigned magFilter = 0;
    unsigned wrapS = 0;
    unsigned wrapT = 0;
    // Per quad: texture coordinates, offset in the uncut picture, rectangle in design units, rotation flag.
    std::vector<Quad2D> quadTexCoords;
    std::vector<Vector> quadOffsets;
    float uncutWidth = 0;
    float uncutHeight = 0;
    int quadsCount = 0;
    Texture2D* next = nullptr;
    Texture2D* previous = nullptr;
    std::vector<Rectangle> quadRects;
    std::vector<uint8_t> quadRotated;
    bool parked = false;
    // How many times a draw asked for the picture's GL texture (generateGLTexture), a page counting its sharers' too:
    // which pictures a frame drew.
    unsigned drawRequests = 0;

    // Upper bound of setQuadsCapacity.
    static constexpr int kMaxQuads = 1 << 16;

private:
    friend class LiveTextureList;
    // Frees owned pixels (and forgets borrowed ones): the texture leaves the parking queue.
    void freeOwnedPixels();
    // Tells the parking queue that the pixels, the upload or the parkable flag changed.
    void parkingStateChanged();
    // The decoder the signature names; raw pictures only with a path (their parts are named after it).
    void decodeByFormat(KaString* path, const char* data, size_t size);
    // Formats 9-11 decoded on the CPU when the context cannot sample them.
    bool uploadCompressedOnCpu();
    // Drops the storage of an upload cut in slices (the GL name is deleted when live is set).
    void dropSlices(bool live);
    // Retained (under the sharing lock); its GL name is the one this texture draws with.
    Texture2D* page_ = nullptr;
    // An upload cut in slices: its own GL name (0: none) and the rows sent so far.
    unsigned slicedName_ = 0;
    unsigned slicedRows_ = 0;
    bool linked_ = false;
    std::atomic<bool> parkable_{false};
    // The parking queue (LiveTextureList, under its lock): the linked textures that wait with owned pixels and no
    // upload, in the order they began to wait, and the parking clock's reading at that moment.
    Texture2D* idleNext_ = nullptr;
    Texture2D* idlePrevious_ = nullptr;
    bool idleQueued_ = false;
    int64_t idleSince_ = 0;
};
