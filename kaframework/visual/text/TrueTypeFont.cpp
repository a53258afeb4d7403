/*
 * Turns the bytes of a font file into glyph indices, measures and coverage bitmaps through
 * FreeType. init opens a face sized in physical pixels; glyph queries then go through loadGlyph,
 * which keeps one glyph at a time in the face's slot, and advances and bitmap offsets are
 * multiplied by bitmapScale to become design units. Character indices, advances, outline points
 * and font tables are cached, failures included, so the const getters change the object. When no
 * face could be opened, the font still exists: its measures are 0 and its characters are missing.
 */
#include "kaframework/visual/text/TrueTypeFont.h"

#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"

#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>

namespace KaF {

float screenBitmapScale() {
    const float physical = ScreenSizeMgr::PHYSICAL_SCREEN.x;
    const float design = FULLSCREEN.x;
    if (physical <= 0 || design <= 0) {
        return 1.0f;
    }
    // A design width of 320 on a screen 640 pixels wide gives 0.5: one physical pixel covers half
    // a design unit.
    return design / physical;
}

// The destination must hold rows times destinationPitch bytes, with a pitch of at least the
// bitmap's width; bytes beyond the width are left as they were.
void copyCoverage(const FT_Bitmap& source, uint8_t* destination, size_t destinationPitch) {
    const int64_t pitch = source.pitch;
    const uint64_t stride = static_cast<uint64_t>(pitch < 0 ? -pitch : pitch);
    for (unsigned row = 0; row < source.rows; ++row) {
        // A negative pitch stores the rows bottom-up.
        const unsigned sourceRow = pitch < 0 ? source.rows - 1 - row : row;
        const uint8_t* in = source.buffer + sourceRow * stride;
        uint8_t* out = destination + row * destinationPitch;
        for (unsigned x = 0; x < source.width; ++x) {
            switch (source.pixel_mode) {
            case FT_PIXEL_MODE_MONO:
                // One bit per pixel, leftmost in the high bit: pixel 10 is in byte 1 under the
                // mask 0x80 >> 2 = 0x20.
                out[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                break;
            case FT_PIXEL_MODE_BGRA:
                // Four bytes per pixel with alpha last; the colours are dropped and alpha serves
                // as coverage.
                out[x] = in[x * 4 + 3];
                break;
            case FT_PIXEL_MODE_GRAY:
                out[x] = in[x];
                break;
            default:
                out[x] = 0;
                break;
            }
        }
    }
}

std::shared_ptr<FTLibrary> FTLibrary::shared() {
    static std::shared_ptr<FTLibrary> library = std::make_shared<FTLibrary>();
    return library;
}

FTLibrary::FTLibrary() {
    if (FT_Init_FreeType(&handle) != 0) {
        handle = nullptr;
        KaLog::error("FreeType could not be initialised: TrueType fonts will draw nothing");
    }
}

FTLibrary::~FTLibrary() {
    if (handle) {
        FT_Done_FreeType(handle);
    }
}

FTFont::FTFont(std::shared_ptr<FTLibrary> lib, float size) : pixelSize(size), library(std::move(lib)) {
    unloadCurrentGlyph();
}

FTFont::~FTFont() {
    unloadCurrentGlyph();
    if (face) {
        // The face goes before the bytes are released below, because a face opened from memory
        // reads them in place. The library member is destroyed after this body, so its handle is
        // still valid here.
        std::lock_guard<std::mutex> lock(library->faceMutex);
        FT_Done_Face(face);
        face = nullptr;
    }
    tables.clear();
    releaseAndNull(data);
}

bool FTFont::open(KaData* bytes, int faceIndex, const char* name) {
    if (!library || !library->handle) {
        return false;
    }
    // FreeType does not copy a memory stream, so the bytes must live as long as the face; the
    // reference is kept until the destructor, even when opening fails.
    retainInto(data, bytes);
    if (!data || data->length <= 0) {
        KaLog::error("TrueType font %s has no bytes", name);
        return false;
    }
    FT_Open_Args args{};
    args.flags = FT_OPEN_MEMORY;
    args.memory_base = data->bytes;
    args.memory_size = data->length;
    FT_Error error = 0;
    {
        std::lock_guard<std::mutex> lock(library->faceMutex);
        error = FT_Open_Face(library->handle, &args, faceIndex, &face);
    }
    if (error != 0) {
        face = nullptr;
        KaLog::error("TrueType font %s: FreeType cannot open face %d (error %d)", name, faceIndex, error);
        return false;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        KaLog::error("TrueType font %s has no Unicode character map", name);
        std::lock_guard<std::mutex> lock(library->faceMutex);
        FT_Done_Face(face);
        face = nullptr;
        return false;
    }
    // 64 times the horizontal resolution and a 1/64 horizontal transform: hinting stays vertical only and
    // advances keep 1/64 pixel more precision.
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    // Sizes are in 1/64 point, and at 72 dpi a point is a pixel. A pixelSize of 20 asks for 1280:
    // 20 pixels per em vertically and, at 4608 = 64 * 72 dpi, 1280 horizontally. The floor of 64
    // keeps the request at one pixel or more.
    request.width = std::max<FT_Long>(64, static_cast<FT_Long>(pixelSize * 64));
    request.height = request.width;
    request.horiResolution = 4608;
    request.vertResolution = 72;
    if (FT_Request_Size(face, &request) != 0) {
        KaLog::error("TrueType font %s: size %.2f pixels refused", name, pixelSize);
        std::lock_guard<std::mutex> lock(library->faceMutex);
        FT_Done_Face(face);
        face = nullptr;
        return false;
    }
    // In 16.16 fixed point 0x400 is 1/64 and 0x10000 is 1, which brings those 1280 horizontal
    // pixels back to 20 and leaves the height alone.
    FT_Matrix matrix{0x400, 0, 0, 0x10000};
    FT_Set_Transform(face, &matrix, nullptr);
    return true;
}

bool FTFont::loadGlyph(unsigned glyph) {
    // Asking for the advance, a point and the bitmap of the same glyph in turn costs one load.
    if (loaded && currentGlyph == glyph) {
        return true;
    }
    unloadCurrentGlyph();
    if (!face) {
        return false;
    }
    // Two loads: the unhinted one supplies the advance, then the hinted one replaces it in the
    // slot and supplies the bitmap and outline. The advance has to be read between them.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) {
        return false;
    }
    advance = face->glyph->advance.x / 64.0f;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) {
        return false;
    }
    FT_GlyphSlot slot = face->glyph;
    bitmapLeft = slot->bitmap_left;
    bitmapTop = slot->bitmap_top;
    bitmapWidth = static_cast<int32_t>(slot->bitmap.width);
    bitmapRows = static_cast<int32_t>(slot->bitmap.rows);
    // Set only after both loads succeed, so a failed glyph is tried again on the next call instead
    // of passing for the one in the slot.
    loaded = true;
    currentGlyph = glyph;
    return true;
}

void FTFont::unloadCurrentGlyph() {
    advance = 0;
    bitmapLeft = 0;
    bitmapTop = 0;
    bitmapWidth = 1;
    bitmapRows = 1;
    // currentGlyph keeps its old value, so it means something only while loaded is true.
    loaded = false;
}

const uint8_t* FTFont::getSfntTable(uint32_t tag, size_t& length) {
    length = 0;
    if (!face) {
        return nullptr;
    }
    auto found = tables.find(tag);
    if (found == tables.end()) {
        // The entry is made before the table is looked for, so a table the face lacks stays as an
        // empty vector and is not asked for again. Returned pointers stay valid until the
        // destructor: growing the map does not move its vectors.
        std::vector<uint8_t>& table = tables[tag];
        FT_ULong size = 0;
        // With a null buffer FreeType only reports the table's size; the second call fills the
        // buffer.
        if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &size) == 0 && size > 0) {
            table.resize(size);
            if (FT_Load_Sfnt_Table(face, tag, 0, table.data(), &size) != 0) {
                table.clear();
            }
        }
        found = tables.find(tag);
    }
    length = found->second.size();
    return found->second.empty() ? nullptr : found->second.data();
}

TrueTypeFont::~TrueTypeFont() {
    // The shaping face reads the tables ftFont owns: it goes first.
    shapingData.reset();
}

TrueTypeFont* TrueTypeFont::init(std::shared_ptr<FontTextureManager> manager, const KaString* name, KaData* data,
                                 float size, const KaString* excludedCharacters, const Ranges& fontRanges,
                                 int faceIndex) {
    Font::init(std::move(manager));
    extraLeading = 0;
    bitmapScale = screenBitmapScale();
    advances.max_load_factor(1.0f);
    glyphPoints.max_load_factor(1.0f);
    // Design units become physical pixels: size 24 at a scale of 0.5 is rasterised at 48 pixels,
    // and getPointSize multiplies back to 24.
    ftFont = std::make_unique<FTFont>(FTLibrary::shared(), size / bitmapScale);
    charIndexCache.clear();
    const std::string label = name ? name->getUtf8() : std::string("(unnamed)");
    ftFont->open(data, faceIndex, label.c_str());
    if (excludedCharacters && excludedCharacters->length() > 0) {
        excludedCodepoints = std::make_unique<std::unordered_set<uint32_t>>();
        for (char32_t c : excludedCharacters->text()) {
            excludedCodepoints->insert(static_cast<uint32_t>(c));
        }
    }
    if (!fontRanges.empty()) {
        ranges = std::make_unique<Ranges>(fontRanges);
    }
    return this;
}

float TrueTypeFont::getPointSize() const {
    return ftFont ? ftFont->pixelSize * bitmapScale : 0;
}

float TrueTypeFont::getUnitsPerEM() const {
    return hasFace() ? static_cast<float>(ftFont->face->units_per_EM) : 0;
}

float TrueTypeFont::getAscent() const {
    return hasFace() ? static_cast<float>(ftFont->face->ascender) : 0;
}

float TrueTypeFont::getDescent() const {
    return hasFace() ? static_cast<float>(ftFont->face->descender) : 0;
}

float TrueTypeFont::getLeading() const {
    if (!hasFace()) {
        return 0;
    }
    const FT_Face face = ftFont->face;
    // The descender is normally negative. With ascender 800, descender -200 and height 1100 this
    // is -200 + 300 = 100 font units, before the extra leading.
    return static_cast<float>(face->descender + (face->height - face->ascender)) + extraLeading;
}

// Ranges and exclusions are tested before the face, so a character they bar is missing even if the
// face has a glyph for it.
FontGlyph TrueTypeFont::getGlyphForUnicodeCodepoint(uint32_t codepoint) const {
    if (ranges) {
        bool inside = std::any_of(ranges->begin(), ranges->end(), [codepoint](const std::pair<uint32_t, uint32_t>& r) {
            return r.first <= codepoint && codepoint <= r.second;
        });
        if (!inside) {
            return missingGlyph();
        }
    }
    if (excludedCodepoints && excludedCodepoints->count(codepoint)) {
        return missingGlyph();
    }
    if (!hasFace()) {
        return missingGlyph();
    }
    FT_UInt index = 0;
    if (codepoint < kCharIndexCacheSize) {
        if (charIndexCache.empty()) {
            charIndexCache.assign(kCharIndexCacheSize, kUnknownCharIndex);
        }
        uint32_t& cached = charIndexCache[codepoint];
        if (cached == kUnknownCharIndex) {
            // An answer of 0, no glyph, is cached too; kUnknownCharIndex alone means not asked
            // yet.
            cached = FT_Get_Char_Index(ftFont->face, codepoint);
        }
        index = cached;
    } else {
        index = FT_Get_Char_Index(ftFont->face, codepoint);
    }
    if (index == 0) {
        return missingGlyph();
    }
    return {utility::shared<const Font>(this), static_cast<int32_t>(index)};
}

float TrueTypeFont::getGlyphHorizontalAdvance(uint32_t glyph) const {
    auto found = advances.find(glyph);
    if (found != advances.end()) {
        return found->second;
    }
    // An advance of 15 pixels at a scale of 0.5 is stored as 7.5 design units. A failed load is
    // stored as 0 and not retried.
    float advance = ftFont && ftFont->loadGlyph(glyph) ? ftFont->advance * bitmapScale : 0;
    advances[glyph] = advance;
    return advance;
}

bool TrueTypeFont::getGlyphPoint(uint32_t glyph, size_t pointIndex, float* x, float* y) const {
    auto& points = glyphPoints[glyph];
    auto found = points.find(pointIndex);
    if (found != points.end()) {
        // A null entry records that the glyph has no such point. On false, x and y are left
        // untouched.
        if (!found->second) {
            return false;
        }
        *x = found->second->x;
        *y = found->second->y;
        return true;
    }
    if (ftFont && ftFont->loadGlyph(glyph) && ftFont->face->glyph &&
        pointIndex < static_cast<size_t>(ftFont->face->glyph->outline.n_points)) {
        const FT_Vector& p = ftFont->face->glyph->outline.points[pointIndex];
        auto point = std::make_unique<Vector>(p.x / 4096.0f, p.y / 64.0f);
        *x = point->x;
        *y = point->y;
        points[pointIndex] = std::move(point);
        return true;
    }
    points[pointIndex] = nullptr;
    return false;
}

const uint8_t* TrueTypeFont::getSfntTable(uint32_t tag, size_t& length) const {
    length = 0;
    return ftFont ? ftFont->getSfntTable(tag, length) : nullptr;
}

GlyphBitmap TrueTypeFont::renderGlyph(uint32_t glyph, size_t layer) const {
    if (layer != 0 || !ftFont || !ftFont->loadGlyph(glyph)) {
        return {};
    }
    const FTFont& ft = *ftFont;
    // A glyph without ink, such as a space, has an empty bitmap and yields an empty result.
    if (ft.bitmapWidth <= 0 || ft.bitmapRows <= 0) {
        return {};
    }
    GlyphBitmap out;
    out.width = static_cast<uint64_t>(ft.bitmapWidth);
    out.height = static_cast<uint64_t>(ft.bitmapRows);
    out.pitch = out.width;
    out.pixels = std::make_unique<uint8_t[]>(out.pitch * out.height);
    // Copied because the slot's bitmap is overwritten by the next glyph load.
    copyCoverage(ft.face->glyph->bitmap, out.pixels.get(), out.pitch);
    const float ascender = ft.face->size ? ft.face->size->metrics.ascender / 64.0f : 0;
    out.left = ft.bitmapLeft * bitmapScale;
    // Distance from the ascender line down to the bitmap's top row: ascender 40 and bitmapTop 30
    // at a scale of 0.5 give 5 design units. Width and height stay in physical pixels.
    out.top = bitmapScale * (ascender - ft.bitmapTop);
    return out;
}

} // namespace KaF
