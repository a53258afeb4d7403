#include "tools/sound-synth/Ima4Encoder.h"

#include "kaframework/media/Ima4Decoder.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace soundsynth {

namespace {

struct State {
    int predictor = 0;
    int index = 0;
};

// The game's own step for one code, so the encoder tracks exactly what a player will hear.
void decodeStep(State& s, int code) {
    s.index = std::clamp(s.index, 0, IMA_MAX_STEP_INDEX);
    imaExpandNibble(code, s.predictor, s.index);
}

// The code whose decoded value lands nearest the sample: the standard quantiser's choice and its neighbours.
int bestCode(const State& s, int sample) {
    const int step = IMA_STEP_TABLE[std::clamp(s.index, 0, IMA_MAX_STEP_INDEX)];
    const int sign = sample < s.predictor ? 8 : 0;
    const int wanted = std::abs(sample - s.predictor);
    const int guess = std::clamp((4 * wanted) / std::max(1, step), 0, 7);
    int best = sign;
    long bestError = std::numeric_limits<long>::max();
    for (int magnitude = std::max(0, guess - 1); magnitude <= std::min(7, guess + 1); ++magnitude) {
        State trial = s;
        decodeStep(trial, sign | magnitude);
        const long error = std::labs(static_cast<long>(trial.predictor) - sample);
        if (error < bestError) {
            bestError = error;
            best = sign | magnitude;
        }
    }
    return best;
}

// Encodes one channel's 64 samples from a start state; returns the squared error and fills codes.
double encodePacket(const int16_t* samples, int stride, State start, int codes[kIma4PacketFrames], State& end) {
    State s = start;
    double error = 0;
    for (int i = 0; i < kIma4PacketFrames; ++i) {
        const int x = samples[i * stride];
        codes[i] = bestCode(s, x);
        decodeStep(s, codes[i]);
        const double d = static_cast<double>(s.predictor - x);
        error += d * d;
    }
    end = s;
    return error;
}

} // namespace

std::vector<uint8_t> encodeIma4(const std::vector<int16_t>& samples, int channels) {
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    const size_t packets = frames / kIma4PacketFrames;
    std::vector<uint8_t> out;
    out.reserve(packets * channels * kIma4PacketBytes);
    std::vector<int> carriedIndex(static_cast<size_t>(channels), 0);
    for (size_t p = 0; p < packets; ++p) {
        for (int c = 0; c < channels; ++c) {
            const int16_t* first = &samples[p * kIma4PacketFrames * channels + c];
            // The header's predictor keeps only the top nine bits: start from the first sample rounded to them.
            const int predictor = std::clamp((first[0] + 64) & ~127, -32768, 32640);
            // Try the index the last packet ended with and a few around it; keep the closest encoding.
            int bestCodes[kIma4PacketFrames];
            double bestError = std::numeric_limits<double>::max();
            State bestStart;
            State bestEnd;
            for (int delta : {0, -6, 6}) {
                State start{predictor, std::clamp(carriedIndex[c] + delta, 0, 88)};
                int codes[kIma4PacketFrames];
                State end;
                const double error = encodePacket(first, channels, start, codes, end);
                if (error < bestError) {
                    bestError = error;
                    bestStart = start;
                    bestEnd = end;
                    std::copy(codes, codes + kIma4PacketFrames, bestCodes);
                }
            }
            carriedIndex[c] = std::clamp(bestEnd.index, 0, 88);
            const uint16_t header =
                static_cast<uint16_t>((static_cast<uint16_t>(bestStart.predictor) & 0xFF80) | bestStart.index);
            out.push_back(static_cast<uint8_t>(header >> 8));
            out.push_back(static_cast<uint8_t>(header & 0xFF));
            for (int i = 0; i < kIma4PacketFrames; i += 2) {
                out.push_back(static_cast<uint8_t>(bestCodes[i] | (bestCodes[i + 1] << 4)));
            }
        }
    }
    return out;
}

} // namespace soundsynth
