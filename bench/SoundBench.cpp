// Decoding one minute of stereo IMA4 (44.1 kHz, 41,344 packets) with our decoder beside FFmpeg's IMA4
// (QuickTime) decoder from libavcodec, on the same bytes; and the whole CAF load path for scale.

#include "kaframework/media/CafFile.h"
#include "kaframework/media/Ima4Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr int CHANNELS = 2;
constexpr size_t PACKETS = (size_t(RATE) * 60 + IMA4_PACKET_FRAMES - 1) / IMA4_PACKET_FRAMES;

// A plain IMA4 encoder, so that both decoders see the codes of real music rather than noise. The step index
// carries from packet to packet as a real encoder's does.
void encodePacket(const int16_t* in, int stride, int& index, uint8_t* packet) {
    int predictor = in[0] & ~0x7F;
    packet[0] = uint8_t((predictor >> 8) & 0xFF);
    packet[1] = uint8_t((predictor & 0x80) | index);
    for (int i = 0; i < IMA4_PACKET_FRAMES; ++i) {
        int step = IMA_STEP_TABLE[index];
        int diff = in[i * stride] - predictor;
        int code = diff < 0 ? 8 : 0;
        diff = std::abs(diff);
        int delta = step >> 3;
        for (int bit = 4; bit; bit >>= 1, step >>= 1) {
            if (diff >= step) {
                code |= bit;
                diff -= step;
                delta += step;
            }
        }
        predictor = std::clamp(code & 8 ? predictor - delta : predictor + delta, -32768, 32767);
        index = std::clamp(index + IMA_INDEX_TABLE[code], 0, 88);
        uint8_t& byte = packet[2 + i / 2];
        byte = i % 2 == 0 ? uint8_t(code) : uint8_t(byte | code << 4);
    }
}

// One minute of a two-voice melody with a little noise, left and right apart.
const std::vector<uint8_t>& minuteOfStereoIma4() {
    static const std::vector<uint8_t> packets = [] {
        std::vector<int16_t> pcm(PACKETS * IMA4_PACKET_FRAMES * CHANNELS);
        uint32_t noise = 12345;
        for (size_t f = 0; f < pcm.size() / CHANNELS; ++f) {
            double t = double(f) / RATE;
            double note = 220.0 * std::pow(2.0, double((f / 11025) % 12) / 12.0);
            noise = noise * 1664525u + 1013904223u;
            double n = double(int32_t(noise >> 16) - 32768) / 32768.0;
            pcm[2 * f] = int16_t(9000 * std::sin(2 * M_PI * note * t) + 300 * n);
            pcm[2 * f + 1] = int16_t(7000 * std::sin(2 * M_PI * note * 1.5 * t + 1) + 300 * n);
        }
        std::vector<uint8_t> out(PACKETS * IMA4_PACKET_BYTES * CHANNELS);
        int index[CHANNELS] = {};
        for (size_t p = 0; p < PACKETS; ++p) {
            for (int c = 0; c < CHANNELS; ++c) {
                encodePacket(&pcm[p * IMA4_PACKET_FRAMES * CHANNELS + c], CHANNELS, index[c],
                             &out[(p * CHANNELS + c) * IMA4_PACKET_BYTES]);
            }
        }
        return out;
    }();
    return packets;
}

std::vector<uint8_t> cafFile(const std::vector<uint8_t>& packets) {
    std::vector<uint8_t> file = {'c', 'a', 'f', 'f', 0, 1, 0, 0, 'd', 'e', 's', 'c', 0, 0, 0, 0, 0, 0, 0, 32};
    double rate = RATE;
    uint64_t bits;
    std::memcpy(&bits, &rate, sizeof bits);
    auto put32 = [&file](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) {
            file.push_back(uint8_t(v >> s));
        }
    };
    put32(uint32_t(bits >> 32));
    put32(uint32_t(bits));
    for (uint32_t v : {CAF_FORMAT_IMA4, 0u, uint32_t(IMA4_PACKET_BYTES * CHANNELS), uint32_t(IMA4_PACKET_FRAMES),
                       uint32_t(CHANNELS), 0u}) {
        put32(v);
    }
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    uint64_t size = packets.size() + 4;
    put32(uint32_t(size >> 32));
    put32(uint32_t(size));
    put32(0);
    file.insert(file.end(), packets.begin(), packets.end());
    return file;
}

void OurIma4Decoder(benchmark::State& state) {
    const std::vector<uint8_t>& packets = minuteOfStereoIma4();
    std::vector<int16_t> out(PACKETS * IMA4_PACKET_FRAMES * CHANNELS);
    for (auto _ : state) {
        decodeIMA4(packets.data(), PACKETS, CHANNELS, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packets.size()));
}
BENCHMARK(OurIma4Decoder)->Unit(benchmark::kMillisecond);

// FFmpeg's decoder takes one IMA4 block (34 bytes per channel) per packet and answers planar samples.
void FFmpegIma4QtDecoder(benchmark::State& state) {
    const std::vector<uint8_t>& packets = minuteOfStereoIma4();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_QT);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context) {
        state.SkipWithError("libavcodec has no IMA4 (QuickTime) decoder");
        return;
    }
    context->sample_rate = RATE;
    av_channel_layout_default(&context->ch_layout, CHANNELS);
    context->block_align = IMA4_PACKET_BYTES * CHANNELS;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        state.SkipWithError("the IMA4 (QuickTime) decoder does not open");
        return;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Both decoders must agree on the bytes before their times mean anything. FFmpeg carries a packet's last
    // predictor into the next packet when the header is close to it; from a flushed state it starts from the
    // header, as ours always does.
    std::vector<int16_t> ours(size_t(IMA4_PACKET_FRAMES) * CHANNELS * 16);
    decodeIMA4(packets.data(), 16, CHANNELS, ours.data());
    for (size_t p = 0; p < 16; ++p) {
        avcodec_flush_buffers(context);
        packet->data = const_cast<uint8_t*>(&packets[p * IMA4_PACKET_BYTES * CHANNELS]);
        packet->size = IMA4_PACKET_BYTES * CHANNELS;
        if (avcodec_send_packet(context, packet) != 0 || avcodec_receive_frame(context, frame) != 0 ||
            frame->nb_samples != IMA4_PACKET_FRAMES) {
            state.SkipWithError("FFmpeg did not decode a block per packet");
            break;
        }
        for (int c = 0; c < CHANNELS; ++c) {
            const int16_t* plane = reinterpret_cast<const int16_t*>(frame->extended_data[c]);
            for (int k = 0; k < IMA4_PACKET_FRAMES; ++k) {
                if (plane[k] != ours[(p * IMA4_PACKET_FRAMES + k) * CHANNELS + c]) {
                    state.SkipWithError("FFmpeg and our decoder disagree");
                    p = 16;
                    break;
                }
            }
        }
    }
    int64_t samples = 0;
    for (auto _ : state) {
        samples = 0;
        for (size_t p = 0; p < PACKETS; ++p) {
            packet->data = const_cast<uint8_t*>(&packets[p * IMA4_PACKET_BYTES * CHANNELS]);
            packet->size = IMA4_PACKET_BYTES * CHANNELS;
            if (avcodec_send_packet(context, packet) == 0) {
                while (avcodec_receive_frame(context, frame) == 0) {
                    samples += frame->nb_samples;
                    benchmark::DoNotOptimize(frame->data[0]);
                }
            }
        }
    }
    if (samples != int64_t(PACKETS) * IMA4_PACKET_FRAMES) {
        state.SkipWithError("FFmpeg decoded a different number of frames");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packets.size()));
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}
BENCHMARK(FFmpegIma4QtDecoder)->Unit(benchmark::kMillisecond);

// The same minute read from a CAF file and decoded as a sound load does, allocation included.
void OurCafLoad(benchmark::State& state) {
    const std::vector<uint8_t> file = cafFile(minuteOfStereoIma4());
    for (auto _ : state) {
        CafAudio audio;
        SoundSamples samples;
        std::string error;
        if (!readCaf(file.data(), file.size(), audio, error) || !decodeCafSamples(audio, samples, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(samples.bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(OurCafLoad)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
