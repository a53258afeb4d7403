/*
 * Provides system fonts by finding files with fontconfig and measuring and rasterizing them with
 * FreeType. A SystemFont uses the code point itself as the glyph number, and SystemFontFaces
 * decides which opened face draws it. init copies the global screen scale and opens the primary
 * face; measuring and rendering then go through faceFor, which may open further faces on demand.
 * FreeType works in pixels, so metrics are divided by 64 and by the screen scale on the way out.
 * Advances and face choices are cached per code point.
 */
#include "kaframework/visual/text/SystemFont.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/text/TrueTypeFont.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace KaF {
namespace {

const char* const kFallbackFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

float gScreenScale = 1.0f;

// fontconfig's global state, freed with FcFini once nothing can ask it any more.
class FontconfigLibrary {
public:
    // The static holds one reference and every SystemFontFaces holds another, so FcFini waits for
    // the last of them even when a font outlives the static at process exit.
    static std::shared_ptr<FontconfigLibrary> shared() {
        static std::shared_ptr<FontconfigLibrary> library = std::make_shared<FontconfigLibrary>();
        return library;
    }
    FontconfigLibrary() : ok(FcInit() == FcTrue) {
        if (!ok) {
            KaLog::error("fontconfig could not be initialised: system fonts fall back to %s", kFallbackFontFile);
        }
    }
    ~FontconfigLibrary() {
        if (ok) {
            FcFini();
        }
    }
    FontconfigLibrary(const FontconfigLibrary&) = delete;
    FontconfigLibrary& operator=(const FontconfigLibrary&) = delete;

    bool ok;
};

struct FontFile {
    std::string path;
    int index = 0;
};

// The best installed font for the family, and when a code point is given, one that covers it.
bool findFontFile(const std::string& family, const uint32_t* codepoint, FontFile& out) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) {
        return false;
    }
    // The pattern takes its own hold on the character set, so wanted is still destroyed separately
    // below.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcCharSet* wanted = nullptr;
    if (codepoint) {
        wanted = FcCharSetCreate();
        FcCharSetAddChar(wanted, *codepoint);
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    }
    // Both substitutions must come before the sort: the first applies the configured aliases and
    // rules, the second fills in properties that are still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    bool found = false;
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    if (sorted) {
        for (int i = 0; i < sorted->nfont && !found; ++i) {
            FcPattern* candidate = sorted->fonts[i];
            // The character set in the pattern only influences the ranking, so a high-ranked font
            // may still lack the code point. Coverage is therefore checked for each candidate, and
            // the first that passes wins.
            if (codepoint) {
                FcCharSet* charset = nullptr;
                if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &charset) != FcResultMatch ||
                    !FcCharSetHasChar(charset, *codepoint)) {
                    continue;
                }
            }
            FcChar8* file = nullptr;
            if (FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch) {
                continue;
            }
            // Stays 0 when the pattern has no index; other values select a face inside a
            // collection file.
            int index = 0;
            FcPatternGetInteger(candidate, FC_INDEX, 0, &index);
            // The string belongs to the font set, so it has to be copied before the set is
            // destroyed.
            out.path = reinterpret_cast<const char*>(file);
            out.index = index;
            found = true;
        }
        FcFontSetDestroy(sorted);
    }
    if (wanted) {
        FcCharSetDestroy(wanted);
    }
    FcPatternDestroy(pattern);
    return found;
}

} // namespace

// The platform font behind a SystemFont: the family's own face first, then faces found per code point.
class SystemFontFaces {
public:
    struct Face {
        FontFile file;
        FT_Face face = nullptr;
    };

    SystemFontFaces(const std::string& familyName, float facePixelSize)
        : library(FTLibrary::shared()), fontconfig(FontconfigLibrary::shared()), family(familyName),
          pixelSize(facePixelSize) {
        FontFile file;
        // The tests run in order and stop at the first failure, so fontconfig is not queried when
        // it did not initialise. Whichever face opens here lands at position 0 and becomes the
        // primary one.
        if (!fontconfig->ok || !findFontFile(family, nullptr, file) || openFace(file) < 0) {
            KaLog::warning("System font \"%s\" not found; using %s", family.c_str(), kFallbackFontFile);
            if (openFace({kFallbackFontFile, 0}) < 0) {
                KaLog::error("System font fallback %s cannot be opened: system fonts draw nothing", kFallbackFontFile);
            }
        }
    }

    ~SystemFontFaces() {
        // Opening and closing faces changes state inside the shared FreeType library, so both
        // happen under its mutex. The library member is released only after this body, so it is
        // still alive here.
        std::lock_guard<std::mutex> lock(library->faceMutex);
        for (Face& f : faces) {
            FT_Done_Face(f.face);
        }
    }
    SystemFontFaces(const SystemFontFaces&) = delete;
    SystemFontFaces& operator=(const SystemFontFaces&) = delete;

    FT_Face primary() const { return faces.empty() ? nullptr : faces.front().face; }

    // The face that draws the code point; the primary face (and its missing-glyph box) when none covers it.
    const Face* faceFor(uint32_t codepoint) {
        if (faces.empty()) {
            return nullptr;
        }
        auto known = byCodepoint.find(codepoint);
        if (known != byCodepoint.end()) {
            return &faces[known->second];
        }
        int chosen = 0;
        // Glyph index 0 means the face lacks the character, and only then is the slow fontconfig
        // search made.
        if (FT_Get_Char_Index(primary(), codepoint) == 0 && fontconfig->ok) {
            FontFile file;
            if (findFontFile(family, &codepoint, file)) {
                int opened = openFace(file);
                if (opened >= 0) {
                    chosen = opened;
                }
            }
        }
        // Failed searches are remembered too, as face 0, so an uncovered code point does not sort
        // all installed fonts again.
        byCodepoint[codepoint] = chosen;
        return &faces[chosen];
    }

    // Index of the opened face, reusing one already open; -1 on failure.
    int openFace(const FontFile& file) {
        for (size_t i = 0; i < faces.size(); ++i) {
            if (faces[i].file.path == file.path && faces[i].file.index == file.index) {
                return static_cast<int>(i);
            }
        }
        if (!library->handle) {
            return -1;
        }
        FT_Face face = nullptr;
        {
            std::lock_guard<std::mutex> lock(library->faceMutex);
            if (FT_New_Face(library->handle, file.path.c_str(), file.index, &face) != 0) {
                return -1;
            }
        }
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        // The size is in 1/64 points, and at 72 dpi a point is a pixel: 48 pixels is passed as
        // 3072. A face with only fixed bitmap sizes can refuse this, and then its first size is
        // selected.
        if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixelSize * 64)), 72, 72) != 0 &&
            face->num_fixed_sizes > 0) {
            FT_Select_Size(face, 0);
        }
        faces.push_back({file, face});
        return static_cast<int>(faces.size()) - 1;
    }

    std::shared_ptr<FTLibrary> library;
    std::shared_ptr<FontconfigLibrary> fontconfig;
    std::string family;
    float pixelSize;
    std::vector<Face> faces;
    std::unordered_map<uint32_t, int> byCodepoint;
};

void SystemFont::setScreenScale(float scale) {
    // Zero, negative and NaN values become 1, since metrics are divided by this. Fonts already
    // initialised keep the scale they copied.
    gScreenScale = scale > 0 ? scale : 1.0f;
}

float SystemFont::platformScreenScale() {
    return gScreenScale;
}

void SystemFont::dealloc() {
    font.reset();
    Font::dealloc();
}

SystemFont* SystemFont::init(std::shared_ptr<FontTextureManager> manager, const std::string& name, float size) {
    Font::init(std::move(manager));
    screenScale = platformScreenScale();
    advances.max_load_factor(1.0f);
    // Measured in points of a font of size * screenScale points, drawn at screenScale pixels per point.
    font = std::make_shared<SystemFontFaces>(name, size * screenScale * screenScale);
    pointSize = size;
    if (FT_Face face = font->primary()) {
        const double ascender = face->size->metrics.ascender / 64.0 / screenScale;
        const double descender = face->size->metrics.descender / 64.0 / screenScale;
        const double lineHeight = face->size->metrics.height / 64.0 / screenScale;
        ascent = static_cast<float>(ascender);
        descent = static_cast<float>(descender);
        // The descender is negative, so adding it subtracts the depth below the baseline: a line
        // height of 28, ascender 22.5 and descender -5.5 leave a leading of 0.
        leading = static_cast<float>(lineHeight - ascender + descender);
    }
    return this;
}

FontGlyph SystemFont::getGlyphForUnicodeCodepoint(uint32_t codepoint) const {
    return {utility::shared<const Font>(this), static_cast<int32_t>(codepoint)};
}

float SystemFont::getGlyphHorizontalAdvance(uint32_t codepoint) const {
    auto found = advances.find(codepoint);
    if (found != advances.end()) {
        return found->second;
    }
    float advance = 0;
    if (const SystemFontFaces::Face* f = font ? font->faceFor(codepoint) : nullptr) {
        FT_UInt index = FT_Get_Char_Index(f->face, codepoint);
        if (FT_Load_Glyph(f->face, index, FT_LOAD_DEFAULT) == 0) {
            advance = f->face->glyph->advance.x / 64.0f / screenScale;
        }
    }
    // A glyph that cannot be loaded is cached with advance 0, so it is not tried again.
    advances[codepoint] = advance;
    return advance;
}

GlyphBitmap SystemFont::renderGlyph(uint32_t codepoint, size_t layer) const {
    if (layer != 0 || !font || !font->primary()) {
        return {};
    }
    const float w = getGlyphHorizontalAdvance(codepoint);
    const float h = font->primary()->size->metrics.height / 64.0f / screenScale;
    // The cell is as wide as the advance, not the ink: an advance of 13.5 at scale 2 gives 27
    // pixels, and the pitch rounds that up to 32.
    const uint64_t width = static_cast<uint64_t>(std::ceil(w * screenScale));
    const uint64_t height = static_cast<uint64_t>(std::ceil(h * screenScale));
    if (width == 0 || height == 0) {
        return {};
    }
    GlyphBitmap out;
    out.width = width;
    out.height = height;
    out.pitch = (width + 7) & ~uint64_t(7);
    out.pixels = std::make_unique<uint8_t[]>(out.pitch * out.height);
    std::memset(out.pixels.get(), 0, out.pitch * out.height);

    // Fetched after the advance was measured, because that call may open a face and move the
    // vector's elements.
    const SystemFontFaces::Face* f = font->faceFor(codepoint);
    FT_UInt index = FT_Get_Char_Index(f->face, codepoint);
    if (FT_Load_Glyph(f->face, index, FT_LOAD_RENDER) != 0) {
        return out;
    }
    const FT_GlyphSlot slot = f->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0) {
        return out;
    }
    std::vector<uint8_t> coverage(static_cast<size_t>(bitmap.width) * bitmap.rows);
    copyCoverage(bitmap, coverage.data(), bitmap.width);
    // The baseline sits one ascender below the line's top, as the platform draws a string at (0, 0).
    const int64_t baseline = font->primary()->size->metrics.ascender / 64;
    const int64_t originX = slot->bitmap_left;
    const int64_t originY = baseline - slot->bitmap_top;
    for (int64_t row = 0; row < bitmap.rows; ++row) {
        const int64_t y = originY + row;
        // Ink outside the cell, such as an overhang left of the origin, is cut off here and below,
        // which keeps writes inside the buffer.
        if (y < 0 || y >= static_cast<int64_t>(height)) {
            continue;
        }
        for (int64_t column = 0; column < bitmap.width; ++column) {
            const int64_t x = originX + column;
            if (x < 0 || x >= static_cast<int64_t>(width)) {
                continue;
            }
            out.pixels[y * out.pitch + x] = coverage[row * bitmap.width + column];
        }
    }
    return out;
}

// Asking has the same effect as measuring: it can open a fallback face and record the choice. The
// result is empty when no face is open.
std::string SystemFont::faceFileFor(uint32_t codepoint) const {
    const SystemFontFaces::Face* f = font ? font->faceFor(codepoint) : nullptr;
    return f ? f->file.path : std::string();
}

} // namespace KaF

// Restores the value gScreenScale starts with.
PROCESS_HOOK_RESET(ProcessHook::SystemFontScale, [] { KaF::SystemFont::setScreenScale(1.0f); })
