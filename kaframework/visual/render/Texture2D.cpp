/*
 * Builds a texture from a path, bytes, raw pixels or another texture's page, keeps its quad table,
 * and takes it apart again. An initialiser first settles name, filters and scale, then gets the
 * pixels, and ends with calculateForQuickDrawing, because the steps that turn design units into
 * texture coordinates depend on the final size. Quads come after that, since setQuadAt bakes those
 * steps into stored coordinates. Pixel ownership is tracked by ownsPixels and page_, and changes
 * to either kind of holding must reach the parking queue or the sharing lock respectively. After a
 * context loss, rebind decodes again through the installed resolver and leaves the upload to a
 * later draw.
 */
#include "kaframework/visual/render/Texture2D.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/ImageDecoders.h"
#include "kaframework/visual/render/KeptPictures.h"
#include "kaframework/visual/render/LiveTextureList.h"
#include "kaframework/visual/render/TexturePixels.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

using texturepixels::allocPixels;
using texturepixels::evenUp;

// The texture object itself: construction, the quad atlas and the context-rebuild hook. Decoding, upload, drawing
// and the live-texture list have files of their own.

std::atomic<unsigned> Texture2D::defaultMinFilter{GL_LINEAR};
std::atomic<unsigned> Texture2D::defaultMagFilter{GL_LINEAR};
std::atomic<unsigned> Texture2D::defaultWrapS{GL_CLAMP_TO_EDGE};
std::atomic<unsigned> Texture2D::defaultWrapT{GL_CLAMP_TO_EDGE};

namespace {

// Null until setRebindPathResolver is called, and null again after the reset hook at the end;
// rebind checks it on every call.
Texture2D::RebindPathResolver rebindResolver = nullptr;

// A page's count changes only under this lock: the loading thread shares a page while the main thread frees
// other textures of it.
std::mutex& sharingMutex() {
    // Built on the first call, which C++ makes thread-safe, so either thread may be the first to
    // share.
    static std::mutex m;
    return m;
}

} // namespace

int texture2DBitsPerPixel(Texture2DPixelFormat format) {
    switch (format) {
    case kTexture2DPixelFormat_RGBA8888:
        return 32;
    case kTexture2DPixelFormat_RGB565:
    case kTexture2DPixelFormat_RGBA4444:
    case kTexture2DPixelFormat_RGB5A1:
    case kTexture2DPixelFormat_LA88:
        return 16;
    case kTexture2DPixelFormat_A8:
    case kTexture2DPixelFormat_L8:
    case kTexture2DPixelFormat_DXT3:
    case kTexture2DPixelFormat_DXT5:
        return 8;
    case kTexture2DPixelFormat_PVRTC2:
        return 2;
    case kTexture2DPixelFormat_PVRTC4:
    case kTexture2DPixelFormat_DXT1:
        return 4;
    }
    return 32;
}

// The loop writes only the picture's own bytes, so the zeros around them have to come with the
// buffer from allocPixels. A 5x3 picture of 4-byte pixels padded to 6x4 has rowBytes 20 and
// paddedRowBytes 24: 96 bytes are allocated, bytes 20 to 23 of each copied row and the whole
// fourth row stay as allocated. Both minimums keep the copy inside the buffer if the padded size
// is the smaller one.
void* copyWithZeroFill(const uint8_t* src, size_t rowBytes, size_t rows, size_t paddedRowBytes, size_t paddedRows) {
    uint8_t* out = static_cast<uint8_t*>(allocPixels(paddedRowBytes * paddedRows));
    for (size_t row = 0; row < rows && row < paddedRows; ++row) {
        std::memcpy(out + row * paddedRowBytes, src + row * rowBytes, std::min(rowBytes, paddedRowBytes));
    }
    return out;
}

// ---- construction

Texture2D* Texture2D::allocAndAutorelease() {
    return kaAllocAndAutorelease<Texture2D>();
}

// Overwrites name and pixels without releasing them, so it belongs on an object that holds
// neither.
void Texture2D::prepareForInitialization() {
    name = kTextureNotUploaded;
    pixels = nullptr;
    minFilter = defaultMinFilter;
    magFilter = defaultMagFilter;
    wrapS = defaultWrapS;
    wrapT = defaultWrapT;
    scaleX = scaleY = 1.0f;
    quadsCount = 0;
}

Texture2D* Texture2D::initWithPath(KaString* path, bool upload, Texture2DPixelFormat format) {
    prepareForInitialization();
    pixelFormat = format;
    bindWithPath(path, upload);
    calculateForQuickDrawing();
    return this;
}

Texture2D* Texture2D::initEmpty(Texture2DPixelFormat format) {
    prepareForInitialization();
    linkToLiveList();
    pixelFormat = format;
    calculateForQuickDrawing();
    return this;
}

Texture2D* Texture2D::initWithBytes(const char* bytes, int length, bool upload, Texture2DPixelFormat format) {
    prepareForInitialization();
    linkToLiveList();
    pixelFormat = format;
    // A negative length counts as zero; cast directly to size_t it would become a huge one.
    const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    if (bytes) {
        decodeByFormat(nullptr, bytes, size);
    } else {
        KaLog::error("Texture2D::initWithBytes: no bytes; texture left empty");
    }
    if (upload) {
        generateGLTexture(false);
    }
    calculateForQuickDrawing();
    return this;
}

Texture2D* Texture2D::initSharingPixelsOf(Texture2D* other) {
    prepareForInitialization();
    linkToLiveList();
    if (!other) {
        KaLog::error("Texture2D::initSharingPixelsOf: no texture to share; texture left empty");
        calculateForQuickDrawing();
        return this;
    }
    {
        std::lock_guard<std::mutex> lock(sharingMutex());
        // Chains are flattened here: sharing from B, which itself draws from page P, takes P and
        // not B. A page therefore has no page of its own, which dealloc relies on. The retain
        // happens under the same lock, so the count cannot change between the choice and the hold.
        page_ = other->page_ ? other->page_ : other;
        retain(page_);
    }
    width = other->width;
    height = other->height;
    maxS = other->maxS;
    maxT = other->maxT;
    pixelFormat = other->pixelFormat;
    minFilter = other->minFilter;
    magFilter = other->magFilter;
    wrapS = other->wrapS;
    wrapT = other->wrapT;
    scaleX = other->scaleX;
    scaleY = other->scaleY;
    calculateForQuickDrawing();
    return this;
}

// Sets every parameter itself instead of calling prepareForInitialization, so the process-wide
// filter and wrap defaults do not apply to these textures.
Texture2D* Texture2D::initWithData(const void* data, Texture2DPixelFormat format, unsigned w, unsigned h, bool upload,
                                   bool copy) {
    minFilter = GL_LINEAR;
    magFilter = GL_LINEAR;
    wrapS = GL_CLAMP_TO_EDGE;
    wrapT = GL_CLAMP_TO_EDGE;
    // A refused size turns into an empty 0x0 texture, not a null answer; the guards on maxS and
    // maxT below then avoid dividing by zero.
    if (!ImageDecoding::checkImageSize(w, h, "Texture2D::initWithData")) {
        w = h = 0;
        data = nullptr;
    }
    width = evenUp(w);
    height = evenUp(h);
    scaleX = scaleY = 1.0f;
    linkToLiveList();
    // The share of the padded size that holds picture: 5x3 becomes 6x4, giving maxS 5/6 and maxT
    // 3/4, so draws leave out the padding.
    maxS = width ? static_cast<float>(w) / static_cast<float>(width) : 0;
    maxT = height ? static_cast<float>(h) / static_cast<float>(height) : 0;
    pixelFormat = format;
    quadsCount = 0;
    name = kTextureNotUploaded;
    const size_t bits = static_cast<size_t>(texture2DBitsPerPixel(format));
    byteSize = static_cast<unsigned>(size_t(width) * height * bits / 8);
    // Must run while ownsPixels still describes the old buffer; the branches below overwrite both
    // fields.
    freeOwnedPixels();
    if (data && (copy || w != width || h != height)) {
        // A buffer of the odd size would be read past its end by the upload: odd sizes always get a padded copy.
        if (!copy) {
            KaLog::warning("Texture2D::initWithData: %ux%u is not even; the pixels are copied and padded", w, h);
        }
        // Pixels narrower than a byte cannot be padded row by row, so those formats are copied as
        // one block to the start of the buffer.
        if (bits >= 8) {
            pixels = copyWithZeroFill(static_cast<const uint8_t*>(data), w * bits / 8, h, width * bits / 8, height);
        } else {
            pixels = allocPixels(byteSize);
            std::memcpy(pixels, data, size_t(w) * h * bits / 8);
        }
        ownsPixels = true;
    } else if (data) {
        // The caller's buffer is borrowed: it must outlive its use here, and freeOwnedPixels will
        // only forget it.
        pixels = const_cast<void*>(data);
        ownsPixels = false;
    } else {
        pixels = nullptr;
        ownsPixels = true;
    }
    calculateForQuickDrawing();
    // freeOwnedPixels reported the state with no pixels; the queue has to look again now that
    // pixels and ownsPixels are set.
    parkingStateChanged();
    if (upload) {
        generateGLTexture(false);
    }
    return this;
}

// Leaves the live list first, so that nothing walking the list meets a texture already half taken
// apart.
void Texture2D::dealloc() {
    unlinkFromLiveList();
    if (page_) {
        // The GL texture is the page's, which goes with the last texture that shares it.
        name = kTextureNotUploaded;
        // Dropping the last hold can run the page's own dealloc inside this lock. The mutex is not
        // recursive, and this works because a page has a null page_ and so skips this branch.
        std::lock_guard<std::mutex> lock(sharingMutex());
        release(page_);
        page_ = nullptr;
    }
    dropSlices(true);
    if (isUploaded()) {
        // Triangles held back may still sample it.
        flushHeldTexturedQuads();
        glDeleteTextures(1, &name);
        name = kTextureNotUploaded;
    }
    freeOwnedPixels();
    KaObject::dealloc();
}

void Texture2D::freeOwnedPixels() {
    // The buffer goes to free only when KeptPictures declines it; borrowed pixels are offered to
    // neither.
    if (ownsPixels && pixels && !KeptPictures::giveBack(pixels)) {
        std::free(pixels);
    }
    pixels = nullptr;
    parkingStateChanged();
}

void Texture2D::setParkable(bool value) {
    parkable_.store(value);
    parkingStateChanged();
}

void Texture2D::parkingStateChanged() {
    LiveTextureList::reviewParking(this);
}

// ---- quads

void Texture2D::setQuadsCapacity(int n) {
    if (n <= quadsCount) {
        return;
    }
    if (n > kMaxQuads) {
        KaLog::error("Texture2D::setQuadsCapacity: %d quads is above the cap of %d; capacity stays %d", n, kMaxQuads,
                     quadsCount);
        return;
    }
    const size_t size = static_cast<size_t>(n);
    quadTexCoords.resize(size);
    quadOffsets.resize(size);
    quadRects.resize(size);
    quadRotated.resize(size, 0);
    // Raised last, once all four arrays are long enough, as the index checks elsewhere trust this
    // count.
    quadsCount = n;
}

void Texture2D::setQuadAt(const Rectangle* r, bool rotated, int i, float scale) {
    if (!r || i < 0 || i >= quadsCount) {
        KaLog::error("Texture2D::setQuadAt: quad %d outside the capacity of %d", i, quadsCount);
        return;
    }
    const size_t at = static_cast<size_t>(i);
    // The rectangle and rotation flag must be stored before getTextureCoordinates, which reads the
    // quad's origin and turn from them. Only the stored size is scaled: r of 10x20 with scale 2 is
    // kept as 20x40, while its texture coordinates still span 10x20.
    quadRects[at] = Rectangle{r->x, r->y, r->width * scale, r->height * scale};
    quadRotated[at] = rotated ? 1 : 0;
    quadTexCoords[at] = getTextureCoordinates(i, Rectangle{0, 0, r->width, r->height});
    // Setting a quad again clears its offset, so addToQuadOffsetsXY has to come afterwards.
    quadOffsets[at] = Vector(0, 0);
}

void Texture2D::addToQuadOffsetsXY(float dx, float dy) {
    for (int i = 0; i < quadsCount; ++i) {
        quadOffsets[static_cast<size_t>(i)] = quadOffsets[static_cast<size_t>(i)] + Vector(dx, dy);
    }
}

// An index outside the table, -1 included, leaves the origin at 0,0 unrotated, which addresses the
// whole texture.
Quad2D Texture2D::getTextureCoordinates(int quad, Rectangle r) const {
    float qx = 0, qy = 0;
    bool rotated = false;
    if (quad >= 0 && quad < quadsCount) {
        qx = quadRects[static_cast<size_t>(quad)].x;
        qy = quadRects[static_cast<size_t>(quad)].y;
        rotated = quadRotated[static_cast<size_t>(quad)] != 0;
    }
    if (!rotated) {
        // With qx 10, r.x 2, r.width 20 and stepS 0.01, u is 0.12 and the right edge 0.32. Corners
        // go top-left, top-right, bottom-left, bottom-right, the order the draws expect.
        const float u = (qx + r.x) * stepS, v = (qy + r.y) * stepT;
        const float du = r.width * stepS, dv = r.height * stepT;
        return Quad2D{{u, v}, {u + du, v}, {u, v + dv}, {u + du, v + dv}};
    }
    // Stored turned: the quad's x axis runs down the texture and its y axis to the right.
    const float u = (qx + r.y) * stepS, v = (qy + r.x) * stepT;
    // Width and height trade axes: r of 30x10 at the origin with both steps 0.01 covers 0.1 across
    // and 0.3 down, and its top-right corner samples (0, 0.3).
    return Quad2D{
        {u, v}, {u, v + r.width * stepT}, {u + r.height * stepS, v}, {u + r.height * stepS, v + r.width * stepT}};
}

// ---- context rebuild

void Texture2D::rebind() {
    if (page_) {
        // The page decodes its file again; this texture takes its name at its next draw.
        return;
    }
    if (!rebindResolver) {
        KaLog::error("Texture2D::rebind: no resource resolver installed; texture %d stays empty", valueTag);
        return;
    }
    KaString* path = rebindResolver(valueTag);
    if (!path) {
        KaLog::error("Texture2D::rebind: resource %d has no file; texture stays empty", valueTag);
        return;
    }
    // bindWithPath skips a texture that counts as uploaded, so the old name must have been cleared
    // before this.
    bindWithPath(path, false);
}

void Texture2D::setRebindPathResolver(RebindPathResolver resolver) {
    rebindResolver = resolver;
}

// ---- live-texture list (LiveTextureList keeps it)

void Texture2D::linkToLiveList() {
    LiveTextureList::link(this);
}

void Texture2D::unlinkFromLiveList() {
    LiveTextureList::unlink(this);
}

bool Texture2D::isInLiveList() const {
    return LiveTextureList::contains(this);
}

int Texture2D::liveTextureCount() {
    return LiveTextureList::count();
}

std::vector<Texture2D*> Texture2D::liveTextures() {
    return LiveTextureList::textures();
}

// Has to precede the rebindNext steps: it sets their cursor, and clears the names that would make
// bindWithPath skip the decode.
void Texture2D::markAllNotUploaded() {
    LiveTextureList::markAllNotUploaded();
}

bool Texture2D::rebindNext() {
    return LiveTextureList::rebindNext();
}

size_t Texture2D::parkIdlePixels(float dt, float afterSeconds) {
    return LiveTextureList::parkIdlePixels(dt, afterSeconds);
}

// Puts this file's process-wide state back to its starting values; these must stay equal to the
// initialisers at the top. Textures already made keep the parameters they copied.
PROCESS_HOOK_RESET(ProcessHook::TextureDefaults, [] {
    Texture2D::defaultMinFilter = GL_LINEAR;
    Texture2D::defaultMagFilter = GL_LINEAR;
    Texture2D::defaultWrapS = GL_CLAMP_TO_EDGE;
    Texture2D::defaultWrapT = GL_CLAMP_TO_EDGE;
    rebindResolver = nullptr;
})
