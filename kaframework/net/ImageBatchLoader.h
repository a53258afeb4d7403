#pragma once
// ImageBatchLoader: one remote picture (a video tile's thumbnail) fetched through the shared batch loader into a
// file under the internal path, reduced to the screen and kept in the engine's raw image format, then handed to
// its delegate as an Image. A valid stored file is used without any network access.
// Checking the stored file and converting a download run on two worker queues; the stored file reaches the screen
// through OutsidePicture (read with a bound, decoded and reduced to the size the tile draws it at on the picture
// worker, decoded there again after a GL context loss), so the frame never decodes a thumbnail. The image reaches the
// delegate on the main thread. A failed download is tried again after a growing delay of frame time, a limited number
// of times.

#include "kaframework/net/BatchLoader.h"

#include <cstdint>
#include <string>
#include <vector>

class Image;
class Texture2D;
struct PngImage;

class ImageBatchLoaderDelegate {
public:
    // On the main thread; the image is autoreleased: a delegate that keeps it retains it.
    virtual void onImageLoaded(Image* image) = 0;

protected:
    ~ImageBatchLoaderDelegate() = default;
};

class ImageBatchLoader : public BatchLoader::Chunk {
public:
    // Failed downloads tried again at most this often, after RETRY_FIRST_DELAY seconds, doubling each time.
    static constexpr int MAX_RETRIES = 5;
    static constexpr float RETRY_FIRST_DELAY = 2.0f;

    // A picture reduced for the screen: pixels red, green, blue, alpha, rows top first.
    struct ReducedImage {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
    };

    // Stores the URL, the internal path of fileName and the delegate. A fileName that would leave the internal
    // folder (a separator, "." or "..") or an empty URL is refused: the object is released and null comes back.
    ImageBatchLoader* initWith(const KaString* url, const KaString* fileName, ImageBatchLoaderDelegate* delegate);
    void dealloc() override;
    const char* className() const override { return "ImageBatchLoader"; }

    // The stored file when it is valid, else a download through the shared batch loader.
    virtual void start();

    bool checkValid() override;
    KaString* getUrlPath() override { return url; }
    void downloadFinished(KaData* answer) override;
    void downloadFailed() override;
    // Another loader of the same file stored it while this one waited: the stored file is shown as if downloaded.
    void resultInPlace() override;

    // The block size for a picture width on a screen physicalWidth pixels wide: width x 1.5 / physicalWidth,
    // rounded half away from zero, at least 1.
    static int blockSize(int width, float physicalWidth);
    // Box-averages n x n blocks; each side is width / n (height / n) rounded down to an even number.
    static ReducedImage reduce(const PngImage& picture, int n);
    // The same over width x height pixels of blue, green, red, alpha, rows top first.
    static ReducedImage reduce(const uint8_t* bgra, int width, int height, int n);
    // The raw image file: 15-byte header (magic 1981, width, height, format 0, unpacked and packed sizes,
    // little-endian) and one zlib stream. Empty when compression fails.
    static std::vector<uint8_t> encodeRawFile(const ReducedImage& image);
    // The largest stored file taken: a reduced picture is a few hundred KiB.
    static constexpr uint64_t MAX_STORED_BYTES = 16u << 20;
    // Whether the bytes are a complete raw image file as encodeRawFile writes them, within MAX_STORED_BYTES.
    static bool isValidRawFile(const uint8_t* bytes, size_t length);
    // The same for a stored file, from its size and header alone (never read whole).
    static bool isValidRawFileAt(const std::string& path);

    // Not retained.
    ImageBatchLoaderDelegate* delegate = nullptr;
    // The largest size the picture is drawn at, in pixels (0 leaves that side free): the texture is reduced to it.
    float drawnWidth = 0;
    float drawnHeight = 0;
    // Owned.
    KaString* filePath = nullptr;
    KaString* url = nullptr;
    // Failed downloads since start.
    int failures = 0;

private:
    // The header's sizes agree with each other and with a file of length bytes.
    static bool isValidRawHeader(const uint8_t* header, uint64_t length);
    // Main thread, holding the loader's own reference: the stored file goes to the picture worker, and its
    // texture to the delegate when it lands; the reference is given up then.
    void showStoredFile(const std::string& path);
    void deliverTexture(Texture2D* texture);
};
