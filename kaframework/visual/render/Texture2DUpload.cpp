/*
 * Sends the texture's pixels to GL, either whole in generateGLTexture or a few rows per call in
 * uploadSlice. Both end by giving up the owned pixels and clearing dirty, after which further
 * calls return early until there is something new. A sliced upload builds under slicedName_ and
 * becomes name when its last row is in; a draw that comes sooner drops it and uploads the whole
 * picture. Textures on a page pass the work to the page and take over its name. The calls need the
 * GL context to be current.
 */
#include "kaframework/visual/render/Texture2D.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/GLExtensions.h"
#include "kaframework/visual/render/ImageDecoders.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <vector>

// Texture2D's upload: pixels to the GL texture on the main thread, compressed formats decoded on the CPU when the
// context cannot sample them.

// ---- upload

namespace {

// One row of the table below, which is indexed by the pixel format's number, so its order must
// follow the enum. The {0, 0} rows only hold places. format serves as internal format too, since
// OpenGL ES 2 wants the two equal.
struct UncompressedUpload {
    GLenum format, type;
};

// Uncompressed formats: GL format and type by pixel format. One byte per pixel (4) goes up as alpha: it samples
// (0, 0, 0, a), which is premultiplied already.
const UncompressedUpload uncompressed[] = {{GL_RGBA, GL_UNSIGNED_BYTE},
                                           {GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
                                           {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
                                           {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
                                           {GL_ALPHA, GL_UNSIGNED_BYTE},
                                           {0, 0},
                                           {0, 0},
                                           {GL_LUMINANCE, GL_UNSIGNED_BYTE},
                                           {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE}};

// True for formats stored as plain rows of pixels. It also guards the table: both uploads ask it
// before they index uncompressed.
bool sentByRows(Texture2DPixelFormat format) {
    switch (format) {
    case kTexture2DPixelFormat_RGBA8888:
    case kTexture2DPixelFormat_RGB565:
    case kTexture2DPixelFormat_RGBA4444:
    case kTexture2DPixelFormat_RGB5A1:
    case kTexture2DPixelFormat_A8:
    case kTexture2DPixelFormat_L8:
    case kTexture2DPixelFormat_LA88:
        return true;
    default:
        return false;
    }
}

// A fresh GL name; the mark of "not uploaded" must never be a live name.
GLuint freshTextureName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    // The second name is generated while the first is still taken, so GL cannot return the same
    // value again. Only then is the first one deleted.
    if (name == kTextureNotUploaded) {
        GLuint other = 0;
        glGenTextures(1, &other);
        glDeleteTextures(1, &name);
        name = other;
    }
    return name;
}

} // namespace

// Makes sure GL has the current pixels; drawRectAtRect calls it before each draw. An uploaded
// texture returns early unless it is dirty or force is set, and then the new pixels go up under
// the same name.
void Texture2D::generateGLTexture(bool force) {
    ++drawRequests;
    if (page_) {
        page_->generateGLTexture(force);
        // Copied on each call, because the page may only now have received its name.
        name = page_->name;
        return;
    }
    if (!isUploaded() && parked && !pixels) {
        // Its pixels were given back while it waited: the file is decoded again for this first draw.
        parked = false;
        // parked is already false at this point, so a call that leads back into this method will
        // not start a second decode.
        rebind();
    }
    if (!isUploaded()) {
        // A draw came before the slices were all sent: it uploads the whole picture now.
        dropSlices(true);
        name = freshTextureName();
    } else if (!force && !dirty) {
        return;
    } else {
        // New pixels under a live name: what was held back samples the old ones.
        flushHeldTexturedQuads();
    }
    glBindTexture(GL_TEXTURE_2D, name);
    applyTexParameters();
    // Even widths of one- and two-byte pixels are not 4-byte aligned rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLsizei w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
    switch (pixelFormat) {
    case kTexture2DPixelFormat_PVRTC2:
    case kTexture2DPixelFormat_PVRTC4:
        if (!pixels) {
            KaLog::error("Texture2D: PVRTC texture %ux%u has no pixels to upload", width, height);
        } else if (GLExtensions::has("GL_IMG_texture_compression_pvrtc")) {
            // GL checks the byte count against the sides and rejects a mismatch, so byteSize must
            // be exact: 1024 for 64x64 at 2 bits per pixel.
            glCompressedTexImage2D(GL_TEXTURE_2D, 0,
                                   pixelFormat == kTexture2DPixelFormat_PVRTC2 ? GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG
                                                                               : GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG,
                                   w, h, 0, static_cast<GLsizei>(byteSize), pixels);
        } else {
            // No CPU decoder for PVRTC: say so, and give the texture transparent storage rather than none.
            KaLog::error("Texture2D: this GL context cannot sample PVRTC (no GL_IMG_texture_compression_pvrtc) "
                         "and PVRTC is not decoded on the CPU; the %ux%u texture draws transparent",
                         width, height);
            // Zero in all four channels is transparent. The cast makes the multiplication run in
            // size_t.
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
        // GL is told to read the needed number of bytes, so a shorter buffer would be read past
        // its end. A longer one is fine, as the rest is not sent. A 64x64 DXT1 picture has 256
        // blocks of 8 bytes and needs 2048.
        if (byteSize < needed) {
            KaLog::error("Texture2D: DXT texture %ux%u holds %u bytes, %zu needed; not uploaded", width, height,
                         byteSize, needed);
            break;
        }
        // The s3tc extension covers all three formats; without it, each may still have an
        // extension of its own.
        const bool s3tc = GLExtensions::has("GL_EXT_texture_compression_s3tc");
        bool native = s3tc;
        GLenum internal = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        if (pixelFormat == kTexture2DPixelFormat_DXT1) {
            native = s3tc || GLExtensions::has("GL_EXT_texture_compression_dxt1");
            // The RGB variant samples as opaque, so the one-bit alpha that DXT1 blocks can carry
            // is not used.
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
        if (sentByRows(pixelFormat)) {
            const auto& f = uncompressed[pixelFormat];
            glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.format), w, h, 0, f.format, f.type, pixels);
        } else {
            KaLog::error("Texture2D: pixel format %d is never uploaded", static_cast<int>(pixelFormat));
        }
        break;
    }
    // GL keeps an error until it is read, so one left by an earlier call is reported here too.
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        KaLog::error("Texture2D: upload of a %ux%u texture in pixel format %d failed with GL error 0x%x", width, height,
                     static_cast<int>(pixelFormat), error);
    }
    // Reached after errors as well: the pixels are given up and dirty is cleared, so a failed
    // upload is not repeated at the next draw.
    freeOwnedPixels();
    dirty = false;
}

// Sends as much as budget, in bytes, allows and lowers it by what was spent, so one budget can
// serve several textures in turn. True means there is nothing left to send; false means it should
// be called again.
bool Texture2D::uploadSlice(size_t& budget) {
    if (page_) {
        const bool done = page_->uploadSlice(budget);
        if (done) {
            name = page_->name;
        }
        return done;
    }
    if (isUploaded() && !dirty) {
        return true;
    }
    // The pixels were given back, and decoding them again is left to the first draw.
    if (!pixels && parked) {
        return false;
    }
    // Pixel rows without padding: a width of 6 takes 24 bytes in RGBA8888 and 12 in RGB565.
    const size_t rowBytes = size_t(width) * static_cast<size_t>(texture2DBitsPerPixel(pixelFormat)) / 8;
    if (!pixels || isUploaded() || !sentByRows(pixelFormat) || rowBytes == 0 || height == 0) {
        // Nothing to cut: no picture at all, new pixels under a live name, or blocks that go up whole.
        budget -= std::min<size_t>(budget, byteSize);
        generateGLTexture(false);
        return true;
    }
    const UncompressedUpload& f = uncompressed[pixelFormat];
    const GLsizei w = static_cast<GLsizei>(width);
    // The unfinished texture stays out of name, so isUploaded remains false and no draw samples a
    // half-filled picture.
    if (!slicedName_) {
        slicedName_ = freshTextureName();
        slicedRows_ = 0;
        glBindTexture(GL_TEXTURE_2D, slicedName_);
        applyTexParameters();
        // The storage alone: GL clears it, which costs about what sending it would.
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.format), w, static_cast<GLsizei>(height), 0, f.format,
                     f.type, nullptr);
        // budget is unsigned, so spending is capped at what is left; otherwise it would wrap to a
        // huge value.
        budget -= std::min(budget, rowBytes * height);
        if (budget == 0) {
            return false;
        }
    }
    const size_t left = height - slicedRows_;
    // At least one row goes out even on a tiny budget, so that each call makes progress. With
    // 4096-byte rows, a budget of 10000 sends two rows and a budget of 1000 sends one.
    const size_t rows = std::min(left, std::max<size_t>(1, budget / rowBytes));
    glBindTexture(GL_TEXTURE_2D, slicedName_);
    // Binding and alignment are set again on each call, since other GL work may have changed them
    // between slices.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(slicedRows_), w, static_cast<GLsizei>(rows), f.format,
                    f.type, static_cast<const uint8_t*>(pixels) + slicedRows_ * rowBytes);
    slicedRows_ += static_cast<unsigned>(rows);
    budget -= std::min(budget, rows * rowBytes);
    if (slicedRows_ < height) {
        return false;
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        KaLog::error("Texture2D: upload of a %ux%u texture in pixel format %d failed with GL error 0x%x", width, height,
                     static_cast<int>(pixelFormat), error);
    }
    // The finished texture is published, and the slice fields return to zero so that a later
    // upload starts afresh.
    name = slicedName_;
    slicedName_ = 0;
    slicedRows_ = 0;
    freeOwnedPixels();
    dirty = false;
    return true;
}

// Forgets a partly sent texture. live tells whether its GL name still has to be deleted; without
// it the name is dropped with no GL call. The pixels stay, so slicing can start again at the first
// row.
void Texture2D::dropSlices(bool live) {
    if (slicedName_ && live) {
        glDeleteTextures(1, &slicedName_);
    }
    slicedName_ = 0;
    slicedRows_ = 0;
}

// Expects the texture to be bound and its parameters set, as generateGLTexture does. The result
// takes four bytes per pixel, so a 64x64 DXT5 picture grows from 4096 to 16384 bytes. If decoding
// fails nothing is sent.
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

// Acts on the texture bound at the moment, so callers bind first. GL's default minifying filter
// expects mipmaps, and only level 0 is sent here, so a new name needs these settings before it can
// be sampled.
void Texture2D::applyTexParameters() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapT));
}
