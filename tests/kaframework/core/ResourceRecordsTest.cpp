/*
 * Checks that malformed resource tables are refused with a usable log message, and that an entry's
 * info record can only be read as the type the entry declares. A small builder assembles image
 * records from shared constant arrays. Two of the tests run tables of cases through a checker,
 * comparing its verdict and, for refused cases, the captured log text.
 */
#include "kaframework/core/ResourceRecords.h"

#include "kaframework/ios/KaString.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Four floats describe one quad, with the size in the last two, so these eight values serve a
// count of 2. Offsets take two floats per quad and rotation flags one byte.
const float kRects[] = {0, 0, 32, 16, 32, 0, 8, 8};
const float kOffsets[] = {2, 3, 0, 0};
const uint8_t kRotated[] = {0, 1};
const float kNegative[] = {0, 0, -4, 8};

// Stores the pointers as given, so the arrays must outlive the record. Fields not set here keep
// their defaults.
ImageInfo atlas(int count, const float* rects, const float* offsets, const uint8_t* rotated) {
    ImageInfo info;
    info.quadCount = count;
    info.quadRects = rects;
    info.quadOffsets = offsets;
    info.quadRotated = rotated;
    return info;
}

} // namespace

TEST(ResourceRecords, ImageInfoInvariants) {
    struct Case {
        const char* what;
        ImageInfo info;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {"offsets and flags", atlas(2, kRects, kOffsets, kRotated), true, ""},
        {"neither, like the loader bars", atlas(1, kRects, nullptr, nullptr), true, ""},
        {"offsets alone", atlas(2, kRects, kOffsets, nullptr), false, "without the other"},
        {"flags alone", atlas(2, kRects, nullptr, kRotated), false, "without the other"},
        {"no rectangles", atlas(1, nullptr, nullptr, nullptr), false, "no quad rectangles"},
        {"no quads", atlas(0, kRects, nullptr, nullptr), false, "has 0 quads"},
        {"negative size", atlas(1, kNegative, nullptr, nullptr), false, "negative size"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps a message logged by an earlier row from satisfying
        // this one.
        brixtest::LogCapture log;
        EXPECT_EQ(checkImageInfo(c.info, 12), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_TRUE(log.contains(c.message)) << c.what;
            EXPECT_TRUE(log.contains("image 12")) << c.what;
        }
    }
    ImageInfo defaults;
    EXPECT_EQ(defaults.reserved0, -1);
    EXPECT_EQ(defaults.reserved1, -1);
    EXPECT_EQ(defaults.fullWidth, -1);
}

TEST(ResourceRecords, TypedInfoFollowsTheEntryType) {
    ImageInfo image = atlas(1, kRects, nullptr, nullptr);
    ElementInfo element;
    ResEntry imageEntry{nullptr, RES_TYPE_IMAGE, RESOLUTION_640x960, &image};
    ResEntry elementEntry{nullptr, RES_TYPE_ELEMENT, RESOLUTION_640x960, &element};
    // The accessor must return the very record the entry points to, and null when the type
    // differs, so a caller never reads an image as an element tree.
    EXPECT_EQ(imageInfoOf(imageEntry), &image);
    EXPECT_EQ(elementInfoOf(imageEntry), nullptr);
    EXPECT_EQ(elementInfoOf(elementEntry), &element);
    EXPECT_EQ(imageInfoOf(elementEntry), nullptr);
    EXPECT_EQ(trueTypeFontInfoOf(elementEntry), nullptr);
    EXPECT_EQ(bitmapFontInfoOf(imageEntry), nullptr);
}

TEST(ResourceRecords, RowChecks) {
    KaString* path = KaString::createWithUtf8("atlas.png");
    ImageInfo image = atlas(2, kRects, kOffsets, kRotated);
    ImageInfo broken = atlas(2, kRects, kOffsets, nullptr);
    // Both resolutions may share one info record.
    const ResEntry pair[] = {{path, RES_TYPE_IMAGE, RESOLUTION_640x960, &image},
                             {path, RES_TYPE_IMAGE, RESOLUTION_1536x2048, &image}};
    // The mission-info placeholder: two entries without paths or records, never loaded.
    const ResEntry placeholder[] = {{nullptr, RES_TYPE_IMAGE, RESOLUTION_640x960, nullptr},
                                    {nullptr, RES_TYPE_IMAGE, RESOLUTION_1536x2048, nullptr}};
    const ResEntry sound[] = {{path, RES_TYPE_SOUND, RESOLUTION_ANY, nullptr}};
    const ResEntry missingInfo[] = {{path, RES_TYPE_ELEMENT, RESOLUTION_640x960, nullptr}};
    const ResEntry unknownType[] = {{path, 9, RESOLUTION_ANY, nullptr}};
    // The image record has offsets but no flags, so the row fails with the same text that
    // checkImageInfo logs for it.
    const ResEntry brokenImage[] = {{path, RES_TYPE_IMAGE, RESOLUTION_640x960, &broken}};

    struct Case {
        const char* what;
        ResRecord row;
        bool ok;
        const char* message;
    };
    // The last two rows need the count refused before entries are read: one has a null array, the
    // other claims 3 entries where pair holds 2.
    const Case cases[] = {
        {"image pair", {pair, 2}, true, ""},
        {"placeholder", {placeholder, 2}, true, ""},
        {"sound without record", {sound, 1}, true, ""},
        {"element tree without record", {missingInfo, 1}, false, "has no info record"},
        {"unknown type", {unknownType, 1}, false, "unknown type 9"},
        {"broken image record", {brokenImage, 1}, false, "without the other"},
        {"no entries", {nullptr, 0}, false, "has 0 entries"},
        {"three entries", {pair, 3}, false, "has 3 entries"},
    };
    for (const Case& c : cases) {
        brixtest::LogCapture log;
        EXPECT_EQ(checkResRecord(c.row, 157), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_TRUE(log.contains(c.message)) << c.what;
        }
    }
}
