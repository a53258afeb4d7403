#pragma once
// The record formats of the resource catalogue: one row per resource id, each with its variants (entries)
// and the type-specific info record the loader builds from. The catalogue owns every record and text for the
// life of the process; the resource manager and the loaders only read them.

#include <cstdint>
#include <utility>
#include <vector>

class KaString;

// Selects the loader of an entry.
enum ResType : int32_t {
    RES_TYPE_IMAGE = 0,
    RES_TYPE_BITMAP_FONT = 1,
    RES_TYPE_SOUND = 2,
    RES_TYPE_MUSIC = 3,
    RES_TYPE_SOUND_ALT = 4,
    RES_TYPE_BINARY = 5,
    RES_TYPE_STRINGS = 6,
    RES_TYPE_ELEMENT = 7,
    RES_TYPE_TRUETYPE_FONT = 8,
};

// Asset resolution of an entry; 0 serves every device (and, in a lookup, means the current resolution).
enum Resolution : int32_t {
    RESOLUTION_ANY = 0,
    RESOLUTION_SMALL = 1,
    RESOLUTION_640x960 = 2,
    RESOLUTION_INTERMEDIATE = 3,
    RESOLUTION_SCALE_1_5 = 4,
    RESOLUTION_1536x2048 = 5,
};

// A texture atlas: geometry in atlas pixels of its own variant.
struct ImageInfo {
    int32_t reserved0 = -1;
    int32_t reserved1 = -1;
    int32_t pixelFormat = 0;    // Texture2DPixelFormat the texture converts to on upload
    int32_t fileFormat = 0;     // as the asset pipeline wrote it; the loader sniffs the file instead
    int32_t filterFlags = 1;    // bit 0: linear filtering, else nearest
    int32_t useNormalScale = 1; // non-zero: the entry's normal scale, zero: the screen scale
    float fullWidth = -1;       // the untrimmed picture the offsets refer to; -1 = none
    float fullHeight = -1;
    int32_t quadCount = 0;
    const float* quadRects = nullptr;     // quadCount x (x, y, w, h)
    const float* quadOffsets = nullptr;   // quadCount x (x, y), or null together with quadRotated
    const uint8_t* quadRotated = nullptr; // quadCount flags: stored turned by 90 degrees
};

// Prerendered bitmap font (no entry uses it; the loader still handles it).
struct BitmapFontInfo {
    int32_t reserved0 = -1;
    int32_t reserved1 = -1;
    int32_t pixelFormat = 0;
    int32_t fileFormat = 0;
    int32_t filterFlags = 1;
    float useNormalScale = 1;
    float metrics[3] = {0, 0, 0}; // letter spacing, leading, space width
    int32_t quadCount = 0;
    const float* quadRects = nullptr;
    KaString* chars = nullptr;   // one character per quad
    KaString* kerning = nullptr; // "amount,pair,amount,pair..." or null
};

// The loaders of these kinds read no info record; every entry has null.
struct SoundInfo {};
struct BinaryInfo {};
struct StringsInfo {};

// 0: serialized element tree; non-zero: XML element description.
struct ElementInfo {
    uint8_t isXml = 0;
};

struct TTFontInfo {
    // One font file of a collection, in fallback order.
    struct ExtraFile {
        int32_t resourceId = -1; // the binary resource holding the file's bytes
        int32_t faceIndex = 0;
        float size = 0;
        KaString* characters = nullptr;
        std::vector<std::pair<uint32_t, uint32_t>> ranges; // inclusive code-point ranges
    };

    uint8_t style = 0; // 2: every font of the collection gets a shadow
    int8_t shadowOffsetX = 0;
    int8_t shadowOffsetY = 0;
    float leading = 0; // em units
    float scale = 1;   // not read
    float shadowParameter = 0;
    KaString* systemFontName = nullptr; // platform font added after the files, or null
    int32_t systemFontSize = 0;
    std::vector<ExtraFile> files;
    KaString* charset = nullptr; // not read by the loader
};

// One variant of a resource; passed and returned by value.
struct ResEntry {
    KaString* path = nullptr; // file name inside the application bundle
    int32_t type = RES_TYPE_IMAGE;
    int32_t resolution = RESOLUTION_ANY;
    const void* info = nullptr; // the type's info record, or null
};

// One catalogue row: the variants of resource id i, in catalogue order.
struct ResRecord {
    const ResEntry* entries = nullptr;
    int32_t count = 0;
};

// The typed view of an entry's info record; null when the entry is of another type.
const ImageInfo* imageInfoOf(const ResEntry& entry);
const ElementInfo* elementInfoOf(const ResEntry& entry);
const TTFontInfo* trueTypeFontInfoOf(const ResEntry& entry);
const BitmapFontInfo* bitmapFontInfoOf(const ResEntry& entry);

// Checks the invariants a loader relies on (at least one quad, rectangles present, offsets and rotation flags
// together); logs each fault with the resource id and answers false.
bool checkImageInfo(const ImageInfo& info, int resourceId);
// Checks a row: one or two entries, known types, an info record where the loader needs one (a placeholder
// entry without a path needs none), and valid image records.
bool checkResRecord(const ResRecord& row, int resourceId);
