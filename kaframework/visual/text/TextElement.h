#pragma once
// KaF::TextElement: the element that shows an attributed text. A layout engine breaks the text into lines,
// inside a bounding box when there is one (the scale is searched by bisection until the text fits); every glyph
// of every font layer becomes a quad from the glyph atlas; quads are grouped by shader and texture and drawn with
// one indexed call per group. Elements embedded in the text (U+E000 + n) are drawn over it where the layout left
// room. Changes only mark the element: its next draw lays it out.

#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/render/Shader.h"
#include "kaframework/visual/render/Texture2D.h"
#include "kaframework/visual/text/TextLayout.h"

#include <limits>
#include <memory>
#include <vector>

namespace KaF {

class TextElement : public BaseElement {
public:
    // The exact memory handed to GL: position, texture coordinate, colour bytes red first.
    struct Vertex {
        float x;
        float y;
        float u;
        float v;
        uint32_t colour;

        Vertex(float px, float py, float pu, float pv, RGBAColor c) : x(px), y(py), u(pu), v(pv), colour(pack(c)) {}
        // Each component times 255, at most 255, truncated, 0 when not positive.
        static uint32_t pack(RGBAColor c);
        static RGBAColor unpack(uint32_t colour);
    };
    static_assert(sizeof(Vertex) == 20, "the vertex layout is what GL reads");

    // One draw call: indices [firstIndex, firstIndex + indexCount) of the buffer, counted from firstVertex, so
    // that 16-bit indices never wrap however many glyphs the text has.
    struct VertexSet {
        utility::shared<Texture2D> texture;
        utility::shared<TexturedShader> shader;
        uint64_t firstIndex = 0;
        uint64_t indexCount = 0;
        uint64_t firstVertex = 0;
    };

    struct BaseElementLayout {
        float x = 0;
        float y = 0;
        float scaleX = 1;
        float scaleY = 1;
        utility::shared<BaseElement> element;
    };

    enum : int32_t {
        kLayoutNeeded = 1,
        kWrapLines = 2,
    };
    // Vertices one 16-bit index range reaches.
    static constexpr size_t kMaxVerticesPerSet = 65536;

    static TextElement* createWithLayoutEngine(std::shared_ptr<TextLayoutEngine> engine);
    virtual TextElement* initWithLayoutEngine(std::shared_ptr<TextLayoutEngine> engine);

    void dealloc() override;
    const char* className() const override { return "TextElement"; }
    void draw() override;
    void update(float dt) override;
    BaseElement* clone(bool children, bool timelines, bool shareActions) override;

    // Always marks for layout.
    void setAttributedText(const AttributedText& newText);
    // Marks for layout only when the box changed.
    void setBoundingBox(const Vector& box);
    // Lays out when marked (the argument is unused).
    void relayoutText(bool = false);
    void destroyBuffers();
    void setNeedsLayout() { flags |= kLayoutNeeded; }
    // Marks for layout only when the wrapping changed.
    void setWrapLines(bool wrap);
    bool needsLayout() const { return (flags & kLayoutNeeded) != 0; }

    // Left edge of a laid-out line inside the element.
    static float lineOrigin(const TextLayout::Line& line, float elementWidth, bool rightToLeft);

    AttributedText text;
    std::shared_ptr<TextLayoutEngine> layoutEngine;
    std::vector<BaseElementLayout> inlineLayouts;
    std::vector<VertexSet> vertexSets;
    InlineElements inlineElements;
    float minScale = 0.5f;
    float maxScale = 1.0f;
    Vector boundingBox{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    int32_t flags = kLayoutNeeded | kWrapLines;
    unsigned indexBuffer = 0;
    size_t lineCount = 0;
    std::vector<Vertex> vertices;
    // Engine runs of the last layout (tests and diagnostics).
    int lastLayoutRuns = 0;
    // The scale the last layout used.
    float layoutScale = 1.0f;

private:
    std::unique_ptr<TextLayout> fitLayout();
    void buildQuads(const TextLayout& layout, std::vector<uint16_t>& indices);
};

} // namespace KaF
