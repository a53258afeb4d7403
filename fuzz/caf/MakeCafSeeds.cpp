// Writes the CAF reader's fuzz seeds (fuzz/corpus/caf) with the sound tests' file builder.
//
//   g++ -std=c++20 -O1 -I. fuzz/caf/MakeCafSeeds.cpp -o /tmp/make-caf-seeds && /tmp/make-caf-seeds fuzz/corpus/caf

#include "tests/kaframework/media/CafBuilder.h"

#include <cstdio>
#include <string>
#include <vector>

using brixtest::CafBuilder;
using brixtest::CafDescription;

namespace {

// Builds seven small CAF files in memory and writes each under its own name into the folder given
// as the only argument. The audio bytes follow a fixed formula, so every run produces the same
// data, and each file has its own seed number. The exit code is 2 for a wrong argument count and 1
// at the first file that cannot be written, with the earlier files left in place.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        // The sum wraps at 256, and the shift adds one more every eight bytes: seed 1 gives 1, 30,
        // 59, then 234 at i = 8 and 7 at i = 9.
        bytes[i] = uint8_t(seed + i * 29 + (i >> 3));
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::string out = argv[1];
    struct Seed {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // An IMA4 packet takes 34 bytes per channel and holds 64 frames, so the data sizes are whole
    // packets: 3 * 34 is three mono packets, 2 * 68 two stereo ones, and the two packets of the
    // pakt file make its 128 frames.
    const Seed seeds[] = {
        {"ima4_mono.caf", CafBuilder().desc(CafDescription::ima4(1)).data(pattern(3 * 34, 1)).bytes()},
        {"ima4_stereo.caf", CafBuilder().desc(CafDescription::ima4(2, 44100)).data(pattern(2 * 68, 2)).bytes()},
        {"ima4_pakt.caf", CafBuilder().desc(CafDescription::ima4(1)).pakt(2, 128).data(pattern(2 * 34, 3)).bytes()},
        {"pcm16_le.caf", CafBuilder().desc(CafDescription::pcm16(2)).data(pattern(64, 4)).bytes()},
        {"pcm16_be.caf", CafBuilder().desc(CafDescription::pcm16(1, false)).data(pattern(32, 5)).bytes()},
        {"pcm8.caf", CafBuilder().desc(CafDescription::pcm8(1)).data(pattern(24, 6)).bytes()},
        {"open_data.caf",
         CafBuilder().desc(CafDescription::ima4(1)).chunk("free", pattern(9, 7)).data(pattern(34, 8), -1).bytes()},
    };
    for (const Seed& s : seeds) {
        std::string path = out + "/" + s.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        // The null test comes first so that fwrite never gets a null file; a short write counts as
        // a failure too.
        if (!f || std::fwrite(s.bytes.data(), 1, s.bytes.size(), f) != s.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}
