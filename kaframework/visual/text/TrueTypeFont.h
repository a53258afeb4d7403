#pragma once
// KaF::TrueTypeFont: a TrueType or OpenType face from a catalogue file, rasterised by FreeType at the physical
// pixel size of the screen while layout works in design units. FTFont wraps the face and the glyph loaded in its
// slot; FTLibrary is the process's FreeType handle, kept alive by every face that still needs it.

#include "kaframework/ios/Vector.h"
#include "kaframework/visual/text/Font.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

class KaData;
class KaString;

namespace KaF {

class FTLibrary {
public:
    // The process's library, made on first use; null handle when FreeType could not start.
    static std::shared_ptr<FTLibrary> shared();
    FTLibrary();
    ~FTLibrary();
    FTLibrary(const FTLibrary&) = delete;
    FTLibrary& operator=(const FTLibrary&) = delete;

    FT_Library handle = nullptr;
    // Opening and closing faces changes the library's list of faces: one thread at a time (the resource loading
    // thread opens the catalogue's fonts while the main thread may close others).
    std::mutex faceMutex;
};

class FTFont {
public:
    FTFont(std::shared_ptr<FTLibrary> library, float pixelSize);
    ~FTFont();
    FTFont(const FTFont&) = delete;
    FTFont& operator=(const FTFont&) = delete;

    // Opens the face from the bytes (kept retained), selects the Unicode map and requests the size.
    // False, with the face left null, on any failure.
    bool open(KaData* bytes, int faceIndex, const char* name);
    // The glyph in the slot, rendered.
    bool loadGlyph(unsigned glyph);
    void unloadCurrentGlyph();
    const uint8_t* getSfntTable(uint32_t tag, size_t& length);

    KaData* data = nullptr;
    float pixelSize;
    std::shared_ptr<FTLibrary> library;
    FT_Face face = nullptr;
    uint32_t currentGlyph = 0;
    bool loaded = false;
    float advance = 0;
    int32_t bitmapLeft = 0;
    int32_t bitmapTop = 0;
    int32_t bitmapWidth = 1;
    int32_t bitmapRows = 1;
    std::unordered_map<uint32_t, std::vector<uint8_t>> tables;
};

class TrueTypeFont : public Font {
public:
    using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

    ~TrueTypeFont() override;
    const char* className() const override { return "TrueTypeFont"; }

    using Font::init;
    // size in design units; data must hold the font file; excludedCharacters (may be null) are never served;
    // ranges (may be empty) restrict the font to those inclusive code-point ranges. The name is for log lines.
    virtual TrueTypeFont* init(std::shared_ptr<FontTextureManager> manager, const KaString* name, KaData* data,
                               float size, const KaString* excludedCharacters, const Ranges& ranges, int faceIndex);

    float getPointSize() const override;
    float getUnitsPerEM() const override;
    float getBitmapScale() const override { return bitmapScale; }
    float getAscent() const override;
    float getDescent() const override;
    // The face's line gap plus the extra leading.
    float getLeading() const override;
    FontGlyph getGlyphForUnicodeCodepoint(uint32_t codepoint) const override;
    float getGlyphHorizontalAdvance(uint32_t glyph) const override;
    // Physical pixels, y up.
    bool getGlyphPoint(uint32_t glyph, size_t pointIndex, float* x, float* y) const override;
    const uint8_t* getSfntTable(uint32_t tag, size_t& length) const override;
    size_t getLayerCount() const override { return 1; }
    GlyphBitmap renderGlyph(uint32_t glyph, size_t layer) const override;

    bool hasFace() const { return ftFont && ftFont->face; }

    std::unique_ptr<FTFont> ftFont;
    std::unique_ptr<std::unordered_set<uint32_t>> excludedCodepoints;
    mutable std::unordered_map<uint32_t, float> advances;
    // The face's glyph of each code point below kCharIndexCacheSize, kUnknownCharIndex until asked (layout asks
    // for every character several times, and the cmap lookup is the dearest part of the answer).
    static constexpr uint32_t kCharIndexCacheSize = 0x800;
    static constexpr uint32_t kUnknownCharIndex = UINT32_MAX;
    mutable std::vector<uint32_t> charIndexCache;
    mutable std::unordered_map<uint32_t, std::unordered_map<uint64_t, std::unique_ptr<Vector>>> glyphPoints;
    // Design units per physical pixel.
    float bitmapScale = 1;
    // Font units added to the leading (the catalogue's line spacing).
    float extraLeading = 0;
    std::unique_ptr<Ranges> ranges;
};

// Design units per physical pixel of the current screen (1 before the screen metrics exist).
float screenBitmapScale();

// Copies a rendered FreeType bitmap (grey, mono or colour) into 8-bit coverage rows, top row first.
void copyCoverage(const FT_Bitmap& source, uint8_t* destination, size_t destinationPitch);

} // namespace KaF
