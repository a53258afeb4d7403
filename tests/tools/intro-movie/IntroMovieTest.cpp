// intro-movie: the bundle's two intro movies decode with FFmpeg at the catalogue's sizes and length, with their
// tune, and show the intro's story; the tool makes the same bytes again and refuses a broken storyboard.

#include "tests/kaframework/core/platform/FileText.h"
#include "tests/support/TempHome.h"
#include "tests/tools/ToolRun.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using brixtest::readFile;

const std::string kBundle = BRIX_BUNDLE_DIR;
const std::string kDisplayFont = kBundle + "/HandDrawn-Regular.otf";

int runTool(const std::string& arguments, std::string* errors = nullptr) {
    return brixtest::runTool(BRIX_INTRO_MOVIE, arguments, errors);
}

struct Rgb {
    int r, g, b;
};

// A decoded movie: its size, frame rate and, for the frames asked for, their pixels as RGB.
struct Movie {
    bool ok = false;
    int width = 0;
    int height = 0;
    double fps = 0;
    int frames = 0;
    bool hasSound = false;
    std::vector<std::vector<uint8_t>> pictures; // RGB24 of the frames kept

    Rgb at(size_t picture, int x, int y) const {
        const uint8_t* p = &pictures[picture][(static_cast<size_t>(y) * width + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    }
};

// Decodes every frame of path and keeps the RGB pictures of the frames listed in keep.
Movie decode(const std::string& path, const std::vector<int>& keep) {
    Movie movie;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return movie;
    }
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    movie.hasSound = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    if (index < 0 || format->nb_streams != (movie.hasSound ? 2u : 1u)) {
        avformat_close_input(&format);
        return movie;
    }
    AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, stream->codecpar);
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    movie.width = context->width;
    movie.height = context->height;
    movie.fps = av_q2d(stream->r_frame_rate);
    SwsContext* toRgb = sws_getContext(movie.width, movie.height, context->pix_fmt, movie.width, movie.height,
                                       AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto take = [&]() {
        while (avcodec_receive_frame(context, frame) == 0) {
            if (std::find(keep.begin(), keep.end(), movie.frames) != keep.end()) {
                std::vector<uint8_t> rgb(static_cast<size_t>(movie.width) * movie.height * 3);
                // sws_scale reads four of each.
                uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
                const int strides[4] = {movie.width * 3, 0, 0, 0};
                sws_scale(toRgb, frame->data, frame->linesize, 0, movie.height, planes, strides);
                movie.pictures.push_back(std::move(rgb));
            }
            ++movie.frames;
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(context, packet);
            take();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    take();
    movie.ok = movie.frames > 0;
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(toRgb);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return movie;
}

bool isGreen(const Rgb& c) {
    return c.g > c.r + 40 && c.g > c.b + 40;
}
bool isGolden(const Rgb& c) {
    return c.r > 200 && c.g > 120 && c.b < 110;
}

// The share of pixels of a design-space box (640 x 960 coordinates) that pass a test.
template <class Test>
double share(const Movie& m, size_t picture, int x0, int y0, int x1, int y1, Test test) {
    const double sx = m.width / 640.0;
    const double sy = m.height / 960.0;
    int hits = 0;
    int total = 0;
    for (int y = static_cast<int>(y0 * sy); y < static_cast<int>(y1 * sy); y += 2) {
        for (int x = static_cast<int>(x0 * sx); x < static_cast<int>(x1 * sx); x += 2) {
            hits += test(m.at(picture, x, y)) ? 1 : 0;
            ++total;
        }
    }
    return total ? static_cast<double>(hits) / total : 0;
}

} // namespace

// Both sizes: 4 s at 24 frames a second. The first frame is still black (the fade in); when the candy hovers,
// the hero stands at the bottom and the golden title is up top; early on the title is not there yet.
TEST(IntroMovie, BothSizesTellTheIntro) {
    struct Case {
        const char* file;
        int width;
        int height;
    };
    for (const Case& c : {Case{"intro_640_960.mp4", 640, 960}, Case{"intro_1536_2048.mp4", 1536, 2048}}) {
        SCOPED_TRACE(c.file);
        const Movie movie = decode(kBundle + "/" + c.file, {0, 12, 65});
        ASSERT_TRUE(movie.ok) << "does not decode";
        EXPECT_EQ(movie.width, c.width);
        EXPECT_EQ(movie.height, c.height);
        EXPECT_DOUBLE_EQ(movie.fps, 24.0);
        EXPECT_TRUE(movie.hasSound);
        EXPECT_EQ(movie.frames, 96);
        ASSERT_EQ(movie.pictures.size(), 3u);

        EXPECT_GT(share(movie, 0, 0, 0, 640, 960, [](const Rgb& p) { return p.r + p.g + p.b < 30; }), 0.95);
        // Frame 65 (2.7 s): the hero's body on both sides of its face, the title around y 215.
        EXPECT_GT(share(movie, 2, 205, 640, 230, 700, isGreen), 0.8);
        EXPECT_GT(share(movie, 2, 410, 640, 435, 700, isGreen), 0.8);
        EXPECT_GT(share(movie, 2, 160, 150, 480, 280, isGolden), 0.15);
        // Frame 12 (0.5 s): no title yet.
        EXPECT_LT(share(movie, 1, 160, 150, 480, 280, isGolden), 0.01);
    }
}

TEST(IntroMovie, SameStoryboardGivesTheSameFile) {
    const std::string again = brixtest::homePath("intro.mp4");
    ASSERT_EQ(runTool("--size 640x960 --font '" + kDisplayFont + "' '" + BRIX_STORYBOARD + "' '" + again + "'"), 0);
    const std::string bytes = readFile(again);
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes == readFile(kBundle + "/intro_640_960.mp4")) << "the movie differs from the build's";
}

TEST(IntroMovie, RefusesWhatItCannotDraw) {
    const std::string board = brixtest::homePath("board.txt");
    const std::string out = brixtest::homePath("out.mp4");
    brixtest::writeFile(board, "length 4\nhero_drop 1.0 0.5\n");
    std::string errors;
    EXPECT_EQ(runTool("--size 640x960 --font '" + kDisplayFont + "' '" + board + "' '" + out + "'", &errors), 1);
    EXPECT_NE(errors.find("line 2: hero_drop ends before it starts"), std::string::npos) << errors;

    brixtest::writeFile(board, "length 1\n");
    EXPECT_EQ(runTool("--size 640x960 --font '" + brixtest::homePath("none.otf") + "' '" + board + "' '" + out + "'",
                      &errors),
              1);
    EXPECT_NE(errors.find("cannot load the font"), std::string::npos) << errors;
    EXPECT_EQ(runTool("--size 641x960 --font '" + kDisplayFont + "' '" + board + "' '" + out + "'"), 2);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(out + ".part"));
}

namespace {

// The top-level boxes of an mp4 file, in order.
std::vector<std::string> boxesOf(const std::string& bytes) {
    std::vector<std::string> boxes;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        const size_t size = static_cast<size_t>(static_cast<uint8_t>(bytes[at])) << 24 |
                            static_cast<size_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
                            static_cast<size_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
                            static_cast<uint8_t>(bytes[at + 3]);
        boxes.push_back(bytes.substr(at + 4, 4));
        if (size < 8) {
            break;
        }
        at += size;
    }
    return boxes;
}

} // namespace

// The movies and the sample cartoon clips carry their index (moov) before their pictures (mdat): a player that
// streams them over http, as the sample catalogue server serves the clips, finds it at the start.
TEST(IntroMovie, MoviesAndSampleClipsHaveTheirIndexFirst) {
    std::vector<std::string> files = {kBundle + "/intro_640_960.mp4"};
    for (const char* clip : {"cartoon_meadow", "cartoon_night", "cartoon_sea", "bumper_sponsor", "ad_clip"}) {
        files.push_back(std::string(BRIX_CARTOON_CLIPS) + "/" + clip + ".mp4");
    }
    for (const std::string& file : files) {
        const std::vector<std::string> boxes = boxesOf(readFile(file));
        const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        ASSERT_NE(boxes.end(), moov) << file;
        ASSERT_NE(boxes.end(), mdat) << file;
        EXPECT_LT(moov, mdat) << file;
    }
}
