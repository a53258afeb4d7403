#include "kaframework/visual/render/OutsidePicture.h"

#include "kaframework/core/platform/MainThreadQueue.h" // Required for: the landings' hand-over to the main thread
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/TaskQueue.h"
#include "kaframework/visual/render/ImageChecker.h"
#include "kaframework/visual/render/ImageDecoders.h"
#include "kaframework/visual/render/PngDecoder.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A picture as the decoders give it, four bytes a pixel: blue, green, red, alpha with straight alpha (PNG, JPEG,
// WebP), or red, green, blue, alpha premultiplied (the engine's raw format 0, used as it is).
struct Pixels {
    int width = 0;
    int height = 0;
    bool straight = true;
    std::vector<uint8_t> bytes;
};

// The texture of an outside picture: it knows its request, so a context rebuild decodes it again on the worker.
class OutsideTexture2D : public Texture2D {
public:
    const char* className() const override { return "OutsideTexture2D"; }
    void rebind() override;
    // Takes a decode's pixels (main thread after a rebuild, the worker when first made).
    void take(const Pixels& p, Texture2DPixelFormat format);

    OutsidePicture::Request request;
};

task_queue& pictureQueue() {
    static task_queue queue;
    return queue;
}

// Main thread only: the landings waiting for their worker.
std::map<OutsidePicture::Ticket, OutsidePicture::Landed>& landings() {
    static std::map<OutsidePicture::Ticket, OutsidePicture::Landed> waiting;
    return waiting;
}

OutsidePicture::Ticket lastTicket = 0;
std::atomic<int> textureLimit{0};

void submit(std::function<void()> job) {
    pictureQueue()(std::move(job));
}

// One output cell's share of the source cells it covers: (first source cell, weights summing to 1).
struct Span {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Span> spans(int from, int to) {
    std::vector<Span> out(static_cast<size_t>(to));
    const double step = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        const double start = i * step;
        const double end = std::min<double>(from, (i + 1) * step);
        Span& s = out[static_cast<size_t>(i)];
        s.first = static_cast<int>(start);
        for (int j = s.first; j < from && j < end; ++j) {
            const double cover = std::min<double>(j + 1, end) - std::max<double>(j, start);
            if (cover > 0) {
                s.weights.push_back(static_cast<float>(cover / step));
            }
        }
    }
    return out;
}

// The picture reduced to w x h by averaging the area each output pixel covers. Straight-alpha colours are weighted
// by their alpha, so the colour of a transparent pixel never bleeds into its neighbours.
Pixels reduce(const Pixels& in, int w, int h) {
    const std::vector<Span> across = spans(in.width, w);
    const std::vector<Span> down = spans(in.height, h);
    // Rows of the picture reduced across, premultiplied.
    std::vector<float> rows(static_cast<size_t>(w) * in.height * 4);
    for (int y = 0; y < in.height; ++y) {
        const uint8_t* src = in.bytes.data() + static_cast<size_t>(y) * in.width * 4;
        float* dst = rows.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            const Span& s = across[static_cast<size_t>(x)];
            float acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < s.weights.size(); ++k) {
                const uint8_t* p = src + static_cast<size_t>(s.first + static_cast<int>(k)) * 4;
                const float wk = s.weights[k];
                const float a = in.straight ? p[3] / 255.0f : 1.0f;
                acc[0] += wk * p[0] * a;
                acc[1] += wk * p[1] * a;
                acc[2] += wk * p[2] * a;
                acc[3] += wk * p[3];
            }
            std::copy(acc, acc + 4, dst + static_cast<size_t>(x) * 4);
        }
    }
    Pixels out;
    out.width = w;
    out.height = h;
    out.straight = in.straight;
    out.bytes.resize(static_cast<size_t>(w) * h * 4);
    std::vector<float> acc(static_cast<size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        const Span& s = down[static_cast<size_t>(y)];
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (size_t k = 0; k < s.weights.size(); ++k) {
            const float* row = rows.data() + static_cast<size_t>(s.first + static_cast<int>(k)) * w * 4;
            const float wk = s.weights[k];
            for (size_t i = 0; i < acc.size(); ++i) {
                acc[i] += wk * row[i];
            }
        }
        uint8_t* dst = out.bytes.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            const float* a = acc.data() + static_cast<size_t>(x) * 4;
            // Back to straight alpha: the texture premultiplies as it converts.
            const float unweight = in.straight ? (a[3] > 0 ? 255.0f / a[3] : 0.0f) : 1.0f;
            for (int c = 0; c < 3; ++c) {
                dst[x * 4 + c] = static_cast<uint8_t>(std::clamp(a[c] * unweight + 0.5f, 0.0f, 255.0f));
            }
            dst[x * 4 + 3] = static_cast<uint8_t>(std::clamp(a[3] + 0.5f, 0.0f, 255.0f));
        }
    }
    return out;
}

// The pixels of a picture's bytes, reduced for the request (whose path names them in log lines and, for a raw picture
// read from a file, its part files); false (with a log line) when they cannot be had. Off the main thread.
bool decodeBytes(const std::vector<uint8_t>& bytes, bool fromFile, const OutsidePicture::Request& request,
                 Pixels& out) {
    const char* data = reinterpret_cast<const char*>(bytes.data());
    Pixels whole;
    switch (KaNative::ImageChecker::getImageFormat(data, bytes.size())) {
    case KaNative::ImageChecker::IMAGE_FORMAT_PNG: {
        std::unique_ptr<PngImage> png = PngDecoder().DecodeImage(bytes.data(), bytes.size());
        if (!png) {
            break;
        }
        whole.width = png->width;
        whole.height = png->height;
        whole.bytes.assign(png->pixels.get(), png->pixels.get() + png->byteSize());
        break;
    }
    case KaNative::ImageChecker::IMAGE_FORMAT_JPEG: {
        ImageDecoding::DecodedPicture picture;
        if (!ImageDecoding::decodeJpeg(bytes.data(), bytes.size(), picture)) {
            break;
        }
        whole.width = picture.width;
        whole.height = picture.height;
        whole.bytes = std::move(picture.pixels);
        // Red and blue change places: every straight picture here is blue, green, red, alpha.
        for (size_t i = 0; i + 3 < whole.bytes.size(); i += 4) {
            std::swap(whole.bytes[i], whole.bytes[i + 2]);
        }
        break;
    }
    case KaNative::ImageChecker::IMAGE_FORMAT_WEBP: {
        ImageDecoding::DecodedPicture picture;
        if (ImageDecoding::decodeWebp(bytes.data(), bytes.size(), picture)) {
            whole.width = picture.width;
            whole.height = picture.height;
            whole.bytes = std::move(picture.pixels);
        }
        break;
    }
    case KaNative::ImageChecker::IMAGE_FORMAT_RAW: {
        if (!fromFile) {
            KaLog::warning("Outside picture %s: raw pictures are read from files only; not shown",
                           request.path.c_str());
            return false;
        }
        ImageDecoding::DecodedPicture picture;
        if (!ImageDecoding::decodeRaw(bytes.data(), bytes.size(), ImageDecoding::rawPartFiles(request.path), picture)) {
            break;
        }
        if (picture.format != kTexture2DPixelFormat_RGBA8888) {
            KaLog::warning("Outside picture %s: a raw picture of pixel format %d cannot be reduced; not shown",
                           request.path.c_str(), static_cast<int>(picture.format));
            return false;
        }
        whole.width = picture.width;
        whole.height = picture.height;
        whole.straight = false;
        whole.bytes = std::move(picture.pixels);
        break;
    }
    default:
        KaLog::warning("Outside picture %s is not a PNG, JPEG, WebP or raw picture: not shown", request.path.c_str());
        return false;
    }
    if (whole.width <= 0 || whole.height <= 0 ||
        whole.bytes.size() < static_cast<size_t>(whole.width) * whole.height * 4) {
        KaLog::warning("Outside picture %s did not decode: not shown", request.path.c_str());
        return false;
    }
    int w = 0;
    int h = 0;
    OutsidePicture::fittedSize(request, whole.width, whole.height, w, h);
    out = w == whole.width && h == whole.height ? std::move(whole) : reduce(whole, w, h);
    return true;
}

// The picture's pixels from its file, reduced for the request; false (with a log line) when they cannot be had.
bool decodePixels(const OutsidePicture::Request& request, Pixels& out) {
    if (!KaNative::MainThread::requireOffMainThread("Decoding an outside picture")) {
        return false;
    }
    std::vector<uint8_t> bytes;
    const size_t bound = request.maxFileBytes > 0 ? request.maxFileBytes : ImageDecoding::kMaxImageFileBytes;
    const KaNative::FileManager::ReadResult read = KaNative::FileManager::readFile(request.path, bytes, bound);
    if (!read || bytes.empty()) {
        KaLog::warning("Outside picture %s not read: %s", request.path.c_str(),
                       read ? "empty" : read.reason(bound).c_str());
        return false;
    }
    return decodeBytes(bytes, true, request, out);
}

void OutsideTexture2D::take(const Pixels& p, Texture2DPixelFormat format) {
    pixelFormat = p.straight ? format : kTexture2DPixelFormat_RGBA8888;
    imageLoaded(p.bytes.data(), p.width, p.height, p.straight, true);
    calculateForQuickDrawing();
}

void OutsideTexture2D::rebind() {
    // The context is new: decoded again on the worker, drawn empty until then.
    retain(this);
    const OutsidePicture::Request asked = request;
    auto decoded = std::make_shared<Pixels>();
    auto ok = std::make_shared<bool>(false);
    submit([this, asked, decoded, ok] {
        *ok = decodePixels(asked, *decoded);
        KaNative::MainThreadQueue::post([this, decoded, ok] {
            if (*ok && !isUploaded()) {
                take(*decoded, request.format);
            }
            release(this);
        });
    });
}

} // namespace

OutsidePicture::Ticket OutsidePicture::load(const Request& request, Landed landed) {
    maxTextureSide();
    const Ticket ticket = ++lastTicket;
    landings()[ticket] = std::move(landed);
    submit([request, ticket] {
        Texture2D* texture = decode(request);
        KaNative::MainThreadQueue::post([texture, ticket] {
            auto found = landings().find(ticket);
            if (found != landings().end()) {
                Landed call = std::move(found->second);
                landings().erase(found);
                if (call) {
                    call(texture);
                }
            }
            // Released where textures live: the GL name goes with it.
            if (texture) {
                release(texture);
            }
        });
    });
    return ticket;
}

void OutsidePicture::cancel(Ticket ticket) {
    landings().erase(ticket);
}

Texture2D* OutsidePicture::decode(const Request& request) {
    Pixels pixels;
    if (!decodePixels(request, pixels)) {
        return nullptr;
    }
    OutsideTexture2D* texture = kaAlloc<OutsideTexture2D>();
    texture->prepareForInitialization();
    texture->request = request;
    texture->take(pixels, request.format);
    if (!texture->pixels) {
        release(texture);
        return nullptr;
    }
    texture->linkToLiveList();
    return texture;
}

bool OutsidePicture::decodeDownloaded(const std::vector<uint8_t>& bytes, const Request& request, Decoded& out) {
    if (!KaNative::MainThread::requireOffMainThread("Decoding a downloaded picture")) {
        return false;
    }
    const size_t bound = request.maxFileBytes > 0 ? request.maxFileBytes : ImageDecoding::kMaxImageFileBytes;
    if (bytes.empty() || bytes.size() > bound) {
        KaLog::warning("Outside picture %s not taken: %zu bytes (at most %zu)", request.path.c_str(), bytes.size(),
                       bound);
        return false;
    }
    Pixels pixels;
    if (!decodeBytes(bytes, false, request, pixels)) {
        return false;
    }
    out.width = pixels.width;
    out.height = pixels.height;
    out.bgra = std::move(pixels.bytes);
    return true;
}

void OutsidePicture::fittedSize(const Request& request, int w, int h, int& outW, int& outH) {
    outW = w;
    outH = h;
    if (w <= 0 || h <= 0) {
        return;
    }
    double scale = 1.0;
    float maxWidth = request.maxWidth;
    float maxHeight = request.maxHeight;
    if (request.drawnSize) {
        request.drawnSize(w, h, maxWidth, maxHeight);
    }
    if (maxWidth > 0) {
        scale = std::min(scale, static_cast<double>(maxWidth) / w);
    }
    if (maxHeight > 0) {
        scale = std::min(scale, static_cast<double>(maxHeight) / h);
    }
    if (const int limit = textureLimit.load(); limit > 0) {
        scale = std::min({scale, static_cast<double>(limit) / w, static_cast<double>(limit) / h});
    }
    if (scale >= 1.0) {
        return;
    }
    outW = std::clamp(static_cast<int>(std::lround(w * scale)), 1, w);
    outH = std::clamp(static_cast<int>(std::lround(h * scale)), 1, h);
}

int OutsidePicture::maxTextureSide() {
    if (textureLimit.load() == 0 && KaNative::MainThread::isCurrent()) {
        GLint side = 0;
        // Without a current context the call does nothing and the limit is asked again later.
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
        if (side > 0) {
            textureLimit.store(side);
        }
    }
    return textureLimit.load();
}

float OutsidePicture::pixelsOf(float designUnits) {
    return designUnits * std::max(SCREEN_SCALE.x, SCREEN_SCALE.y);
}

void OutsidePicture::waitForWorker() {
    pictureQueue().waitUntilIdle();
}

size_t OutsidePicture::pendingCount() {
    return landings().size();
}
