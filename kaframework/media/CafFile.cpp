/*
 * Parses a CAF file held in memory and turns its audio into samples for the device. readCaf walks
 * the chunks and fills a CafAudio whose data pointer borrows the caller's bytes;
 * describeCafSamples then checks that the format can be played and computes the output size;
 * decodeCafSamples runs those same checks before it writes a sample. The packet bounds set by
 * readCaf are what keep the later reads inside the data, so a CafAudio should come from a
 * successful readCaf. Failures return false with a reason in the error string.
 */
#include "kaframework/media/CafFile.h"

#include "kaframework/media/Ima4Decoder.h"

#include <bit>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr size_t FILE_HEADER_BYTES = 8;
constexpr size_t CHUNK_HEADER_BYTES = 12;
constexpr size_t DESC_BYTES = 32;
constexpr size_t PAKT_HEADER_BYTES = 24;
constexpr size_t EDIT_COUNT_BYTES = 4;
// A buffer's size is a 32-bit count.
constexpr uint64_t MAX_SAMPLE_BYTES = uint64_t(std::numeric_limits<int32_t>::max());
// Also keeps the rate well within int, so the cast in describeCafSamples is defined.
constexpr double MAX_SAMPLE_RATE = 1000000.0;

uint16_t be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint64_t be64(const uint8_t* p) {
    return uint64_t(be32(p)) << 32 | be32(p + 4);
}

// The integer is assembled first, so the result doesn't depend on the machine's byte order, and
// memcpy moves the bits without breaking aliasing rules: 0x40E5888000000000 becomes 44100.0.
double beDouble(const uint8_t* p) {
    uint64_t bits = be64(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Bytes outside printable ASCII become '?', so a damaged type can't put control characters into an
// error message.
std::string typeName(uint32_t type) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((type >> shift) & 0xFF);
        name += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return name;
}

// Reads 32 bytes from p, the last field ending at 28 + 4; the caller must have checked the chunk
// size.
void readDescription(const uint8_t* p, CafAudio& audio) {
    audio.sampleRate = beDouble(p);
    audio.formatId = be32(p + 8);
    audio.formatFlags = be32(p + 12);
    audio.bytesPerPacket = be32(p + 16);
    audio.framesPerPacket = be32(p + 20);
    audio.channelsPerFrame = be32(p + 24);
    audio.bitsPerChannel = be32(p + 28);
}

bool fail(std::string& error, std::string reason) {
    error = std::move(reason);
    return false;
}

} // namespace

// After a failure audio may be partly filled, so its fields count only when this returns true.
bool readCaf(const uint8_t* bytes, size_t size, CafAudio& audio, std::string& error) {
    audio = CafAudio();
    if (size < FILE_HEADER_BYTES) {
        return fail(error, "truncated file: no CAF header");
    }
    if (be32(bytes) != fourCC("caff")) {
        return fail(error, "not a CAF file");
    }
    if (be16(bytes + 4) != 1) {
        return fail(error, "CAF version " + std::to_string(be16(bytes + 4)) + " is not known");
    }
    bool haveDescription = false;
    bool haveData = false;
    bool havePacketTable = false;
    int64_t tablePackets = 0;
    size_t offset = FILE_HEADER_BYTES;
    while (offset < size) {
        size_t left = size - offset;
        // offset is below size here, so left is at least 1; the type and size reads below need all
        // 12 header bytes.
        if (left < CHUNK_HEADER_BYTES) {
            return fail(error, "truncated file: a chunk header is cut off");
        }
        uint32_t type = be32(bytes + offset);
        int64_t declared = int64_t(be64(bytes + offset + 4));
        offset += CHUNK_HEADER_BYTES;
        left -= CHUNK_HEADER_BYTES;
        std::string name = "chunk '" + typeName(type) + "'";
        // Whichever branch sets it, chunkSize ends up no larger than left, so the body lies inside
        // the buffer and offset can't pass size. The declared size is compared with left instead
        // of being added to offset, so a huge value can't wrap around.
        uint64_t chunkSize;
        if (declared == -1 && type == fourCC("data")) {
            // The data of a file still being written runs to its end.
            chunkSize = left;
        } else if (declared < 0) {
            return fail(error, name + " has a negative size");
        } else if (uint64_t(declared) > left) {
            return fail(error, name + " claims " + std::to_string(declared) + " bytes but only " +
                                   std::to_string(left) + " are left (truncated file or wrong size)");
        } else {
            chunkSize = uint64_t(declared);
        }
        const uint8_t* body = bytes + offset;
        if (!haveDescription && type != fourCC("desc")) {
            return fail(error, "the stream description is not the first chunk");
        }
        if (type == fourCC("desc")) {
            if (haveDescription) {
                return fail(error, "two stream descriptions");
            }
            if (chunkSize != DESC_BYTES) {
                return fail(error, "the stream description has " + std::to_string(chunkSize) + " bytes, not 32");
            }
            readDescription(body, audio);
            haveDescription = true;
        } else if (type == fourCC("data")) {
            if (haveData) {
                return fail(error, "two audio data chunks");
            }
            if (chunkSize < EDIT_COUNT_BYTES) {
                return fail(error, "the audio data chunk is too small for its edit count");
            }
            // The edit count is skipped unread: a chunk of 104 bytes leaves 100 bytes of audio.
            audio.data = body + EDIT_COUNT_BYTES;
            audio.dataByteCount = chunkSize - EDIT_COUNT_BYTES;
            haveData = true;
        } else if (type == fourCC("pakt")) {
            if (chunkSize < PAKT_HEADER_BYTES) {
                return fail(error, "the packet table is too small for its header");
            }
            // Only the packet count is used; the rest of the table is stepped over with the chunk.
            tablePackets = int64_t(be64(body));
            if (tablePackets < 0) {
                return fail(error, "the packet table has a negative packet count");
            }
            havePacketTable = true;
        }
        offset += chunkSize;
    }
    if (!haveDescription) {
        return fail(error, "no stream description");
    }
    if (!haveData) {
        return fail(error, "no audio data");
    }
    // Checked after the loop because the packet table may come before or after the data. Dividing
    // avoids the overflow that multiplying a huge count could cause. With 4 bytes per packet and
    // 402 data bytes there is room for 100 packets: a table of 99 is accepted and becomes the
    // count, 101 is refused. When bytesPerPacket is 0 the count can't be checked here.
    if (havePacketTable) {
        uint64_t needed = uint64_t(tablePackets);
        if (audio.bytesPerPacket != 0 && needed > audio.dataByteCount / audio.bytesPerPacket) {
            return fail(error, "the packet table counts " + std::to_string(tablePackets) +
                                   " packets but the data holds " +
                                   std::to_string(audio.dataByteCount / audio.bytesPerPacket));
        }
        audio.packetCount = needed;
    } else {
        // Trailing bytes short of a packet are dropped, and a packet size of 0 gives no packets
        // instead of a division by zero.
        audio.packetCount = audio.bytesPerPacket ? audio.dataByteCount / audio.bytesPerPacket : 0;
    }
    return true;
}

bool describeCafSamples(const CafAudio& audio, SoundShape& shape, std::string& error) {
    shape = SoundShape();
    uint32_t channels = audio.channelsPerFrame;
    if (channels != 1 && channels != 2) {
        return fail(error, std::to_string(channels) + " channels are not supported");
    }
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(audio.sampleRate >= 1.0 && audio.sampleRate <= MAX_SAMPLE_RATE)) {
        return fail(error, "the sample rate is out of range");
    }
    // A fractional rate is cut, so 22050.5 becomes 22050.
    shape.frequency = int(audio.sampleRate);

    if (audio.formatId == CAF_FORMAT_IMA4) {
        // decodeCafSamples advances by IMA4_PACKET_BYTES per channel, so the declared packet size
        // must equal that step for readCaf's packet bound to cover its reads.
        if (audio.bytesPerPacket != IMA4_PACKET_BYTES * channels || audio.framesPerPacket != IMA4_PACKET_FRAMES) {
            return fail(error, "IMA4 packets of " + std::to_string(audio.bytesPerPacket) + " bytes and " +
                                   std::to_string(audio.framesPerPacket) + " frames are not known");
        }
        // IMA4 reports no sample size: the decoded samples are 16-bit.
        shape.format = channels == 1 ? KaNative::AudioFormat::Mono16 : KaNative::AudioFormat::Stereo16;
        // This is the decoded size of a whole packet, all its frames and channels, not of a single
        // frame.
        uint64_t frameBytes = uint64_t(IMA4_PACKET_FRAMES) * channels * sizeof(int16_t);
        // The limit is divided, so the product below can't overflow.
        if (audio.packetCount > MAX_SAMPLE_BYTES / frameBytes) {
            return fail(error, "the decoded sound would be too large");
        }
        shape.bytes = audio.packetCount * frameBytes;
        return true;
    }

    if (audio.formatId == CAF_FORMAT_LINEAR_PCM) {
        if (audio.formatFlags & CAF_PCM_FLAG_FLOAT) {
            return fail(error, "floating-point samples are not supported");
        }
        if (audio.bitsPerChannel != 8 && audio.bitsPerChannel != 16) {
            return fail(error, std::to_string(audio.bitsPerChannel) + "-bit samples are not supported");
        }
        if (audio.bitsPerChannel == 8) {
            shape.format = channels == 1 ? KaNative::AudioFormat::Mono8 : KaNative::AudioFormat::Stereo8;
        } else {
            shape.format = channels == 1 ? KaNative::AudioFormat::Mono16 : KaNative::AudioFormat::Stereo16;
        }
        // 16-bit stereo gives 2 * 16 / 8 = 4 bytes. Since bytesPerPacket must equal this,
        // packetCount * frameBytes stays within the dataByteCount that readCaf checked, so the
        // product can't overflow and the later copy can't run past the data.
        uint32_t frameBytes = channels * audio.bitsPerChannel / 8;
        if (audio.bytesPerPacket != frameBytes || audio.framesPerPacket != 1) {
            return fail(error, "linear PCM packets of " + std::to_string(audio.bytesPerPacket) + " bytes and " +
                                   std::to_string(audio.framesPerPacket) + " frames are not known");
        }
        // Whole frames only: the device refuses a partial one.
        uint64_t byteCount = audio.packetCount * frameBytes;
        if (byteCount > MAX_SAMPLE_BYTES) {
            return fail(error, "the sound is too large");
        }
        shape.bytes = byteCount;
        return true;
    }

    return fail(error, "the format '" + typeName(audio.formatId) + "' is not supported");
}

// samples stays empty when the checks fail.
bool decodeCafSamples(const CafAudio& audio, SoundSamples& samples, std::string& error) {
    samples = SoundSamples();
    SoundShape shape;
    if (!describeCafSamples(audio, shape, error)) {
        return false;
    }
    samples.format = shape.format;
    samples.frequency = shape.frequency;
    const uint32_t channels = audio.channelsPerFrame;
    if (audio.formatId == CAF_FORMAT_IMA4) {
        // Packet by packet through a small block: no second copy of the whole sound, nothing zeroed first.
        samples.bytes.reserve(size_t(shape.bytes));
        // Sized for two channels; mono fills only the first half, and count limits what is copied
        // out.
        int16_t block[IMA4_PACKET_FRAMES * 2];
        const uint8_t* packet = audio.data;
        for (uint64_t p = 0; p < audio.packetCount; ++p) {
            decodeIMA4(packet, 1, int(channels), block);
            packet += IMA4_PACKET_BYTES * channels;
            size_t count = size_t(IMA4_PACKET_FRAMES) * channels;
            // Little-endian out, whatever the machine.
            if constexpr (std::endian::native != std::endian::little) {
                for (size_t i = 0; i < count; ++i) {
                    // The cast to unsigned keeps a negative sample's sign bits out of the right
                    // shift: 0x1234 becomes 0x3412.
                    block[i] = int16_t(uint16_t(block[i]) << 8 | uint16_t(block[i]) >> 8);
                }
            }
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block);
            samples.bytes.insert(samples.bytes.end(), bytes, bytes + count * sizeof(int16_t));
        }
        return true;
    }
    // Linear PCM, as stored: 8-bit bytes are the buffer's unsigned samples already, whatever the flags say.
    samples.bytes.assign(audio.data, audio.data + shape.bytes);
    // Without the little-endian flag, 16-bit samples are stored high byte first, so each pair is
    // swapped: 12 34 becomes 34 12. The size is a whole number of frames, so no odd byte is left
    // over.
    if (audio.bitsPerChannel != 8 && !(audio.formatFlags & CAF_PCM_FLAG_LITTLE_ENDIAN)) {
        for (size_t i = 0; i + 1 < samples.bytes.size(); i += 2) {
            std::swap(samples.bytes[i], samples.bytes[i + 1]);
        }
    }
    return true;
}
