#pragma once
// Reading Core Audio Format files from memory. Every header field is big-endian; the file is the header
// "caff", version 1, then chunks of a four-character type and a 64-bit size: "desc" (the stream description)
// first, "data" (an edit count, then the audio bytes; size -1 when it runs to the end of the file), "pakt"
// (the packet count of the data) when the packets are described apart, and others we skip.

#include "kaframework/core/platform/audio/AudioDevice.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t fourCC(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
           uint32_t(uint8_t(code[3]));
}

constexpr uint32_t CAF_FORMAT_LINEAR_PCM = fourCC("lpcm");
constexpr uint32_t CAF_FORMAT_IMA4 = fourCC("ima4");
constexpr uint32_t CAF_PCM_FLAG_FLOAT = 1;
constexpr uint32_t CAF_PCM_FLAG_LITTLE_ENDIAN = 2;

// What a CAF file says of its audio: the stream description, the audio bytes and their packet count.
// data points into the bytes that were read: they must outlive it.
struct CafAudio {
    double sampleRate = 0;
    uint32_t formatId = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
    const uint8_t* data = nullptr;
    uint64_t dataByteCount = 0;
    uint64_t packetCount = 0;
};

// Samples ready for an audio buffer, in the device's layout.
struct SoundSamples {
    KaNative::AudioFormat format = KaNative::AudioFormat::Mono16;
    int frequency = 0;
    std::vector<uint8_t> bytes;
};

// False, with the reason in error, for anything but a well-formed CAF file: a truncated file, a chunk whose
// size runs past the end or is negative, a stream description that is missing, misplaced or of the wrong size,
// no audio data, or a packet count beyond the audio bytes.
bool readCaf(const uint8_t* bytes, size_t size, CafAudio& audio, std::string& error);

// What decodeCafSamples makes of the audio, found without decoding it.
struct SoundShape {
    KaNative::AudioFormat format = KaNative::AudioFormat::Mono16;
    int frequency = 0;
    uint64_t bytes = 0;
};

// The checks of decodeCafSamples, and the shape of the samples it would make; false, with the reason in error,
// exactly when decodeCafSamples fails.
bool describeCafSamples(const CafAudio& audio, SoundShape& shape, std::string& error);

// Turns the audio of a CAF file into samples: IMA4 (one or two channels) is decoded to 16-bit samples; linear
// PCM of 8 or 16 bits (one or two channels) is taken as stored, 16-bit samples turned little-endian when the
// file stores them big-endian. 8-bit bytes are never converted: the audio buffer reads them as unsigned samples
// (128 is silence), so the file must hold them that way. False, with the reason in error, for any other format.
bool decodeCafSamples(const CafAudio& audio, SoundSamples& samples, std::string& error);
