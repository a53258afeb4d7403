/*
 * Turns a prepared texture into a font by giving every listed character the index of its quad, and
 * serves kerning pairs as table bytes. init fills characterMap, advances and quads in step, so one
 * glyph index works in all three. Lookups go from code point to glyph index through characterMap,
 * then to an advance or a quad. Kerning pairs are collected first and serialized only when the
 * table is asked for; adding a pair discards the bytes.
 */
#include "kaframework/visual/text/PrerenderedFont.h"

#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/Texture2D.h"

namespace KaF {
namespace {

constexpr uint32_t kKernTag = 0x6B65726E;

void putU16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value & 0xFF);
}

} // namespace

// Only a pair that was really inserted empties bytes, which is the sign getSfntTable uses to
// rebuild. A repeated pair leaves the table and generation as they were.
void KerningTable::addPair(unsigned short left, unsigned short right, short amount) {
    if (pairs.emplace(Pair{left, right}, amount).second) {
        bytes.clear();
        length = 0;
        ++generation;
    }
}

// Entries are written in map order, by left and then right glyph, which the format's binary search
// relies on. With 5 pairs the length is 18 + 30 = 48 bytes, held in 6 words; power is 4, log2 is
// 2, the search range is 24 and the range shift is 6.
void KerningTable::build() const {
    const uint64_t n = pairs.size();
    length = 18 + 6 * n;
    bytes.assign((length + 7) / 8, 0);
    uint8_t* out = reinterpret_cast<uint8_t*>(bytes.data());
    uint16_t power = 0;
    uint16_t log2 = 0;
    if (n > 0) {
        power = 1;
        while (uint64_t(power) * 2 <= n) {
            power *= 2;
            ++log2;
        }
    }
    putU16(out + 0, 0);
    putU16(out + 2, 1);
    putU16(out + 4, 0);
    putU16(out + 6, static_cast<uint16_t>(length - 4));
    putU16(out + 8, 0x0001);
    putU16(out + 10, static_cast<uint16_t>(n));
    putU16(out + 12, static_cast<uint16_t>(6 * power));
    putU16(out + 14, log2);
    putU16(out + 16, static_cast<uint16_t>(6 * (n - power)));
    uint8_t* at = out + 18;
    for (const auto& [pair, amount] : pairs) {
        putU16(at, pair.left);
        putU16(at + 2, pair.right);
        putU16(at + 4, static_cast<uint16_t>(amount));
        at += 6;
    }
}

PrerenderedFont::Texture::Texture(Texture2D* t) {
    retainInto(texture, t);
}

PrerenderedFont::Texture::~Texture() {
    releaseAndNull(texture);
}

Vector PrerenderedFont::Texture::getQuadOffset(int index) const {
    return texture->quadOffsets[index];
}

Vector PrerenderedFont::Texture::getQuadSize(int index) const {
    const Rectangle& r = texture->quadRects[index];
    return {r.width, r.height};
}

Quad2D PrerenderedFont::Texture::getQuadTextureCoordinates(int index) const {
    return texture->quadTexCoords[index];
}

PrerenderedFont* PrerenderedFont::init(const KaString* characters, Texture2D* fontTexture, int spacing, int lineLeading,
                                       int spaceWidth) {
    Font::init(nullptr);
    leading = static_cast<float>(lineLeading);
    letterSpacing = static_cast<float>(spacing);
    const int quadCount = fontTexture ? fontTexture->quadsCount : 0;
    if (quadCount > 0) {
        // The first quad stands for the whole font: a height of 50 gives an ascent of 30 and a
        // descent of -20, negative because it lies below the baseline.
        const float h = fontTexture->quadOffsets[0].y + fontTexture->quadRects[0].height;
        ascent = 0.6f * h;
        descent = -(h - ascent);
    }
    texture = std::make_shared<Texture>(fontTexture);
    utility::shared<TexturedShader> shader(ColoredTexturedShader::instance());

    const int n = characters ? characters->length() : 0;
    for (int i = 0; i < n; ++i) {
        // For a character listed twice the later index wins, yet each occurrence still takes a
        // slot so that indices stay equal to quad numbers.
        characterMap[static_cast<uint32_t>(characters->characterAtIndex(i))] = i;
        // A character without its quad measures and draws nothing.
        if (i < quadCount) {
            advances.push_back(fontTexture->quadRects[i].width);
            quads.push_back({texture, shader, i});
        } else {
            advances.push_back(0);
            quads.push_back({});
        }
    }
    spaceIndex = n;
    // Runs after the loop, so these code points replace any entry the character list made for
    // them.
    for (uint32_t c : {0x20u, 0xA0u, 0x2006u}) {
        characterMap[c] = spaceIndex;
    }
    advances.push_back(static_cast<float>(spaceWidth));
    quads.push_back({});
    newlineIndex = n + 1;
    for (uint32_t c : {0x0Au, 0x0Du, 0x2Au}) {
        characterMap[c] = newlineIndex;
    }
    advances.push_back(0);
    quads.push_back({});
    return this;
}

FontGlyph PrerenderedFont::getGlyphForUnicodeCodepoint(uint32_t codepoint) const {
    auto found = characterMap.find(codepoint);
    if (found == characterMap.end()) {
        return missingGlyph();
    }
    return {utility::shared<const Font>(this), found->second};
}

float PrerenderedFont::getGlyphHorizontalAdvance(uint32_t glyph) const {
    return (glyph < advances.size() ? advances[glyph] : 0) + letterSpacing;
}

// The pointer refers to the kerning table's own storage and holds only until a later addPair
// clears it.
const uint8_t* PrerenderedFont::getSfntTable(uint32_t tag, size_t& length) const {
    if (tag != kKernTag) {
        length = 0;
        return nullptr;
    }
    if (kerning.bytes.empty()) {
        kerning.build();
    }
    length = kerning.length;
    return kerning.data();
}

FontTextureQuad PrerenderedFont::getGlyphTexture(uint32_t glyph, size_t layer) const {
    if (layer != 0 || glyph >= quads.size()) {
        return {};
    }
    return quads[glyph];
}

} // namespace KaF
