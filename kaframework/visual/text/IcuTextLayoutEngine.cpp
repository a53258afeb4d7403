/*
 * Lays out attributed text into positioned glyph lines using ICU for direction, scripts and line
 * breaks and HarfBuzz for shaping. The text is first flattened to UTF-16 with a font chosen per
 * character, then cut into paragraphs, and each paragraph into runs of one font, level and script
 * that are shaped whole. The resulting advances decide where lines end, and each line then picks
 * its glyphs out of the shaped runs in visual order. Lines are placed after all paragraphs are
 * shaped, because empty lines use the tallest metrics of the whole text. If ICU cannot be loaded,
 * DumbTextLayoutEngine does the work.
 */
#include "kaframework/visual/text/IcuTextLayoutEngine.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"

#include <hb-icu.h>
#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

namespace KaF {
namespace {

std::atomic<bool> gIcuDisabledForTesting{false};

// HarfBuzz works in 1/64 of a design unit.
constexpr float kHbUnits = 64.0f;

hb_position_t toHb(float v) {
    // Rounds to the nearest step: 10.3 becomes 659, which fromHb reads back as 10.296875.
    return static_cast<hb_position_t>(std::lround(v * kHbUnits));
}

float fromHb(hb_position_t v) {
    return static_cast<float>(v) / kHbUnits;
}

// ---- HarfBuzz over the engine's fonts -------------------------------------------------------------------------

hb_blob_t* referenceTable(hb_face_t*, hb_tag_t tag, void* userData) {
    const Font* font = static_cast<const Font*>(userData);
    size_t length = 0;
    const uint8_t* bytes = font->getSfntTable(tag, length);
    // HarfBuzz treats a null blob as an absent table and shapes without it.
    if (!bytes || length == 0) {
        return nullptr;
    }
    // The font keeps its tables for its whole life, longer than the face built over them.
    return hb_blob_create(reinterpret_cast<const char*>(bytes), static_cast<unsigned>(length), HB_MEMORY_MODE_READONLY,
                          nullptr, nullptr);
}

// The face over a font's tables, kept with the font until its tables change.
struct ShapingFace {
    // Owned: the constructor takes over the caller's reference and the destructor drops it, which
    // is why copying is disabled.
    hb_face_t* face;
    // The font's tables generation when the face was made; a different number now means the face
    // is out of date.
    uint64_t generation;

    ShapingFace(hb_face_t* f, uint64_t g) : face(f), generation(g) {}
    ~ShapingFace() { hb_face_destroy(face); }
    ShapingFace(const ShapingFace&) = delete;
    ShapingFace& operator=(const ShapingFace&) = delete;
};

hb_face_t* shapingFace(const Font* realFont, int32_t upem) {
    auto* cached = static_cast<ShapingFace*>(realFont->shapingData.get());
    const uint64_t generation = realFont->getTablesGeneration();
    // Replacing the cached face does not hurt HarfBuzz fonts already made from the old one, since
    // each holds its own reference to its face.
    if (!cached || cached->generation != generation) {
        hb_face_t* face = hb_face_create_for_tables(referenceTable, const_cast<Font*>(realFont), nullptr);
        // Set when the face is made and not again for a cached one. Without a positive value
        // HarfBuzz reads the number from the font's own head table.
        if (upem > 0) {
            hb_face_set_upem(face, static_cast<unsigned>(upem));
        }
        auto fresh = std::make_shared<ShapingFace>(face, generation);
        cached = fresh.get();
        realFont->shapingData = std::move(fresh);
    }
    return cached->face;
}

using Adapter = IcuTextLayoutEngine::IcuFontAdapter;

hb_bool_t nominalGlyph(hb_font_t*, void* fontData, hb_codepoint_t unicode, hb_codepoint_t* glyph, void*) {
    *glyph = static_cast<const Adapter*>(fontData)->mapCharToGlyph(unicode);
    // Glyph 0 is reported as not found, which lets HarfBuzz try its own substitutes, such as a
    // decomposed form, before it settles for the missing glyph.
    return *glyph != 0;
}

hb_position_t horizontalAdvance(hb_font_t*, void* fontData, hb_codepoint_t glyph, void*) {
    return toHb(static_cast<const Adapter*>(fontData)->getGlyphAdvance(glyph).x);
}

hb_bool_t contourPoint(hb_font_t*, void* fontData, hb_codepoint_t glyph, unsigned pointIndex, hb_position_t* x,
                       hb_position_t* y, void*) {
    Vector p;
    if (!static_cast<const Adapter*>(fontData)->getGlyphPoint(glyph, static_cast<int32_t>(pointIndex), p)) {
        return false;
    }
    *x = toHb(p.x);
    *y = toHb(p.y);
    return true;
}

hb_font_funcs_t* adapterFuncs() {
    // One immutable table serves all shaping fonts; what differs between them is the adapter
    // passed as font data.
    static hb_font_funcs_t* funcs = [] {
        hb_font_funcs_t* f = hb_font_funcs_create();
        hb_font_funcs_set_nominal_glyph_func(f, nominalGlyph, nullptr, nullptr);
        hb_font_funcs_set_glyph_h_advance_func(f, horizontalAdvance, nullptr, nullptr);
        hb_font_funcs_set_glyph_contour_point_func(f, contourPoint, nullptr, nullptr);
        hb_font_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

// The adapter answers glyphs and advances; whatever it does not answer comes from the face's own tables.
hb_font_t* createShapingFont(const Adapter& adapter) {
    // Tables come from the real font behind any wrapper such as a shadow, while glyph lookups and
    // advances still go through the adapter's own font.
    const Font* real = adapter.font->getRealFont();
    hb_font_t* parent = hb_font_create(shapingFace(real, adapter.getUnitsPerEM()));
    // The scale is set on the parent before the sub-font is made, because the sub-font takes it
    // over at creation. At 20 pixels per em and scaleX 0.5 the value is 640.
    hb_font_set_scale(parent, toHb(adapter.getXPixelsPerEm() * adapter.attribute.scaleX),
                      toHb(adapter.getYPixelsPerEm() * adapter.attribute.scaleY));
    hb_font_t* font = hb_font_create_sub_font(parent);
    // The sub-font holds its own reference to the parent, so this drops just the local one.
    hb_font_destroy(parent);
    // HarfBuzz keeps this raw pointer, so the adapter must stay at its address until the font is
    // destroyed.
    hb_font_set_funcs(font, adapterFuncs(), const_cast<Adapter*>(&adapter), nullptr);
    return font;
}

// ---- Text analysis -----------------------------------------------------------------------------------------------

struct FontRun {
    // Held by pointer so that its address survives the growth of the fontRuns vector.
    std::unique_ptr<Adapter> adapter;
    // Code unit position after the run's last character.
    size_t limit = 0;
    // Made on the first shape call that needs it and destroyed by the Layouter's destructor,
    // before the adapter it points to.
    hb_font_t* shapingFont = nullptr;
};

struct ShapedGlyph {
    uint32_t glyph;
    // Paragraph-relative code unit of the cluster.
    uint32_t cluster;
    float advance;
    float xOffset;
    float yOffset;
};

struct ShapedRun {
    // Both ends are code units counted from the paragraph's start, not from the start of the text.
    size_t start;
    size_t end;
    // Points into Layouter::fontRuns, which must not grow once paragraphs are being laid out.
    FontRun* fontRun;
    bool rightToLeft;
    std::vector<ShapedGlyph> glyphs;
    // Clusters rise along the glyphs (fall in a right-to-left run): a line finds its glyphs by halving.
    bool monotone = true;
};

// The glyphs of a run whose clusters lie in [lo, hi), in the run's order.
void glyphsInRange(const ShapedRun& run, size_t lo, size_t hi, std::vector<const ShapedGlyph*>& out) {
    const std::vector<ShapedGlyph>& glyphs = run.glyphs;
    // Halving needs sorted clusters; when shaping left them out of order, each glyph is tested
    // instead.
    if (!run.monotone) {
        for (const ShapedGlyph& g : glyphs) {
            if (g.cluster >= lo && g.cluster < hi) {
                out.push_back(&g);
            }
        }
        return;
    }
    auto first = glyphs.begin();
    auto last = glyphs.end();
    // Clusters fall here, so the upper bound is cut off first: for 5, 4, 2, 0 and the range [2,
    // 5), the first search skips 5 and the second stops before 0, leaving 4 and 2.
    if (run.rightToLeft) {
        first =
            std::partition_point(glyphs.begin(), glyphs.end(), [hi](const ShapedGlyph& g) { return g.cluster >= hi; });
        last = std::partition_point(first, glyphs.end(), [lo](const ShapedGlyph& g) { return g.cluster >= lo; });
    } else {
        first =
            std::partition_point(glyphs.begin(), glyphs.end(), [lo](const ShapedGlyph& g) { return g.cluster < lo; });
        last = std::partition_point(first, glyphs.end(), [hi](const ShapedGlyph& g) { return g.cluster < hi; });
    }
    out.reserve(out.size() + static_cast<size_t>(last - first));
    for (auto it = first; it != last; ++it) {
        // The pointers lead into run.glyphs, so the run must not change while they are in use.
        out.push_back(&*it);
    }
}

struct ParagraphLayout {
    size_t start = 0;
    size_t length = 0;
    // Owned. ICU keeps a pointer to the paragraph's text in it, so Layouter::units must stay
    // unchanged while lines are being made.
    UBiDi* bidi = nullptr;
    std::vector<ShapedRun> runs;
    // Logical advance of each code unit (a cluster's whole advance sits on its first unit).
    std::vector<float> advances;
    // The line break opportunities, rising: one forward pass is far cheaper than asking backwards per line.
    std::vector<size_t> breaks;
    // Where the next line starts; nextLine moves it forward and finishes when it reaches length.
    size_t lineEnd = 0;

    ParagraphLayout() = default;
    ParagraphLayout(const ParagraphLayout&) = delete;
    ParagraphLayout& operator=(const ParagraphLayout&) = delete;
    ~ParagraphLayout() {
        if (bidi) {
            ubidi_close(bidi);
        }
    }
};

// A line of a paragraph: [start, end) of its units; null paragraph = an empty line.
struct ParagraphLine {
    ParagraphLayout* paragraph;
    size_t start;
    size_t end;
};

UScriptCode scriptOf(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(c, &status);
    // A failed lookup counts as a common character, so it takes the script of its neighbours.
    return U_SUCCESS(status) ? script : USCRIPT_COMMON;
}

bool isRealScript(UScriptCode s) {
    return s != USCRIPT_COMMON && s != USCRIPT_INHERITED && s != USCRIPT_UNKNOWN;
}

// Common and inherited characters join the script before them (the first ones the script after them).
std::vector<UScriptCode> resolveScripts(const char16_t* units, size_t length) {
    std::vector<UScriptCode> scripts(length, USCRIPT_COMMON);
    UScriptCode current = USCRIPT_COMMON;
    // The first pass looks just for the first real script, so that leading characters have one to
    // join: in "(abc" the bracket becomes Latin. Text without a real script stays common.
    for (size_t i = 0; i < length;) {
        UChar32 c;
        size_t next = i;
        U16_NEXT(units, next, length, c);
        UScriptCode s = scriptOf(c);
        if (isRealScript(s)) {
            current = s;
            break;
        }
        i = next;
    }
    for (size_t i = 0; i < length;) {
        UChar32 c;
        size_t begin = i;
        U16_NEXT(units, i, length, c);
        UScriptCode s = scriptOf(c);
        if (isRealScript(s)) {
            current = s;
        }
        // Both units of a surrogate pair get the same script, so a script change cannot fall
        // inside a pair.
        for (size_t k = begin; k < i; ++k) {
            scripts[k] = current;
        }
    }
    return scripts;
}

// Making a line break iterator reads its rules anew: one per thread and default locale serves every layout. The
// iterator keeps a reference to its text object, so that object lives beside it (aliasing each paragraph in turn).
struct LineBreaking {
    std::unique_ptr<icu::BreakIterator> iterator;
    std::string locale;
    icu::UnicodeString text;
};

LineBreaking* lineBreaking(UErrorCode& status) {
    thread_local LineBreaking cached;
    const icu::Locale& locale = icu::Locale::getDefault();
    // A change of the default locale makes a new iterator, since break rules differ between
    // languages.
    if (!cached.iterator || cached.locale != locale.getName()) {
        cached.iterator.reset(icu::BreakIterator::createLineInstance(locale, status));
        cached.locale = U_SUCCESS(status) && cached.iterator ? locale.getName() : "";
    }
    return cached.iterator ? &cached : nullptr;
}

class Layouter {
public:
    // Keeps references to the text and the inline elements, so both must outlive the layouter.
    Layouter(const AttributedText& t, float w, float s, const InlineElements& e)
        : text(t), width(w), scale(s), inlineElements(e) {}
    ~Layouter() {
        // The destructor body runs before the members are destroyed, so each HarfBuzz font goes
        // while its adapter still exists.
        for (FontRun& run : fontRuns) {
            if (run.shapingFont) {
                hb_font_destroy(run.shapingFont);
            }
        }
        if (buffer) {
            hb_buffer_destroy(buffer);
        }
        if (lineBidi) {
            ubidi_close(lineBidi);
        }
    }
    Layouter(const Layouter&) = delete;
    Layouter& operator=(const Layouter&) = delete;

    std::unique_ptr<TextLayout> run();

private:
    void buildFontRuns();
    bool layoutParagraph(ParagraphLayout& p);
    void shape(ParagraphLayout& p, ShapedRun& run, UScriptCode script);
    bool nextLine(ParagraphLayout& p, size_t& lineStart, size_t& lineEnd);
    size_t previousBreak(const ParagraphLayout& p, size_t index);
    bool appendLine(TextLayout& layout, const ParagraphLine& line);
    float inlineHeight(const Adapter& adapter, uint32_t glyph) const;
    // The text's tallest metrics, for a line that has no height of its own.
    void useTextMetrics(TextLayout::Line& line) const;

    const AttributedText& text;
    float width;
    float scale;
    const InlineElements& inlineElements;

    std::u16string units;
    std::vector<FontRun> fontRuns;
    hb_buffer_t* buffer = nullptr;
    hb_language_t language = HB_LANGUAGE_INVALID;
    LineBreaking* breaking = nullptr;
    UBiDi* lineBidi = nullptr;
    // Starts as "decide from the text"; the first non-empty paragraph replaces it with a definite
    // level.
    UBiDiLevel paragraphLevel = UBIDI_DEFAULT_LTR;
    // These three are the largest values over all shaped runs of the text, in whole units.
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
};

void Layouter::buildFontRuns() {
    for (const AttributedText::Run& run : text.runs) {
        const Font* runFont = run.attribute.font ? run.attribute.font.get() : NullFont::instance();
        const Font* current = nullptr;
        bool first = true;
        for (char32_t raw : run.text) {
            uint32_t c = static_cast<uint32_t>(raw);
            // Surrogate values and numbers beyond Unicode cannot be encoded: they show as U+FFFD.
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
                c = 0xFFFD;
            }
            const Font* chosen = isInvisibleCharacter(c) ? NullFont::instance() : resolveGlyph(runFont, c).font.get();
            // The first character of each attributed run opens a font run even if the font stays
            // the same, because colour, scale or offsets may differ.
            if (first || chosen != current) {
                TextAttribute a = run.attribute;
                a.font = chosen;
                fontRuns.push_back({std::make_unique<Adapter>(a, inlineElements, scale), 0, nullptr});
                current = chosen;
                first = false;
            }
            if (c > 0xFFFF) {
                // A character above U+FFFF takes two units: U+1F600 becomes D83D DE00. The limit
                // below is set after both, so a font run does not end inside a pair.
                units.push_back(static_cast<char16_t>(U16_LEAD(c)));
                units.push_back(static_cast<char16_t>(U16_TRAIL(c)));
            } else {
                units.push_back(static_cast<char16_t>(c));
            }
            fontRuns.back().limit = units.size();
        }
    }
}

void Layouter::shape(ParagraphLayout& p, ShapedRun& run, UScriptCode script) {
    FontRun& fontRun = *run.fontRun;
    if (!fontRun.shapingFont) {
        fontRun.shapingFont = createShapingFont(*fontRun.adapter);
    }
    hb_buffer_clear_contents(buffer);
    const uint16_t* paragraphUnits = reinterpret_cast<const uint16_t*>(units.data() + p.start);
    // HarfBuzz gets the whole paragraph with the run marked inside it. It can then see the letters
    // on either side, which matters for joining scripts, and it numbers clusters from the
    // paragraph's start.
    hb_buffer_add_utf16(buffer, paragraphUnits, static_cast<int>(p.length), static_cast<unsigned>(run.start),
                        static_cast<int>(run.end - run.start));
    hb_buffer_set_direction(buffer, run.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, hb_icu_script_to_script(script));
    hb_buffer_set_language(buffer, language);
    unsigned flags = HB_BUFFER_FLAG_DEFAULT;
    // The flags mark the real ends of the paragraph, so a run in the middle is not shaped as if
    // text began or stopped there.
    if (run.start == 0) {
        flags |= HB_BUFFER_FLAG_BOT;
    }
    if (run.end == p.length) {
        flags |= HB_BUFFER_FLAG_EOT;
    }
    hb_buffer_set_flags(buffer, static_cast<hb_buffer_flags_t>(flags));
    // Default-ignorable characters come back as kNoGlyph, which appendLine leaves out of the drawn
    // glyphs.
    hb_buffer_set_invisible_glyph(buffer, kNoGlyph);
    hb_shape(fontRun.shapingFont, buffer, nullptr, 0);

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    run.glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        ShapedGlyph g{infos[i].codepoint, infos[i].cluster, fromHb(positions[i].x_advance),
                      fromHb(positions[i].x_offset), fromHb(positions[i].y_offset)};
        if (g.cluster < p.advances.size()) {
            // Glyphs sharing a cluster add up on its first unit. A ligature over units 2 to 4 with
            // advance 18 leaves 18, 0, 0, so nextLine takes the zero units along with the first.
            p.advances[g.cluster] += g.advance;
        }
        if (!run.glyphs.empty()) {
            const uint32_t before = run.glyphs.back().cluster;
            // Equal clusters are allowed, since a base and its mark often share one. A single step
            // in the wrong direction turns halving off for the whole run.
            run.monotone = run.monotone && (run.rightToLeft ? g.cluster <= before : g.cluster >= before);
        }
        run.glyphs.push_back(g);
    }
}

bool Layouter::layoutParagraph(ParagraphLayout& p) {
    const UChar* paragraphUnits = reinterpret_cast<const UChar*>(units.data() + p.start);
    UErrorCode status = U_ZERO_ERROR;
    p.bidi = ubidi_openSized(static_cast<int32_t>(p.length), 0, &status);
    ubidi_setPara(p.bidi, paragraphUnits, static_cast<int32_t>(p.length), paragraphLevel, nullptr, &status);
    const UBiDiLevel* levels = ubidi_getLevels(p.bidi, &status);
    // One check covers all three calls, because ICU functions do nothing once the status holds a
    // failure.
    if (U_FAILURE(status)) {
        KaLog::error("Text layout: bidi analysis failed (%s)", u_errorName(status));
        return false;
    }
    // The first non-empty paragraph sets the direction for the paragraphs after it too. If it has
    // no strongly directed character, ICU answers level 0, left to right.
    if (paragraphLevel == UBIDI_DEFAULT_LTR) {
        paragraphLevel = ubidi_getParaLevel(p.bidi);
    }
    const std::vector<UScriptCode> scripts = resolveScripts(units.data() + p.start, p.length);
    p.advances.assign(p.length, 0);

    // Runs end where the font run, the bidi level or the script changes.
    size_t fontIndex = 0;
    // Font run limits count from the start of the text, so runs that ended before this paragraph
    // are skipped first.
    while (fontIndex < fontRuns.size() && fontRuns[fontIndex].limit <= p.start) {
        ++fontIndex;
    }
    size_t runStart = 0;
    for (size_t i = 0; i < p.length;) {
        size_t next = i;
        U16_FWD_1(paragraphUnits, next, p.length);
        while (fontIndex < fontRuns.size() && fontRuns[fontIndex].limit <= p.start + i) {
            ++fontIndex;
        }
        FontRun* fontRun = &fontRuns[std::min(fontIndex, fontRuns.size() - 1)];
        const bool last = next >= p.length;
        bool boundary = last;
        if (!last) {
            const size_t nextGlobal = p.start + next;
            // A limit equal to the next position means the next character belongs to the next font
            // run. If the first font run covers units 0 and 1, its limit is 2 and the boundary
            // falls after unit 1.
            boundary = fontRun->limit <= nextGlobal || levels[next] != levels[i] || scripts[next] != scripts[i];
        }
        if (boundary) {
            // Odd bidi levels run right to left.
            ShapedRun run{runStart, next, fontRun, (levels[i] & 1) != 0, {}, true};
            ascent = std::max(ascent, fontRun->adapter->getAscent());
            descent = std::max(descent, fontRun->adapter->getDescent());
            leading = std::max(leading, fontRun->adapter->getLeading());
            shape(p, run, scripts[i]);
            p.runs.push_back(std::move(run));
            runStart = next;
        }
        i = next;
    }
    return true;
}

// Finds where a line that is full at index should end. In "hello world", with breaks at 0, 6 and
// 11, index 5 is the space, is skipped, and gives 6; index 8 lies inside the second word and also
// gives 6.
size_t Layouter::previousBreak(const ParagraphLayout& p, size_t index) {
    const char16_t* u = units.data() + p.start;
    // Whitespace and controls may hang in the margin.
    while (index < p.length) {
        UChar32 c;
        size_t next = index;
        U16_NEXT(u, next, p.length, c);
        if (!u_isWhitespace(c) && !u_iscntrl(c)) {
            break;
        }
        index = next;
    }
    if (index >= p.length) {
        // Only hanging characters were left, so they stay on this line instead of making a blank
        // one.
        return p.length;
    }
    // The last opportunity at or before index.
    auto after = std::upper_bound(p.breaks.begin(), p.breaks.end(), index);
    return after == p.breaks.begin() ? 0 : *(after - 1);
}

bool Layouter::nextLine(ParagraphLayout& p, size_t& lineStart, size_t& lineEnd) {
    if (p.lineEnd >= p.length) {
        return false;
    }
    lineStart = p.lineEnd;
    const char16_t* u = units.data() + p.start;
    // A width of zero or less means no wrapping: the whole paragraph is one line.
    if (width > 0) {
        size_t pos = lineStart;
        float widthSoFar = 0;
        // With a width of 50 and advances of 10, "hello world" stops at unit 5. previousBreak
        // moves that past the space, so the first line is [0, 6) and the second takes the last
        // five units.
        while (pos < p.length && widthSoFar + p.advances[pos] <= width) {
            widthSoFar += p.advances[pos];
            ++pos;
        }
        // Nothing fits: one character goes on the line anyway.
        if (widthSoFar == 0 && pos < p.length) {
            U16_FWD_1(u, pos, p.length);
        } else if (pos < p.length && pos > 0 && U16_IS_TRAIL(u[pos]) && U16_IS_LEAD(u[pos - 1])) {
            // Steps back to the lead unit so that a surrogate pair is not split between lines.
            --pos;
        }
        size_t end = previousBreak(p, pos);
        // No break after the line's start: break inside the word, at the character that did not fit.
        while (end <= lineStart) {
            end = pos;
            // Moving pos on after each try means a second turn ends past the line's start, so a
            // line takes at least one character and the caller's loop finishes.
            U16_FWD_1(u, pos, p.length);
        }
        p.lineEnd = std::min(end, p.length);
    } else {
        p.lineEnd = p.length;
    }
    lineEnd = p.lineEnd;
    return true;
}

float Layouter::inlineHeight(const Adapter& adapter, uint32_t glyph) const {
    const BaseElement* element = adapter.inlineElement(glyph);
    // Ordinary glyphs give 0, so taking the maximum in appendLine leaves the run's own height in
    // place.
    return element ? inlineElementSize(element).y * adapter.attribute.scaleY : 0;
}

void Layouter::useTextMetrics(TextLayout::Line& line) const {
    line.height = static_cast<float>(ascent + descent);
    // Line descents are stored as negative numbers: an ascent of 12 and a descent of 3 give height
    // 15 and descent -3.
    line.descent = static_cast<float>(-descent);
    line.leading = static_cast<float>(leading);
}

// Builds one line in three steps: collect the glyphs in visual order, measure them, then place
// them. Placement has to wait because the vertical shift depends on the height and descent of the
// finished line.
bool Layouter::appendLine(TextLayout& layout, const ParagraphLine& pl) {
    TextLayout::Line line;
    if (!pl.paragraph) {
        useTextMetrics(line);
        layout.addLine(std::move(line));
        return true;
    }
    ParagraphLayout& p = *pl.paragraph;
    UErrorCode status = U_ZERO_ERROR;
    // Bidi reordering is done per line, since where a line ends affects the order and the level of
    // its trailing whitespace. lineBidi is reused from line to line.
    ubidi_setLine(p.bidi, static_cast<int32_t>(pl.start), static_cast<int32_t>(pl.end), lineBidi, &status);
    const int32_t visualRuns = ubidi_countRuns(lineBidi, &status);
    if (U_FAILURE(status)) {
        KaLog::error("Text layout: line reordering failed (%s)", u_errorName(status));
        return false;
    }

    // The part of one shaped run that falls inside one visual run, with glyphs from left to right.
    struct Piece {
        const Adapter* adapter;
        std::vector<const ShapedGlyph*> glyphs;
    };
    std::vector<Piece> pieces;
    for (int32_t v = 0; v < visualRuns; ++v) {
        int32_t logicalStart = 0;
        int32_t length = 0;
        const bool rtl = ubidi_getVisualRun(lineBidi, v, &logicalStart, &length) == UBIDI_RTL;
        // ICU counts from the line's start; adding it back gives the paragraph units that the
        // shaped runs use.
        const size_t a = pl.start + static_cast<size_t>(logicalStart);
        const size_t b = a + static_cast<size_t>(length);
        const size_t n = p.runs.size();
        for (size_t k = 0; k < n; ++k) {
            // In a right-to-left stretch the later shaped run stands further left, so the runs are
            // visited from last to first.
            const ShapedRun& run = p.runs[rtl ? n - 1 - k : k];
            const size_t lo = std::max(a, run.start);
            const size_t hi = std::min(b, run.end);
            if (lo >= hi) {
                continue;
            }
            Piece piece{run.fontRun->adapter.get(), {}};
            glyphsInRange(run, lo, hi, piece.glyphs);
            // A run shaped in the other direction (trailing whitespace moved to the paragraph's level).
            if (run.rightToLeft != rtl) {
                std::reverse(piece.glyphs.begin(), piece.glyphs.end());
            }
            pieces.push_back(std::move(piece));
        }
    }

    float pen = 0;
    float maxOffsetX = 0;
    bool first = true;
    for (const Piece& piece : pieces) {
        const Adapter& ad = *piece.adapter;
        if (first) {
            // The leftmost piece decides the alignment of the line.
            line.alignment = ad.attribute.alignment;
            line.descent = static_cast<float>(-ad.getDescent());
            first = false;
        }
        float runHeight = static_cast<float>(ad.getAscent() + ad.getDescent());
        for (const ShapedGlyph* g : piece.glyphs) {
            // An inline element taller than the text raises the line.
            runHeight = std::max(runHeight, inlineHeight(ad, g->glyph));
            pen += g->advance;
        }
        line.height = std::max(line.height, runHeight + ad.attribute.offsetY);
        line.leading = std::max(line.leading, static_cast<float>(ad.getLeading()));
        // Descents are negative here, so the minimum is the deepest one.
        line.descent = std::min(line.descent, static_cast<float>(-ad.getDescent()));
        maxOffsetX = std::max(maxOffsetX, std::fabs(ad.attribute.offsetX));
    }
    // The fraction of the width is dropped, then the largest sideways offset is added so that
    // shifted text stays inside the line.
    line.width = std::trunc(pen) + maxOffsetX;
    if (line.height <= 0) {
        useTextMetrics(line);
    }

    float x = 0;
    size_t glyphCount = 0;
    for (const Piece& piece : pieces) {
        glyphCount += piece.glyphs.size();
    }
    line.glyphs.reserve(glyphCount);
    for (const Piece& piece : pieces) {
        const Adapter& ad = *piece.adapter;
        bool drawn = false;
        for (const ShapedGlyph* g : piece.glyphs) {
            const float penX = x;
            // The pen moves before the check below, so the advances of skipped glyphs count here
            // just as they did in the measured width.
            x += g->advance;
            if (g->glyph == kNoGlyph) {
                continue;
            }
            const BaseElement* element = ad.inlineElement(g->glyph);
            // An inline element stands on the bottom of the line: height 20 and element 16 shift
            // it by 4. Text shares one baseline: with height 20 and descent -3, ascents 12 and 8
            // shift by 5 and 9, and both baselines land at 17.
            const float shift = element ? line.height - inlineHeight(ad, g->glyph)
                                        : (line.height + line.descent) - static_cast<float>(ad.getAscent());
            TextLayout::Glyph out = TextLayout::Glyph::inRun(ad.attribute, ad.font, ad.font, g->glyph);
            // Added rather than assigned, to keep the position inRun has already given the glyph.
            out.x += penX + g->xOffset;
            // HarfBuzz counts y upwards and the layout downwards, hence the minus sign.
            out.y += -g->yOffset + shift;
            line.glyphs.push_back(std::move(out));
            drawn = true;
        }
        // Pieces with nothing to draw, such as control characters, do not raise the number of
        // layers.
        if (drawn) {
            line.layerCount = std::max(line.layerCount, ad.font->getLayerCount());
        }
    }
    layout.addLine(std::move(line));
    return true;
}

std::unique_ptr<TextLayout> Layouter::run() {
    buildFontRuns();
    auto layout = std::make_unique<TextLayout>();
    // Empty text gives a layout without lines; the ICU and HarfBuzz objects are not needed for it.
    if (units.empty()) {
        return layout;
    }
    buffer = hb_buffer_create();
    language = hb_language_from_string(uloc_getDefault(), -1);
    UErrorCode status = U_ZERO_ERROR;
    breaking = lineBreaking(status);
    lineBidi = ubidi_openSized(0, 0, &status);
    // Failure gives an empty layout, not a null pointer, so callers need no special case.
    if (U_FAILURE(status) || !breaking || !lineBidi) {
        KaLog::error("Text layout: ICU line breaking is unavailable (%s)", u_errorName(status));
        return std::make_unique<TextLayout>();
    }

    // Paragraphs end at LF, CR (CR LF counts once), LINE and PARAGRAPH SEPARATOR.
    std::vector<std::unique_ptr<ParagraphLayout>> paragraphs;
    const size_t total = units.size();
    // For "a", CR, LF, LF, "b" this makes three entries: a paragraph, a null one for the empty
    // line, and a paragraph. A separator at the very end of the text adds no further empty line.
    for (size_t start = 0; start < total;) {
        size_t end = start;
        while (end < total && units[end] != 0x0A && units[end] != 0x0D && units[end] != 0x2028 &&
               units[end] != 0x2029) {
            ++end;
        }
        if (end > start) {
            auto p = std::make_unique<ParagraphLayout>();
            p->start = start;
            p->length = end - start;
            if (!layoutParagraph(*p)) {
                // One failed paragraph discards the whole layout rather than leaving a gap in the
                // text.
                return std::make_unique<TextLayout>();
            }
            paragraphs.push_back(std::move(p));
        } else {
            paragraphs.push_back(nullptr);
        }
        if (end >= total) {
            break;
        }
        start = end + ((units[end] == 0x0D && end + 1 < total && units[end + 1] == 0x0A) ? 2 : 1);
    }

    // Lines are collected first and built later. Their paragraph pointers stay valid because each
    // paragraph is a separate allocation owned by the vector above.
    std::vector<ParagraphLine> lines;
    for (auto& p : paragraphs) {
        if (!p) {
            lines.push_back({nullptr, 0, 0});
            continue;
        }
        // The paragraph is read in place, and only here.
        breaking->text.setTo(false, reinterpret_cast<const UChar*>(units.data() + p->start),
                             static_cast<int32_t>(p->length));
        icu::BreakIterator& breaker = *breaking->iterator;
        // setText must follow every change of the text object, or the iterator would go on with
        // the previous paragraph. The break positions come out relative to the paragraph, like the
        // advances.
        breaker.setText(breaking->text);
        for (int32_t b = breaker.first(); b != icu::BreakIterator::DONE; b = breaker.next()) {
            p->breaks.push_back(static_cast<size_t>(b));
        }
        size_t lineStart = 0;
        size_t lineEnd = 0;
        while (nextLine(*p, lineStart, lineEnd)) {
            lines.push_back({p.get(), lineStart, lineEnd});
        }
    }

    // Text made of separators alone leaves the level undecided, which counts as left to right
    // here.
    layout->rightToLeft = paragraphLevel == 1;
    for (const ParagraphLine& line : lines) {
        if (!appendLine(*layout, line)) {
            return std::make_unique<TextLayout>();
        }
    }
    return layout;
}

} // namespace

// ---- Public ------------------------------------------------------------------------------------------------------

bool isInvisibleCharacter(uint32_t c) {
    // buildFontRuns gives these characters to NullFont and mapCharToGlyph answers kNoGlyph for
    // them. Tabs and line ends are included; the ordinary space is not.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x61C || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB) || c == 0xFFFE || c == 0xFFFF;
}

bool IcuData::load() {
    // ICU is initialised once per process, by the first caller, and the outcome is kept, so a
    // failure is logged once and not retried. The testing switch is read on each call and can
    // change the answer later.
    static const bool loaded = [] {
        UErrorCode status = U_ZERO_ERROR;
        u_init(&status);
        if (U_FAILURE(status)) {
            KaLog::error("*** ERROR *** ICU data is unusable (%s): text is laid out without bidi and shaping",
                         u_errorName(status));
            return false;
        }
        return true;
    }();
    return loaded && !gIcuDisabledForTesting.load();
}

void IcuData::setDisabledForTesting(bool disabled) {
    gIcuDisabledForTesting = disabled;
}

IcuTextLayoutEngine::IcuFontAdapter::IcuFontAdapter(const TextAttribute& a, const InlineElements& elements, float scale)
    : attribute(a), inlineElements(&elements) {
    if (!attribute.font) {
        attribute.font = NullFont::instance();
    }
    // A raw shortcut; the attribute's own reference is what keeps the font alive.
    font = attribute.font.get();
    // The layout scale is folded into this copy of the attribute, so advances, points and placed
    // glyphs that use its scale must not apply it again.
    attribute.scaleX *= scale;
    attribute.scaleY *= scale;
    const float scaleY = attribute.scaleY;
    const int32_t upem = getUnitsPerEM();
    // A font without an em size keeps the default metrics, which avoids dividing by zero.
    if (upem > 0) {
        const float ppem = getYPixelsPerEm();
        // Fractions are cut off: scale 0.5, 32 pixels per em, ascent 800 and an em of 1000 give
        // 12.8, stored as 12. The descent has its sign turned, so a font's -200 gives 3.
        ascent = static_cast<int32_t>(scaleY * ppem * font->getAscent() / upem);
        descent = static_cast<int32_t>(-scaleY * font->getDescent() * ppem / upem);
        leading = static_cast<int32_t>(scaleY * font->getLeading() * ppem / upem);
    }
}

int32_t IcuTextLayoutEngine::IcuFontAdapter::getUnitsPerEM() const {
    return static_cast<int32_t>(font->getUnitsPerEM());
}

uint32_t IcuTextLayoutEngine::IcuFontAdapter::mapCharToGlyph(uint32_t c) const {
    const uint32_t n = c - kInlineCharacterBase;
    // The subtraction wraps for characters below the base, so the first test is needed too. A
    // number without an element is looked up as an ordinary character.
    if (c >= kInlineCharacterBase && n < kInlineCharacterCount && n < inlineElements->size()) {
        // Numbers beyond what a glyph value can carry are neither measured nor drawn.
        return n < kInlineGlyphCount ? kInlineGlyphBase + n : kNoGlyph;
    }
    if (isInvisibleCharacter(c)) {
        return kNoGlyph;
    }
    // Asks for the character and then for the replacement character. An answer naming another font
    // is refused, because its glyph index would mean a different shape in this one.
    for (uint32_t asked : {c, 0xFFFDu}) {
        FontGlyph answer = font->getGlyphForUnicodeCodepoint(asked);
        if (answer.font.get() == font && answer.glyph != -1) {
            return static_cast<uint32_t>(answer.glyph);
        }
    }
    return 0;
}

const BaseElement* IcuTextLayoutEngine::IcuFontAdapter::inlineElement(uint32_t glyph) const {
    if (glyph < kInlineGlyphBase) {
        return nullptr;
    }
    const uint32_t n = glyph - kInlineGlyphBase;
    // Null both for a number past the list and for an empty entry in it.
    return n < inlineElements->size() ? (*inlineElements)[n].get() : nullptr;
}

Vector IcuTextLayoutEngine::IcuFontAdapter::getGlyphAdvance(uint32_t glyph) const {
    // Tested before the inline range, so that kNoGlyph is not taken for an element number.
    if (glyph == kNoGlyph) {
        return {};
    }
    if (glyph >= kInlineGlyphBase) {
        const BaseElement* element = inlineElement(glyph);
        return element ? Vector(inlineElementSize(element).x * attribute.scaleX, 0) : Vector();
    }
    return {font->getGlyphHorizontalAdvance(glyph) * attribute.scaleX, 0};
}

bool IcuTextLayoutEngine::IcuFontAdapter::getGlyphPoint(uint32_t glyph, int32_t pointNumber, Vector& point) const {
    if (glyph == kNoGlyph || inlineElement(glyph) || pointNumber < 0) {
        return false;
    }
    float x = 0;
    float y = 0;
    // Points come from the real font, whose tables the face is built on. The output is written on
    // success alone, so the caller's point is unchanged after a failure.
    if (!font->getRealFont()->getGlyphPoint(glyph, static_cast<size_t>(pointNumber), &x, &y)) {
        return false;
    }
    point = {x * attribute.scaleX, y * attribute.scaleY};
    return true;
}

std::shared_ptr<IcuTextLayoutEngine> IcuTextLayoutEngine::instance() {
    static std::shared_ptr<IcuTextLayoutEngine> engine = std::make_shared<IcuTextLayoutEngine>();
    return engine;
}

std::unique_ptr<TextLayout> IcuTextLayoutEngine::layoutText(const AttributedText& text, float width, float scale,
                                                            const InlineElements& inlineElements) {
    // Asked on every call, so switching ICU off for a test affects the next layout.
    if (!IcuData::load()) {
        return DumbTextLayoutEngine::layoutText(text, width, scale, inlineElements);
    }
    Layouter layouter(text, width, scale, inlineElements);
    return layouter.run();
}

} // namespace KaF

// The hook's function turns ICU back on after a test has disabled it; it does not repeat the
// one-time loading.
PROCESS_HOOK_RESET(ProcessHook::IcuLayout, [] { KaF::IcuData::setDisabledForTesting(false); })
