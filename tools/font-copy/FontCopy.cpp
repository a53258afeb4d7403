// font-copy SOURCE DEST [ASCENT DESCENT]: copies a TrueType or OpenType font file; with ASCENT and DESCENT (in
// thousandths of an em, the descent negative) the copy's line metrics are set to them: the horizontal header's
// ascender, descender and line gap, and the OS/2 table's typographic and Windows values. A face made for stacked
// marks reserves far more room above and below its letters than the game's one-line texts use, and a text fitted to
// its box shrinks by the line's height: such a face drew its script at about half the size of the others.
// Exit status: 0 written, 1 unreadable or not a font, 2 usage.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint32_t read32(const std::vector<unsigned char>& f, size_t at) {
    return static_cast<uint32_t>(f[at]) << 24 | static_cast<uint32_t>(f[at + 1]) << 16 |
           static_cast<uint32_t>(f[at + 2]) << 8 | f[at + 3];
}

uint16_t read16(const std::vector<unsigned char>& f, size_t at) {
    return static_cast<uint16_t>(f[at] << 8 | f[at + 1]);
}

void write16(std::vector<unsigned char>& f, size_t at, int value) {
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
    f[at] = static_cast<unsigned char>(v >> 8);
    f[at + 1] = static_cast<unsigned char>(v & 0xff);
}

struct Table {
    size_t offset = 0;
    size_t length = 0;
};

// The table of that tag, checked to lie inside the file; length 0 when missing.
Table findTable(const std::vector<unsigned char>& f, const char* tag) {
    if (f.size() < 12) {
        return {};
    }
    const uint16_t count = read16(f, 4);
    for (size_t i = 0; i < count && 12 + 16 * (i + 1) <= f.size(); ++i) {
        const size_t record = 12 + 16 * i;
        if (std::string(reinterpret_cast<const char*>(&f[record]), 4) != tag) {
            continue;
        }
        const Table t{read32(f, record + 8), read32(f, record + 12)};
        if (t.offset > f.size() || t.length > f.size() - t.offset) {
            return {};
        }
        return t;
    }
    return {};
}

// Sets the line metrics; false when the file lacks a table they live in.
bool setLineMetrics(std::vector<unsigned char>& f, int ascentPerMille, int descentPerMille) {
    const Table head = findTable(f, "head");
    const Table hhea = findTable(f, "hhea");
    const Table os2 = findTable(f, "OS/2");
    if (head.length < 20 || hhea.length < 10 || os2.length < 78) {
        return false;
    }
    const int unitsPerEm = read16(f, head.offset + 18);
    const int ascent = ascentPerMille * unitsPerEm / 1000;
    const int descent = descentPerMille * unitsPerEm / 1000;
    write16(f, hhea.offset + 4, ascent);
    write16(f, hhea.offset + 6, descent);
    write16(f, hhea.offset + 8, 0);
    write16(f, os2.offset + 68, ascent);
    write16(f, os2.offset + 70, descent);
    write16(f, os2.offset + 72, 0);
    write16(f, os2.offset + 74, ascent);
    write16(f, os2.offset + 76, -descent);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: font-copy SOURCE DEST [ASCENT DESCENT]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "font-copy: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (argc == 5) {
        const int ascent = std::atoi(argv[3]);
        const int descent = std::atoi(argv[4]);
        if (ascent <= 0 || descent >= 0 || !setLineMetrics(font, ascent, descent)) {
            std::fprintf(stderr, "font-copy: %s: no line metrics to set (or ascent %d, descent %d)\n", argv[1], ascent,
                         descent);
            return 1;
        }
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
    if (!out) {
        std::fprintf(stderr, "font-copy: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
