// The movie decoder and player over the sample clips: every picture and the sound come out in order, the first
// picture shows what was drawn, and broken, oversized, foreign or crafted input (the fuzz seeds) ends the movie with
// one log line, within bounded memory and time; the threaded player opens on its worker, and goes without waiting
// for it.

#include "kaframework/media/MovieDecoder.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/Threads.h"
#include "kaframework/media/MoviePlayer.h"
#include "kaframework/media/MovieStream.h"
#include "tests/kaframework/media/ClipMaker.h"
#include "tests/kaframework/media/IndexFirst.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using media::MovieDecoder;
using media::MovieFrame;
using media::MovieLimits;
using media::MoviePlayer;
using media::MovieSound;

const std::string kClips = BRIX_CARTOON_CLIPS;
const std::string kCrafted = BRIX_CRAFTED_MOVIES;

// The largest single block asked of the allocator while a watch runs (sanitized builds count it; others say 0).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRIX_COUNTS_ALLOCATIONS 1
#endif
#endif
#ifdef BRIX_COUNTS_ALLOCATIONS
} // namespace
#include <sanitizer/allocator_interface.h>
namespace {
std::atomic<bool> gWatching{false};
std::atomic<size_t> gLargestBlock{0};

void noteBlock(const volatile void*, size_t size) {
    if (!gWatching.load()) {
        return;
    }
    size_t seen = gLargestBlock.load();
    while (size > seen && !gLargestBlock.compare_exchange_weak(seen, size)) {
    }
}

void forgetBlock(const volatile void*) {}
#endif

class LargestBlockWatch {
public:
    LargestBlockWatch() {
#ifdef BRIX_COUNTS_ALLOCATIONS
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(noteBlock, forgetBlock) != 0;
        (void)installed;
        gLargestBlock = 0;
        gWatching = true;
#endif
    }
    ~LargestBlockWatch() {
        stop();
    }
    size_t stop() {
#ifdef BRIX_COUNTS_ALLOCATIONS
        gWatching = false;
        return gLargestBlock.load();
#else
        return 0;
#endif
    }
};

std::vector<uint8_t> movieBytes(const std::string& name) {
    std::ifstream in(kClips + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct DecodedMovie {
    int pictures = 0;
    size_t soundSamples = 0;
    bool ordered = true;
    MovieFrame first;
    std::vector<double> stamps;
};

DecodedMovie decodeAll(MovieDecoder& decoder) {
    DecodedMovie out;
    MovieFrame frame;
    MovieSound sound;
    double last = -1;
    for (int guard = 0; guard < 100000; ++guard) {
        const MovieDecoder::Step step = decoder.next(frame, sound);
        if (step == MovieDecoder::Step::End) {
            break;
        }
        if (step == MovieDecoder::Step::Sound) {
            out.soundSamples += sound.samples.size() / static_cast<size_t>(sound.channels);
            continue;
        }
        if (out.pictures++ == 0) {
            out.first = frame;
        }
        out.ordered = out.ordered && frame.pts > last;
        last = frame.pts;
        out.stamps.push_back(frame.pts);
    }
    return out;
}

struct RGB {
    int r, g, b;
};

RGB pictureAt(const MovieFrame& f, int x, int y) {
    const uint8_t* p = &f.rgba[(static_cast<size_t>(y) * f.width + x) * 4];
    return {p[0], p[1], p[2]};
}

void expectNear(RGB actual, RGB expected, const char* where) {
    EXPECT_NEAR(actual.r, expected.r, 12) << where;
    EXPECT_NEAR(actual.g, expected.g, 12) << where;
    EXPECT_NEAR(actual.b, expected.b, 12) << where;
}

TEST(MovieDecoder, SampleClipsGiveEveryPictureInOrderWithTheirSound) {
    const struct {
        const char* file;
        int pictures;
        double seconds;
    } clips[] = {{"cartoon_meadow.mp4", 72, 3},
                 {"cartoon_night.mp4", 72, 3},
                 {"cartoon_sea.mp4", 72, 3},
                 {"bumper_sponsor.mp4", 24, 1},
                 {"ad_clip.mp4", 48, 2}};
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.file);
        MovieDecoder decoder;
        ASSERT_TRUE(decoder.openFile(kClips + "/" + clip.file));
        EXPECT_EQ(640, decoder.width());
        EXPECT_EQ(360, decoder.height());
        EXPECT_TRUE(decoder.hasSound());
        EXPECT_NEAR(24.0, decoder.frameRate(), 0.01);
        const DecodedMovie movie = decodeAll(decoder);
        EXPECT_FALSE(decoder.failed()) << decoder.error();
        EXPECT_EQ(clip.pictures, movie.pictures);
        EXPECT_TRUE(movie.ordered);
        EXPECT_DOUBLE_EQ(0.0, movie.first.pts);
        // The encoder pads the last sound frame and adds its priming samples.
        EXPECT_GE(movie.soundSamples, static_cast<size_t>(clip.seconds * 22050) - 1024);
        EXPECT_LE(movie.soundSamples, static_cast<size_t>(clip.seconds * 22050) + 3 * 1024);
    }
}

TEST(MovieDecoder, FirstPictureShowsTheMeadow) {
    MovieDecoder decoder;
    ASSERT_TRUE(decoder.openFile(kClips + "/cartoon_meadow.mp4"));
    const DecodedMovie movie = decodeAll(decoder);
    ASSERT_EQ(640, movie.first.width);
    ASSERT_EQ(360, movie.first.height);
    expectNear(pictureAt(movie.first, 20, 20), {115, 191, 242}, "sky");
    expectNear(pictureAt(movie.first, 560, 60), {255, 217, 51}, "sun");
    expectNear(pictureAt(movie.first, 320, 330), {77, 178, 64}, "grass");
    // The creature sits on the grass at x 120 at the start of its first bounce, squashed.
    expectNear(pictureAt(movie.first, 120, 250), {230, 51, 51}, "creature");
    EXPECT_EQ(255, movie.first.rgba[3]);
}

TEST(MovieDecoder, BrokenForeignOrOversizedInputEndsWithOneLogLine) {
    const std::vector<uint8_t> clip = movieBytes("cartoon_night.mp4");
    ASSERT_GT(clip.size(), 10000u);
    std::vector<uint8_t> corrupt = clip;
    for (size_t i = clip.size() / 3; i < clip.size() / 3 + 4000; i += 7) {
        corrupt[i] ^= 0x5a;
    }
    const std::vector<uint8_t> garbage(5000, 0xab);
    const std::string png = "\x89PNG\r\n\x1a\n";
    MovieLimits small;
    small.maxWidth = 320;
    small.maxHeight = 240;
    MovieLimits tiny;
    tiny.maxFileBytes = 1000;
    MovieLimits fewPackets;
    fewPackets.maxPackets = 10;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        MovieLimits limits;
        bool opens;
    } cases[] = {
        {"cut inside its index", std::vector<uint8_t>(clip.begin(), clip.begin() + 200), {}, false},
        {"head only", std::vector<uint8_t>(clip.begin(), clip.begin() + 40), {}, false},
        {"empty", {}, {}, false},
        {"garbage", garbage, {}, false},
        {"a picture, not a movie", std::vector<uint8_t>(png.begin(), png.end()), {}, false},
        {"larger than the picture limit", clip, small, false},
        {"larger than the file limit", clip, tiny, false},
        {"more packets than the limit", clip, fewPackets, true},
        {"corrupt middle", corrupt, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        brixtest::LogCapture log;
        MovieDecoder decoder(c.limits);
        EXPECT_EQ(c.opens, decoder.openBytes(c.bytes.data(), c.bytes.size()));
        const DecodedMovie movie = decodeAll(decoder);
        EXPECT_LE(movie.pictures, 72);
        if (!c.opens || decoder.failed()) {
            EXPECT_EQ(1u, log.lines().size());
            EXPECT_FALSE(decoder.error().empty());
        }
    }
}

// A clip whose pictures claim a codec we do not play is refused before anything is probed: no decoder of that
// codec is ever opened or fed (the libraries' own lines, at the debug level, name none), while a broken clip of a
// codec we play shows that its decoder's lines do come through.
TEST(MovieDecoder, AForeignPictureCodecIsRefusedBeforeItsDecoderOpens) {
    const std::vector<uint8_t> clip = movieBytes("cartoon_sea.mp4");
    std::string foreign(clip.begin(), clip.end());
    const size_t entry = foreign.find("avc1", foreign.find("stsd"));
    ASSERT_NE(std::string::npos, entry);
    foreign.replace(entry, 4, "jpeg");
    std::vector<uint8_t> corrupt = clip;
    for (size_t i = clip.size() / 3; i < clip.size() / 3 + 4000; i += 7) {
        corrupt[i] ^= 0x5a;
    }
    const KaLog::Level level = KaLog::level();
    KaLog::setLevel(KaLog::Level::Debug);
    {
        brixtest::LogCapture log;
        MovieDecoder decoder;
        EXPECT_FALSE(decoder.openBytes(reinterpret_cast<const uint8_t*>(foreign.data()), foreign.size()));
        EXPECT_TRUE(log.contains("picture codec mjpeg is not one we play"));
        EXPECT_FALSE(log.contains("Movie library (mjpeg)")) << testing::PrintToString(log.lines());
    }
    {
        brixtest::LogCapture log;
        MovieDecoder decoder;
        ASSERT_TRUE(decoder.openBytes(corrupt.data(), corrupt.size()));
        decodeAll(decoder);
        EXPECT_TRUE(log.contains("Movie library (h264)")) << testing::PrintToString(log.lines());
    }
    KaLog::setLevel(level);
}

// The fuzz seeds made from the sample bumper: each ends cleanly, its pictures within the limits, with at most one
// log line; none makes the libraries allocate a block larger than a picture's worth of tables.
TEST(MovieDecoder, CraftedClipsEndCleanlyWithinBoundedMemoryAndTime) {
    const struct {
        const char* file;
        bool opens;
        const char* logged; // "" = nothing
        int pictures;       // the most pictures it gives
    } cases[] = {
        // Sample tables claiming 80 million pictures: no multi-gigabyte index is built.
        {"huge_index.mp4", false, "", 0},
        // Pictures 100,000 s apart, and a picture track whose timescale is 1: the pictures come one step apart.
        {"picture_gaps.mp4", true, "", 24},
        {"timescale_one.mp4", true, "", 24},
        // A picture track without a sample: unplayable, said once.
        {"no_picture.mp4", true, "no picture in it", 0},
        // An 8K picture claimed by the container is refused before the probe decodes anything.
        {"huge_picture.mp4", false, "7680x4320 is outside the limits", 0},
        // The index first, the file cut in the middle of its pictures: the early end is said.
        {"truncated.mp4", true, "the file may be truncated", 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        brixtest::LogCapture log;
        LargestBlockWatch watch;
        MovieDecoder decoder;
        const bool opened = decoder.openFile(kCrafted + "/" + c.file);
        const DecodedMovie movie = decodeAll(decoder);
        EXPECT_LT(watch.stop(), size_t(64) << 20);
        if (c.opens) {
            EXPECT_TRUE(opened) << decoder.error();
        }
        EXPECT_LE(movie.pictures, c.pictures);
        EXPECT_TRUE(movie.ordered);
        EXPECT_LE(log.lines().size(), 1u) << testing::PrintToString(log.lines());
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        if (movie.pictures > 0) {
            // Gaps are under a second, so the pictures end within a second each of clock.
            EXPECT_LT(movie.stamps.back(), movie.pictures * 1.0);
        }
    }
}

// A picture stamp may not move the clock further than a second past the one before, and a movie ends at its
// length limit with one line.
TEST(MovieDecoder, PictureStampsAreClampedAndTheLengthIsBounded) {
    for (const char* file : {"picture_gaps.mp4", "timescale_one.mp4"}) {
        SCOPED_TRACE(file);
        MovieDecoder decoder;
        ASSERT_TRUE(decoder.openFile(kCrafted + "/" + file));
        MovieFrame frame;
        MovieSound sound;
        double last = 0;
        int pictures = 0;
        while (decoder.next(frame, sound) != MovieDecoder::Step::End) {
            if (frame.pts > 0 || pictures > 0) {
                EXPECT_LE(frame.pts - last, 1.0);
            }
            last = frame.pts;
            ++pictures;
        }
        EXPECT_GT(pictures, 0);
        EXPECT_LE(last, 24.0);
    }
    brixtest::LogCapture log;
    MovieLimits short_;
    short_.maxSeconds = 0.5;
    MovieDecoder decoder(short_);
    ASSERT_TRUE(decoder.openFile(kClips + "/ad_clip.mp4"));
    const DecodedMovie movie = decodeAll(decoder);
    EXPECT_EQ(13, movie.pictures); // 0 .. 12/24 s
    EXPECT_TRUE(decoder.failed());
    EXPECT_TRUE(log.contains("longer than 0.5 seconds"));
    EXPECT_EQ(1u, log.lines().size());
}

// The converter writes whole vector words: a picture of any width (odd, tiny, not a multiple of 16 or 32) or height
// comes out whole, its two halves where they were drawn, and nothing is written past the buffer it was given (the
// decoder's guard after it would end the movie with a line). Up to the tall intro's size, the largest admitted.
TEST(MovieDecoder, PicturesOfEveryWidthComeOutWholeAndInsideTheirBuffer) {
    const struct {
        int width, height;
    } sizes[] = {{2, 2},   {3, 3},   {4, 4},   {5, 7},   {6, 2},     {10, 6},    {17, 9},     {18, 4},
                 {33, 31}, {322, 2}, {330, 8}, {334, 8}, {2048, 16}, {16, 2048}, {1536, 2048}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        brixtest::ClipShape shape;
        shape.width = size.width;
        shape.height = size.height;
        const std::string path = brixtest::homePath("clip.mkv");
        std::string error;
        ASSERT_TRUE(brixtest::makeClip(path, shape, error)) << error;
        brixtest::LogCapture log;
        MovieDecoder decoder;
        ASSERT_TRUE(decoder.openFile(path)) << decoder.error();
        const DecodedMovie movie = decodeAll(decoder);
        EXPECT_FALSE(decoder.failed()) << decoder.error();
        EXPECT_TRUE(log.lines().empty()) << testing::PrintToString(log.lines());
        ASSERT_EQ(3, movie.pictures);
        const MovieFrame& f = movie.first;
        EXPECT_EQ((size.width + 1) & ~1, f.width);
        EXPECT_EQ((size.height + 1) & ~1, f.height);
        ASSERT_EQ(static_cast<size_t>(f.width) * static_cast<size_t>(f.height) * 4, f.rgba.size());
        if (size.width >= 10 && size.height >= 4) {
            // Away from the edge between the halves, which the encoder blurs.
            expectNear(pictureAt(f, 1, f.height / 2), {255, 0, 0}, "left");
            expectNear(pictureAt(f, f.width - 2, f.height / 2), {0, 0, 255}, "right");
            expectNear(pictureAt(f, f.width - 2, f.height - 1), {0, 0, 255}, "last row");
        }
    }
}

// A stamp a second or more past the picture before is not believed, nor a first picture stamped a second or more
// into the clip (the player's clock waits for the first picture: it would show nothing, without its loading ring, for
// that long): the first is shown at once and the rest one step apart.
TEST(MovieDecoder, FarStampsAndALateFirstPictureMoveOnByOneStep) {
    const double step = 1.0 / 24;
    const struct {
        const char* what;
        double stamp, last, shown;
    } cases[] = {
        {"the first at the start", 0.0, -1, 0.0},
        {"the first just in", 0.5, -1, 0.5},
        {"the first stamped 1000 s", 1000.0, -1, 0.0},
        {"the first a second in", 1.0, -1, 0.0},
        {"the first before the start", -0.08, -1, 0.0},
        {"the first unstamped", NAN, -1, 0.0},
        {"in time", 0.75, 0.5, 0.75},
        {"just under a second later", 1.499, 0.5, 1.499},
        {"exactly a second later", 1.5, 0.5, 0.5 + step},
        {"1000 s later", 1000.5, 0.5, 0.5 + step},
        {"unstamped", NAN, 0.5, 0.5 + step},
        {"infinite", INFINITY, 0.5, 0.5 + step},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.shown, MovieDecoder::pictureTime(c.stamp, c.last, step)) << c.what;
    }
}

// A movie still downloading opens and gives its first pictures from what has come (its index first); a download
// that fails then ends it, without a line of its own (the download's owner says it).
TEST(MovieDecoder, AStreamPlaysFromWhatHasComeAndEndsWithItsDownload) {
    const std::vector<uint8_t> whole = movieBytes("cartoon_sea.mp4");
    const std::string clip = brixtest::indexFirst(std::string(whole.begin(), whole.end()));
    auto stream = std::make_shared<media::MovieStream>(size_t(64) << 20);
    ASSERT_TRUE(stream->append(clip.data(), clip.size() / 2));
    brixtest::LogCapture log;
    MovieDecoder decoder;
    ASSERT_TRUE(decoder.openStream(stream, "sea.mp4"));
    MovieFrame frame;
    MovieSound sound;
    MovieDecoder::Step step = MovieDecoder::Step::Sound;
    while (step == MovieDecoder::Step::Sound) {
        step = decoder.next(frame, sound);
    }
    ASSERT_EQ(MovieDecoder::Step::Picture, step);
    EXPECT_EQ(640, frame.width);
    stream->finish(false);
    const DecodedMovie rest = decodeAll(decoder);
    EXPECT_GT(rest.pictures, 0);
    EXPECT_LT(rest.pictures, 71);
    EXPECT_FALSE(decoder.failed());
    EXPECT_TRUE(log.lines().empty()) << testing::PrintToString(log.lines());
}

TEST(MovieDecoder, MissingFileIsRefused) {
    brixtest::LogCapture log;
    MovieDecoder decoder;
    EXPECT_FALSE(decoder.openFile(kClips + "/no_such_clip.mp4"));
    EXPECT_TRUE(log.contains("no such file"));
    MovieFrame frame;
    MovieSound sound;
    EXPECT_EQ(MovieDecoder::Step::End, decoder.next(frame, sound));
}

TEST(MoviePlayer, FrameClockShowsEachPictureAtItsTimeAndEnds) {
    MoviePlayer::Options options;
    options.threaded = false;
    options.sound = false;
    MoviePlayer player(options);
    ASSERT_TRUE(player.openFile(kClips + "/ad_clip.mp4"));
    EXPECT_EQ(nullptr, player.texture());
    player.update(0);
    ASSERT_NE(nullptr, player.texture());
    EXPECT_EQ(1, player.picturesShown());
    // Two frames of the loop per picture (60 Hz against 24 pictures a second, give or take).
    for (int i = 0; i < 30; ++i) {
        player.update(1.0f / 60);
    }
    EXPECT_EQ(13, player.picturesShown()); // pictures at 0, 1/24 ... 12/24 <= 0.5 s
    player.pause();
    player.update(1.0f);
    EXPECT_EQ(13, player.picturesShown());
    player.resume();
    int frames = 0;
    while (!player.ended() && frames < 1000) {
        player.update(1.0f / 60);
        ++frames;
    }
    EXPECT_TRUE(player.ended());
    EXPECT_EQ(48, player.picturesShown());
    EXPECT_NEAR(2.0, player.clock(), 0.02);
    EXPECT_NEAR(2.0, player.duration(), 0.1);
}

TEST(MoviePlayer, WorkerDecodesAheadUntilTheEnd) {
    MoviePlayer player;
    ASSERT_TRUE(player.openFile(kClips + "/bumper_sponsor.mp4"));
    for (int i = 0; i < 1000000 && !player.ended(); ++i) {
        player.update(1.0f / 240);
        std::this_thread::yield();
    }
    EXPECT_TRUE(player.ended());
    EXPECT_GE(player.picturesShown(), 1);
    EXPECT_LE(player.picturesShown(), 24);
}

// Threaded, opening and probing happen on the worker: the call only hands the movie over, the clock waits while it
// loads, and a movie that cannot be played (or holds no picture) is found unplayable there and ends.
TEST(MoviePlayer, ThreadedOpenRunsOnTheWorkerAndReportsUnplayableMovies) {
    const std::vector<uint8_t> garbage(100, 1);
    std::ifstream in(kCrafted + "/no_picture.mp4", std::ios::binary);
    const std::vector<uint8_t> noPicture{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const std::vector<uint8_t>* bytes : {&garbage, &noPicture}) {
        brixtest::LogCapture log;
        MoviePlayer::Options options;
        options.sound = false;
        MoviePlayer player(options);
        EXPECT_TRUE(player.openBytes(bytes->data(), bytes->size()));
        for (int i = 0; i < 1000000 && player.loading(); ++i) {
            std::this_thread::yield();
        }
        EXPECT_FALSE(player.loading());
        EXPECT_TRUE(player.unplayable());
        player.update(1.0f / 60);
        EXPECT_TRUE(player.ended());
        EXPECT_TRUE(player.failed());
        EXPECT_EQ(0.0, player.clock());
        EXPECT_EQ(1u, log.lines().size());
    }
    MoviePlayer player;
    ASSERT_TRUE(player.openFile(kClips + "/bumper_sponsor.mp4"));
    while (player.loading()) {
        player.update(1.0f / 60);
        // Still loading after the update, so it was loading all through it; the worker may finish between the
        // check above and the update, and then the clock rightly runs.
        if (player.loading()) {
            EXPECT_EQ(0.0, player.clock());
        }
        std::this_thread::yield();
    }
    EXPECT_FALSE(player.unplayable());
    player.update(0);
    EXPECT_EQ(640, player.width());
}

// A player goes (a screen closed mid-movie) inside a frame, where the main thread waits for no other thread (a wait
// there stops the test run): its worker is told to stop and ends on its own, keeping what it uses until then, while
// it opens, while it waits for room ahead, and while it waits for a download's next bytes.
TEST(MoviePlayer, APlayerGoesInAFrameWithoutWaitingForItsWorker) {
    enum class Moment { Opening, WaitingForRoom, WaitingForBytes };
    const std::vector<uint8_t> whole = movieBytes("cartoon_sea.mp4");
    const std::string clip = brixtest::indexFirst(std::string(whole.begin(), whole.end()));
    for (Moment moment : {Moment::Opening, Moment::WaitingForRoom, Moment::WaitingForBytes}) {
        SCOPED_TRACE(static_cast<int>(moment));
        auto stream = std::make_shared<media::MovieStream>(size_t(64) << 20);
        {
            KaNative::MainThread::Frame frame;
            auto player = std::make_unique<MoviePlayer>();
            if (moment == Moment::WaitingForBytes) {
                ASSERT_TRUE(stream->append(clip.data(), clip.size() / 2));
                ASSERT_TRUE(player->openStream(stream, "sea.mp4"));
            } else {
                ASSERT_TRUE(player->openFile(kClips + "/bumper_sponsor.mp4"));
            }
            while (moment != Moment::Opening && player->loading()) {
                std::this_thread::yield();
            }
            player->update(1.0f / 60);
            player.reset();
        }
        // Between frames: the stopped worker has ended, and freed what it held.
        KaNative::Threads::waitForLateJoins();
        if (moment == Moment::WaitingForBytes) {
            EXPECT_TRUE(stream->stopped()) << "the download ends with the player";
        }
    }
}

TEST(MoviePlayer, UnplayableMovieIsEndedAtOnce) {
    brixtest::LogCapture log;
    MoviePlayer::Options inPlace;
    inPlace.threaded = false;
    MoviePlayer player(inPlace);
    const std::vector<uint8_t> garbage(100, 1);
    EXPECT_FALSE(player.openBytes(garbage.data(), garbage.size()));
    EXPECT_TRUE(player.ended());
    EXPECT_TRUE(player.failed());
    player.update(1.0f / 60);
    EXPECT_EQ(nullptr, player.texture());
}

} // namespace
