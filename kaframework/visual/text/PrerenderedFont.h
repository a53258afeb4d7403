#pragma once
// KaF::PrerenderedFont: a bitmap font whose glyph i is quad i of one prepared texture, plus a space and a
// line-break glyph of its own. It never uses the glyph atlas. Its kerning pairs reach shaping as an in-memory
// TrueType "kern" table (KaF::KerningTable).

#include "kaframework/visual/text/FontTexture.h"

#include <map>
#include <memory>
#include <vector>

class KaString;
class Texture2D;

namespace KaF {

class KerningTable {
public:
    struct Pair {
        uint16_t left;
        uint16_t right;
        bool operator<(const Pair& o) const { return left != o.left ? left < o.left : right < o.right; }
    };

    // The first amount given for a pair stays.
    void addPair(unsigned short left, unsigned short right, short amount);
    // A version 0 "kern" table with one format 0 subtable, big-endian.
    void build() const;
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes.data()); }

    mutable std::vector<uint64_t> bytes;
    mutable uint64_t length = 0;
    std::map<Pair, int16_t> pairs;
    // Counts the changes of the pairs.
    uint64_t generation = 0;
};

class PrerenderedFont : public Font {
public:
    // The font's texture as a glyph page: quads straight from its atlas.
    class Texture : public AbstractFontTexture {
    public:
        explicit Texture(Texture2D* texture);
        ~Texture() override;
        Texture(const Texture&) = delete;
        Texture& operator=(const Texture&) = delete;

        Vector getQuadOffset(int index) const override;
        Vector getQuadSize(int index) const override;
        Quad2D getQuadTextureCoordinates(int index) const override;
        Texture2D* getTexture2D() const override { return texture; }

        Texture2D* texture = nullptr;
    };

    ~PrerenderedFont() override { shapingData.reset(); }
    const char* className() const override { return "PrerenderedFont"; }

    using Font::init;
    // Character i of characters is drawn by quad i of texture.
    virtual PrerenderedFont* init(const KaString* characters, Texture2D* texture, int letterSpacing, int leading,
                                  int spaceWidth);

    float getPointSize() const override { return 1; }
    float getUnitsPerEM() const override { return 1; }
    float getAscent() const override { return ascent; }
    float getDescent() const override { return descent; }
    float getLeading() const override { return leading; }
    FontGlyph getGlyphForUnicodeCodepoint(uint32_t codepoint) const override;
    // The glyph's quad width plus the letter spacing.
    float getGlyphHorizontalAdvance(uint32_t glyph) const override;
    // Only "kern", built on demand.
    const uint8_t* getSfntTable(uint32_t tag, size_t& length) const override;
    size_t getLayerCount() const override { return 1; }
    GlyphBitmap renderGlyph(uint32_t glyph, size_t layer) const override { return {}; }
    FontTextureQuad getGlyphTexture(uint32_t glyph, size_t layer) const override;
    uint64_t getTablesGeneration() const override { return kerning.generation; }

    std::shared_ptr<Texture> texture;
    std::map<uint32_t, int32_t> characterMap;
    std::vector<float> advances;
    std::vector<FontTextureQuad> quads;
    KerningTable kerning;
    int32_t spaceIndex = 0;
    int32_t newlineIndex = 0;
    float ascent = 0;
    float descent = 0;
    float leading = 0;
    float letterSpacing = 0;
};

} // namespace KaF
