#include "tools/sound-synth/Voice.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace soundsynth {

namespace {

constexpr double kMinus60dB = 6.907755278982137; // ln(1000)

// Band-limited step correction for the saw and square (polyBLEP): keeps bright waves from aliasing.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double wrap01(double x) {
    return x - std::floor(x);
}

// Sine of a phase in turns, from a table: the synth's hot path calls it for every sample of every voice.
class SineTable {
public:
    SineTable() {
        for (int i = 0; i <= kSize; ++i) {
            table_[i] = std::sin(2.0 * std::numbers::pi * i / kSize);
        }
    }
    double operator()(double turns) const {
        const double x = wrap01(turns) * kSize;
        const int i = std::min(static_cast<int>(x), kSize - 1);
        const double f = x - i;
        return table_[i] + (table_[i + 1] - table_[i]) * f;
    }

private:
    static constexpr int kSize = 8192;
    double table_[kSize + 1];
};

const SineTable& sine() {
    static const SineTable table;
    return table;
}

// Where a sweep stands at fraction u of its time: exponential for values of one sign, linear otherwise.
double sweepAt(const Sweep& s, double u) {
    if (!s.sweeps()) {
        return s.from;
    }
    u = std::clamp(u, 0.0, 1.0);
    if (s.from > 0 && s.to > 0) {
        return s.from * std::pow(s.to / s.from, u);
    }
    return s.from + (s.to - s.from) * u;
}

// The topology-preserving state-variable filter: stable under fast cutoff sweeps.
class Filter {
public:
    void set(double cutoff, double q, int rate) {
        cutoff = std::clamp(cutoff, 10.0, 0.45 * rate);
        const double g = std::tan(std::numbers::pi * cutoff / rate);
        k_ = 1.0 / q;
        a1_ = 1.0 / (1.0 + g * (g + k_));
        a2_ = g * a1_;
        a3_ = g * a2_;
    }
    double process(double v0, FilterKind kind) {
        const double v3 = v0 - ic2_;
        const double v1 = a1_ * ic1_ + a2_ * v3;
        const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
        ic1_ = 2.0 * v1 - ic1_;
        ic2_ = 2.0 * v2 - ic2_;
        switch (kind) {
        case FilterKind::LowPass:
            return v2;
        case FilterKind::HighPass:
            return v0 - k_ * v1 - v2;
        case FilterKind::BandPass:
            return k_ * v1; // unity gain at the centre
        default:
            return v0;
        }
    }

private:
    double k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0;
    double ic1_ = 0, ic2_ = 0;
};

// Rounds a rate to a whole number of cycles over the loop (at least one), so the loop's end meets its start.
double wholeCycles(double hz, long frames, int rate) {
    if (hz <= 0) {
        return hz;
    }
    const double seconds = static_cast<double>(frames) / rate;
    return std::max(1.0, std::round(hz * seconds)) / seconds;
}

struct RenderOne {
    const Layer& layer;
    const NoteContext& note;
    int rate;
    Mix& mix;
    double pitchFactor;
    double gain;
    long startFrame;
    uint32_t seed;
};

// Karplus-Strong string: a delay line of one period fed back through a gentle low-pass.
class Pluck {
public:
    Pluck(double hz, int rate, double decay, double brightness, Random& random) {
        const double period = std::max(2.0, rate / hz);
        // The loop filter mixes the sample with the one before it; its weight sets brightness and half a sample of
        // delay at most, which the read position takes back so the string stays in tune.
        weight_ = 0.5 - 0.45 * std::clamp(brightness, 0.0, 1.0);
        delay_ = period - weight_;
        const double seconds = decay > 0 ? decay : 1.0;
        feedback_ = std::pow(10.0, -3.0 / (seconds * hz));
        line_.assign(static_cast<size_t>(period) + 4, 0.0);
        double smooth = 0;
        const double pole = 0.9 - 0.85 * std::clamp(brightness, 0.0, 1.0);
        for (double& v : line_) {
            smooth = pole * smooth + (1.0 - pole) * random.bipolar();
            v = smooth;
        }
        // Remove the excitation's offset: a string rests at zero.
        double mean = 0;
        for (double v : line_) {
            mean += v;
        }
        mean /= static_cast<double>(line_.size());
        for (double& v : line_) {
            v -= mean;
        }
    }
    double next() {
        const double a = read(delay_);
        const double b = read(delay_ + 1.0);
        const double out = feedback_ * ((1.0 - weight_) * a + weight_ * b);
        line_[write_] = out;
        write_ = (write_ + 1) % line_.size();
        return out;
    }

private:
    double read(double delay) const {
        const size_t n = line_.size();
        const double pos = static_cast<double>(write_) - delay;
        const double floorPos = std::floor(pos);
        const double frac = pos - floorPos;
        const long i0 = static_cast<long>(floorPos);
        auto at = [&](long i) { return line_[static_cast<size_t>(((i % static_cast<long>(n)) + n) % n)]; };
        return at(i0) * (1.0 - frac) + at(i0 + 1) * frac;
    }

    std::vector<double> line_;
    size_t write_ = 0;
    double delay_ = 2;
    double weight_ = 0.5;
    double feedback_ = 0.99;
};

bool renderOne(const RenderOne& r, std::string& error) {
    const Layer& L = r.layer;
    const NoteContext& note = r.note;
    const int rate = r.rate;
    const bool periodic = note.periodic;
    const bool tonal = L.wave != Wave::Noise && L.wave != Wave::Pink && L.wave != Wave::Brown;

    double baseHz = L.freq.set ? L.freq.from : note.baseHz;
    if (tonal && baseHz <= 0) {
        error = "line " + std::to_string(L.line) + ": a tone layer needs freq (or a note to play)";
        return false;
    }
    if (periodic && (L.freq.sweeps() || L.cutoff.sweeps() || L.fmIndex.sweeps() || L.wave == Wave::Pluck)) {
        error = "line " + std::to_string(L.line) + ": a layer that spans a loop can neither sweep nor pluck";
        return false;
    }

    // Duration in seconds, release included.
    double duration;
    if (periodic) {
        duration = static_cast<double>(r.mix.frames()) / rate;
    } else if (L.len >= 0) {
        duration = L.len;
    } else if (note.oneShot && L.decay > 0) {
        duration = L.attack + L.decay + L.release;
    } else {
        duration = note.hold + (note.sequenced ? L.release : 0);
    }
    const long frames = periodic ? r.mix.frames() : static_cast<long>(std::ceil(duration * rate));
    if (frames <= 0) {
        return true;
    }
    const double glideSeconds = L.glide > 0 ? L.glide : duration;

    const double ratio = L.ratio * r.pitchFactor;
    double hz = baseHz * ratio;
    double vibratoRate = L.vibratoRate;
    double tremoloRate = L.tremoloRate;
    if (periodic) {
        hz = wholeCycles(hz, frames, rate);
        vibratoRate = wholeCycles(vibratoRate, frames, rate);
        tremoloRate = wholeCycles(tremoloRate, frames, rate);
    }
    const bool noteFreq = !L.freq.set;

    Random random(r.seed);
    // Unison copies: spread evenly over the detune, each from its own phase.
    const int copies = std::max(1, L.unison);
    std::vector<double> phase(copies), spread(copies);
    for (int c = 0; c < copies; ++c) {
        spread[c] = copies == 1 ? 1.0 : std::pow(2.0, L.detune * (c / double(copies - 1) - 0.5) / 1200.0);
        if (periodic && copies > 1) {
            spread[c] = wholeCycles(hz * spread[c], frames, rate) / hz;
        }
        phase[c] = copies == 1 ? 0.0 : random.unit();
    }
    const double copyGain = 1.0 / std::sqrt(static_cast<double>(copies));
    double fmPhase = 0;
    const double fmRatio = L.fmRatio;

    // Noise of a periodic layer repeats every loop, so the filtered result can too.
    std::vector<double> noiseTable;
    if (periodic && !tonal) {
        noiseTable.resize(static_cast<size_t>(frames));
        for (double& v : noiseTable) {
            v = random.bipolar();
        }
    }
    double pink0 = 0, pink1 = 0, pink2 = 0, brown = 0;

    std::unique_ptr<Pluck> pluck;
    if (L.wave == Wave::Pluck) {
        pluck = std::make_unique<Pluck>(hz, rate, L.decay, L.brightness, random);
    }

    Filter filter;
    const bool filtered = L.filter != FilterKind::None;
    if (filtered) {
        filter.set(sweepAt(L.cutoff, 0), L.q, rate);
    }
    const double driveNorm = L.drive > 0 ? std::tanh(L.drive) : 1.0;
    const double releaseStart = duration - L.release;
    const Mix::Pan pan = Mix::panGains(std::clamp(L.pan + note.pan, -1.0, 1.0));
    const SineTable& sin01 = sine();
    // The decay runs as a running product; the vibrato's factor is refreshed every few samples.
    const double decayStep = L.decay > 0 ? std::exp(-kMinus60dB / (L.decay * rate)) : 1.0;
    double decayLevel = 1.0;
    double vibrato = 1.0;
    // Sweeps move slowly against the sample rate: their values are refreshed every few samples too.
    double sweptHz = hz;
    double fmIndex = L.fmIndex.from;
    // A decaying layer with nothing to sustain stops once it is 70 dB down, far under anything audible.
    const bool fadesOut = L.decay > 0 && L.sustain <= 0 && !periodic;

    // A periodic layer runs two loops and keeps the second: its filters have settled into the cycle by then.
    const long warm = periodic ? frames : 0;
    for (long i = -warm; i < frames; ++i) {
        const long n = i + warm;
        const double t = static_cast<double>(periodic ? (i < 0 ? i + frames : i) : i) / rate;
        const double u = t / glideSeconds;

        if ((n & 7) == 0) {
            if (!noteFreq && L.freq.sweeps()) {
                sweptHz = sweepAt(L.freq, u) * ratio;
            }
            if (L.fmIndex.sweeps()) {
                fmIndex = sweepAt(L.fmIndex, u);
            }
            if (fadesOut && decayLevel < 3e-4 && t > L.attack) {
                break;
            }
        }
        double f = sweptHz;
        if (L.vibratoDepth != 0 && vibratoRate > 0) {
            if ((n & 7) == 0) {
                vibrato = std::exp2(L.vibratoDepth * sin01(vibratoRate * t) / 12.0);
            }
            f *= vibrato;
        }

        double v = 0;
        if (tonal && L.wave != Wave::Pluck) {
            double fm = 0;
            if (fmRatio > 0) {
                fm = fmIndex * sin01(fmPhase) / (2.0 * std::numbers::pi);
                fmPhase = wrap01(fmPhase + f * fmRatio / rate);
            }
            for (int c = 0; c < copies; ++c) {
                const double dt = f * spread[c] / rate;
                const double p = wrap01(phase[c] + fm);
                double s = 0;
                switch (L.wave) {
                case Wave::Sine:
                    s = sin01(p);
                    break;
                case Wave::Triangle:
                    s = 1.0 - 4.0 * std::fabs(p - 0.5);
                    break;
                case Wave::Saw:
                    s = 2.0 * p - 1.0 - polyBlep(p, dt);
                    break;
                case Wave::Square: {
                    const double w = std::clamp(L.width, 0.05, 0.95);
                    s = (p < w ? 1.0 : -1.0) + polyBlep(p, dt) - polyBlep(wrap01(p + 1.0 - w), dt);
                    s -= 2.0 * w - 1.0; // no offset for uneven pulses
                    break;
                }
                default:
                    break;
                }
                v += s;
                phase[c] = wrap01(phase[c] + dt);
            }
            v *= copyGain;
        } else if (pluck) {
            v = pluck->next();
        } else {
            const double white = noiseTable.empty() ? random.bipolar() : noiseTable[static_cast<size_t>(n % frames)];
            switch (L.wave) {
            case Wave::Pink:
                pink0 = 0.99765 * pink0 + white * 0.0990460;
                pink1 = 0.96300 * pink1 + white * 0.2965164;
                pink2 = 0.57000 * pink2 + white * 1.0526913;
                v = (pink0 + pink1 + pink2 + white * 0.1848) * 0.22;
                break;
            case Wave::Brown:
                brown = (brown + 0.02 * white) / 1.02;
                v = brown * 3.5;
                break;
            default:
                v = white;
                break;
            }
        }

        if (filtered) {
            if (L.cutoff.sweeps() && (n & 7) == 0) {
                filter.set(sweepAt(L.cutoff, u), L.q, rate);
            }
            v = filter.process(v, L.filter);
        }
        if (L.drive > 0) {
            v = std::tanh(L.drive * v) / driveNorm;
        }
        if (i < 0) {
            continue;
        }

        double env = 1.0;
        if (!periodic) {
            if (L.attack > 0 && t < L.attack) {
                env = t / L.attack;
            } else if (L.decay > 0) {
                // A plucked string decays by itself: its decay only tells when to stop.
                env = pluck ? 1.0 : L.sustain + (1.0 - L.sustain) * decayLevel;
                decayLevel *= decayStep;
            }
            if (L.release > 0 && t > releaseStart) {
                const double k = std::clamp((t - releaseStart) / L.release, 0.0, 1.0);
                env *= 0.5 + 0.5 * sin01(0.25 + 0.5 * k); // a raised cosine from 1 to 0
            }
        }
        if (L.tremoloDepth > 0 && tremoloRate > 0) {
            env *= 1.0 - L.tremoloDepth * (0.5 - 0.5 * sin01(tremoloRate * t + 0.25));
        }
        r.mix.add(r.startFrame + i, v * env * r.gain, pan);
    }
    return true;
}

} // namespace

Mix::Mix(int channels, long frames, bool circular)
    : channels_(channels), frames_(frames), circular_(circular), samples_(static_cast<size_t>(frames * channels), 0.0) {
}

Mix::Pan Mix::panGains(double pan) {
    // Equal power, scaled so that the centre keeps the mono level in each channel.
    const double angle = (pan + 1.0) * std::numbers::pi / 4.0;
    return Pan{std::cos(angle) * std::sqrt(2.0), std::sin(angle) * std::sqrt(2.0)};
}

void Mix::add(long frame, double value, const Pan& pan) {
    if (circular_) {
        frame %= frames_;
        if (frame < 0) {
            frame += frames_;
        }
    } else if (frame < 0 || frame >= frames_) {
        return;
    }
    if (channels_ == 1) {
        samples_[static_cast<size_t>(frame)] += value;
        return;
    }
    samples_[static_cast<size_t>(frame * 2)] += value * pan.left;
    samples_[static_cast<size_t>(frame * 2 + 1)] += value * pan.right;
}

uint64_t Random::next() {
    // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Random::unit() {
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

double Random::bipolar() {
    return unit() * 2.0 - 1.0;
}

uint32_t mixSeed(uint32_t a, uint32_t b) {
    uint64_t x = (static_cast<uint64_t>(a) << 32) ^ b;
    Random r(x);
    return static_cast<uint32_t>(r.next());
}

bool renderLayer(const Layer& layer, const NoteContext& note, int rate, Mix& mix, std::string& error) {
    const int repeats = note.periodic ? 1 : std::max(1, layer.repeat);
    for (int k = 0; k < repeats; ++k) {
        const double start = note.start + layer.at + k * layer.every;
        RenderOne one{layer,
                      note,
                      rate,
                      mix,
                      std::pow(2.0, k * layer.repeatPitch / 12.0),
                      layer.gain * note.velocity * std::pow(layer.repeatFade, k),
                      note.periodic ? 0 : static_cast<long>(std::lround(start * rate)),
                      mixSeed(note.seed, static_cast<uint32_t>(k))};
        if (!renderOne(one, error)) {
            return false;
        }
    }
    return true;
}

} // namespace soundsynth
