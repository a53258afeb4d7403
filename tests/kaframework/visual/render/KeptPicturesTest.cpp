// Decoded pictures kept for later loads: a later texture is lent the equal kept picture and gives it back where it
// would free its own pixels, a file written anew is decoded again, and nothing is kept of a file read once, outside
// the kept folders or past the limit.

#include "kaframework/visual/render/KeptPictures.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/Texture2D.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class KeptPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = brixtest::homePath("bundle");
        fs::create_directories(folder);
        KeptPictures::keepUnder({folder}, size_t(1) << 20);
    }
    void TearDown() override { KeptPictures::keepUnder({}, 0); }

    // A fixture picture copied into the folder under a name.
    std::string place(const std::string& fixture, const std::string& name) {
        const std::string path = folder + "/" + name;
        fs::copy_file(brixtest::fixturePath("images/" + fixture), path, fs::copy_options::overwrite_existing);
        return path;
    }
    static Texture2D* load(const std::string& path, Texture2DPixelFormat format = kTexture2DPixelFormat_RGBA8888) {
        return Texture2D::allocAndAutorelease()->initWithPath(KaString::createWithUtf8(path.c_str()), false, format);
    }
    // Two loads: a picture is kept at its file's second decode.
    static Texture2D* loadTwice(const std::string& path) {
        load(path);
        return load(path);
    }
    static std::vector<uint8_t> bytesOf(const Texture2D* t) {
        const uint8_t* p = static_cast<const uint8_t*>(t->pixels);
        return p ? std::vector<uint8_t>(p, p + t->byteSize) : std::vector<uint8_t>();
    }

    std::string folder;
};

TEST_F(KeptPicturesTest, ALaterLoadGetsAnEqualPictureInEachFormat) {
    struct Case {
        const char* fixture;
        Texture2DPixelFormat format;
    };
    const Case cases[] = {
        {"rgba8.png", kTexture2DPixelFormat_RGBA8888},
        {"rgba8.png", kTexture2DPixelFormat_RGBA4444},
        {"rgba.raw", kTexture2DPixelFormat_RGBA8888},
        {"lossless.webp", kTexture2DPixelFormat_RGBA8888},
    };
    size_t sum = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " as format " + std::to_string(c.format));
        const std::string path = place(c.fixture, c.fixture);
        Texture2D* first = load(path, c.format);
        ASSERT_NE(first->pixels, nullptr);
        Texture2D* second = load(path, c.format);
        ASSERT_NE(second->pixels, nullptr);
        EXPECT_NE(second->pixels, first->pixels);
        EXPECT_TRUE(second->ownsPixels);
        EXPECT_EQ(bytesOf(second), bytesOf(first));
        EXPECT_EQ(second->pixelFormat, first->pixelFormat);
        EXPECT_EQ(second->width, first->width);
        EXPECT_EQ(second->height, first->height);
        EXPECT_EQ(second->maxS, first->maxS);
        EXPECT_EQ(second->maxT, first->maxT);
        sum += first->byteSize;
    }
    // One picture per file and asked format: the 16-bit one of the PNG is kept beside the 32-bit one.
    EXPECT_EQ(KeptPictures::keptBytes(), sum);
}

// Textures of one kept picture share its pixels; each gives them back where it would free pixels of its own, and the
// picture outlives its keeping while a texture still holds it.
TEST_F(KeptPicturesTest, LentPixelsAreSharedAndOutliveTheirKeeping) {
    const std::string path = place("rgba8.png", "lent.png");
    const std::vector<uint8_t> decoded = bytesOf(loadTwice(path));
    ASSERT_FALSE(decoded.empty());
    const auto held = [&] {
        return kaAlloc<Texture2D>()->initWithPath(KaString::createWithUtf8(path.c_str()), false,
                                                  kTexture2DPixelFormat_RGBA8888);
    };
    Texture2D* a = held();
    Texture2D* b = held();
    ASSERT_NE(a->pixels, nullptr);
    EXPECT_EQ(a->pixels, b->pixels);
    EXPECT_TRUE(a->ownsPixels);
    const void* lent = a->pixels;

    KeptPictures::keepUnder({}, 0);
    EXPECT_EQ(KeptPictures::keptBytes(), 0u);
    EXPECT_EQ(bytesOf(b), decoded);
    release(a);
    EXPECT_EQ(bytesOf(b), decoded);
    release(b);
    // Nothing is lent any more; pixels never lent are never taken back.
    EXPECT_FALSE(KeptPictures::giveBack(lent));
    EXPECT_FALSE(KeptPictures::giveBack(nullptr));
    Texture2D* own = load(path);
    EXPECT_FALSE(KeptPictures::giveBack(own->pixels));
}

// The screen tests read the bundle through a folder of links made for each test.
TEST_F(KeptPicturesTest, AFileReadThroughALinkSharesThePictureOfItsTarget) {
    const std::string path = place("rgba8.png", "target.png");
    const std::vector<uint8_t> direct = bytesOf(loadTwice(path));
    const size_t kept = KeptPictures::keptBytes();
    ASSERT_GT(kept, 0u);
    const std::string links = brixtest::homePath("links");
    fs::create_directories(links);
    fs::create_symlink(path, links + "/linked.png");
    EXPECT_NE(KeptPictures::find(links + "/linked.png", kTexture2DPixelFormat_RGBA8888), nullptr);
    EXPECT_EQ(bytesOf(load(links + "/linked.png")), direct);
    EXPECT_EQ(KeptPictures::keptBytes(), kept);
}

TEST_F(KeptPicturesTest, AFileWrittenAnewIsDecodedAgain) {
    const std::string path = place("rgba8.png", "picture.png");
    const std::vector<uint8_t> before = bytesOf(loadTwice(path));
    ASSERT_GT(KeptPictures::keptBytes(), 0u);
    place("rgb8.png", "picture.png");
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
    const std::vector<uint8_t> after = bytesOf(load(path));
    const std::vector<uint8_t> fresh = bytesOf(load(brixtest::fixturePath("images/rgb8.png")));
    EXPECT_NE(after, before);
    EXPECT_EQ(after, fresh);
}

TEST_F(KeptPicturesTest, NothingIsKeptOfAFileReadOnceOutsideTheFoldersPastTheLimitOrWhenOff) {
    load(place("rgba8.png", "once.png"));
    EXPECT_EQ(KeptPictures::keptBytes(), 0u) << "a file read once";

    loadTwice(brixtest::fixturePath("images/rgba8.png"));
    EXPECT_EQ(KeptPictures::keptBytes(), 0u) << "a file outside the kept folders";

    // A sibling whose name starts like the folder is not below it.
    fs::create_directories(folder + "-other");
    fs::copy_file(brixtest::fixturePath("images/rgba8.png"), folder + "-other/p.png");
    loadTwice(folder + "-other/p.png");
    EXPECT_EQ(KeptPictures::keptBytes(), 0u) << "a sibling folder";

    KeptPictures::keepUnder({folder}, 100);
    loadTwice(place("rgba8.png", "big.png"));
    EXPECT_EQ(KeptPictures::keptBytes(), 0u) << "past the limit";

    KeptPictures::keepUnder({folder}, size_t(1) << 20);
    loadTwice(place("rgba8.png", "kept.png"));
    EXPECT_GT(KeptPictures::keptBytes(), 0u);
    KeptPictures::keepUnder({}, 0);
    EXPECT_EQ(KeptPictures::keptBytes(), 0u) << "turned off";
    EXPECT_EQ(KeptPictures::find(folder + "/kept.png", kTexture2DPixelFormat_RGBA8888), nullptr);
}

// The loading thread and the main thread load the same pictures at once.
TEST_F(KeptPicturesTest, TwoThreadsLoadingTheSameFilesGetEqualPictures) {
    // Made here: autoreleased objects belong to the main thread.
    KaString* a = KaString::createWithUtf8(place("rgba8.png", "a.png").c_str());
    KaString* b = KaString::createWithUtf8(place("lossless.webp", "b.webp").c_str());
    std::vector<uint8_t> seen[2][2];
    auto work = [&](int k) {
        for (int round = 0; round < 3; ++round) {
            Texture2D* ta = kaAlloc<Texture2D>()->initWithPath(a, false, kTexture2DPixelFormat_RGBA8888);
            Texture2D* tb = kaAlloc<Texture2D>()->initWithPath(b, false, kTexture2DPixelFormat_RGBA8888);
            seen[k][0] = bytesOf(ta);
            seen[k][1] = bytesOf(tb);
            release(ta);
            release(tb);
        }
    };
    std::thread other(work, 1);
    work(0);
    other.join();
    EXPECT_FALSE(seen[0][0].empty());
    EXPECT_EQ(seen[0][0], seen[1][0]);
    EXPECT_EQ(seen[0][1], seen[1][1]);
}

} // namespace
