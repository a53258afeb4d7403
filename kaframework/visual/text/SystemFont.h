#pragma once
// KaF::SystemFont: the platform's own fonts as the last fallback of composite fonts. It claims every code point
// (the glyph index is the code point), finds an installed font that covers it through fontconfig, measures the
// character's line box and renders it white-on-transparent from the line's top edge with FreeType.
// DejaVu Sans stands in when the named font or fontconfig is missing.

#include "kaframework/visual/text/Font.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace KaF {

class SystemFontFaces;

class SystemFont : public Font {
public:
    // Pixels per point of the platform's screen; 1 unless the shell sets another.
    static void setScreenScale(float scale);
    static float platformScreenScale();

    const char* className() const override { return "SystemFont"; }
    void dealloc() override;

    using Font::init;
    // name is a family name (UTF-8); size in points.
    virtual SystemFont* init(std::shared_ptr<FontTextureManager> manager, const std::string& name, float size);

    float getPointSize() const override { return pointSize; }
    float getUnitsPerEM() const override { return pointSize; }
    float getBitmapScale() const override { return 1.0f / screenScale; }
    float getAscent() const override { return ascent; }
    float getDescent() const override { return descent; }
    float getLeading() const override { return leading; }
    FontGlyph getGlyphForUnicodeCodepoint(uint32_t codepoint) const override;
    float getGlyphHorizontalAdvance(uint32_t codepoint) const override;
    size_t getLayerCount() const override { return 1; }
    // The whole line box of the character, rows padded to 8 bytes.
    GlyphBitmap renderGlyph(uint32_t codepoint, size_t layer) const override;

    // The file of the face that draws the code point (tests and diagnostics).
    std::string faceFileFor(uint32_t codepoint) const;

    std::shared_ptr<SystemFontFaces> font;
    float screenScale = 1;
    float ascent = 0;
    float descent = 0;
    float leading = 0;
    float pointSize = 0;
    mutable std::unordered_map<uint32_t, float> advances;
};

} // namespace KaF
