// intro-movie --size WxH --font FONT STORYBOARD OUTPUT.mp4: draws the intro movie of the storyboard at the given
// size (the 640 x 960 design scaled to it) with its title in FONT, and encodes it.
// intro-movie --size WxH --font FONT --frame SECONDS STORYBOARD OUTPUT.png: one frame as a picture, for review.
// Exit status: 0 written, 1 the storyboard, the font or the output failed, 2 usage.

#include "kaframework/ios/KaLog.h"
#include "tools/intro-movie/IntroPainter.h"
#include "tools/intro-movie/Mp4Writer.h"
#include "tools/intro-movie/Storyboard.h"
#include "tools/intro-movie/Tune.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Logs the command line form and returns the exit status 2, so a caller can write "return
// usage();" and be done.
int usage() {
    KaLog::error("usage: intro-movie --size WxH --font FONT [--frame SECONDS] STORYBOARD OUTPUT");
    return 2;
}

// The font face for the title; owns FreeType's library and face for the life of the run.
class TitleFont {
public:
    // The order matters: the cairo face is built on the FreeType face, which in turn belongs to
    // the library, so they go in the reverse order of their creation. The null checks cover a
    // load() that stopped half way.
    ~TitleFont() {
        if (cairoFace_) {
            cairo_font_face_destroy(cairoFace_);
        }
        if (face_) {
            FT_Done_Face(face_);
        }
        if (library_) {
            FT_Done_FreeType(library_);
        }
    }
    bool load(const std::string& path) {
        // The || stops at the first failure, so the face is opened only with a working library.
        // Index 0 takes the first face in the font file.
        if (FT_Init_FreeType(&library_) != 0 || FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
            return false;
        }
        cairoFace_ = cairo_ft_font_face_create_for_ft_face(face_, 0);
        return cairo_font_face_status(cairoFace_) == CAIRO_STATUS_SUCCESS;
    }
    cairo_font_face_t* face() const { return cairoFace_; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    cairo_font_face_t* cairoFace_ = nullptr;
};

// Paints in design units on a canvas of width x height pixels: at 320 x 480 both factors are 0.5.
// The axes scale separately, so another aspect ratio stretches the picture. Without the save and
// restore the scale would multiply from frame to frame.
void paintFrame(cairo_t* cr, const intromovie::IntroPainter& painter, int width, int height, double t) {
    cairo_save(cr);
    cairo_scale(cr, width / intromovie::kDesignWidth, height / intromovie::kDesignHeight);
    painter.paint(cr, t);
    cairo_restore(cr);
}

int run(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR); // the encoder's statistics are no news
    int width = 0;
    int height = 0;
    std::string fontPath;
    // Below zero means no single frame was asked for, and the whole movie is encoded.
    double frameTime = -1;
    std::string inputs[2];
    int inputCount = 0;
    for (int i = 1; i < argc; ++i) {
        // An option given last, without its value, fails the i + 1 test, falls through to the
        // final else and ends in usage().
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) {
                return usage();
            }
        } else if (std::strcmp(argv[i], "--font") == 0 && i + 1 < argc) {
            fontPath = argv[++i];
        } else if (std::strcmp(argv[i], "--frame") == 0 && i + 1 < argc) {
            frameTime = std::atof(argv[++i]);
        } else if (argv[i][0] != '-' && inputCount < 2) {
            // The first plain argument is the storyboard and the second the output; a third one is
            // a usage error.
            inputs[inputCount++] = argv[i];
        } else {
            return usage();
        }
    }
    // H.264 in 4:2:0 wants even sizes.
    if (inputCount != 2 || fontPath.empty() || width < 16 || height < 16 || width > 4096 || height > 4096 ||
        width % 2 != 0 || height % 2 != 0) {
        return usage();
    }

    std::ifstream in(inputs[0], std::ios::binary);
    if (!in) {
        KaLog::error("intro-movie: cannot read %s", inputs[0].c_str());
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    intromovie::Storyboard board;
    std::string error;
    if (!intromovie::parseStoryboard(text, board, error)) {
        KaLog::error("intro-movie: %s:%s", inputs[0].c_str(), error.c_str());
        return 1;
    }
    TitleFont font;
    if (!font.load(fontPath)) {
        KaLog::error("intro-movie: cannot load the font %s", fontPath.c_str());
        return 1;
    }
    // The painter refers to board and to the face inside font, so both are declared before it and
    // outlive it.
    intromovie::IntroPainter painter(board, font.face());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    const std::string& output = inputs[1];
    int status = 0;

    if (frameTime >= 0) {
        paintFrame(cr, painter, width, height, frameTime);
        cairo_surface_flush(surface);
        if (cairo_surface_write_to_png(surface, output.c_str()) != CAIRO_STATUS_SUCCESS) {
            KaLog::error("intro-movie: cannot write %s", output.c_str());
            status = 1;
        }
    } else {
        // The movie grows under a temporary name and takes the real one once it is complete, so a
        // run that fails leaves an earlier output as it was.
        const std::string partial = output + ".part";
        intromovie::Mp4Writer writer;
        // The sound track has to be added before the first frame, because that frame makes the
        // writer put out the file header.
        bool ok = writer.open(partial, width, height, board.fps, error) &&
                  writer.addSoundTrack(intromovie::kTuneSampleRate, error);
        // Rounding keeps a product that lands a hair under a whole number from losing a frame; 8.5
        // s at 30 fps gives 255.
        const int frames = static_cast<int>(std::lround(board.length * board.fps));
        // A rising run while the hero drops in, a bright pair as the candy comes.
        const double c = 261.6, e = 329.6, g = 392.0, hc = 523.3;
        const std::vector<float> tune =
            intromovie::pluckedTune({0, c, e, g, hc, 0, g, e, c, e, g, hc, hc, 0, hc, g}, board.length);
        // Sound samples that go with one picture; a rate of 44100 at 30 fps would give 1470.
        const size_t perFrame = static_cast<size_t>(intromovie::kTuneSampleRate / board.fps);
        for (int f = 0; ok && f < frames; ++f) {
            // The time comes from the frame index and not from a running sum, so rounding errors
            // don't pile up.
            paintFrame(cr, painter, width, height, static_cast<double>(f) / board.fps);
            // Cairo may hold back drawing; the flush has to come before the pixels are read
            // directly.
            cairo_surface_flush(surface);
            ok = writer.addFrame(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), error);
            const size_t from = static_cast<size_t>(f) * perFrame;
            // The tune may end before the pictures do: the last piece is cut to what is left, and
            // later frames add no sound.
            if (ok && from < tune.size()) {
                const size_t n = std::min(perFrame, tune.size() - from);
                ok = writer.addSound(tune.data() + from, static_cast<int>(n), error);
            }
        }
        ok = ok && writer.finish(error);
        // The rename is tried only after a successful finish(), so ok still being true inside this
        // branch means that the rename itself failed.
        if (!ok || std::rename(partial.c_str(), output.c_str()) != 0) {
            KaLog::error("intro-movie: %s: %s", output.c_str(), ok ? "cannot rename the finished file" : error.c_str());
            std::remove(partial.c_str());
            status = 1;
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}
