/*
 * Gives typed access to the info record of a catalogue entry and checks catalogue rows for
 * consistency. An entry holds its info as an untyped pointer, so the accessors compare the entry's
 * type before they cast. checkResRecord walks a row's entries and hands images that have a path
 * and an info to checkImageInfo; both log what they reject and answer false.
 */
#include "kaframework/core/ResourceRecords.h"

#include "kaframework/ios/KaLog.h"

namespace {

// The caller must pair Info with the matching type, as the static_cast can't check it. Null means
// another type or an entry without info.
template <class Info>
const Info* infoOfType(const ResEntry& entry, int32_t type) {
    return entry.type == type ? static_cast<const Info*>(entry.info) : nullptr;
}

bool needsInfo(int32_t type) {
    return type == RES_TYPE_IMAGE || type == RES_TYPE_BITMAP_FONT || type == RES_TYPE_ELEMENT ||
           type == RES_TYPE_TRUETYPE_FONT;
}

} // namespace

const ImageInfo* imageInfoOf(const ResEntry& entry) {
    return infoOfType<ImageInfo>(entry, RES_TYPE_IMAGE);
}

const ElementInfo* elementInfoOf(const ResEntry& entry) {
    return infoOfType<ElementInfo>(entry, RES_TYPE_ELEMENT);
}

const TTFontInfo* trueTypeFontInfoOf(const ResEntry& entry) {
    return infoOfType<TTFontInfo>(entry, RES_TYPE_TRUETYPE_FONT);
}

const BitmapFontInfo* bitmapFontInfoOf(const ResEntry& entry) {
    return infoOfType<BitmapFontInfo>(entry, RES_TYPE_BITMAP_FONT);
}

bool checkImageInfo(const ImageInfo& info, int resourceId) {
    bool ok = true;
    if (info.quadCount < 1) {
        KaLog::error("catalogue: image %d has %d quads", resourceId, info.quadCount);
        ok = false;
    }
    if (!info.quadRects) {
        KaLog::error("catalogue: image %d has no quad rectangles", resourceId);
        ok = false;
    }
    // Both arrays or neither: exactly one null is refused.
    if ((info.quadOffsets == nullptr) != (info.quadRotated == nullptr)) {
        KaLog::error("catalogue: image %d has quad offsets or rotation flags without the other", resourceId);
        ok = false;
    }
    // Four values per quad, the size in the last two: quad 2 reads indices 10 and 11. Testing ok
    // first keeps a null quadRects from being read and stops at the first bad quad.
    for (int i = 0; ok && i < info.quadCount; ++i) {
        if (info.quadRects[i * 4 + 2] < 0 || info.quadRects[i * 4 + 3] < 0) {
            KaLog::error("catalogue: image %d quad %d has a negative size", resourceId, i);
            ok = false;
        }
    }
    return ok;
}

bool checkResRecord(const ResRecord& row, int resourceId) {
    // Returns at once, since the loop below indexes entries up to count.
    if (row.count < 1 || row.count > 2 || !row.entries) {
        KaLog::error("catalogue: resource %d has %d entries", resourceId, row.count);
        return false;
    }
    bool ok = true;
    for (int i = 0; i < row.count; ++i) {
        const ResEntry& entry = row.entries[i];
        if (entry.type < RES_TYPE_IMAGE || entry.type > RES_TYPE_TRUETYPE_FONT) {
            KaLog::error("catalogue: resource %d entry %d has the unknown type %d", resourceId, i, entry.type);
            ok = false;
            continue;
        }
        if (!entry.path) {
            continue; // a placeholder that is never loaded
        }
        if (needsInfo(entry.type) && !entry.info) {
            KaLog::error("catalogue: resource %d entry %d of type %d has no info record", resourceId, i, entry.type);
            ok = false;
            continue;
        }
        if (const ImageInfo* image = imageInfoOf(entry)) {
            // The call stands left of && so that an earlier failure doesn't skip this image's log
            // lines.
            ok = checkImageInfo(*image, resourceId) && ok;
        }
    }
    return ok;
}
