// A 2,000-character paragraph laid out, and laid out and drawn, by the simple engine and by the ICU engine, beside
// HarfBuzz shaping the same text over the same font bytes alone (the floor under the ICU engine's shaping).
// Drawing goes to the headless GL context; the font is DejaVu Sans of the fonts-dejavu-core package.

#include "kaframework/core/platform/gl/GLContextProvider.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/text/IcuTextLayoutEngine.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/visual/text/TrueTypeFont.h"

#include <benchmark/benchmark.h>
#include <hb.h>

#include <GLES2/gl2.h>

#include <memory>
#include <string>

namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Shared by the bare layout and the element's bounding box, so both kinds of benchmark are given
// the same width.
constexpr float kWrapWidth = 600;

// The sentence is 73 characters, so the loop stops after 28 copies (2044) and the resize cuts the
// last one after "rope ", leaving exactly 2000. All of it is ASCII, so the UTF-8 form is 2000
// bytes too.
std::u32string paragraph() {
    const std::u32string sentence = U"The candy swings on its rope while the hero waits below, hungry as ever. ";
    std::u32string text;
    while (text.size() < 2000) {
        text += sentence;
    }
    text.resize(2000);
    return text;
}

// One font, one text and one GL context for the whole run.
struct Fixture {
    Fixture() {
        // A missing context is tolerated here: the layout and shaping benchmarks never look at it,
        // and layoutAndDraw checks for it itself.
        context = KaPlatform::HeadlessGLContext::create(640, 960);
        if (context) {
            context->makeCurrent();
        }
        ScreenSizeMgr::SCREEN = Vector(640, 960);
        ScreenSizeMgr::PHYSICAL_SCREEN = Vector(640, 960);
        ScreenSizeMgr::calculateScreenVariables();
        bytes = KaData::dataWithContentsOfFile(KaString::createWithUtf8(kFontPath));
        // HarfBuzzShapeOnly reads these bytes long after the pool is cleared below, so the fixture
        // holds its own reference until its destructor.
        retain(bytes);
        font = kaAlloc<KaF::TrueTypeFont>();
        font->init(KaF::TextServices::current().fontTextureManager(), nullptr, bytes, 24, nullptr, {}, 0);
        KaF::TextAttribute a;
        a.initDefault(font);
        text.setAttribute(a);
        for (char32_t c : paragraph()) {
            text.append(c);
        }
        utf8 = Unicode::utf32ToUtf8(paragraph());
        KaAutoReleasePool::instance()->clearPool(true);
    }
    ~Fixture() {
        // Members are destroyed only after this body has run, so the text, whose attribute was set
        // up with the font, is emptied by hand before the font is released.
        text = KaF::AttributedText{};
        release(font);
        release(bytes);
    }

    // Declared first and so destroyed last: the context outlives the other members and the
    // releases in the destructor.
    std::unique_ptr<KaPlatform::HeadlessGLContext> context;
    KaData* bytes = nullptr;
    KaF::TrueTypeFont* font = nullptr;
    KaF::AttributedText text;
    std::string utf8;
};

Fixture& fixture() {
    // Built on the first call. Each benchmark calls this before its timed loop, so loading the
    // font is never measured.
    static Fixture f;
    return f;
}

void layout(benchmark::State& state, KaF::TextLayoutEngine& engine) {
    Fixture& f = fixture();
    const KaF::InlineElements none;
    for (auto _ : state) {
        auto result = engine.layoutText(f.text, kWrapWidth, 1.0f, none);
        benchmark::DoNotOptimize(result->height);
    }
    // The 2000 must follow the length paragraph() cuts to; the rate then reads as characters per
    // second, e.g. 100 us an iteration gives 20 million.
    state.SetItemsProcessed(state.iterations() * 2000);
}

void layoutAndDraw(benchmark::State& state, std::shared_ptr<KaF::TextLayoutEngine> engine) {
    Fixture& f = fixture();
    if (!f.context) {
        state.SkipWithError("no headless GL context");
        return;
    }
    KaF::TextElement* element = KaF::TextElement::createWithLayoutEngine(std::move(engine));
    retain(element);
    element->setBoundingBox({kWrapWidth, 10000});
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        KaGLBatch::setDefaultProjectionAndColor();
        // Set inside the loop so that whatever the element does on receiving text is timed with
        // the draw.
        element->setAttributedText(f.text);
        element->draw();
        f.context->present();
    }
    release(element);
    KaAutoReleasePool::instance()->clearPool(true);
    state.SetItemsProcessed(state.iterations() * 2000);
}

// layout() only borrows the engine, hence the dereference; layoutAndDraw() takes a shared pointer
// and moves it into the element.
void SimpleEngineLayout(benchmark::State& state) {
    layout(state, *KaF::DumbTextLayoutEngine::instance());
}
BENCHMARK(SimpleEngineLayout)->Unit(benchmark::kMicrosecond);

void IcuEngineLayout(benchmark::State& state) {
    layout(state, *KaF::IcuTextLayoutEngine::instance());
}
BENCHMARK(IcuEngineLayout)->Unit(benchmark::kMicrosecond);

// The baseline: the same text shaped in one HarfBuzz call over the same bytes, no bidi, no line breaking.
void HarfBuzzShapeOnly(benchmark::State& state) {
    Fixture& f = fixture();
    // Read-only mode makes no copy and there is no destroy callback, so the fixture's bytes must
    // outlive the blob and stay the fixture's to free.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(f.bytes->bytes),
                                     static_cast<unsigned>(f.bytes->length), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    // Positions come out in 64ths: 24 * 64 = 1536 units per em, from the same 24 the fixture's
    // font is initialised with.
    hb_font_set_scale(font, 24 * 64, 24 * 64);
    hb_buffer_t* buffer = hb_buffer_create();
    for (auto _ : state) {
        // Shaping replaces the characters with glyphs, and clearing also resets direction, script
        // and language, so each round must refill the buffer and guess them again.
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, f.utf8.data(), static_cast<int>(f.utf8.size()), 0, -1);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(HarfBuzzShapeOnly)->Unit(benchmark::kMicrosecond);

void SimpleEngineLayoutAndDraw(benchmark::State& state) {
    layoutAndDraw(state, KaF::DumbTextLayoutEngine::instance());
}
BENCHMARK(SimpleEngineLayoutAndDraw)->Unit(benchmark::kMicrosecond);

void IcuEngineLayoutAndDraw(benchmark::State& state) {
    layoutAndDraw(state, KaF::IcuTextLayoutEngine::instance());
}
BENCHMARK(IcuEngineLayoutAndDraw)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
