// The bundle's font files open with FreeType and cover what the catalogue's font collections ask of them: the
// Arabic ranges for the Arabic face, printable ASCII for the display face, and for the last face of the collections
// the scripts of the game's other languages (Han, kana, Hangul, Cyrillic, the Latin letters the display face lacks).

#include <ft2build.h>
#include FT_FREETYPE_H
#include <unicode/uchar.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Range {
    uint32_t first;
    uint32_t last;
};

struct FontCase {
    const char* file;
    std::vector<Range> ranges;
    // Every code point of these must have a glyph; of the other code points that Unicode assigns in the ranges,
    // at least minShare (a font may lag the newest Unicode additions by a few).
    std::vector<Range> required;
    double minShare;
};

const std::vector<Range> kArabic = {{0x0600, 0x06FF}, {0x0750, 0x077F}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}};
const std::vector<Range> kAscii = {{0x20, 0x7E}};
// Hiragana, katakana, the CJK ideographs, Hangul syllables, basic Cyrillic with Ё and ё, and the Latin Extended-A
// letters of Turkish (Ğ ğ İ ı Ş ş) and French (Œ œ).
const std::vector<Range> kOtherScripts = {{0x3041, 0x3094}, {0x30A1, 0x30F6}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
                                          {0x0410, 0x044F}, {0x0401, 0x0401}, {0x0451, 0x0451}, {0x011E, 0x011F},
                                          {0x0130, 0x0131}, {0x015E, 0x015F}, {0x0152, 0x0153}};
// CJK punctuation and the full-width forms that Chinese and Japanese texts end their sentences with.
const std::vector<Range> kCjkPunctuation = {{0x3000, 0x3002}, {0xFF01, 0xFF01}, {0xFF0C, 0xFF0C}, {0xFF1A, 0xFF1F}};

class Face {
public:
    explicit Face(const std::string& path) {
        if (FT_Init_FreeType(&library_) == 0) {
            opened_ = FT_New_Face(library_, path.c_str(), 0, &face_) == 0;
        }
    }
    ~Face() {
        if (opened_) {
            FT_Done_Face(face_);
        }
        if (library_) {
            FT_Done_FreeType(library_);
        }
    }
    bool opened() const { return opened_; }
    bool has(uint32_t c) const { return FT_Get_Char_Index(face_, c) != 0; }
    FT_Face face() const { return face_; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    bool opened_ = false;
};

std::string hex(uint32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", c);
    return text;
}

} // namespace

TEST(BundleFonts, CoverTheCataloguesRanges) {
    const std::vector<FontCase> cases = {
        // The Arabic letters (hamza to yeh), the harakat and the Arabic-Indic digits are what texts use most.
        {"ArabicDisplay-Regular.otf", kArabic, {{0x0621, 0x063A}, {0x0641, 0x0652}, {0x0660, 0x0669}}, 0.9},
        {"HandDrawn-Regular.otf", kAscii, kAscii, 1.0},
        {"script-bold.ttf", kOtherScripts, kOtherScripts, 1.0},
        {"script-bold.ttf", kCjkPunctuation, kCjkPunctuation, 1.0},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.file);
        Face face(std::string(BRIX_BUNDLE_DIR) + "/" + c.file);
        ASSERT_TRUE(face.opened()) << "the build did not copy a readable font to the bundle";
        EXPECT_TRUE(face.face()->face_flags & FT_FACE_FLAG_SCALABLE);
        EXPECT_NE(face.face()->charmap, nullptr) << "no Unicode character map";

        for (const Range& r : c.required) {
            for (uint32_t cp = r.first; cp <= r.last; ++cp) {
                EXPECT_TRUE(face.has(cp)) << hex(cp) << " has no glyph";
            }
        }
        for (const Range& r : c.ranges) {
            int assigned = 0;
            int covered = 0;
            for (uint32_t cp = r.first; cp <= r.last; ++cp) {
                if (!u_isdefined(static_cast<UChar32>(cp)) || (cp >= 0xFDD0 && cp <= 0xFDEF)) {
                    continue; // unassigned, or a noncharacter no text may hold
                }
                ++assigned;
                covered += face.has(cp) ? 1 : 0;
            }
            ASSERT_GT(assigned, 0);
            EXPECT_GE(covered, c.minShare * assigned)
                << hex(r.first) << "-" << hex(r.last) << ": " << covered << " of " << assigned << " assigned";
        }
    }
}

// The wrong face under a catalogue name would pass a coverage check by luck only if it had the other script:
// the display and last faces have no Arabic, and the Arabic face is not the display face.
TEST(BundleFonts, AreThreeDifferentFaces) {
    Face arabic(std::string(BRIX_BUNDLE_DIR) + "/ArabicDisplay-Regular.otf");
    Face display(std::string(BRIX_BUNDLE_DIR) + "/HandDrawn-Regular.otf");
    Face script(std::string(BRIX_BUNDLE_DIR) + "/script-bold.ttf");
    ASSERT_TRUE(arabic.opened() && display.opened() && script.opened());
    EXPECT_FALSE(display.has(0x0627));
    EXPECT_FALSE(script.has(0x0627));
    EXPECT_STRNE(arabic.face()->family_name, display.face()->family_name);
    EXPECT_STRNE(display.face()->family_name, script.face()->family_name);
}
