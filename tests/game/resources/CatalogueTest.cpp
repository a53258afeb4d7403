// The generated catalogue against the figures it must reproduce: rows and entries, files per kind, quads per
// resolution, full sizes, pixel formats, the fonts, the packs, the element names and scene constants.

#include "game/resources/ElementNames.h"
#include "game/resources/ResourceCatalogue.h"
#include "game/resources/ResourcePacks.h"
#include "game/resources/SceneConstants.h"
#include "kaframework/ios/KaString.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// A null path becomes an empty string, so an entry without a file can be compared without a crash.
std::string pathOf(const ResEntry& e) {
    return e.path ? e.path->getUtf8() : std::string();
}

// Gives the text after the last dot: "candy_page_640_960.raw" gives "raw", and a name ending in a
// dot gives an empty string. Without a dot, rfind returns npos, adding 1 wraps to 0, and the whole
// path comes back.
std::string extensionOf(const std::string& path) {
    return path.substr(path.rfind('.') + 1);
}

} // namespace

TEST(Catalogue, RowsEntriesAndTypes) {
    const ResRecord* rows = resData();
    // The count is asserted, not just expected, because the loops below index the rows by it.
    ASSERT_EQ(RES_COUNT, 334);
    int entries = 0, single = 0, pairs = 0;
    for (int id = 0; id < RES_COUNT; ++id) {
        EXPECT_TRUE(checkResRecord(rows[id], id)) << id;
        entries += rows[id].count;
        (rows[id].count == 1 ? single : pairs) += 1;
    }
    // The totals depend on each other: 216 rows with one entry and 118 with two make 334 rows and
    // 216 + 2 * 118 = 452 entries. The pairs are row 0 and the 117 image rows 86 to 202.
    EXPECT_EQ(entries, 452);
    EXPECT_EQ(RES_ENTRY_COUNT, 452);
    EXPECT_EQ(single, 216);
    EXPECT_EQ(pairs, 118);

    struct Range {
        int first, last;
        int32_t type;
        int count;
        int32_t resolution;
    };
    // The ranges join without gaps from 0 to 333, so every row's type is checked. The resolution
    // given is that of the first entry; a second entry, where there is one, must be 1536x2048. A
    // row that is added or moved shifts the bounds after it.
    const Range ranges[] = {
        {0, 0, RES_TYPE_BINARY, 2, RESOLUTION_640x960},      {1, 82, RES_TYPE_ELEMENT, 1, RESOLUTION_640x960},
        {83, 85, RES_TYPE_TRUETYPE_FONT, 1, RESOLUTION_ANY}, {86, 202, RES_TYPE_IMAGE, 2, RESOLUTION_640x960},
        {203, 299, RES_TYPE_SOUND, 1, RESOLUTION_ANY},       {300, 305, RES_TYPE_MUSIC, 1, RESOLUTION_ANY},
        {306, 329, RES_TYPE_SOUND, 1, RESOLUTION_ANY},       {330, 330, RES_TYPE_STRINGS, 1, RESOLUTION_ANY},
        {331, 333, RES_TYPE_BINARY, 1, RESOLUTION_ANY},
    };
    for (const Range& r : ranges) {
        for (int id = r.first; id <= r.last; ++id) {
            // This stops the test before entries[1] is read from a row that may not have it.
            ASSERT_EQ(rows[id].count, r.count) << id;
            EXPECT_EQ(rows[id].entries[0].type, r.type) << id;
            EXPECT_EQ(rows[id].entries[0].resolution, r.resolution) << id;
            if (r.count == 2) {
                EXPECT_EQ(rows[id].entries[1].type, r.type) << id;
                EXPECT_EQ(rows[id].entries[1].resolution, RESOLUTION_1536x2048) << id;
            }
        }
    }

    // Samples, largely from the ends of the type ranges, where a shift of ids by one would show.
    // The path of font 83 ends in a dot with no extension: the files it draws on are named by
    // resource id in its font info.
    const std::map<int, std::string> paths = {
        {0, "intro_640_960.mp4"},
        {1, "boss.pb"},
        {82, "transition.pb"},
        {83, "font_collection_FNT_BIG_FONT."},
        {92, "candy_page_640_960.raw"},
        {203, "activation_bird.caf"},
        {305, "menu_music.caf"},
        {330, "strings.xml"},
        {331, "ArabicDisplay-Regular.otf"},
        {333, "script-bold.ttf"},
    };
    for (const auto& [id, path] : paths) {
        EXPECT_EQ(pathOf(rows[id].entries[0]), path) << id;
    }
    EXPECT_EQ(pathOf(rows[0].entries[1]), "intro_1536_2048.mp4");
    EXPECT_EQ(pathOf(rows[92].entries[1]), "candy_page_1536_2048.raw");
}

TEST(Catalogue, ImagesFilesQuadsSizesAndFormats) {
    const ResRecord* rows = resData();
    std::map<std::string, int> filesPerKind;
    int quads[6] = {};
    std::map<int32_t, std::set<int>> byPixelFormat;
    for (int id = 86; id <= 202; ++id) {
        // Row 157 has null infos, so it would fail the check below and end the test.
        if (id == 157) {
            continue;
        }
        const ImageInfo* small = imageInfoOf(rows[id].entries[0]);
        const ImageInfo* large = imageInfoOf(rows[id].entries[1]);
        ASSERT_TRUE(small && large) << id;
        for (int v = 0; v < 2; ++v) {
            const ResEntry& e = rows[id].entries[v];
            ++filesPerKind[extensionOf(pathOf(e))];
            // The resolution value is used directly as an index, so it must stay below the array's
            // 6 places.
            quads[e.resolution] += imageInfoOf(e)->quadCount;
            // Only the lowest bit is tested; the other filter flags are left free.
            EXPECT_EQ(imageInfoOf(e)->filterFlags & 1, 1) << id;
            EXPECT_NE(imageInfoOf(e)->useNormalScale, 0) << id;
        }
        // A quad index must mean the same picture whichever variant was loaded, so both variants
        // need the same number of quads.
        EXPECT_EQ(small->quadCount, large->quadCount) << id;
        EXPECT_EQ(small->pixelFormat, large->pixelFormat) << id;
        byPixelFormat[small->pixelFormat].insert(id);
        // The large variant's full size is exactly twice the small one's; -1 (none) stays -1.
        if (small->fullWidth > 0) {
            // For image 197 the small size 62x63 requires 124x126 in the large variant.
            EXPECT_EQ(large->fullWidth, small->fullWidth * 2) << id;
            EXPECT_EQ(large->fullHeight, small->fullHeight * 2) << id;
        } else {
            EXPECT_EQ(large->fullWidth, -1) << id;
        }
    }
    // The images of a page (atlases.csv) name its file, of the page's kind.
    EXPECT_EQ(filesPerKind["raw"], 182);
    // The four counts add up to 232: 117 image rows less the placeholder, with two entries each.
    // An image counts once per entry, even when several share one atlas file.
    EXPECT_EQ(filesPerKind["webp"], 34);
    EXPECT_EQ(filesPerKind["png"], 14);
    EXPECT_EQ(filesPerKind["jpeg"], 2);
    EXPECT_EQ(quads[RESOLUTION_640x960], 1933);
    EXPECT_EQ(quads[RESOLUTION_1536x2048], 1933);
    EXPECT_EQ(RES_QUADS_PER_RESOLUTION, 1933);
    EXPECT_EQ(byPixelFormat[1], (std::set<int>{154, 167}));
    EXPECT_EQ(byPixelFormat[2], (std::set<int>{87, 93, 170, 191, 197}));

    struct Size {
        int id;
        float width, height;
        int quads;
    };
    // These are sizes of the 640x960 entries. Image 188 stands for those without a full size,
    // which hold -1 in both fields.
    const Size sizes[] = {{124, 1804, 1136, 124}, {147, 640, 983, 1},   {160, 425, 310, 164},
                          {197, 62, 63, 2},       {202, 1204, 998, 10}, {188, -1, -1, 1}};
    for (const Size& s : sizes) {
        const ImageInfo* info = imageInfoOf(rows[s.id].entries[0]);
        EXPECT_EQ(info->fullWidth, s.width) << s.id;
        EXPECT_EQ(info->fullHeight, s.height) << s.id;
        EXPECT_EQ(info->quadCount, s.quads) << s.id;
    }
}

// The rows show why each variant needs its own quad table instead of a doubled one. Image 188 goes
// from 178 to 357 wide, not 356, and quad 2 of image 91 is upright in the small atlas but rotated
// in the large one.
TEST(Catalogue, TellingQuadRows) {
    const ResRecord* rows = resData();
    struct QuadRow {
        int id, quad, variant;
        float x, y, w, h;
        bool hasOffset;
        float ox, oy;
        bool rotated;
    };
    const QuadRow cases[] = {
        {188, 0, 0, 0, 0, 178, 200, false, 0, 0, false},     {188, 0, 1, 0, 0, 357, 400, false, 0, 0, false},
        {190, 0, 0, 0, 0, 178, 200, false, 0, 0, false},     {190, 0, 1, 0, 0, 357, 400, false, 0, 0, false},
        {91, 0, 0, 336, 195, 321, 119, true, 101, 77, true}, {91, 0, 1, 529, 1, 642, 239, true, 203, 154, true},
        {91, 2, 0, 1, 1, 333, 87, true, 94, 66, false},      {91, 2, 1, 1, 1, 667, 174, true, 188, 131, true},
        {122, 0, 0, 0, 0, 640, 960, true, 0, 0, false},      {122, 0, 1, 0, 0, 1280, 1920, true, 0, 0, false},
    };
    for (const QuadRow& c : cases) {
        const ImageInfo* info = imageInfoOf(rows[c.id].entries[c.variant]);
        // Each quad takes four floats, x, y, width and height, so quad 2 starts at index 8.
        const float* r = info->quadRects + c.quad * 4;
        EXPECT_EQ(r[0], c.x) << c.id << "/" << c.quad;
        EXPECT_EQ(r[1], c.y) << c.id << "/" << c.quad;
        EXPECT_EQ(r[2], c.w) << c.id << "/" << c.quad;
        EXPECT_EQ(r[3], c.h) << c.id << "/" << c.quad;
        // Offsets and rotation flags come together or not at all, and both are null for images
        // without them. Image 122 has the arrays although its offsets are 0, so presence is told
        // by the pointer, not by the values.
        ASSERT_EQ(info->quadOffsets != nullptr, c.hasOffset) << c.id;
        ASSERT_EQ(info->quadRotated != nullptr, c.hasOffset) << c.id;
        if (c.hasOffset) {
            // Offsets take two floats per quad, so those of quad 2 are at indexes 4 and 5, while
            // the rotation flags take one element per quad.
            EXPECT_EQ(info->quadOffsets[c.quad * 2], c.ox) << c.id << "/" << c.quad;
            EXPECT_EQ(info->quadOffsets[c.quad * 2 + 1], c.oy) << c.id << "/" << c.quad;
            EXPECT_EQ(info->quadRotated[c.quad] != 0, c.rotated) << c.id << "/" << c.quad;
        }
    }
}

// The placeholder keeps its type, its two entries and their resolutions, so the ids after it stay
// in place and the row passes the range checks. Code that walks the images must allow for its null
// path and info.
TEST(Catalogue, PlaceholderHasNoFiles) {
    const ResRecord& row = resData()[157];
    ASSERT_EQ(row.count, 2);
    for (int v = 0; v < 2; ++v) {
        EXPECT_EQ(row.entries[v].path, nullptr);
        EXPECT_EQ(row.entries[v].info, nullptr);
    }
    EXPECT_EQ(row.entries[0].resolution, RESOLUTION_640x960);
    EXPECT_EQ(row.entries[1].resolution, RESOLUTION_1536x2048);
}

TEST(Catalogue, FontCollections) {
    const ResRecord* rows = resData();
    const TTFontInfo* big = trueTypeFontInfoOf(rows[83].entries[0]);
    const TTFontInfo* numbers = trueTypeFontInfoOf(rows[84].entries[0]);
    const TTFontInfo* small = trueTypeFontInfoOf(rows[85].entries[0]);
    ASSERT_TRUE(big && numbers && small);
    EXPECT_EQ(big->style, 2);
    EXPECT_EQ(big->shadowOffsetX, 4);
    EXPECT_EQ(big->shadowOffsetY, 4);
    EXPECT_FLOAT_EQ(big->shadowParameter, 0.6f);
    ASSERT_TRUE(big->systemFontName);
    EXPECT_EQ(big->systemFontName->getUtf8(), "Verdana-Bold");
    EXPECT_EQ(big->systemFontSize, 18);
    // The size is asserted before the files are indexed. Their ids 331 to 333 are rows of the
    // binary type, so the font files are resources of their own.
    ASSERT_EQ(big->files.size(), 3u);
    EXPECT_EQ(big->files[0].resourceId, 331);
    EXPECT_EQ(big->files[0].size, 50);
    // Ranges are pairs of first and last code point, both included: the Arabic block, its
    // supplement and the two blocks of presentation forms.
    const std::vector<std::pair<uint32_t, uint32_t>> arabic = {
        {0x600, 0x6FF}, {0x750, 0x77F}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}};
    EXPECT_EQ(big->files[0].ranges, arabic);
    EXPECT_EQ(big->files[1].resourceId, 332);
    EXPECT_TRUE(big->files[1].ranges.empty());
    EXPECT_EQ(big->files[2].resourceId, 333);

    EXPECT_EQ(numbers->style, 0);
    // The numbers font names no system font, yet its system font size is set to 32, so the size
    // alone doesn't tell whether there is one.
    EXPECT_EQ(numbers->systemFontName, nullptr);
    EXPECT_EQ(numbers->systemFontSize, 32);
    ASSERT_EQ(numbers->files.size(), 1u);
    EXPECT_EQ(numbers->files[0].size, 72);
    // 0x30 to 0x39 are the digits 0 to 9.
    EXPECT_EQ(numbers->files[0].ranges, (std::vector<std::pair<uint32_t, uint32_t>>{{0x30, 0x39}}));

    EXPECT_EQ(small->systemFontSize, 14);
    ASSERT_EQ(small->files.size(), 3u);
    EXPECT_EQ(small->files[0].ranges, arabic);
    EXPECT_EQ(small->files[2].size, 34);
    for (const TTFontInfo* info : {big, numbers, small}) {
        EXPECT_EQ(info->leading, 0);
        EXPECT_EQ(info->charset->length(), 92);
        for (const TTFontInfo::ExtraFile& f : info->files) {
            EXPECT_EQ(f.faceIndex, 0);
            // The string is read through its pointer, so a file without extra characters needs an
            // empty string, not null.
            EXPECT_EQ(f.characters->length(), 0);
        }
    }
}

TEST(Catalogue, PacksHoldLoadableIdsOnce) {
    ASSERT_EQ(RESOURCE_PACK_COUNT, 25);
    std::map<int, std::string> packOf;
    for (const ResourcePackInfo& pack : RESOURCE_PACKS) {
        // Packs have no stored length: they run until -1, and a pack without it would be read past
        // its end.
        for (int i = 0; pack.ids[i] != -1; ++i) {
            const int id = pack.ids[i];
            EXPECT_TRUE(id >= 0 && id < RES_COUNT && id != 157) << pack.name << " holds " << id;
            // emplace refuses an id that is already in the map, and its second result is then
            // false. This catches an id in two packs as well as one listed twice in the same pack.
            EXPECT_TRUE(packOf.emplace(id, pack.name).second) << id << " is in two packs";
        }
    }
    std::set<int> inNoPack;
    for (int id = 0; id < RES_COUNT; ++id) {
        if (!packOf.count(id)) {
            inNoPack.insert(id);
        }
    }
    // The 25 ids that no pack holds, among them the film in row 0 and the placeholder; the other
    // 309 are each in a pack. A new resource has to go into a pack or into this set.
    EXPECT_EQ(inNoPack, (std::set<int>{0,   22,  23,  24,  25,  26,  27,  60,  162, 71,  72,  73, 74,
                                       182, 183, 184, 185, 186, 132, 133, 134, 135, 136, 194, 157}));
    // The comparison includes the closing -1, so it fixes the pack's length as well as its order.
    // That order is the one written in the pack, with 190 before 189, not the sorted one of a
    // bundle.
    const int startup[] = {318, 188, 190, 189, 76, -1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(PACK_STARTUP[i], startup[i]);
    }
    EXPECT_EQ(PACK_FONTS_BIN[0], 332);
    EXPECT_EQ(PACK_OPTIONAL_GAME_MUSIC[3], 303);
    EXPECT_EQ(PACK_OPTIONAL_GAME_MUSIC[4], -1);
}

TEST(Catalogue, ElementNamesAndScenes) {
    ASSERT_EQ(ELEMENT_NAME_COUNT, 2603);
    std::set<int> trees;
    std::set<std::pair<int, std::string>> seen;
    for (const ElementNameInfo& n : ELEMENT_NAMES) {
        trees.insert(n.tree);
        // The table holds the address of each constant, so the string behind it must be there
        // before its text is read.
        ASSERT_TRUE(*n.constant) << n.text;
        EXPECT_EQ((*n.constant)->getUtf8(), n.text);
        // A text may occur once per tree, but different trees may share it, hence the pair of tree
        // and text as key.
        EXPECT_TRUE(seen.emplace(n.tree, n.text).second) << n.tree << " " << n.text;
        EXPECT_EQ(resData()[n.tree].entries[0].type, RES_TYPE_ELEMENT) << n.tree;
    }
    // There are 82 element rows, ids 1 to 82, so 82 different trees mean that each of them has at
    // least one name.
    EXPECT_EQ(trees.size(), 82u);
    // The same part name in two trees: two constants with the same text.
    EXPECT_NE(ElementNames::hud_btn_pause::N_glow_1, ElementNames::hud_btn_restart::N_glow_1);
    // The check above compares pointers, this one the text. Part names must therefore be compared
    // with isEqualToString, since equal names from two trees are different objects.
    EXPECT_TRUE(ElementNames::hud_btn_pause::N_glow_1->isEqualToString(ElementNames::hud_btn_restart::N_glow_1));
    // Two names of one tree that differ only in case stay apart.
    EXPECT_FALSE(ElementNames::gobbo_mouse::N_Not_leg_1->isEqualToString(ElementNames::gobbo_mouse::N_not_leg_1));
    // The constant's name is N_ followed by the part name, which gives two underscores when the
    // part name itself begins with one.
    EXPECT_EQ(ElementNames::shop::N__price->getUtf8(), "_price");

    EXPECT_EQ(FL_STORE_DESCRIPTION_TOP, 21);
    EXPECT_EQ(FL_STORE_DESCRIPTION_BOTTUM, 22);
    EXPECT_EQ(FL_HUD_ABILITIES_AB_GHOST_BLCK, 14);
    EXPECT_EQ(FL_HUD_ABILITIES_AB_MOUSE_BLOCK, 17);
    EXPECT_EQ(FL_RESULT_SCREEN_STARS_03_PART, 23);
    // 0 is an ordinary value among these constants, so it can't be used to mean that there is
    // none.
    EXPECT_EQ(FL_HUD_STAR_STAR, 0);
}
