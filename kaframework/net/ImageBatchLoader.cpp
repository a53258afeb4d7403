/*
 * Takes a picture from its URL to the delegate by way of a stored raw file. start looks for the
 * file on a worker, then either shows it or queues the object in the shared batch loader. A
 * finished download is converted and written on a second worker and then shown by the same path as
 * a stored file; a failed one goes back to the batch loader after a pause. Each asynchronous step
 * holds a reference that a main-thread block gives up, so the object outlives its pending work.
 */
#include "kaframework/net/ImageBatchLoader.h"

#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/net/Http.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/TaskQueue.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/render/ImageChecker.h"
#include "kaframework/visual/render/ImageDecoders.h"
#include "kaframework/visual/render/OutsidePicture.h"
#include "kaframework/visual/render/PngDecoder.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <sys/stat.h>

namespace {

constexpr uint16_t RAW_MAGIC = ImageDecoding::kRawMagic;
constexpr size_t RAW_HEADER_SIZE = ImageDecoding::kRawHeaderSize;

// Images whose file is already valid are loaded here.
task_queue& readyQueue() {
    static task_queue queue;
    return queue;
}

// Downloaded pictures are turned into raw files here.
task_queue& conversionQueue() {
    // Separate from readyQueue, so a long conversion does not hold up the check of a stored file.
    static task_queue queue;
    return queue;
}

// Goes from the last byte to the first, so the lowest address ends up lowest: BD 07 gives 0x07BD,
// which is 1981. The result holds at most 4 bytes.
uint32_t readLE(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}

// On a worker: decodes (through the one way in for outside pictures), reduces and writes the picture; false when the
// answer is not a PNG we read. name names the picture in log lines.
bool convertAndWrite(const std::vector<uint8_t>& answer, const std::string& path, const std::string& name,
                     float physicalWidth) {
    if (!KaNative::MainThread::requireOffMainThread("Converting a downloaded thumbnail")) {
        return false;
    }
    if (KaNative::ImageChecker::getImageFormat(reinterpret_cast<const char*>(answer.data()), answer.size()) !=
        KaNative::ImageChecker::IMAGE_FORMAT_PNG) {
        KaLog::warning("A downloaded thumbnail is not a PNG picture: nothing stored");
        return false;
    }
    // Whole: the stored file keeps the screen's own reduction below.
    OutsidePicture::Request request;
    request.path = name;
    OutsidePicture::Decoded picture;
    if (!OutsidePicture::decodeDownloaded(answer, request, picture)) {
        return false;
    }
    ImageBatchLoader::ReducedImage reduced = ImageBatchLoader::reduce(
        picture.bgra.data(), picture.width, picture.height, ImageBatchLoader::blockSize(picture.width, physicalWidth));
    std::vector<uint8_t> file = ImageBatchLoader::encodeRawFile(reduced);
    // A failed encoding comes back empty and must not be written; the caller then shows nothing.
    return !file.empty() && KaNative::FileManager::writeBytes(file.data(), file.size(), path);
}

} // namespace

// A refusal uses up the caller's reference, so the caller goes on only with the returned pointer.
// The name is checked before any path is built from it.
ImageBatchLoader* ImageBatchLoader::initWith(const KaString* imageUrl, const KaString* fileName,
                                             ImageBatchLoaderDelegate* imageDelegate) {
    std::string name = fileName ? fileName->getUtf8() : std::string();
    if (!imageUrl || imageUrl->length() == 0 || !KaNative::ApplicationFunctionality::isPlainFileName(name)) {
        KaLog::error("ImageBatchLoader: refused a file name that would leave the caches folder, or no URL");
        release(this);
        return nullptr;
    }
    KaObject::init();
    retainInto(url, KaString::createWithString(imageUrl));
    retainInto(filePath, KaNative::ApplicationFunctionality::getInternalPath(fileName));
    delegate = imageDelegate;
    return this;
}

void ImageBatchLoader::dealloc() {
    releaseAndNull(url);
    releaseAndNull(filePath);
    KaObject::dealloc();
}

void ImageBatchLoader::start() {
    failures = 0;
    // Held across the worker. One of the two branches gives it up: showStoredFile once the texture
    // has landed, or the block that queues the download.
    retain(this);
    std::string path = filePath->getUtf8();
    // The stored file is looked at on the worker: the frame loop never waits for the disk.
    readyQueue()([this, path] {
        if (isValidRawFileAt(path)) {
            KaNative::MainThreadQueue::post([this, path] { showStoredFile(path); });
            return;
        }
        KaNative::MainThreadQueue::post([this] {
            // The queue retains the chunk, so the release has to follow the add.
            BatchLoader::sharedBatchLoader()->add(this);
            release(this);
        });
    });
}

bool ImageBatchLoader::checkValid() {
    return filePath && isValidRawFileAt(filePath->getUtf8());
}

bool ImageBatchLoader::isValidRawFileAt(const std::string& path) {
    struct stat info {};
    // The size limits come first, so only a regular file of plausible length is opened.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < off_t(RAW_HEADER_SIZE) ||
        static_cast<uint64_t>(info.st_size) > MAX_STORED_BYTES) {
        return false;
    }
    // The header alone says whether the file is whole: its packed size is the rest of the file.
    uint8_t header[RAW_HEADER_SIZE] = {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    const size_t got = std::fread(header, 1, RAW_HEADER_SIZE, file);
    std::fclose(file);
    return got == RAW_HEADER_SIZE && isValidRawHeader(header, static_cast<uint64_t>(info.st_size));
}

// Reads 15 bytes, so the caller makes sure they exist. For 320 x 180 the unpacked size must be
// 230400, and with a packed size of 50000 the file must be 50015 bytes long; a cut-off file fails.
// The 64-bit products keep the largest 16-bit sides from wrapping.
bool ImageBatchLoader::isValidRawHeader(const uint8_t* header, uint64_t length) {
    if (readLE(header, 2) != RAW_MAGIC) {
        return false;
    }
    uint64_t width = readLE(header + 2, 2);
    uint64_t height = readLE(header + 4, 2);
    uint64_t unpacked = readLE(header + 7, 4);
    uint64_t packed = readLE(header + 11, 4);
    return unpacked == width * height * 4 && length == packed + RAW_HEADER_SIZE;
}

void ImageBatchLoader::downloadFinished(KaData* answer) {
    // The worker gets copies: no engine object's count is touched off the main thread but its own.
    std::vector<uint8_t> bytes;
    if (answer && answer->length > 0) {
        bytes.assign(answer->bytes, answer->bytes + answer->length);
    }
    std::string path = filePath->getUtf8();
    std::string name = KaNative::Http::describe(url->getUtf8());
    // Read here and passed by value, so the worker does not touch the screen's global.
    float physicalWidth = ScreenSizeMgr::PHYSICAL_SCREEN.x;
    retain(this);
    conversionQueue()([this, bytes = std::move(bytes), path, name, physicalWidth] {
        if (convertAndWrite(bytes, path, name, physicalWidth)) {
            KaNative::MainThreadQueue::post([this, path] { showStoredFile(path); });
        } else {
            // A failed conversion is not tried again and the delegate is not called; only the
            // reference is given up.
            KaNative::MainThreadQueue::post([this] { release(this); });
        }
    });
}

// Counts failures since start. The pauses are 2, 4, 8, 16 and 32 seconds; the sixth failure finds
// failures at 5, logs 6 attempts and ends the series.
void ImageBatchLoader::downloadFailed() {
    std::string where = KaNative::Http::describe(url->getUtf8());
    if (failures >= MAX_RETRIES) {
        KaLog::warning("Gave up downloading %s after %d attempts", where.c_str(), failures + 1);
        return;
    }
    // Growing pauses of frame time: an offline device does not spin on its failed pictures.
    float delay = RETRY_FIRST_DELAY * static_cast<float>(1 << failures);
    ++failures;
    // The batch loader lets go of the chunk after this call, so the waiting retry needs its own
    // reference.
    retain(this);
    KaNative::MainThreadQueue::postAfter(delay, [this] {
        BatchLoader::sharedBatchLoader()->add(this);
        release(this);
    });
}

void ImageBatchLoader::resultInPlace() {
    // showStoredFile gives up one reference, and the one tryToLoadNext holds is released as soon
    // as this returns.
    retain(this);
    showStoredFile(filePath->getUtf8());
}

// The caller has retained the object once for this call. The drawn size is taken now, so a later
// change does not affect this request.
void ImageBatchLoader::showStoredFile(const std::string& path) {
    OutsidePicture::Request request;
    request.path = path;
    request.maxFileBytes = MAX_STORED_BYTES;
    request.maxWidth = drawnWidth;
    request.maxHeight = drawnHeight;
    // Delivery comes before the release, which may free the object; a null texture releases it
    // too.
    OutsidePicture::load(request, [this](Texture2D* texture) {
        deliverTexture(texture);
        release(this);
    });
}

void ImageBatchLoader::deliverTexture(Texture2D* texture) {
    if (!texture) {
        return;
    }
    Image* image = Image::allocAndAutorelease()->initWithTexture(texture);
    // The delegate is looked up only now and is not retained. Since pending work can keep the
    // loader alive after its owner is gone, the owner clears the delegate first.
    if (image && delegate) {
        delegate->onImageLoaded(image);
    }
}

int ImageBatchLoader::blockSize(int width, float physicalWidth) {
    if (physicalWidth <= 0.0f || width <= 0) {
        return 1;
    }
    // A picture 1280 wide on a screen of 640 gives 1280 x 1.5 / 640 = 3.
    double n = std::round(static_cast<double>(width) * 1.5 / static_cast<double>(physicalWidth));
    // Written as a negation so that NaN also ends up as 1.
    if (!(n >= 1.0)) {
        return 1;
    }
    // Clamped before the cast, because converting a double beyond int's range is undefined.
    return n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(n);
}

ImageBatchLoader::ReducedImage ImageBatchLoader::reduce(const PngImage& picture, int n) {
    return reduce(picture.pixels.get(), picture.width, picture.height, n);
}

ImageBatchLoader::ReducedImage ImageBatchLoader::reduce(const uint8_t* bgra, int width, int height, int n) {
    ReducedImage out;
    if (!bgra || n < 1 || width <= 0 || height <= 0) {
        return out;
    }
    // Clearing the lowest bit makes the side even: 1283 / 3 is 427, which becomes 426, and the
    // source columns from 1278 on are left out. A side shorter than 2n becomes 0.
    out.width = (width / n) & ~1;
    out.height = (height / n) & ~1;
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    const double area = static_cast<double>(n) * n;
    // Source rows follow each other without padding.
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Each channel is averaged by itself, and the cast drops the fraction: 10, 11, 11 and
            // 11 sum to 43, and 43 / 4 is stored as 10.
            double sum[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < n; ++dy) {
                const uint8_t* row = bgra + static_cast<size_t>(y * n + dy) * stride;
                for (int dx = 0; dx < n; ++dx) {
                    const uint8_t* p = row + static_cast<size_t>(x * n + dx) * 4;
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += p[c];
                    }
                }
            }
            uint8_t* q = out.rgba.data() + (static_cast<size_t>(y) * out.width + x) * 4;
            // Decoded pixels are blue, green, red, alpha; the file wants red, green, blue, alpha.
            q[0] = static_cast<uint8_t>(sum[2] / area);
            q[1] = static_cast<uint8_t>(sum[1] / area);
            q[2] = static_cast<uint8_t>(sum[0] / area);
            q[3] = static_cast<uint8_t>(sum[3] / area);
        }
    }
    return out;
}

std::vector<uint8_t> ImageBatchLoader::encodeRawFile(const ReducedImage& image) {
    // Negative sides are refused before the unsigned casts. The sizes must match the pixel data
    // exactly, as the encoder gets only a pointer and the sides: 426 x 240 needs 408960 bytes.
    if (image.width < 0 || image.height < 0 ||
        uint64_t(image.width) * uint64_t(image.height) * 4 != image.rgba.size()) {
        return {};
    }
    return ImageDecoding::encodeRaw(image.rgba.data(), image.width, image.height, 0);
}

bool ImageBatchLoader::isValidRawFile(const uint8_t* bytes, size_t length) {
    // The length test must precede the header check, which reads its 15 bytes unasked.
    return bytes && length >= RAW_HEADER_SIZE && length <= MAX_STORED_BYTES && isValidRawHeader(bytes, length);
}
