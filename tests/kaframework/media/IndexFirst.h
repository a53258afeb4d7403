#pragma once
// An mp4 clip rewritten with its index before its pictures, as a streaming server has it: the movie tests stream
// it to the player.

#include <cstddef>
#include <cstdint>
#include <string>

namespace brixtest {

inline uint32_t bigEndian(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 | static_cast<uint8_t>(b[at + 3]);
}

inline void putBigEndian(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
    }
}

// The clip with its index moved before its pictures (as a streaming server has it): the chunk offsets of every
// track move on by the index's size. A clip whose index already comes first is given back as it is.
inline std::string indexFirst(const std::string& clip) {
    size_t moov = 0, moovSize = 0, ftypEnd = 0;
    bool pictures = false;
    for (size_t at = 0; at + 8 <= clip.size();) {
        const size_t size = bigEndian(clip, at);
        const std::string type = clip.substr(at + 4, 4);
        if (type == "ftyp") {
            ftypEnd = at + size;
        } else if (type == "mdat") {
            pictures = true;
        } else if (type == "moov") {
            if (!pictures) {
                return clip;
            }
            moov = at;
            moovSize = size;
        }
        if (size < 8) {
            break;
        }
        at += size;
    }
    std::string index = clip.substr(moov, moovSize);
    for (size_t at = index.find("stco"); at != std::string::npos; at = index.find("stco", at + 4)) {
        const uint32_t entries = bigEndian(index, at + 8);
        for (uint32_t i = 0; i < entries; ++i) {
            const size_t where = at + 12 + 4 * i;
            putBigEndian(index, where, bigEndian(index, where) + static_cast<uint32_t>(moovSize));
        }
    }
    return clip.substr(0, ftypEnd) + index + clip.substr(ftypEnd, moov - ftypEnd);
}

} // namespace brixtest
