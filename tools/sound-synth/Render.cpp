/*
 * Renders one sound of a recipe to 16-bit samples. renderSound adds the sound's own layers to a
 * Mix, then turns each sequence into timed events through a SequenceReader and renders every pitch
 * of an event with every layer of its instrument into the same mix. The finished mix passes
 * through echo, reverb and offset removal in that order, is trimmed and faded unless it loops, and
 * is scaled to the requested level last. Random seeds derive from the sound's name and seed value,
 * so they are the same on each run.
 */
#include "tools/sound-synth/Render.h"

#include "tools/sound-synth/Voice.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace soundsynth {

namespace {

// An FNV-1a hash, written out here so that a name gives the same seed on every platform, which
// std::hash does not promise.
uint32_t nameSeed(const std::string& name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h = (h ^ c) * 16777619u;
    }
    return h;
}

// Zero and negative values give -120 instead of the logarithm's minus infinity.
double toDb(double v) {
    return v > 0 ? 20.0 * std::log10(v) : -120.0;
}

// One effect over every frame of a mix, in place. A circular mix is run twice and kept from the second run, so
// that the effect's tail from the loop's end is already in the loop's start.
template <class Effect>
void applyEffect(Mix& mix, Effect& effect) {
    const int channels = mix.channels();
    std::vector<double>& s = mix.samples();
    // The effect writes to a separate buffer because it may read its input again after writing an
    // output, as Echo::process does with in[c].
    double out[2];
    const int passes = mix.circular() ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const bool keep = pass == passes - 1;
        for (long f = 0; f < mix.frames(); ++f) {
            double* frame = &s[static_cast<size_t>(f * channels)];
            effect.process(frame, out, channels);
            // The first of two passes leaves the mix dry, so the second reads the same input with
            // the effect's delay lines already filled. Storing both passes would apply the effect
            // twice.
            if (keep) {
                for (int c = 0; c < channels; ++c) {
                    frame[c] = out[c];
                }
            }
        }
    }
}

// A delay line per channel, used as a ring: pos_ holds the sample written length_ frames ago until
// it is overwritten. The first echo comes back at mix, and each later one is lower by the factor
// feedback. In stereo a sound on the left is first echoed on the right. Mono uses only the first
// line.
class Echo {
public:
    // At least one frame long, since the ring position is taken modulo the length. 0.25 s at 22050
    // Hz gives 5512 frames.
    Echo(double seconds, double feedback, double mix, int rate)
        : feedback_(feedback), mix_(mix), length_(std::max<size_t>(1, static_cast<size_t>(seconds * rate))) {
        lines_[0].assign(length_, 0.0);
        lines_[1].assign(length_, 0.0);
    }
    void process(const double* in, double* out, int channels) {
        for (int c = 0; c < channels; ++c) {
            // A stereo echo crosses over, bouncing from side to side.
            std::vector<double>& line = lines_[c];
            const double delayed = line[pos_];
            const int other = channels == 2 ? 1 - c : c;
            out[c] = in[c] + mix_ * delayed;
            pending_[other] = in[c] + feedback_ * delayed;
        }
        for (int c = 0; c < channels; ++c) {
            lines_[c][pos_] = pending_[c];
        }
        pos_ = (pos_ + 1) % length_;
    }

private:
    double feedback_;
    double mix_;
    size_t length_;
    size_t pos_ = 0;
    std::vector<double> lines_[2];
    double pending_[2] = {0, 0};
};

// A small room: eight damped combs into four all-passes per side (Schroeder and Moorer's design).
class Reverb {
public:
    // The delays are in samples at 44100 Hz and scale with the rate: 1116 becomes 558 at 22050 Hz.
    // The second side's lines are 23 samples longer before scaling, which makes the two sides
    // differ though both get the same input. Each line needs at least one sample, so the rate must
    // not fall below 196 Hz.
    Reverb(double mix, double size, int rate) : mix_(mix) {
        static const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int allpasses[4] = {556, 441, 341, 225};
        const double scale = rate / 44100.0;
        // Size 0 to 1 maps to a feedback of 0.7 to 0.98. The clamp keeps it below 1, where the
        // combs still die away.
        const double feedback = 0.7 + 0.28 * std::clamp(size, 0.0, 1.0);
        for (int side = 0; side < 2; ++side) {
            const int spread = side * 23;
            for (int i = 0; i < 8; ++i) {
                Comb& c = combs_[side][i];
                c.line.assign(static_cast<size_t>((combs[i] + spread) * scale), 0.0);
                c.feedback = feedback;
            }
            for (int i = 0; i < 4; ++i) {
                allpasses_[side][i].line.assign(static_cast<size_t>((allpasses[i] + spread) * scale), 0.0);
            }
        }
    }
    // The combs run in parallel and are summed, then the all-passes run one after the other. The
    // input is scaled down first because eight resonant combs add up; the factor at the output
    // brings part of that back.
    void process(const double* in, double* out, int channels) {
        const double input = (channels == 2 ? 0.5 * (in[0] + in[1]) : in[0]) * 0.015;
        for (int side = 0; side < channels; ++side) {
            double wet = 0;
            for (Comb& c : combs_[side]) {
                wet += c.process(input);
            }
            for (Allpass& a : allpasses_[side]) {
                wet = a.process(wet);
            }
            out[side] = in[side] + mix_ * 3.0 * wet;
        }
    }

private:
    struct Comb {
        std::vector<double> line;
        size_t pos = 0;
        double store = 0;
        double feedback = 0.8;
        double process(double in) {
            const double out = line[pos];
            // A one-pole low-pass inside the loop, so high frequencies fade faster than low ones.
            // Its weights add up to 1, which leaves feedback alone to set the decay of the lowest
            // frequencies.
            store = out * 0.7 + store * 0.3;
            line[pos] = in + store * feedback;
            pos = (pos + 1) % line.size();
            return out;
        }
    };
    struct Allpass {
        std::vector<double> line;
        size_t pos = 0;
        double process(double in) {
            const double delayed = line[pos];
            line[pos] = in + delayed * 0.5;
            pos = (pos + 1) % line.size();
            return delayed - in;
        }
    };
    double mix_;
    Comb combs_[2][8];
    Allpass allpasses_[2][4];
};

// Blocks the offset of a one-shot sound without touching what is audible (a 12 Hz high-pass).
class OffsetBlocker {
public:
    // The pole sits just below 1: about 0.9966 at 22050 Hz. A constant input cancels in the
    // difference of neighbouring samples, and what remains of it in y_ decays by this factor per
    // frame.
    explicit OffsetBlocker(int rate) : r_(1.0 - 2.0 * std::numbers::pi * 12.0 / rate) {}
    void process(const double* in, double* out, int channels) {
        for (int c = 0; c < channels; ++c) {
            const double y = in[c] - x_[c] + r_ * y_[c];
            x_[c] = in[c];
            y_[c] = y;
            out[c] = y;
        }
    }

private:
    double r_;
    double x_[2] = {0, 0};
    double y_[2] = {0, 0};
};

// One note, chord or hit of a sequence. All pitches in hz share its time, length and velocity.
struct Event {
    double time = 0;
    double length = 0;
    std::vector<double> hz; // 0: the instrument's own pitch (a hit)
    double velocity = 0.8;
};

// Turns the step tokens of one sequence into events. Steps are counted by one index g through the
// whole sequence, from 0 to total_ - 1. Music repeats its written bars until the piece's bar count
// is filled, while a sound plays its tokens once.
class SequenceReader {
public:
    SequenceReader(const Sound& sound, const Sequence& seq, double barSeconds)
        : sound_(sound), seq_(seq), barSeconds_(barSeconds) {
        if (sound.music) {
            total_ = static_cast<long>(sound.bars) * seq.steps;
        } else {
            for (const auto& bar : seq.bars) {
                total_ += static_cast<long>(bar.size());
            }
        }
    }

    bool events(std::vector<Event>& out, std::string& error) {
        for (long g = 0; g < total_; ++g) {
            const std::string& token = tokenAt(g);
            // A "-" belongs to the note before it, which the loop below has already lengthened, so
            // it starts nothing itself.
            if (token == "." || token == "-") {
                continue;
            }
            Event e;
            e.time = timeOf(g);
            long j = g + 1;
            // Counts the holds after the note. In music the search wraps, so a note can be held
            // across the end into the first bar: with 8 steps in all, a note at step 6 and "-" at
            // 7 and 0 lasts 3 steps. The limit of total_ stops it after one lap.
            while (j - g < total_ && tokenAt(sound_.music ? j % total_ : j) == "-") {
                if (!sound_.music && j >= total_) {
                    break;
                }
                ++j;
            }
            e.length = (j - g) * stepSeconds();
            if (!pitches(token, g, e, error)) {
                return false;
            }
            out.push_back(e);
        }
        return true;
    }

private:
    double stepSeconds() const { return sound_.music ? barSeconds_ / seq_.steps : seq_.stepSeconds; }

    const std::string& tokenAt(long g) const {
        static const std::string rest = ".";
        if (g >= total_) {
            return rest;
        }
        // The bar index wraps over the written bars: with 2 bars written, bar 5 reads bar 1. Each
        // bar must hold at least seq_.steps tokens.
        if (sound_.music) {
            const auto& bar = seq_.bars[static_cast<size_t>((g / seq_.steps) % static_cast<long>(seq_.bars.size()))];
            return bar[static_cast<size_t>(g % seq_.steps)];
        }
        for (const auto& bar : seq_.bars) {
            if (g < static_cast<long>(bar.size())) {
                return bar[static_cast<size_t>(g)];
            }
            g -= static_cast<long>(bar.size());
        }
        return rest;
    }

    // Swing delays the odd steps, counted from the start of the piece and not of the bar. With
    // steps of 0.25 s and a swing of 0.2, step 3 starts at 0.80 s instead of 0.75 s. The event's
    // length stays the same.
    double timeOf(long g) const {
        double t = seq_.at + g * stepSeconds();
        if (sound_.music && (g % 2) == 1) {
            t += sound_.swing * stepSeconds();
        }
        return t;
    }

    // The pitch of class pc nearest the sequence's centre (the F# of its octave).
    int nearCentre(int pc) const {
        const int centre = 12 * (seq_.octave + 1) + 6;
        // The second modulo is needed because % keeps the sign in C++. For octave 4 the result
        // lies in 60 to 71: class 9 gives (9 - 60) % 12 = -3, then 9, so 69.
        int p = centre - 6 + ((pc - (centre - 6)) % 12 + 12) % 12;
        return p;
    }

    // Fills the pitches and velocity of one token, taken by value because the accent mark is cut
    // off before the rest is read. The forms are tried in order: hits, then note names, then chord
    // degrees, which depend on the step g for their chord.
    bool pitches(std::string token, long g, Event& e, std::string& error) {
        if (token == "x" || token == "X" || token == "o") {
            e.velocity = token == "X" ? 1.0 : (token == "o" ? 0.45 : 0.8);
            e.hz.push_back(0);
            return true;
        }
        if (token.back() == '!') {
            e.velocity = 1.0;
            token.pop_back();
        } else if (token.back() == '?') {
            e.velocity = 0.5;
            token.pop_back();
        }
        const bool degree = token == "c" || (token[0] >= '1' && token[0] <= '9');
        if (!degree) {
            // Note names joined by "+" sound together: "C4+E4+G4" gives the MIDI notes 60, 64 and
            // 67.
            size_t start = 0;
            while (true) {
                const size_t plus = token.find('+', start);
                int midi = 0;
                parseNote(token.substr(start, plus == std::string::npos ? std::string::npos : plus - start), midi);
                e.hz.push_back(midiToHz(midi));
                if (plus == std::string::npos) {
                    return true;
                }
                start = plus + 1;
            }
        }
        if (!sound_.music || sound_.chords.empty()) {
            error = "line " + std::to_string(seq_.line) + ": chord degrees need the music's chord line";
            return false;
        }
        // The chord line repeats when it is shorter than the piece. Within a bar its chords share
        // the steps evenly: with 8 steps and 2 chords, step 3 gives 3 * 2 / 8 = 0 and step 4 gives
        // 1.
        const long bar = g / seq_.steps;
        const auto& chords = sound_.chords[static_cast<size_t>(bar % static_cast<long>(sound_.chords.size()))];
        const size_t index = static_cast<size_t>((g % seq_.steps) * static_cast<long>(chords.size()) / seq_.steps);
        const Chord& chord = chords[std::min(index, chords.size() - 1)];
        // Every chord tone is moved into the sequence's octave on its own, which keeps the voicing
        // close. Root 7 with intervals 0, 4, 7 in octave 4 gives 67, 71 and 62.
        if (token == "c") {
            for (int interval : chord.intervals) {
                e.hz.push_back(midiToHz(nearCentre((chord.root + interval) % 12)));
            }
            return true;
        }
        // Single degrees are stacked on the root and may leave the octave: for the same chord "5"
        // is 67 + 7 = 74. Intervals are picked by position, so a chord needs at least three; "7"
        // and "9" fall back to 12 and 14 semitones when the fourth or fifth is absent. Digits
        // without a case give the root.
        const int root = nearCentre(chord.root);
        int pitch = root;
        switch (token[0]) {
        case '1':
            pitch = nearCentre(chord.bass);
            break;
        case '3':
            pitch = root + chord.intervals[1];
            break;
        case '5':
            pitch = root + chord.intervals[2];
            break;
        case '7':
            pitch = root + (chord.intervals.size() > 3 ? chord.intervals[3] : 12);
            break;
        case '8':
            pitch = root + 12;
            break;
        case '9':
            pitch = root + (chord.intervals.size() > 4 ? chord.intervals[4] : 14);
            break;
        default:
            break;
        }
        // A "^" after the digit raises the note an octave; any other character there lowers it.
        if (token.size() > 1) {
            pitch += token[1] == '^' ? 12 : -12;
        }
        e.hz.push_back(midiToHz(pitch));
        return true;
    }

    // References, so the sound and the sequence must outlive the reader.
    const Sound& sound_;
    const Sequence& seq_;
    double barSeconds_;
    long total_ = 0;
};

} // namespace

// Returns false with a message naming the recipe file and the sound. Every failure comes before
// the first write to out, so out is then unchanged.
bool renderSound(const Sound& sound, const Recipe& recipe, Rendered& out, std::string& error) {
    const int rate = sound.rate;
    const int channels = sound.channels;
    long frames = static_cast<long>(std::ceil(sound.length * rate));
    if (sound.loop) {
        // A loop is rounded to whole packets, at least one, so its length can differ from
        // sound.length by up to half a packet.
        frames = std::max(kFramesPerPacket, std::lround(sound.length * rate / kFramesPerPacket) * kFramesPerPacket);
    }
    Mix mix(channels, frames, sound.loop);
    const uint32_t seed = nameSeed(sound.name) ^ sound.seed;
    auto fail = [&](const std::string& problem) {
        error = sound.file + ": " + sound.name + ": " + problem;
        return false;
    };

    for (size_t i = 0; i < sound.layers.size(); ++i) {
        const Layer& layer = sound.layers[i];
        NoteContext note;
        note.hold = std::max(0.0, sound.length - layer.at);
        note.seed = mixSeed(seed, static_cast<uint32_t>(1000 + i));
        // Only a layer that starts at 0 and has no length of its own spans the whole loop.
        note.periodic = sound.loop && layer.at == 0 && layer.len < 0;
        std::string problem;
        if (!renderLayer(layer, note, rate, mix, problem)) {
            return fail(problem);
        }
    }

    std::map<std::string, const Instrument*> instruments;
    for (const Instrument& instrument : recipe.instruments) {
        // When two instruments share a name, the later one wins.
        instruments[instrument.name] = &instrument;
    }
    // Taken from the rounded frame count and not from sound.length, so that the bars fill a loop
    // exactly. Music needs at least one bar.
    const double barSeconds = sound.music ? static_cast<double>(frames) / rate / sound.bars : 0;
    Random humanize(mixSeed(seed, 77));
    for (size_t s = 0; s < sound.sequences.size(); ++s) {
        const Sequence& seq = sound.sequences[s];
        auto found = instruments.find(seq.instrument);
        if (found == instruments.end()) {
            return fail("line " + std::to_string(seq.line) + ": no instrument \"" + seq.instrument + "\"");
        }
        std::vector<Event> events;
        std::string problem;
        SequenceReader reader(sound, seq, barSeconds);
        if (!reader.events(events, problem)) {
            return fail(problem);
        }
        const Instrument& instrument = *found->second;
        for (size_t e = 0; e < events.size(); ++e) {
            const Event& event = events[e];
            // Drawn once per event, so all pitches and layers of a chord share one velocity. The
            // generator runs on through all sequences: an added note changes the draws of those
            // after it.
            const double velocity = event.velocity * seq.gain * (1.0 + sound.humanize * humanize.bipolar());
            for (size_t p = 0; p < event.hz.size(); ++p) {
                for (size_t l = 0; l < instrument.layers.size(); ++l) {
                    NoteContext note;
                    note.start = event.time;
                    note.baseHz = event.hz[p];
                    note.hold = event.length;
                    note.velocity = velocity;
                    note.pan = seq.pan;
                    note.oneShot = instrument.oneShot;
                    note.sequenced = true;
                    // Packs the four indices into one number, distinct for up to 16 layers, 16
                    // pitches and 4096 events: s = 1, e = 2, p = 0, l = 1 gives 1049089.
                    note.seed = mixSeed(seed, static_cast<uint32_t>(((s * 4096 + e) * 16 + p) * 16 + l));
                    if (!renderLayer(instrument.layers[l], note, rate, mix, problem)) {
                        return fail(instrument.name + ": " + problem);
                    }
                }
            }
        }
    }

    // Echo comes before reverb so that the echoes reverberate too.
    if (sound.echoTime > 0) {
        Echo echo(sound.echoTime, sound.echoFeedback, sound.echoMix, rate);
        applyEffect(mix, echo);
    }
    if (sound.reverbMix > 0) {
        Reverb reverb(sound.reverbMix, sound.reverbSize, rate);
        applyEffect(mix, reverb);
    }

    std::vector<double>& s = mix.samples();
    if (sound.loop) {
        // A loop's offset is its mean: the loop is one period of the endless signal.
        for (int c = 0; c < channels; ++c) {
            double mean = 0;
            for (long f = 0; f < frames; ++f) {
                mean += s[static_cast<size_t>(f * channels + c)];
            }
            mean /= static_cast<double>(frames);
            for (long f = 0; f < frames; ++f) {
                s[static_cast<size_t>(f * channels + c)] -= mean;
            }
        }
    } else {
        OffsetBlocker blocker(rate);
        applyEffect(mix, blocker);
    }

    double peak = 0;
    for (double v : s) {
        peak = std::max(peak, std::fabs(v));
    }
    // Both the tail measure and the final gain divide by a peak, so silence must stop here.
    if (peak <= 1e-9) {
        return fail("is silent");
    }

    if (!sound.loop) {
        const long tenMs = std::max(1L, static_cast<long>(rate / 100));
        double tail = 0;
        for (long f = std::max(0L, frames - tenMs); f < frames; ++f) {
            for (int c = 0; c < channels; ++c) {
                tail = std::max(tail, std::fabs(s[static_cast<size_t>(f * channels + c)]));
            }
        }
        // Measured before trimming and fading, so it tells how loud the sound still was when its
        // length ran out. A loop leaves tailDb as the caller set it.
        out.tailDb = toDb(tail / peak);
        // Trim what is 60 dB under the peak, then fade in and out with raised cosines.
        long last = 0;
        for (long f = 0; f < frames; ++f) {
            for (int c = 0; c < channels; ++c) {
                if (std::fabs(s[static_cast<size_t>(f * channels + c)]) > peak * 0.001) {
                    last = f;
                }
            }
        }
        // Keeps up to 10 ms after the last audible frame and never lengthens the sound.
        frames = std::min(frames, last + tenMs);
        s.resize(static_cast<size_t>(frames * channels));
        // 1 ms in and 15 ms out, 22 and 330 frames at 22050 Hz. The limit of a quarter each keeps
        // the fades of a very short sound from overlapping. A fade of 0 frames is skipped by the
        // tests below, so nothing divides by zero.
        const long fadeIn = std::min(frames / 4, static_cast<long>(rate / 1000));
        const long fadeOut = std::min(frames / 4, static_cast<long>(rate * 15 / 1000));
        for (long f = 0; f < frames; ++f) {
            double g = 1;
            if (f < fadeIn) {
                g *= 0.5 - 0.5 * std::cos(std::numbers::pi * f / fadeIn);
            }
            // Counting back from frames - 1 makes the last frame exactly zero, as the first is
            // after a fade in.
            if (f >= frames - fadeOut) {
                g *= 0.5 - 0.5 * std::cos(std::numbers::pi * (frames - 1 - f) / fadeOut);
            }
            for (int c = 0; c < channels; ++c) {
                s[static_cast<size_t>(f * channels + c)] *= g;
            }
        }
    }

    // The level is that of the finished sound: the fades may have lowered an early peak.
    double finalPeak = 0;
    for (double v : s) {
        finalPeak = std::max(finalPeak, std::fabs(v));
    }
    // A level of -3 puts the peak at about 0.708 of full scale.
    const double gain = std::pow(10.0, sound.level / 20.0) / finalPeak;
    out.channels = channels;
    out.rate = rate;
    out.loop = sound.loop;
    out.samples.resize(s.size());
    double sum = 0;
    double outPeak = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double v = s[i] * gain;
        sum += v * v;
        outPeak = std::max(outPeak, std::fabs(v));
        // A level above 0 dB is clipped here, while peakDb and rmsDb are taken from the values
        // before clipping.
        out.samples[i] = static_cast<int16_t>(std::clamp(std::lround(v * 32767.0), -32767L, 32767L));
    }
    out.peakDb = toDb(outPeak);
    out.rmsDb = toDb(std::sqrt(sum / static_cast<double>(s.size())));
    return true;
}

} // namespace soundsynth
