// Batch downloads and thumbnails: the reduction to the screen, the raw file and its validity, the serial queue,
// the stored file used without network, and failed downloads tried again after growing pauses of frame time.

#include "kaframework/net/BatchLoader.h"
#include "kaframework/net/ImageBatchLoader.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/render/PngDecoder.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/kaframework/net/NetTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

KaString* text(const std::string& s) {
    return KaString::fromNSString(s);
}

PngImage picture(int width, int height) {
    PngImage image;
    image.width = width;
    image.height = height;
    image.pixels = std::make_unique<uint8_t[]>(image.byteSize());
    return image;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ImageReduction, BlockSizeAndReducedSidesFollowTheScreen) {
    struct Case {
        int width, height;
        float screen;
        int n, reducedWidth, reducedHeight;
    };
    const Case cases[] = {
        {1280, 720, 640.0f, 3, 426, 240},   // 3.0
        {1280, 720, 1536.0f, 1, 1280, 720}, // 1.25 rounds down
        {101, 50, 1000.0f, 1, 100, 50},     // an odd side loses its last column
        {1000, 5, 500.0f, 3, 332, 0},       // less than 2n high: nothing left
        {100, 100, 60.0f, 3, 32, 32},       // 2.5 rounds away from zero
        {100, 100, 0.0f, 1, 100, 100},      // no screen known yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " on " << c.screen);
        int n = ImageBatchLoader::blockSize(c.width, c.screen);
        EXPECT_EQ(c.n, n);
        ImageBatchLoader::ReducedImage reduced = ImageBatchLoader::reduce(picture(c.width, c.height), n);
        EXPECT_EQ(c.reducedWidth, reduced.width);
        EXPECT_EQ(c.reducedHeight, reduced.height);
        EXPECT_EQ(size_t(c.reducedWidth) * c.reducedHeight * 4, reduced.rgba.size());
    }
}

TEST(ImageReduction, EachPixelIsItsBlocksTruncatedMeanInRedGreenBlueAlpha) {
    // 4 x 2 source, blue-green-red-alpha; 2 x 2 blocks give a 2 x 1 picture.
    PngImage source = picture(4, 2);
    const uint8_t bgra[8][4] = {{10, 20, 30, 255}, {11, 20, 30, 255}, {0, 0, 0, 0}, {0, 0, 0, 0},
                                {10, 21, 30, 254}, {10, 20, 31, 254}, {1, 2, 3, 4}, {1, 2, 3, 4}};
    std::memcpy(source.pixels.get(), bgra, sizeof bgra);
    ImageBatchLoader::ReducedImage reduced = ImageBatchLoader::reduce(source, 2);
    ASSERT_EQ(2, reduced.width);
    ASSERT_EQ(0, reduced.height & 1);
    // 1 x 2 blocks cannot be: a height of 2 / 2 = 1 rounds down to 0.
    EXPECT_EQ(0, reduced.height);

    PngImage tall = picture(4, 4);
    std::memcpy(tall.pixels.get(), bgra, sizeof bgra);
    std::memcpy(tall.pixels.get() + sizeof bgra, bgra, sizeof bgra);
    reduced = ImageBatchLoader::reduce(tall, 2);
    ASSERT_EQ(2, reduced.width);
    ASSERT_EQ(2, reduced.height);
    // Block (0, 0): red (30+30+30+31)/4 = 30.25, green 20.25, blue 10.25, alpha 254.5 -> 30, 20, 10, 254.
    EXPECT_EQ((std::vector<uint8_t>{30, 20, 10, 254}),
              std::vector<uint8_t>(reduced.rgba.begin(), reduced.rgba.begin() + 4));
    // Block (1, 0): red 6/4, green 4/4, blue 2/4, alpha 8/4 -> 1, 1, 0, 2.
    EXPECT_EQ((std::vector<uint8_t>{1, 1, 0, 2}),
              std::vector<uint8_t>(reduced.rgba.begin() + 4, reduced.rgba.begin() + 8));
}

TEST(ImageReduction, TheRawFileRoundTripsAndOnlyAWholeFileIsValid) {
    ImageBatchLoader::ReducedImage image;
    image.width = 2;
    image.height = 2;
    image.rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<uint8_t> file = ImageBatchLoader::encodeRawFile(image);
    ASSERT_GE(file.size(), 15u);
    EXPECT_EQ(0xBD, file[0]);
    EXPECT_EQ(0x07, file[1]);
    EXPECT_EQ(2, file[2]);
    EXPECT_EQ(2, file[4]);
    EXPECT_EQ(0, file[6]);
    EXPECT_EQ(16, file[7]);
    uint32_t packed = file[11] | (file[12] << 8) | (file[13] << 16) | (uint32_t(file[14]) << 24);
    EXPECT_EQ(file.size(), packed + 15u);
    std::vector<uint8_t> unpacked(16);
    uLongf size = 16;
    ASSERT_EQ(Z_OK, uncompress(unpacked.data(), &size, file.data() + 15, packed));
    EXPECT_EQ(image.rgba, unpacked);

    EXPECT_TRUE(ImageBatchLoader::isValidRawFile(file.data(), file.size()));
    std::vector<uint8_t> longer = file;
    longer.push_back(0);
    std::vector<uint8_t> badMagic = file;
    badMagic[0] = 0;
    std::vector<uint8_t> badSize = file;
    badSize[7] = 15;
    const std::pair<const char*, std::vector<uint8_t>> invalid[] = {
        {"truncated", std::vector<uint8_t>(file.begin(), file.end() - 1)},
        {"longer", longer},
        {"magic", badMagic},
        {"unpacked size", badSize},
        {"header only", std::vector<uint8_t>(file.begin(), file.begin() + 14)},
        {"empty", {}},
    };
    for (const auto& [name, bytes] : invalid) {
        EXPECT_FALSE(ImageBatchLoader::isValidRawFile(bytes.data(), bytes.size())) << name;
    }
    // A zero-height picture is still a whole file.
    ImageBatchLoader::ReducedImage empty;
    empty.width = 4;
    std::vector<uint8_t> flat = ImageBatchLoader::encodeRawFile(empty);
    EXPECT_TRUE(ImageBatchLoader::isValidRawFile(flat.data(), flat.size()));
}

// Counts the images it gets, on which thread, and keeps their sizes.
class ImageSink : public ImageBatchLoaderDelegate {
public:
    void onImageLoaded(Image* image) override {
        onMainThread = onMainThread && std::this_thread::get_id() == main;
        // The picture's own size: a texture's sides are rounded up to even.
        const Texture2D* t = image->texture;
        sizes.emplace_back(std::lround(t->width * t->maxS), std::lround(t->height * t->maxT));
        retain(image->texture);
        textures.push_back(image->texture);
    }
    ~ImageSink() {
        for (Texture2D* t : textures) {
            release(t);
        }
    }
    std::thread::id main = std::this_thread::get_id();
    bool onMainThread = true;
    std::vector<std::pair<int, int>> sizes;
    // Retained.
    std::vector<Texture2D*> textures;
};

class ImageBatchTest : public brixtest::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        savedScreen_ = ScreenSizeMgr::PHYSICAL_SCREEN;
        ScreenSizeMgr::PHYSICAL_SCREEN.x = 20.0f;
    }
    void TearDown() override {
        // Every retry still pending runs out, so nothing is left for the next test.
        brixtest::deliverUntil([] { return KaNative::MainThreadQueue::pendingCount() == 0; }, 30.0, 100.0f);
        for (ImageBatchLoader* l : loaders_) {
            release(l);
        }
        ScreenSizeMgr::PHYSICAL_SCREEN = savedScreen_;
        NetTest::TearDown();
    }

    ImageBatchLoader* thumbnail(const std::string& path, const std::string& file, ImageSink* sink) {
        ImageBatchLoader* l = kaAlloc<ImageBatchLoader>()->initWith(text(server.baseUrl() + path), text(file), sink);
        if (l) {
            loaders_.push_back(l);
        }
        return l;
    }

    brixtest::LoopbackHttpServer server;
    std::vector<ImageBatchLoader*> loaders_;
    Vector savedScreen_;
};

TEST_F(ImageBatchTest, APngIsStoredReducedAndHandedOverThenUsedWithoutNetwork) {
    // 13 x 7 on a screen 20 pixels wide: n = round(0.975) = 1, so 12 x 6.
    server.route("/thumb.png", brixtest::Answer::fixture("images/rgba8.png"));
    ImageSink sink;
    ImageBatchLoader* l = thumbnail("/thumb.png", "thumb_1.raw", &sink);
    ASSERT_NE(nullptr, l);
    l->start();
    ASSERT_TRUE(brixtest::deliverUntil([&] { return sink.sizes.size() == 1; }));
    EXPECT_EQ((std::pair<int, int>(12, 6)), sink.sizes[0]);
    EXPECT_TRUE(sink.onMainThread);
    std::string stored = readFile(KaNative::ApplicationFunctionality::internalPath("thumb_1.raw"));
    EXPECT_TRUE(ImageBatchLoader::isValidRawFile(reinterpret_cast<const uint8_t*>(stored.data()), stored.size()));
    EXPECT_TRUE(l->checkValid());

    // A second start takes the stored file: no request, the image from the ready queue.
    ImageBatchLoader* again = thumbnail("/thumb.png", "thumb_1.raw", &sink);
    again->start();
    ASSERT_TRUE(brixtest::deliverUntil([&] { return sink.sizes.size() == 2; }));
    EXPECT_EQ(1u, server.requestCount());
    EXPECT_EQ(sink.sizes[0], sink.sizes[1]);
}

// The stored picture reaches the tile through the one way in for outside pictures: reduced on the worker to the size
// the tile draws it at, and after a lost GL context decoded again on the worker, never on the frame.
TEST_F(ImageBatchTest, AStoredPictureLandsAtItsDrawnSizeAndALostContextRebuildsItOffTheFrame) {
    server.route("/thumb.png", brixtest::Answer::fixture("images/rgba8.png"));
    ImageSink sink;
    ImageBatchLoader* l = thumbnail("/thumb.png", "thumb_4.raw", &sink);
    ASSERT_NE(nullptr, l);
    l->drawnWidth = 6;
    l->drawnHeight = 6;
    l->start();
    ASSERT_TRUE(brixtest::deliverUntil([&] { return sink.sizes.size() == 1; }));
    // The stored 12 x 6 fitted into 6 x 6; the file keeps the screen's reduction for other tiles.
    EXPECT_EQ((std::pair<int, int>(6, 3)), sink.sizes[0]);
    const std::string path = KaNative::ApplicationFunctionality::internalPath("thumb_4.raw");
    const std::string stored = readFile(path);
    ASSERT_GE(stored.size(), 4u);
    EXPECT_EQ(12, static_cast<uint8_t>(stored[2]));

    // Another picture in the file shows when the rebuild decodes it.
    ImageBatchLoader::ReducedImage other;
    other.width = 4;
    other.height = 2;
    other.rgba.assign(4 * 2 * 4, 200);
    const std::vector<uint8_t> file = ImageBatchLoader::encodeRawFile(other);
    ASSERT_FALSE(file.empty());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    Texture2D* texture = sink.textures[0];
    texture->rebind();
    EXPECT_EQ(6, texture->width) << "nothing decoded on the main thread";
    ASSERT_TRUE(brixtest::deliverUntil([&] { return texture->width != 6; }));
    EXPECT_EQ(4, texture->width);
    EXPECT_EQ(2, texture->height);
}

// A stored file is judged by its size and header, never read whole: one past the bound whose header agrees with its
// size is not taken, so its picture is asked for again instead of being loaded.
TEST_F(ImageBatchTest, AStoredFileOverItsBoundIsNotTaken) {
    const uint64_t packed = ImageBatchLoader::MAX_STORED_BYTES;
    // 2048 x 2048 pixels unpacked, and a packed size that makes the file one byte over the bound with its header.
    std::string header = {char(0xBD), char(0x07), 0, 8, 0, 8, 0, 0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        header.push_back(static_cast<char>((packed - 14) >> (8 * i)));
    }
    const std::string path = KaNative::ApplicationFunctionality::internalPath("huge_1.raw");
    {
        std::ofstream out(path, std::ios::binary);
        out << header;
        out.seekp(static_cast<std::streamoff>(packed + 1 - 1));
        out.put(0);
    }
    ASSERT_EQ(packed + 1, std::filesystem::file_size(path));
    ImageSink sink;
    ImageBatchLoader* l = thumbnail("/huge.png", "huge_1.raw", &sink);
    ASSERT_NE(nullptr, l);
    EXPECT_FALSE(l->checkValid());
    EXPECT_FALSE(ImageBatchLoader::isValidRawFileAt(path));
}

TEST_F(ImageBatchTest, AnAnswerThatIsNoPngWritesNothingAndIsAskedForAgainNextTime) {
    server.route("/thumb.jpg", brixtest::Answer::fixture("images/colour.jpg"));
    ImageSink sink;
    brixtest::LogCapture log;
    ImageBatchLoader* l = thumbnail("/thumb.jpg", "thumb_2.raw", &sink);
    l->start();
    ASSERT_TRUE(brixtest::deliverUntil([&] { return l->retainCount == 1 && server.requestCount() == 1; }));
    EXPECT_FALSE(std::filesystem::exists(KaNative::ApplicationFunctionality::internalPath("thumb_2.raw")));
    EXPECT_TRUE(sink.sizes.empty());
    EXPECT_TRUE(log.contains("not a PNG"));
    l->start();
    // Until the second answer is handled too: a call still on its way at the end of the test would be dropped
    // with the loader it holds.
    ASSERT_TRUE(brixtest::deliverUntil([&] { return server.requestCount() == 2 && l->retainCount == 1; }));
}

// A PNG answer that the one decoder of outside pictures cannot read writes nothing, and one line names the picture.
TEST_F(ImageBatchTest, APngAnswerThatDoesNotDecodeWritesNothingAndIsNamedInOneLine) {
    const std::string png = readFile(brixtest::fixturePath("images/rgba8.png"));
    ASSERT_GT(png.size(), 60u);
    server.route("/broken.png", brixtest::Answer::text(png.substr(0, png.size() * 2 / 3)));
    ImageSink sink;
    brixtest::LogCapture log;
    ImageBatchLoader* l = thumbnail("/broken.png", "broken_1.raw", &sink);
    l->start();
    ASSERT_TRUE(brixtest::deliverUntil([&] { return l->retainCount == 1 && server.requestCount() == 1; }));
    EXPECT_FALSE(std::filesystem::exists(KaNative::ApplicationFunctionality::internalPath("broken_1.raw")));
    EXPECT_TRUE(sink.sizes.empty());
    EXPECT_TRUE(log.contains("/broken.png did not decode")) << "the line names the picture";
}

TEST_F(ImageBatchTest, FailedDownloadsWaitGrowingFrameTimeAndGiveUpAtTheLimit) {
    server.route("/down.png", brixtest::Answer::text("busy", 500));
    ImageSink sink;
    brixtest::LogCapture log;
    ImageBatchLoader* l = thumbnail("/down.png", "thumb_3.raw", &sink);
    l->start();
    ASSERT_TRUE(brixtest::deliverUntil([&] { return l->failures == 1; }));
    EXPECT_EQ(1u, server.requestCount());
    // Without frame time nothing is tried again: no busy loop while offline.
    for (int i = 0; i < 50; ++i) {
        KaNative::MainThreadQueue::deliver(0.0f);
    }
    EXPECT_EQ(1u, server.requestCount());
    // The pauses double: 2 s, 4 s, 8 s, 16 s, 32 s of frame time.
    float pause = ImageBatchLoader::RETRY_FIRST_DELAY;
    for (int attempt = 2; attempt <= ImageBatchLoader::MAX_RETRIES + 1; ++attempt) {
        KaNative::MainThreadQueue::deliver(pause * 0.9f);
        EXPECT_EQ(size_t(attempt - 1), server.requestCount()) << "attempt " << attempt << " came early";
        KaNative::MainThreadQueue::deliver(pause * 0.1f + 0.01f);
        ASSERT_TRUE(brixtest::deliverUntil([&] { return server.requestCount() == size_t(attempt); }));
        ASSERT_TRUE(brixtest::deliverUntil([&] { return KaNative::Http::inFlightCount() == 0; }));
        pause *= 2.0f;
    }
    ASSERT_TRUE(brixtest::deliverUntil([&] { return log.contains("Gave up downloading"); }));
    EXPECT_TRUE(log.contains("/down.png"));
    KaNative::MainThreadQueue::deliver(1000.0f);
    EXPECT_EQ(size_t(ImageBatchLoader::MAX_RETRIES + 1), server.requestCount());
    EXPECT_TRUE(sink.sizes.empty());
}

TEST_F(ImageBatchTest, AFailureThenASuccessDeliversTheImage) {
    server.routeSequence("/flaky.png",
                         {brixtest::Answer::text("busy", 500), brixtest::Answer::fixture("images/rgba8.png")});
    ImageSink sink;
    ImageBatchLoader* l = thumbnail("/flaky.png", "thumb_4.raw", &sink);
    l->start();
    ASSERT_TRUE(brixtest::deliverUntil([&] { return sink.sizes.size() == 1; }, 30.0, 0.5f));
    EXPECT_EQ(2u, server.requestCount());
}

TEST_F(ImageBatchTest, FileNamesThatWouldLeaveTheCachesFolderAreRefused) {
    ImageSink sink;
    brixtest::LogCapture log;
    for (const char* name : {"../escape.raw", "a/b.raw", "..", ".", "", "a\\b.raw"}) {
        EXPECT_EQ(nullptr, thumbnail("/x.png", name, &sink)) << name;
    }
    EXPECT_NE(nullptr, thumbnail("/x.png", "..raw", &sink));
    EXPECT_EQ(0u, server.requestCount());
}

// A chunk that counts its callbacks and can turn valid meanwhile.
class CountingChunk : public BatchLoader::Chunk {
public:
    bool checkValid() override { return valid; }
    KaString* getUrlPath() override { return url; }
    void downloadFinished(KaData*) override { ++finished; }
    void downloadFailed() override { ++failed; }
    void resultInPlace() override { ++inPlace; }
    void dealloc() override {
        releaseAndNull(url);
        BatchLoader::Chunk::dealloc();
    }

    KaString* url = nullptr;
    bool valid = false;
    int finished = 0;
    int failed = 0;
    int inPlace = 0;
};

TEST_F(ImageBatchTest, DownloadsRunOneAtATimeAndAChunkValidByItsTurnIsToldInsteadOfFetched) {
    brixtest::Answer held = brixtest::Answer::text("a");
    held.hold = true;
    server.route("/a", held);
    server.route("/b", brixtest::Answer::text("b"));
    server.route("/c", brixtest::Answer::text("c", 404));
    BatchLoader* batch = BatchLoader::newBatchLoader();
    CountingChunk* chunks[3];
    const char* paths[3] = {"/a", "/b", "/c"};
    for (int i = 0; i < 3; ++i) {
        chunks[i] = kaAlloc<CountingChunk>();
        chunks[i]->init();
        retainInto(chunks[i]->url, text(server.baseUrl() + paths[i]));
        batch->add(chunks[i]);
    }
    ASSERT_TRUE(brixtest::deliverUntil([&] { return server.requestCount() == 1; }));
    EXPECT_TRUE(batch->busy);
    EXPECT_EQ(2, batch->queue->count());
    // The second chunk's result appears meanwhile: its turn tells it so, and fetches nothing.
    chunks[1]->valid = true;
    server.releaseHeld();
    ASSERT_TRUE(brixtest::deliverUntil([&] { return chunks[2]->failed == 1; }));
    EXPECT_EQ(1, chunks[0]->finished);
    EXPECT_EQ(0, chunks[1]->finished + chunks[1]->failed);
    EXPECT_EQ(1, chunks[1]->inPlace);
    EXPECT_EQ(0, chunks[0]->inPlace + chunks[2]->inPlace);
    EXPECT_EQ(2u, server.requestCount());
    EXPECT_FALSE(batch->busy);
    EXPECT_EQ(0, batch->queue->count());
    for (CountingChunk* chunk : chunks) {
        release(chunk);
    }
    release(batch);
}

// A list shown, closed before its pictures came and shown again queues a second loader of each picture behind the
// first: the second's turn finds the file the first stored, and its tile gets the picture all the same.
TEST_F(ImageBatchTest, ALoaderWhosePictureAnotherStoredWhileItWaitedStillHandsItOver) {
    brixtest::Answer held = brixtest::Answer::fixture("images/rgba8.png");
    held.hold = true;
    server.route("/first.png", held);
    server.route("/other.png", held);
    ImageSink early;
    ImageSink late;
    ImageBatchLoader* first = thumbnail("/first.png", "first.raw", &early);
    ImageBatchLoader* other = thumbnail("/other.png", "other.raw", &early);
    ImageBatchLoader* again = thumbnail("/first.png", "first.raw", &late);
    ASSERT_TRUE(first && other && again);
    for (ImageBatchLoader* l : {first, other, again}) {
        l->start();
    }
    ASSERT_TRUE(brixtest::deliverUntil([&] { return server.requestCount() == 1; }));
    // The first picture lands and is stored while the second download is held.
    server.releaseHeld();
    ASSERT_TRUE(brixtest::deliverUntil([&] { return early.sizes.size() == 1 && server.requestCount() == 2; }));
    ASSERT_TRUE(again->checkValid());
    server.releaseHeld();
    ASSERT_TRUE(brixtest::deliverUntil([&] { return early.sizes.size() == 2 && late.sizes.size() == 1; }))
        << "the loader queued behind its file's first download gets no picture";
    EXPECT_EQ(2u, server.requestCount());
    EXPECT_EQ(early.sizes[0], late.sizes[0]);
}

} // namespace

// Whether a stored picture is whole is told by its header and its size alone, on the main thread: a file larger
// than any the main thread may read (2 GiB here, sparse) is judged without reading it; a size that differs from
// the header's by a byte, a wrong mark or no file is no stored picture.
TEST_F(ImageBatchTest, AStoredPictureIsJudgedByItsHeaderAndSizeAlone) {
    ImageSink sink;
    ImageBatchLoader* l = thumbnail("/big.png", "big.raw", &sink);
    ASSERT_NE(nullptr, l);
    const std::string path = KaNative::ApplicationFunctionality::internalPath("big.raw");
    // Magic 1981, 2048 x 2048 pixels, format 0, unpacked and packed sizes, little-endian.
    auto header = [](uint32_t packed, uint16_t magic) {
        const uint32_t unpacked = 2048u * 2048u * 4u;
        const uint8_t bytes[15] = {static_cast<uint8_t>(magic),
                                   static_cast<uint8_t>(magic >> 8),
                                   0x00,
                                   0x08,
                                   0x00,
                                   0x08,
                                   0,
                                   static_cast<uint8_t>(unpacked),
                                   static_cast<uint8_t>(unpacked >> 8),
                                   static_cast<uint8_t>(unpacked >> 16),
                                   static_cast<uint8_t>(unpacked >> 24),
                                   static_cast<uint8_t>(packed),
                                   static_cast<uint8_t>(packed >> 8),
                                   static_cast<uint8_t>(packed >> 16),
                                   static_cast<uint8_t>(packed >> 24)};
        return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
    };
    // Sparse files: the check must judge them without reading what follows the header.
    const uint32_t packed = static_cast<uint32_t>(ImageBatchLoader::MAX_STORED_BYTES) - 15u;
    const uint32_t overBound = static_cast<uint32_t>(ImageBatchLoader::MAX_STORED_BYTES);
    struct Case {
        const char* name;
        uint16_t magic;
        uint32_t packed;
        uintmax_t size;
        bool valid;
    };
    const Case cases[] = {
        {"whole, at the bound", 1981, packed, packed + 15u, true},
        {"a byte short", 1981, packed, packed + 14u, false},
        {"a byte long", 1981, packed, packed + 16u, false},
        {"another mark", 1982, packed, packed + 15u, false},
        {"whole but over the bound", 1981, overBound, overBound + 15u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << header(c.packed, c.magic);
        std::filesystem::resize_file(path, c.size);
        EXPECT_EQ(c.valid, l->checkValid());
    }
    std::filesystem::remove(path);
    EXPECT_FALSE(l->checkValid());
}
