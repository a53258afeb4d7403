/*
 * Lays out attributed text one code point at a time, without shaping. Characters and inline
 * elements first become words, words are then packed greedily into lines, and finished lines get
 * their vertical positions and join the TextLayout. Each word carries its own metrics, and a line
 * takes the extremes of what is put on it. Glyph x is settled when a word joins a line, while
 * glyph y has to wait until the line's height and descent are final.
 */
#include "kaframework/visual/text/TextLayout.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/visual/BaseElement.h"

#include <algorithm>

namespace KaF {
namespace {

// 0x0D and 0x2A only mark a place where a line may break: layoutText resolves them through
// NullFont, so they have no width and draw nothing.
bool isWhitespace(char32_t c) {
    return c == 0x20 || c == 0x0D || c == 0x2A;
}

float fontHeight(const Font& font) {
    return fontPixels(font, font.getAscent() - font.getDescent());
}

struct LineMetrics {
    float height = 0;
    float descent = 0;
    float leading = 0;

    // A run's font metrics around content of the given unscaled height.
    static LineMetrics of(const Font& font, const TextAttribute& run, float contentHeight) {
        // Content of height 20 with scaleY 2 and offsetY 3 gives a height of 43; the offset itself
        // is not scaled.
        return {run.offsetY + run.scaleY * contentHeight, fontPixels(font, font.getDescent()) * run.scaleY,
                fontPixels(font, font.getLeading()) * run.scaleY};
    }

    template <class Target>
    void mergeInto(Target& target) const {
        target.height = std::max(target.height, height);
        // Descents are negative, so the minimum is the deepest one.
        target.descent = std::min(target.descent, descent);
        target.leading = std::max(target.leading, leading);
    }
};

class Word {
public:
    virtual ~Word() = default;
    virtual int32_t alignment() const = 0;
    virtual bool isLineBreak() const { return false; }
    virtual float visibleWidth() const = 0;
    virtual void appendToLine(TextLayout::Line& line) const = 0;
};

// A stretch of visible glyphs followed by its whitespace. Only the visible part counts in width,
// so spaces at the end of a line cannot push their word to the next one.
class TextWord : public Word {
public:
    int32_t alignment() const override {
        if (!glyphs.empty()) {
            return glyphs.front().alignment;
        }
        return trailingGlyphs.empty() ? 0 : trailingGlyphs.front().alignment;
    }
    float visibleWidth() const override { return width; }
    void appendToLine(TextLayout::Line& line) const override {
        float pen = line.width;
        for (const auto* list : {&glyphs, &trailingGlyphs}) {
            for (const TextLayout::Glyph& glyph : *list) {
                TextLayout::Glyph placed = glyph;
                // The run's horizontal offset shifts the glyph but not the pen, so the glyphs
                // after it keep their places.
                placed.x = pen + glyph.x;
                line.glyphs.push_back(std::move(placed));
                if (glyph.glyphFont) {
                    pen += glyph.glyphFont->getGlyphHorizontalAdvance(glyph.glyph) * glyph.scaleX;
                }
            }
        }
        line.width = pen;
        metrics.mergeInto(line);
        line.layerCount = std::max(line.layerCount, layerCount);
    }

    std::vector<TextLayout::Glyph> glyphs;
    std::vector<TextLayout::Glyph> trailingGlyphs;
    float width = 0;
    LineMetrics metrics;
    size_t layerCount = 0;
};

class LineBreak : public Word {
public:
    int32_t alignment() const override { return attribute.alignment; }
    bool isLineBreak() const override { return true; }
    float visibleWidth() const override { return 0; }
    // Adds no glyph and no width, but its metrics give an otherwise empty line its height.
    void appendToLine(TextLayout::Line& line) const override { metrics.mergeInto(line); }

    TextAttribute attribute;
    LineMetrics metrics;
};

class BaseElementWord : public Word {
public:
    int32_t alignment() const override { return attribute.alignment; }
    float visibleWidth() const override { return size.x * attribute.scaleX; }
    void appendToLine(TextLayout::Line& line) const override {
        // Numbers beyond what a glyph value can carry still take their width but are never placed.
        uint32_t glyph = index < kInlineGlyphCount ? kInlineGlyphBase + index : kNoGlyph;
        TextLayout::Glyph g = TextLayout::Glyph::inRun(attribute, font.get(), NullFont::instance(), glyph);
        g.x = line.width + attribute.offsetX;
        line.glyphs.push_back(std::move(g));
        line.width += size.x * attribute.scaleX;
        metrics.mergeInto(line);
    }

    uint32_t index = 0;
    Vector size;
    utility::shared<const Font> font;
    TextAttribute attribute;
    LineMetrics metrics;
};

} // namespace

Vector inlineElementSize(const BaseElement* element) {
    return element ? Vector(element->width, element->height) : Vector();
}

ResolvedGlyph resolveGlyph(const Font* lookupFont, uint32_t codepoint) {
    const Font* font = lookupFont ? lookupFont : NullFont::instance();
    FontGlyph answer = font->getGlyphForUnicodeCodepoint(codepoint);
    // A code point without a glyph is replaced by U+FFFD, and if that is missing too, by NullFont
    // with kNoGlyph. The returned font is therefore never null, and callers can measure with it
    // directly.
    if (codepoint != 0xFFFD && (!answer.font || answer.glyph == -1)) {
        answer = font->getGlyphForUnicodeCodepoint(0xFFFD);
    }
    if (!answer.font || answer.glyph == -1) {
        return {NullFont::instance(), kNoGlyph, true};
    }
    return {answer.font, static_cast<uint32_t>(answer.glyph), false};
}

TextLayout::Glyph TextLayout::Glyph::inRun(const TextAttribute& run, const Font* font, const Font* glyphFont,
                                           uint32_t glyph) {
    Glyph g;
    g.font = font;
    g.alignment = run.alignment;
    g.colour = run.colour;
    g.secondColour = run.secondColour;
    g.scaleX = run.scaleX;
    g.scaleY = run.scaleY;
    g.x = run.offsetX;
    g.y = run.offsetY;
    g.glyphFont = glyphFont;
    g.glyph = glyph;
    return g;
}

void TextLayout::addLine(Line&& line) {
    width = std::max(width, line.width);
    // Leading goes between lines only: two lines of height 20 and leading 5 make 45, not 50.
    if (!lines.empty()) {
        height += lines.back().leading;
    }
    height += line.height;
    lines.push_back(std::move(line));
}

std::shared_ptr<DumbTextLayoutEngine> DumbTextLayoutEngine::instance() {
    static std::shared_ptr<DumbTextLayoutEngine> engine = std::make_shared<DumbTextLayoutEngine>();
    return engine;
}

std::unique_ptr<TextLayout> DumbTextLayoutEngine::layoutText(const AttributedText& text, float width, float scale,
                                                             const InlineElements& inlineElements) {
    // Pass 1: words.
    std::vector<std::unique_ptr<Word>> words;
    // Font of the latest visible glyph, kept across runs, so that a line break or inline element
    // is measured with the font actually used before it, which may be a fallback.
    utility::shared<const Font> lastRealFont;
    bool whitespaceBefore = false;
    bool warnedNoFont = false;
    // Points into an object owned by words; it stays valid when the vector grows because the words
    // themselves live on the heap. It also survives the end of a run, so a change of attribute
    // inside a word creates no place to break.
    TextWord* word = nullptr;

    for (const AttributedText::Run& run : text.runs) {
        TextAttribute a = run.attribute;
        a.scaleX *= scale;
        a.scaleY *= scale;
        const Font* runFont = a.font ? a.font.get() : NullFont::instance();
        if (!a.font && !warnedNoFont && !run.text.empty()) {
            KaLog::warning("Text run without a font: its characters are laid out invisible");
            warnedNoFont = true;
        }
        auto metricFont = [&]() -> const Font* { return lastRealFont ? lastRealFont.get() : runFont->getRealFont(); };
        for (char32_t c : run.text) {
            // Below the base this unsigned subtraction wraps around, hence the separate
            // lower-bound test. An inline character without a matching element is handled as
            // ordinary text.
            const uint32_t n = static_cast<uint32_t>(c) - kInlineCharacterBase;
            const bool isInline = c >= kInlineCharacterBase && n < kInlineCharacterCount && n < inlineElements.size();
            if (isInline || c == 0x0A) {
                const Font* f = metricFont();
                if (isInline) {
                    auto w = std::make_unique<BaseElementWord>();
                    w->index = n;
                    w->size = inlineElementSize(inlineElements[n].get());
                    w->font = f;
                    w->attribute = a;
                    w->metrics = LineMetrics::of(*f, a, std::max(w->size.y, fontHeight(*f)));
                    words.push_back(std::move(w));
                } else {
                    auto w = std::make_unique<LineBreak>();
                    w->attribute = a;
                    w->metrics = LineMetrics::of(*f, a, fontHeight(*f));
                    words.push_back(std::move(w));
                }
                // Forces the next character into a word of its own, so nothing is appended to text
                // that stands before the break or element.
                word = nullptr;
                whitespaceBefore = false;
                continue;
            }
            const bool invisibleBreak = c == 0x0D || c == 0x2A;
            const bool whitespace = isWhitespace(c);
            ResolvedGlyph resolved = resolveGlyph(invisibleBreak ? NullFont::instance() : runFont, c);
            // Whitespace joins the word before it, and the first visible character after it starts
            // a new one: "ab  cd" gives "ab  " and "cd". Leading whitespace makes a word with no
            // visible width.
            if (!word || (whitespaceBefore && !whitespace)) {
                auto w = std::make_unique<TextWord>();
                word = w.get();
                words.push_back(std::move(w));
            }
            if (!invisibleBreak && !resolved.invisible) {
                lastRealFont = resolved.font;
            }
            const Font& f = *resolved.font;
            TextLayout::Glyph g = TextLayout::Glyph::inRun(a, &f, &f, resolved.glyph);
            if (whitespace) {
                word->trailingGlyphs.push_back(std::move(g));
            } else {
                word->glyphs.push_back(std::move(g));
                // The advance is asked of the font that answered, since glyph numbers mean nothing
                // to another font and a CompositeFont returns 0.
                word->width += f.getGlyphHorizontalAdvance(resolved.glyph) * a.scaleX;
            }
            LineMetrics::of(f, a, fontHeight(f)).mergeInto(word->metrics);
            word->layerCount = std::max(word->layerCount, f.getLayerCount());
            whitespaceBefore = whitespace;
        }
    }

    // Pass 2: lines.
    struct Finished {
        TextLayout::Line line;
        float visibleWidth;
    };
    std::vector<Finished> finished;
    TextLayout::Line line;
    float visible = 0;
    bool emptyLine = true;
    auto place = [&](const Word& w) {
        // Must be computed before appendToLine, which moves line.width past the trailing
        // whitespace as well.
        visible = line.width + w.visibleWidth();
        w.appendToLine(line);
        if (emptyLine) {
            line.alignment = w.alignment();
        }
        emptyLine = false;
    };
    for (size_t i = 0; i < words.size();) {
        const Word& w = *words[i];
        // Earlier whitespace counts here, the word's own does not: with width 100 and a pen at 60,
        // a word of 40 plus a space of 5 still fits, and the pen moves on to 105.
        if (!w.isLineBreak() && width >= line.width + w.visibleWidth()) {
            place(w);
            ++i;
            continue;
        }
        // A break always ends the line. A word too wide for an empty line is placed anyway, as
        // otherwise the loop would not advance; on a line with content i stays put, and the word
        // is tried again on the next line.
        if (w.isLineBreak()) {
            w.appendToLine(line);
            ++i;
        } else if (emptyLine) {
            place(w);
            ++i;
        }
        finished.push_back({std::move(line), visible});
        line = TextLayout::Line{};
        visible = 0;
        emptyLine = true;
    }
    // Text ending in a line break gets no extra empty line after it.
    if (!emptyLine) {
        finished.push_back({std::move(line), visible});
    }

    // Pass 3: widths without trailing whitespace, and baselines.
    auto layout = std::make_unique<TextLayout>();
    for (Finished& f : finished) {
        TextLayout::Line& l = f.line;
        // Trailing glyphs stay in the line, beyond its reported width.
        l.width = f.visibleWidth;
        for (TextLayout::Glyph& g : l.glyphs) {
            if (g.isInline() && g.inlineIndex() < inlineElements.size()) {
                // Puts the element's bottom edge on the bottom of the line: height 10 in a line of
                // 30 gives y 20 at scale 1.
                g.y += l.height - inlineElementSize(inlineElements[g.inlineIndex()].get()).y * g.scaleY;
            } else if (g.font) {
                // The baseline lies at height plus the negative descent. With height 20, descent
                // -4 and ascent 12, it is at 16 and the glyph's top at 4, so fonts of different
                // sizes share one baseline.
                g.y += (l.height + l.descent) - fontPixels(*g.font, g.font->getAscent()) * g.scaleY;
            }
        }
        layout->addLine(std::move(l));
    }
    return layout;
}

} // namespace KaF
