// The movie decoder and player over the sample clips: every picture and the sound come out in order, the first
// picture shows what was drawn, and broken, oversized or foreign input ends the movie with one log line.

#include "kaframework/media/MovieDecoder.h"
#include "kaframework/media/MoviePlayer.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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

std::vector<uint8_t> movieBytes(const std::string& name) {
    std::ifstream in(kClips + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct DecodedMovie {
    int pictures = 0;
    size_t soundSamples = 0;
    bool ordered = true;
    MovieFrame first;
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
        {"cut in half (no index)", std::vector<uint8_t>(clip.begin(), clip.begin() + clip.size() / 2), {}, false},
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

TEST(MoviePlayer, UnplayableMovieIsEndedAtOnce) {
    brixtest::LogCapture log;
    MoviePlayer player;
    const std::vector<uint8_t> garbage(100, 1);
    EXPECT_FALSE(player.openBytes(garbage.data(), garbage.size()));
    EXPECT_TRUE(player.ended());
    EXPECT_TRUE(player.failed());
    player.update(1.0f / 60);
    EXPECT_EQ(nullptr, player.texture());
}

} // namespace
