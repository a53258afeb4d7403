#include "kaframework/visual/render/Texture2D.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/GLExtensions.h"
#include "kaframework/visual/render/ImageChecker.h"
#include "kaframework/visual/render/ImageDecoders.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/PngDecoder.h"
#include "kaframework/visual/render/Shader.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

std::atomic<unsigned> Texture2D::defaultMinFilter{GL_LINEAR};
std::atomic<unsigned> Texture2D::defaultMagFilter{GL_LINEAR};
std::atomic<unsigned> Texture2D::defaultWrapS{GL_CLAMP_TO_EDGE};
std::atomic<unsigned> Texture2D::defaultWrapT{GL_CLAMP_TO_EDGE};

namespace {

// The live-texture list. Recursive: a texture's rebind runs under the lock and may create textures of its own.
struct LiveList {
    std::recursive_mutex mutex;
    Texture2D* head = nullptr;
    Texture2D* tail = nullptr;
    Texture2D* cursor = nullptr;
    int count = 0;
};

LiveList& liveList() {
    static LiveList* list = new LiveList;
    return *list;
}

Texture2D::RebindPathResolver rebindResolver = nullptr;

unsigned evenUp(unsigned v) {
    return v + (v & 1u);
}

// Pixel copies are malloc'd: the glyph pages hand in buffers of their own, which are never freed here.
void* allocPixels(size_t size) {
    return std::calloc(size ? size : 1, 1);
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

size_t copyWithZeroFill(std::vector<uint8_t>& out, const uint8_t* src, size_t rowBytes, size_t rows,
                        size_t paddedRowBytes, size_t paddedRows) {
    out.assign(paddedRowBytes * paddedRows, 0);
    for (size_t row = 0; row < rows && row < paddedRows; ++row) {
        std::memcpy(out.data() + row * paddedRowBytes, src + row * rowBytes, std::min(rowBytes, paddedRowBytes));
    }
    return out.size();
}

// ---- construction

Texture2D* Texture2D::allocAndAutorelease() {
    return kaAllocAndAutorelease<Texture2D>();
}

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

Texture2D* Texture2D::initWithBytes(const char* bytes, int length, bool upload, Texture2DPixelFormat format) {
    prepareForInitialization();
    linkToLiveList();
    pixelFormat = format;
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

Texture2D* Texture2D::initWithData(const void* data, Texture2DPixelFormat format, unsigned w, unsigned h, bool upload,
                                   bool copy) {
    minFilter = GL_LINEAR;
    magFilter = GL_LINEAR;
    wrapS = GL_CLAMP_TO_EDGE;
    wrapT = GL_CLAMP_TO_EDGE;
    if (!ImageDecoding::checkImageSize(w, h, "Texture2D::initWithData")) {
        w = h = 0;
        data = nullptr;
    }
    width = evenUp(w);
    height = evenUp(h);
    scaleX = scaleY = 1.0f;
    linkToLiveList();
    maxS = width ? static_cast<float>(w) / static_cast<float>(width) : 0;
    maxT = height ? static_cast<float>(h) / static_cast<float>(height) : 0;
    pixelFormat = format;
    quadsCount = 0;
    name = kTextureNotUploaded;
    const size_t bits = static_cast<size_t>(texture2DBitsPerPixel(format));
    byteSize = static_cast<unsigned>(size_t(width) * height * bits / 8);
    freeOwnedPixels();
    if (data && (copy || w != width || h != height)) {
        // A buffer of the odd size would be read past its end by the upload: odd sizes always get a padded copy.
        if (!copy) {
            KaLog::warning("Texture2D::initWithData: %ux%u is not even; the pixels are copied and padded", w, h);
        }
        std::vector<uint8_t> padded;
        if (bits >= 8) {
            copyWithZeroFill(padded, static_cast<const uint8_t*>(data), w * bits / 8, h, width * bits / 8, height);
        } else {
            padded.assign(byteSize, 0);
            std::memcpy(padded.data(), data, size_t(w) * h * bits / 8);
        }
        pixels = allocPixels(padded.size());
        std::memcpy(pixels, padded.data(), padded.size());
        ownsPixels = true;
    } else if (data) {
        pixels = const_cast<void*>(data);
        ownsPixels = false;
    } else {
        pixels = nullptr;
        ownsPixels = true;
    }
    calculateForQuickDrawing();
    if (upload) {
        generateGLTexture(false);
    }
    return this;
}

void Texture2D::dealloc() {
    unlinkFromLiveList();
    if (isUploaded()) {
        glDeleteTextures(1, &name);
        name = kTextureNotUploaded;
    }
    freeOwnedPixels();
    KaObject::dealloc();
}

void Texture2D::freeOwnedPixels() {
    if (ownsPixels && pixels) {
        std::free(pixels);
    }
    pixels = nullptr;
}

// ---- decoded pictures

void Texture2D::imageLoaded(const void* src, int w, int h, bool convert, bool copy) {
    freeOwnedPixels();
    ownsPixels = true;
    if (!src || w <= 0 || h <= 0 || !ImageDecoding::checkImageSize(w, h, "Texture2D::imageLoaded")) {
        width = height = 0;
        maxS = maxT = 0;
        byteSize = 0;
        return;
    }
    width = evenUp(static_cast<unsigned>(w));
    height = evenUp(static_cast<unsigned>(h));
    const size_t W = width, H = height, sw = static_cast<size_t>(w), sh = static_cast<size_t>(h);
    const uint8_t* in = static_cast<const uint8_t*>(src);

    if (convert) {
        switch (pixelFormat) {
        case kTexture2DPixelFormat_RGBA8888: {
            uint8_t* out = static_cast<uint8_t*>(allocPixels(W * H * 4));
            for (size_t y = 0; y < sh; ++y) {
                const uint8_t* s = in + y * sw * 4;
                uint8_t* d = out + y * W * 4;
                for (size_t x = 0; x < sw; ++x, s += 4, d += 4) {
                    const unsigned B = s[0], G = s[1], R = s[2], A = s[3];
                    if (A < 255) {
                        d[0] = static_cast<uint8_t>(R * A / 255);
                        d[1] = static_cast<uint8_t>(G * A / 255);
                        d[2] = static_cast<uint8_t>(B * A / 255);
                    } else {
                        d[0] = static_cast<uint8_t>(R);
                        d[1] = static_cast<uint8_t>(G);
                        d[2] = static_cast<uint8_t>(B);
                    }
                    d[3] = static_cast<uint8_t>(A);
                }
            }
            pixels = out;
            byteSize = static_cast<unsigned>(W * H * 4);
            break;
        }
        case kTexture2DPixelFormat_RGB565:
        case kTexture2DPixelFormat_RGBA4444:
        case kTexture2DPixelFormat_RGB5A1: {
            uint16_t* out = static_cast<uint16_t*>(allocPixels(W * H * 2));
            for (size_t y = 0; y < sh; ++y) {
                const uint8_t* s = in + y * sw * 4;
                uint16_t* d = out + y * W;
                for (size_t x = 0; x < sw; ++x, s += 4) {
                    const unsigned B = s[0], G = s[1], R = s[2], A = s[3];
                    unsigned v = 0;
                    if (pixelFormat == kTexture2DPixelFormat_RGB565) {
                        v = A < 255 ? (R * A / 2040) << 11 | (G * A / 1020) << 5 | (B * A / 2040)
                                    : (R >> 3) << 11 | (G >> 2) << 5 | (B >> 3);
                    } else if (pixelFormat == kTexture2DPixelFormat_RGBA4444) {
                        v = A < 255 ? (R * A / 4080) << 12 | (G * A / 4080) << 8 | (B * A / 4080) << 4 | (A >> 4)
                                    : (R >> 4) << 12 | (G >> 4) << 8 | (B >> 4) << 4 | 15;
                    } else {
                        unsigned r5, g5, b5;
                        if (A < 255) {
                            r5 = R * A / 2040;
                            g5 = G * A / 2040;
                            b5 = (B * A / 255) >> 3;
                        } else {
                            r5 = R >> 3;
                            g5 = G >> 3;
                            b5 = B >> 3;
                        }
                        v = r5 << 11 | g5 << 6 | b5 << 1 | (A >= 193 ? 1u : 0u);
                    }
                    d[x] = static_cast<uint16_t>(v);
                }
            }
            pixels = out;
            byteSize = static_cast<unsigned>(W * H * 2);
            break;
        }
        default:
            KaLog::error("Texture2D::imageLoaded: a decoded picture cannot be converted to pixel format %d; "
                         "texture left without pixels",
                         static_cast<int>(pixelFormat));
            byteSize = 0;
            break;
        }
    } else if (!copy) {
        // The caller's buffer, already of the even size (the glyph pages).
        pixels = const_cast<void*>(src);
        ownsPixels = false;
    } else {
        std::vector<uint8_t> padded;
        switch (pixelFormat) {
        case kTexture2DPixelFormat_RGBA8888:
            copyWithZeroFill(padded, in, sw * 4, sh, W * 4, H);
            break;
        case kTexture2DPixelFormat_A8:
        case kTexture2DPixelFormat_L8:
            copyWithZeroFill(padded, in, sw, sh, W, H);
            break;
        case kTexture2DPixelFormat_PVRTC2:
            copyWithZeroFill(padded, in, sw, sh / 4, W, H / 4);
            break;
        case kTexture2DPixelFormat_PVRTC4:
            copyWithZeroFill(padded, in, sw, sh / 2, W, H / 2);
            break;
        case kTexture2DPixelFormat_RGB565:
        case kTexture2DPixelFormat_RGBA4444:
        case kTexture2DPixelFormat_RGB5A1:
        case kTexture2DPixelFormat_LA88:
            copyWithZeroFill(padded, in, sw * 2, sh, W * 2, H);
            break;
        default:
            KaLog::error("Texture2D::imageLoaded: pixel format %d is not copied here; texture left without pixels",
                         static_cast<int>(pixelFormat));
            break;
        }
        if (!padded.empty()) {
            pixels = allocPixels(padded.size());
            std::memcpy(pixels, padded.data(), padded.size());
        }
        byteSize = static_cast<unsigned>(padded.size());
    }
    maxS = static_cast<float>(w) / static_cast<float>(width);
    maxT = static_cast<float>(h) / static_cast<float>(height);
}

// ---- upload

void Texture2D::generateGLTexture(bool force) {
    if (!isUploaded()) {
        glGenTextures(1, &name);
        // The mark of "not uploaded" must never be a live name.
        if (name == kTextureNotUploaded) {
            GLuint other = 0;
            glGenTextures(1, &other);
            glDeleteTextures(1, &name);
            name = other;
        }
    } else if (!force && !dirty) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, name);
    applyTexParameters();
    // Even widths of one- and two-byte pixels are not 4-byte aligned rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLsizei w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
    // Uncompressed formats: GL format and type by pixel format. One byte per pixel (4) goes up as alpha: it
    // samples (0, 0, 0, a), which is premultiplied already.
    static const struct {
        GLenum format, type;
    } uncompressed[] = {{GL_RGBA, GL_UNSIGNED_BYTE},
                        {GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
                        {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
                        {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
                        {GL_ALPHA, GL_UNSIGNED_BYTE},
                        {0, 0},
                        {0, 0},
                        {GL_LUMINANCE, GL_UNSIGNED_BYTE},
                        {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE}};
    switch (pixelFormat) {
    case kTexture2DPixelFormat_RGBA8888:
    case kTexture2DPixelFormat_RGB565:
    case kTexture2DPixelFormat_RGBA4444:
    case kTexture2DPixelFormat_RGB5A1:
    case kTexture2DPixelFormat_A8:
    case kTexture2DPixelFormat_L8:
    case kTexture2DPixelFormat_LA88: {
        const auto& f = uncompressed[pixelFormat];
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.format), w, h, 0, f.format, f.type, pixels);
        break;
    }
    case kTexture2DPixelFormat_PVRTC2:
    case kTexture2DPixelFormat_PVRTC4:
        if (!pixels) {
            KaLog::error("Texture2D: PVRTC texture %ux%u has no pixels to upload", width, height);
        } else if (GLExtensions::has("GL_IMG_texture_compression_pvrtc")) {
            glCompressedTexImage2D(GL_TEXTURE_2D, 0,
                                   pixelFormat == kTexture2DPixelFormat_PVRTC2 ? GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG
                                                                               : GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG,
                                   w, h, 0, static_cast<GLsizei>(byteSize), pixels);
        } else {
            // No CPU decoder for PVRTC: say so, and give the texture transparent storage rather than none.
            KaLog::error("Texture2D: this GL context cannot sample PVRTC (no GL_IMG_texture_compression_pvrtc) "
                         "and PVRTC is not decoded on the CPU; the %ux%u texture draws transparent",
                         width, height);
            std::vector<uint8_t> clear(size_t(width) * height * 4, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear.data());
        }
        break;
    case kTexture2DPixelFormat_DXT1:
    case kTexture2DPixelFormat_DXT3:
    case kTexture2DPixelFormat_DXT5: {
        if (!pixels) {
            KaLog::error("Texture2D: DXT texture %ux%u has no pixels to upload", width, height);
            break;
        }
        const size_t needed = ImageDecoding::dxtByteSize(pixelFormat, w, h);
        if (byteSize < needed) {
            KaLog::error("Texture2D: DXT texture %ux%u holds %u bytes, %zu needed; not uploaded", width, height,
                         byteSize, needed);
            break;
        }
        const bool s3tc = GLExtensions::has("GL_EXT_texture_compression_s3tc");
        bool native = s3tc;
        GLenum internal = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        if (pixelFormat == kTexture2DPixelFormat_DXT1) {
            native = s3tc || GLExtensions::has("GL_EXT_texture_compression_dxt1");
            internal = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        } else if (pixelFormat == kTexture2DPixelFormat_DXT3) {
            native = s3tc || GLExtensions::has("GL_ANGLE_texture_compression_dxt3");
            internal = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
        } else {
            native = s3tc || GLExtensions::has("GL_ANGLE_texture_compression_dxt5");
        }
        if (native) {
            glCompressedTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, static_cast<GLsizei>(needed), pixels);
        } else {
            uploadCompressedOnCpu();
        }
        break;
    }
    default:
        KaLog::error("Texture2D: pixel format %d is never uploaded", static_cast<int>(pixelFormat));
        break;
    }
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        KaLog::error("Texture2D: upload of a %ux%u texture in pixel format %d failed with GL error 0x%x", width, height,
                     static_cast<int>(pixelFormat), error);
    }
    freeOwnedPixels();
    dirty = false;
}

bool Texture2D::uploadCompressedOnCpu() {
    std::vector<uint8_t> rgba;
    if (!ImageDecoding::decodeDxtToRgba(pixelFormat, static_cast<const uint8_t*>(pixels), byteSize,
                                        static_cast<int>(width), static_cast<int>(height), rgba)) {
        KaLog::error("Texture2D: DXT blocks of a %ux%u texture could not be decoded", width, height);
        return false;
    }
    KaLog::info("Texture2D: no S3TC sampling in this context; %ux%u DXT texture decoded on the CPU", width, height);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
    return true;
}

void Texture2D::applyTexParameters() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapT));
}

// ---- drawing

void Texture2D::drawAtPoint(Vector p, bool mask) {
    Quad2D tex{{0, 0}, {maxS, 0}, {0, maxT}, {maxS, maxT}};
    Quad2D corners{p, {p.x + drawWidth, p.y}, {p.x, p.y + drawHeight}, {p.x + drawWidth, p.y + drawHeight}};
    drawRectAtRect(tex, corners, mask);
}

void Texture2D::drawAtPointInvertedByY(Vector p, bool mask) {
    KaGLBatch::applyAndPushMatrix(Matrix3x3::scale(1, -1));
    drawAtPoint(p, mask);
    KaGLBatch::popMatrix();
}

void Texture2D::drawRectAtPoint(int quad, Rectangle r, Vector p, bool mask) {
    if (quad < -1 || quad >= quadsCount) {
        KaLog::error("Texture2D::drawRectAtPoint: quad %d outside the %d quads", quad, quadsCount);
        return;
    }
    Quad2D tex = getTextureCoordinates(quad, r);
    Quad2D corners{p, {p.x + r.width, p.y}, {p.x, p.y + r.height}, {p.x + r.width, p.y + r.height}};
    drawRectAtRect(tex, corners, mask);
}

void Texture2D::drawRectAtRect(Quad2D t, Quad2D c, bool mask) {
    generateGLTexture(false);
    // Two triangles, TR-TL-BR and TL-BL-BR.
    const Vector positions[6] = {c.tr, c.tl, c.br, c.tl, c.bl, c.br};
    const Vector texCoords[6] = {t.tr, t.tl, t.br, t.tl, t.bl, t.br};
    if (isBatchSingleTextureDrawing()) {
        appendToSingleTextureBatch(name, positions, texCoords, 6);
        return;
    }
    drawTexturedPolygonWithShader(positions, texCoords, 6, GL_TRIANGLES, name, TexturedShader::instance(mask));
}

void Texture2D::drawRectAtPoly(Quad2D texCoords, const Vector* corners, bool mask) {
    if (!corners) {
        return;
    }
    drawRectAtRect(texCoords, Quad2D{corners[0], corners[1], corners[2], corners[3]}, mask);
}

void Texture2D::drawQuadAtPoint(int quad, Vector p, bool mask) {
    if (quad < 0 || quad >= quadsCount) {
        KaLog::error("Texture2D::drawQuadAtPoint: quad %d outside the %d quads", quad, quadsCount);
        return;
    }
    const Rectangle& q = quadRects[static_cast<size_t>(quad)];
    drawRectAtPoint(quad, Rectangle{0, 0, q.width, q.height}, p, mask);
}

void Texture2D::drawQuadAtPoly(int quad, const Vector* corners, bool mask) {
    if (quad < 0 || quad >= quadsCount) {
        KaLog::error("Texture2D::drawQuadAtPoly: quad %d outside the %d quads", quad, quadsCount);
        return;
    }
    drawRectAtPoly(quadTexCoords[static_cast<size_t>(quad)], corners, mask);
}

void Texture2D::calculateForQuickDrawing() {
    drawWidth = scaleX != 0 ? static_cast<float>(width) * maxS / scaleX : 0;
    drawHeight = scaleY != 0 ? static_cast<float>(height) * maxT / scaleY : 0;
    stepS = width ? scaleX / static_cast<float>(width) : 0;
    stepT = height ? scaleY / static_cast<float>(height) : 0;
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
    quadsCount = n;
}

void Texture2D::setQuadAt(const Rectangle* r, bool rotated, int i, float scale) {
    if (!r || i < 0 || i >= quadsCount) {
        KaLog::error("Texture2D::setQuadAt: quad %d outside the capacity of %d", i, quadsCount);
        return;
    }
    const size_t at = static_cast<size_t>(i);
    quadRects[at] = Rectangle{r->x, r->y, r->width * scale, r->height * scale};
    quadRotated[at] = rotated ? 1 : 0;
    quadTexCoords[at] = getTextureCoordinates(i, Rectangle{0, 0, r->width, r->height});
    quadOffsets[at] = Vector(0, 0);
}

void Texture2D::addToQuadOffsetsXY(float dx, float dy) {
    for (int i = 0; i < quadsCount; ++i) {
        quadOffsets[static_cast<size_t>(i)] = quadOffsets[static_cast<size_t>(i)] + Vector(dx, dy);
    }
}

Quad2D Texture2D::getTextureCoordinates(int quad, Rectangle r) const {
    float qx = 0, qy = 0;
    bool rotated = false;
    if (quad >= 0 && quad < quadsCount) {
        qx = quadRects[static_cast<size_t>(quad)].x;
        qy = quadRects[static_cast<size_t>(quad)].y;
        rotated = quadRotated[static_cast<size_t>(quad)] != 0;
    }
    if (!rotated) {
        const float u = (qx + r.x) * stepS, v = (qy + r.y) * stepT;
        const float du = r.width * stepS, dv = r.height * stepT;
        return Quad2D{{u, v}, {u + du, v}, {u, v + dv}, {u + du, v + dv}};
    }
    // Stored turned: the quad's x axis runs down the texture and its y axis to the right.
    const float u = (qx + r.y) * stepS, v = (qy + r.x) * stepT;
    return Quad2D{
        {u, v}, {u, v + r.width * stepT}, {u + r.height * stepS, v}, {u + r.height * stepS, v + r.width * stepT}};
}

// ---- files

void Texture2D::bindWithPath(KaString* path, bool upload) {
    if (isUploaded()) {
        return;
    }
    std::vector<uint8_t> bytes;
    const std::string file = path ? path->getUtf8() : std::string();
    if (ImageDecoding::readFileBytes(file, bytes)) {
        decodeByFormat(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    if (upload) {
        generateGLTexture(false);
    }
}

void Texture2D::decodeByFormat(KaString* path, const char* data, size_t size) {
    const int length = static_cast<int>(size);
    switch (KaNative::ImageChecker::getImageFormat(data, size)) {
    case KaNative::ImageChecker::IMAGE_FORMAT_JPEG:
        loadJpeg(data, length);
        break;
    case KaNative::ImageChecker::IMAGE_FORMAT_PNG:
        loadPng(data, length);
        break;
    case KaNative::ImageChecker::IMAGE_FORMAT_RAW:
        if (path) {
            loadRaw(path, data, length);
        } else {
            KaLog::warning("Texture2D: raw-format pictures are read from files only; texture left empty");
        }
        break;
    case KaNative::ImageChecker::IMAGE_FORMAT_PVR:
        loadPvr(data, length);
        break;
    case KaNative::ImageChecker::IMAGE_FORMAT_DDS:
        loadDds(data, length);
        break;
    case KaNative::ImageChecker::IMAGE_FORMAT_WEBP:
        loadWebp(data, length);
        break;
    default:
        KaLog::error("Texture2D: %s (%zu bytes) is not a picture format we read; texture left empty",
                     path ? ("'" + path->getUtf8() + "'").c_str() : "data", size);
        break;
    }
}

bool Texture2D::loadJpeg(const char* data, int length) {
    ImageDecoding::DecodedPicture picture;
    const bool ok = data && length > 0 &&
                    ImageDecoding::decodeJpeg(reinterpret_cast<const uint8_t*>(data), size_t(length), picture);
    pixelFormat = kTexture2DPixelFormat_RGBA8888;
    if (!ok) {
        imageLoaded(nullptr, 0, 0, false, true);
        return false;
    }
    imageLoaded(picture.pixels.data(), picture.width, picture.height, false, true);
    return true;
}

bool Texture2D::loadPng(const char* data, int length) {
    std::unique_ptr<PngImage> image;
    if (data && length > 0) {
        image = PngDecoder().DecodeImage(reinterpret_cast<const uint8_t*>(data), size_t(length));
    }
    if (!image) {
        imageLoaded(nullptr, 0, 0, true, true);
        return false;
    }
    imageLoaded(image->pixels.get(), image->width, image->height, true, true);
    return pixels != nullptr;
}

bool Texture2D::loadWebp(const char* data, int length) {
    ImageDecoding::DecodedPicture picture;
    if (!data || length <= 0 ||
        !ImageDecoding::decodeWebp(reinterpret_cast<const uint8_t*>(data), size_t(length), picture)) {
        return false;
    }
    pixelFormat = kTexture2DPixelFormat_RGBA8888;
    imageLoaded(picture.pixels.data(), picture.width, picture.height, true, true);
    return true;
}

bool Texture2D::loadDds(const char* data, int length) {
    ImageDecoding::DecodedPicture picture;
    if (!data || length <= 0 ||
        !ImageDecoding::decodeDds(reinterpret_cast<const uint8_t*>(data), size_t(length), picture)) {
        return false;
    }
    pixelFormat = picture.format;
    freeOwnedPixels();
    pixels = allocPixels(picture.pixels.size());
    std::memcpy(pixels, picture.pixels.data(), picture.pixels.size());
    ownsPixels = true;
    byteSize = static_cast<unsigned>(picture.pixels.size());
    width = static_cast<unsigned>(picture.width);
    height = static_cast<unsigned>(picture.height);
    maxS = maxT = 1.0f;
    return true;
}

bool Texture2D::loadPvr(const char* data, int length) {
    ImageDecoding::DecodedPicture picture;
    if (!data || length <= 0 ||
        !ImageDecoding::decodePvr(reinterpret_cast<const uint8_t*>(data), size_t(length), picture)) {
        return false;
    }
    pixelFormat = picture.format;
    imageLoaded(picture.pixels.data(), picture.width, picture.height, false, true);
    return true;
}

bool Texture2D::loadRaw(KaString* path, const char* data, int length) {
    ImageDecoding::DecodedPicture picture;
    const std::string file = path ? path->getUtf8() : std::string();
    if (!data || length <= 0 ||
        !ImageDecoding::decodeRaw(reinterpret_cast<const uint8_t*>(data), size_t(length),
                                  ImageDecoding::rawPartFiles(file), picture)) {
        return false;
    }
    pixelFormat = picture.format;
    imageLoaded(picture.pixels.data(), picture.width, picture.height, false, true);
    return true;
}

// ---- context rebuild

void Texture2D::rebind() {
    if (!rebindResolver) {
        KaLog::error("Texture2D::rebind: no resource resolver installed; texture %d stays empty", valueTag);
        return;
    }
    KaString* path = rebindResolver(valueTag);
    if (!path) {
        KaLog::error("Texture2D::rebind: resource %d has no file; texture stays empty", valueTag);
        return;
    }
    bindWithPath(path, false);
}

void Texture2D::setRebindPathResolver(RebindPathResolver resolver) {
    rebindResolver = resolver;
}

void Texture2D::linkToLiveList() {
    LiveList& list = liveList();
    std::lock_guard<std::recursive_mutex> lock(list.mutex);
    if (linked_) {
        return;
    }
    previous = list.tail;
    next = nullptr;
    if (list.tail) {
        list.tail->next = this;
    } else {
        list.head = this;
    }
    list.tail = this;
    linked_ = true;
    ++list.count;
}

void Texture2D::unlinkFromLiveList() {
    LiveList& list = liveList();
    std::lock_guard<std::recursive_mutex> lock(list.mutex);
    if (!linked_) {
        return;
    }
    if (list.cursor == this) {
        list.cursor = next;
    }
    if (previous) {
        previous->next = next;
    } else {
        list.head = next;
    }
    if (next) {
        next->previous = previous;
    } else {
        list.tail = previous;
    }
    next = previous = nullptr;
    linked_ = false;
    --list.count;
}

bool Texture2D::isInLiveList() const {
    LiveList& list = liveList();
    std::lock_guard<std::recursive_mutex> lock(list.mutex);
    return linked_;
}

int Texture2D::liveTextureCount() {
    LiveList& list = liveList();
    std::lock_guard<std::recursive_mutex> lock(list.mutex);
    return list.count;
}

std::vector<Texture2D*> Texture2D::liveTextures() {
    LiveList& list = liveList();
    std::lock_guard<std::recursive_mutex> lock(list.mutex);
    std::vector<Texture2D*> all;
    for (Texture2D* t = list.head; t; t = t->next) {
        all.push_back(t);
    }
    return all;
}

void Texture2D::markAllNotUploaded() {
    LiveList& list = liveList();
    std::lock_guard<std::recursive_mutex> lock(list.mutex);
    for (Texture2D* t = list.head; t; t = t->next) {
        t->name = kTextureNotUploaded;
    }
    list.cursor = list.head;
}

bool Texture2D::rebindNext() {
    LiveList& list = liveList();
    // Held through the rebind: a texture being freed elsewhere waits in its unlink until this one is done.
    std::lock_guard<std::recursive_mutex> lock(list.mutex);
    Texture2D* t = list.cursor;
    if (!t) {
        return false;
    }
    list.cursor = t->next;
    t->rebind();
    return list.cursor != nullptr;
}
