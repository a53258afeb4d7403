// cartoon-clips OUTPUT_FOLDER: the sample cartoon episodes, the sponsor bumper and the ad clip that the sample
// catalogue server serves and the player's tests decode. Short 640 x 360 movies drawn with Cairo (flat shapes, no
// text, so that every machine draws the same pixels), each with a little tune on its sound track.
// Exit status: 0 written, 1 a movie could not be written, 2 usage.

#include "kaframework/ios/KaLog.h"
#include "tools/intro-movie/Mp4Writer.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kClipWidth = 640;
constexpr int kClipHeight = 360;
constexpr int kClipFps = 24;
constexpr int kClipSampleRate = 22050;
constexpr double kClipPi = 3.14159265358979323846;

struct ClipColour {
    double r, g, b;
};

void clipFill(cairo_t* cr, ClipColour c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// A round, smiling block creature: body, eyes and mouth; squash from 0 (round) to 1 (flat).
void paintCreature(cairo_t* cr, double x, double y, double size, double squash, ClipColour body) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, 1 + 0.25 * squash, 1 - 0.25 * squash);
    clipFill(cr, body);
    cairo_arc(cr, 0, 0, size, 0, 2 * kClipPi);
    cairo_fill(cr);
    clipFill(cr, {1, 1, 1});
    cairo_arc(cr, -size * 0.35, -size * 0.2, size * 0.22, 0, 2 * kClipPi);
    cairo_arc(cr, size * 0.35, -size * 0.2, size * 0.22, 0, 2 * kClipPi);
    cairo_fill(cr);
    clipFill(cr, {0.1, 0.1, 0.15});
    cairo_arc(cr, -size * 0.3, -size * 0.18, size * 0.1, 0, 2 * kClipPi);
    cairo_fill(cr);
    cairo_arc(cr, size * 0.4, -size * 0.18, size * 0.1, 0, 2 * kClipPi);
    cairo_fill(cr);
    cairo_set_line_width(cr, size * 0.08);
    cairo_arc(cr, 0, size * 0.15, size * 0.4, 0.15 * kClipPi, 0.85 * kClipPi);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Episode 1: a red creature bounces across a sunny meadow.
void paintMeadow(cairo_t* cr, double t) {
    clipFill(cr, {0.45, 0.75, 0.95});
    cairo_paint(cr);
    clipFill(cr, {1.0, 0.85, 0.2});
    cairo_arc(cr, 560, 60, 36, 0, 2 * kClipPi);
    cairo_fill(cr);
    clipFill(cr, {0.3, 0.7, 0.25});
    cairo_rectangle(cr, 0, 270, kClipWidth, 90);
    cairo_fill(cr);
    const double phase = std::fmod(t, 1.0);
    const double height = 150 * 4 * phase * (1 - phase);
    const double squash = phase < 0.08 || phase > 0.92 ? 0.6 : 0;
    paintCreature(cr, 120 + 140 * t, 230 - height, 40, squash, {0.9, 0.2, 0.2});
}

// Episode 2: a yellow creature floats under the moon among twinkling stars.
void paintNight(cairo_t* cr, double t) {
    clipFill(cr, {0.08, 0.1, 0.3});
    cairo_paint(cr);
    for (int i = 0; i < 24; ++i) {
        const double twinkle = 0.5 + 0.5 * std::sin(t * 6 + i);
        cairo_set_source_rgb(cr, twinkle, twinkle, 0.8 * twinkle + 0.2);
        cairo_arc(cr, (i * 97) % kClipWidth, 20 + (i * 53) % 200, 3, 0, 2 * kClipPi);
        cairo_fill(cr);
    }
    clipFill(cr, {0.95, 0.95, 0.8});
    cairo_arc(cr, 90, 80, 45, 0, 2 * kClipPi);
    cairo_fill(cr);
    clipFill(cr, {0.15, 0.2, 0.15});
    cairo_rectangle(cr, 0, 300, kClipWidth, 60);
    cairo_fill(cr);
    paintCreature(cr, 320 + 120 * std::sin(t * 1.5), 180 + 30 * std::sin(t * 3), 50, 0, {1.0, 0.8, 0.1});
}

// Episode 3: a green creature swims while bubbles rise.
void paintSea(cairo_t* cr, double t) {
    clipFill(cr, {0.05, 0.45, 0.6});
    cairo_paint(cr);
    clipFill(cr, {0.85, 0.75, 0.5});
    cairo_rectangle(cr, 0, 320, kClipWidth, 40);
    cairo_fill(cr);
    for (int i = 0; i < 10; ++i) {
        const double y = std::fmod(360 - t * 90 - i * 37, 360.0);
        cairo_set_source_rgb(cr, 0.7, 0.9, 1.0);
        cairo_set_line_width(cr, 3);
        cairo_arc(cr, 40 + i * 60, y, 8 + i % 3 * 3, 0, 2 * kClipPi);
        cairo_stroke(cr);
    }
    paintCreature(cr, 560 - 130 * t, 200 + 20 * std::sin(t * 4), 45, 0, {0.2, 0.8, 0.35});
}

// The sponsor bumper: a purple badge spins in.
void paintBumper(cairo_t* cr, double t) {
    clipFill(cr, {0.95, 0.95, 0.95});
    cairo_paint(cr);
    cairo_save(cr);
    cairo_translate(cr, 320, 180);
    cairo_rotate(cr, (1 - std::min(t, 1.0)) * 2 * kClipPi);
    clipFill(cr, {0.55, 0.2, 0.7});
    for (int i = 0; i < 5; ++i) {
        const double a = i * 2 * kClipPi / 5 - kClipPi / 2;
        cairo_line_to(cr, 110 * std::cos(a), 110 * std::sin(a));
        cairo_line_to(cr, 50 * std::cos(a + kClipPi / 5), 50 * std::sin(a + kClipPi / 5));
    }
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The ad: orange and white stripes slide under a big pulsing dot.
void paintAd(cairo_t* cr, double t) {
    clipFill(cr, {1.0, 0.55, 0.1});
    cairo_paint(cr);
    clipFill(cr, {1, 1, 1});
    for (int i = -2; i < 12; ++i) {
        const double x = i * 64 + std::fmod(t * 128, 128.0);
        cairo_rectangle(cr, x, 0, 32, kClipHeight);
    }
    cairo_fill(cr);
    clipFill(cr, {0.1, 0.3, 0.9});
    cairo_arc(cr, 320, 180, 80 + 15 * std::sin(t * 8), 0, 2 * kClipPi);
    cairo_fill(cr);
}

struct ClipPlan {
    const char* file;
    double seconds;
    void (*paint)(cairo_t*, double);
    std::vector<double> notes; // Hz, one per quarter second, 0 = rest
};

// A plucked tone per note: a sine with a quick decay, quiet enough to sit under the game's own sounds.
std::vector<float> clipTune(const std::vector<double>& notes, double seconds) {
    const int total = static_cast<int>(seconds * kClipSampleRate);
    std::vector<float> samples(static_cast<size_t>(total), 0.0f);
    const int noteLength = kClipSampleRate / 4;
    for (int i = 0; i < total; ++i) {
        const size_t note = static_cast<size_t>(i / noteLength) % notes.size();
        const double f = notes[note];
        if (f <= 0) {
            continue;
        }
        const double local = static_cast<double>(i % noteLength) / kClipSampleRate;
        samples[static_cast<size_t>(i)] =
            static_cast<float>(0.3 * std::exp(-local * 8) * std::sin(2 * kClipPi * f * local));
    }
    return samples;
}

bool writeClip(const std::string& folder, const ClipPlan& plan) {
    const std::string path = folder + "/" + plan.file;
    intromovie::Mp4Writer writer;
    std::string error;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kClipWidth, kClipHeight);
    cairo_t* cr = cairo_create(surface);
    bool ok =
        writer.open(path, kClipWidth, kClipHeight, kClipFps, error) && writer.addSoundTrack(kClipSampleRate, error);
    const std::vector<float> tune = clipTune(plan.notes, plan.seconds);
    const int frames = static_cast<int>(plan.seconds * kClipFps);
    const size_t perFrame = kClipSampleRate / kClipFps;
    for (int i = 0; ok && i < frames; ++i) {
        plan.paint(cr, static_cast<double>(i) / kClipFps);
        cairo_surface_flush(surface);
        ok = writer.addFrame(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), error);
        const size_t from = static_cast<size_t>(i) * perFrame;
        if (ok && from < tune.size()) {
            const size_t n = std::min(perFrame, tune.size() - from);
            ok = writer.addSound(tune.data() + from, static_cast<int>(n), error);
        }
    }
    ok = ok && writer.finish(error);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (!ok) {
        KaLog::error("cartoon-clips: %s: %s", path.c_str(), error.c_str());
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    if (argc != 2) {
        KaLog::error("usage: cartoon-clips OUTPUT_FOLDER");
        return 2;
    }
    const double c = 261.6, d = 293.7, e = 329.6, g = 392.0, a = 440.0, hc = 523.3;
    const ClipPlan plans[] = {
        {"cartoon_meadow.mp4", 3, paintMeadow, {c, e, g, e, c, e, g, hc}},
        {"cartoon_night.mp4", 3, paintNight, {a, 0, e, 0, g, 0, e, 0}},
        {"cartoon_sea.mp4", 3, paintSea, {d, e, d, c, d, e, g, 0}},
        {"bumper_sponsor.mp4", 1, paintBumper, {hc, g}},
        {"ad_clip.mp4", 2, paintAd, {g, g, a, a, hc, 0, hc, 0}},
    };
    for (const ClipPlan& plan : plans) {
        if (!writeClip(argv[1], plan)) {
            return 1;
        }
    }
    return 0;
}
