/*
 * Fits an attributed text into a bounding box, turns the result into textured quads and draws them
 * with OpenGL ES. Setters only raise a layout flag; relayoutText does the work when the flag is
 * up, and draw calls it first. fitLayout picks the scale, buildQuads fills vertices and
 * vertexSets, and the indices go into a GL buffer that the element owns. Vertices stay in ordinary
 * memory, relative to the element, so that draw can move and tint them without a new layout.
 * Inline elements are placed by the same layout and drawn after the glyphs.
 */
#include "kaframework/visual/text/TextElement.h"

#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/text/FontTexture.h"
#include "kaframework/visual/text/TextServices.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace KaF {
namespace {

constexpr float kLargest = std::numeric_limits<float>::max();
// Lower bound for the scale, so that it stays above zero even when minScale is 0 or negative.
constexpr float kSmallestNormal = std::numeric_limits<float>::min();

uint32_t packComponent(float c) {
    // Written as a negation so that NaN ends up here along with zero and negative values.
    if (!(c > 0)) {
        return 0;
    }
    // Values above 1 clamp to 255 and fractions are cut off: 0.5 gives 127.
    return static_cast<uint32_t>(std::min(255.0f, c * 255.0f));
}

bool fits(const TextLayout& layout, const Vector& box) {
    return layout.width <= box.x && layout.height <= box.y;
}

} // namespace

// Red takes the lowest byte, so on a little-endian machine the bytes lie in memory as r, g, b, a,
// the order in which draw passes them to the shader.
uint32_t TextElement::Vertex::pack(RGBAColor c) {
    return packComponent(c.r) | (packComponent(c.g) << 8) | (packComponent(c.b) << 16) | (packComponent(c.a) << 24);
}

RGBAColor TextElement::Vertex::unpack(uint32_t colour) {
    return {(colour & 0xFF) / 255.0f, (colour >> 8 & 0xFF) / 255.0f, (colour >> 16 & 0xFF) / 255.0f,
            (colour >> 24 & 0xFF) / 255.0f};
}

TextElement* TextElement::createWithLayoutEngine(std::shared_ptr<TextLayoutEngine> engine) {
    TextElement* element = autorelease(kaAlloc<TextElement>());
    return element->initWithLayoutEngine(std::move(engine));
}

TextElement* TextElement::initWithLayoutEngine(std::shared_ptr<TextLayoutEngine> engine) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    layoutEngine = std::move(engine);
    minScale = 0.5f;
    maxScale = 1.0f;
    boundingBox = {kLargest, kLargest};
    flags = kLayoutNeeded | kWrapLines;
    indexBuffer = 0;
    lineCount = 0;
    // Both callbacks capture this and are registered under it, so dealloc has to remove them.
    TextServices& services = TextServices::current();
    // The old context owned the buffer: forget its name, never delete it.
    services.addContextLossCallback(this, [this] {
        indexBuffer = 0;
        setNeedsLayout();
    });
    if (auto manager = services.fontTextureManager()) {
        manager->addResetListener(this, [this] { setNeedsLayout(); });
    }
    return this;
}

// The callbacks must go before the base class tears the element down, or a later context loss or
// font texture reset would call into a dead object.
void TextElement::dealloc() {
    destroyBuffers();
    TextServices& services = TextServices::current();
    services.removeContextLossCallback(this);
    if (auto manager = services.fontTextureManager()) {
        manager->removeResetListener(this);
    }
    BaseElement::dealloc();
}

// Zeroing the name makes repeated calls harmless and tells draw that there is nothing to draw
// from.
void TextElement::destroyBuffers() {
    if (indexBuffer != 0) {
        glDeleteBuffers(1, &indexBuffer);
        indexBuffer = 0;
    }
}

void TextElement::setAttributedText(const AttributedText& newText) {
    text = newText;
    setNeedsLayout();
}

void TextElement::setWrapLines(bool wrap) {
    if (((flags & kWrapLines) != 0) == wrap) {
        return;
    }
    // The values are known to differ here, so flipping the bit sets the wanted one.
    flags ^= kWrapLines;
    setNeedsLayout();
}

void TextElement::setBoundingBox(const Vector& box) {
    if (box.x == boundingBox.x && box.y == boundingBox.y) {
        return;
    }
    boundingBox = box;
    setNeedsLayout();
}

// Left edge of a line within the element. With an element width of 200 and a line width of 120,
// code 2 gives 40, code 1 gives 80 and code 0 gives 0. Right-to-left text swaps the last two, so 0
// and 1 act as start and end of the line.
float TextElement::lineOrigin(const TextLayout::Line& line, float elementWidth, bool rightToLeft) {
    switch (line.alignment) {
    case 2:
        return (elementWidth - line.width) * 0.5f;
    case 0:
        return rightToLeft ? elementWidth - line.width : 0;
    case 1:
        return rightToLeft ? 0 : elementWidth - line.width;
    default:
        return 0;
    }
}

// Tries the largest scale first and otherwise halves the range between minScale and maxScale,
// keeping the largest trial that fitted. From 0.5 to 1 it tries 0.75; if that fits, 0.875 is next,
// if not, 0.625. Each trial is a full layout, because wrapping changes with the scale. When
// minScale exceeds maxScale, minScale wins.
std::unique_ptr<TextLayout> TextElement::fitLayout() {
    float lo = std::max(minScale, kSmallestNormal);
    float hi = std::max(lo, maxScale);
    const float wrapWidth = (flags & kWrapLines) ? boundingBox.x : kLargest;
    lastLayoutRuns = 1;
    layoutScale = hi;
    std::unique_ptr<TextLayout> layout = layoutEngine->layoutText(text, wrapWidth, hi, inlineElements);
    if (fits(*layout, boundingBox)) {
        return layout;
    }
    std::unique_ptr<TextLayout> best;
    float bestScale = 0;
    float last = hi;
    for (int trial = 0; trial < 10; ++trial) {
        const float mid = (lo + hi) * 0.5f;
        // last is the latest scale that fitted, or the starting maximum. Once the next trial is
        // within 0.01 of it, another layout would hardly change the size.
        if (std::fabs(last - mid) < 0.01f) {
            break;
        }
        std::unique_ptr<TextLayout> attempt = layoutEngine->layoutText(text, wrapWidth, mid, inlineElements);
        ++lastLayoutRuns;
        if (fits(*attempt, boundingBox)) {
            const float slackX = boundingBox.x - attempt->width;
            const float slackY = boundingBox.y - attempt->height;
            best = std::move(attempt);
            bestScale = mid;
            lo = mid;
            last = mid;
            // Less than one unit free in both directions is close enough: a 99.5 by 39.2 layout in
            // a 100 by 40 box ends the search.
            if (slackX >= 0 && slackX < 1 && slackY >= 0 && slackY < 1) {
                break;
            }
        } else {
            hi = mid;
        }
    }
    if (best) {
        layoutScale = bestScale;
        return best;
    }
    // No trial fitted, so lo is still the lower limit. This layout is returned even if it
    // overflows the box. At worst the method runs 12 layouts: the first, ten trials and this one.
    ++lastLayoutRuns;
    layoutScale = lo;
    return layoutEngine->layoutText(text, wrapWidth, lo, inlineElements);
}

void TextElement::buildQuads(const TextLayout& layout, std::vector<uint16_t>& indices) {
    struct Group {
        TexturedShader* shader;
        Texture2D* texture;
        std::vector<uint16_t> indices;
    };
    std::vector<Group> table;
    // First vertex of the current chunk. Indices have 16 bits and count from here, and draw moves
    // its attribute pointers by the same amount.
    size_t chunkStart = 0;
    // Groups become vertex sets in the order they were made; a set never reaches past 65,536 vertices.
    auto flush = [&] {
        for (Group& g : table) {
            vertexSets.push_back({g.texture, g.shader, indices.size(), g.indices.size(), chunkStart});
            indices.insert(indices.end(), g.indices.begin(), g.indices.end());
        }
        table.clear();
    };

    float lineTop = 0;
    for (const TextLayout::Line& line : layout.lines) {
        const float x0 = lineOrigin(line, layout.width, layout.rightToLeft);
        // The layer loop is the outer one, so a glyph's later layer is painted over its
        // neighbour's earlier layer.
        for (size_t layer = 0; layer < line.layerCount; ++layer) {
            for (const TextLayout::Glyph& glyph : line.glyphs) {
                if (glyph.glyph >= kNoGlyph || !glyph.glyphFont) {
                    continue;
                }
                FontTextureQuad q = glyph.glyphFont->getGlyphTexture(glyph.glyph, layer);
                if (!q.texture || q.index < 0 || !q.shader) {
                    continue;
                }
                const Vector offset = q.texture->getQuadOffset(q.index);
                const Vector size = q.texture->getQuadSize(q.index);
                const Quad2D tc = q.texture->getQuadTextureCoordinates(q.index);
                const float left = x0 + glyph.x + glyph.scaleX * offset.x;
                const float top = lineTop + glyph.y + glyph.scaleY * offset.y;
                const float right = left + glyph.scaleX * size.x;
                const float bottom = top + glyph.scaleY * size.y;
                const RGBAColor colour = glyph.glyphFont->isShadowLayer(layer) ? glyph.secondColour : glyph.colour;

                // The pending groups must be flushed before chunkStart moves, since flush stores
                // it as their first vertex. A full chunk of 65,536 vertices holds 16,384 quads,
                // whose highest index is 65,535.
                if (vertices.size() - chunkStart + 4 > kMaxVerticesPerSet) {
                    flush();
                    chunkStart = vertices.size();
                }
                Texture2D* texture = q.texture->getTexture2D();
                // Glyphs that share a shader and a texture join one group and so need one draw
                // call.
                auto group = std::find_if(table.begin(), table.end(), [&](const Group& g) {
                    return g.shader == q.shader.get() && g.texture == texture;
                });
                if (group == table.end()) {
                    table.push_back({q.shader.get(), texture, {}});
                    group = table.end() - 1;
                }
                const auto base = static_cast<uint16_t>(vertices.size() - chunkStart);
                // Two triangles over the corners top left, top right, bottom right, bottom left,
                // in the order the vertices are added below. Base 4 gives 4, 5, 6 and 6, 7, 4.
                for (int k : {0, 1, 2, 2, 3, 0}) {
                    group->indices.push_back(static_cast<uint16_t>(base + k));
                }
                vertices.emplace_back(left, top, tc.tl.x, tc.tl.y, colour);
                vertices.emplace_back(right, top, tc.tr.x, tc.tr.y, colour);
                vertices.emplace_back(right, bottom, tc.br.x, tc.br.y, colour);
                vertices.emplace_back(left, bottom, tc.bl.x, tc.bl.y, colour);
            }
            // Grouping may reorder quads, so the groups end with each layer; otherwise a layer
            // could be drawn ahead of the one beneath it.
            flush();
        }
        lineTop += line.height + line.leading;
    }
}

void TextElement::relayoutText(bool) {
    if (!needsLayout()) {
        return;
    }
    // With nothing to lay out, the old geometry and size must go too, or draw would keep showing
    // the previous text.
    if (!layoutEngine || text.runs.empty()) {
        inlineLayouts.clear();
        vertexSets.clear();
        vertices.clear();
        destroyBuffers();
        lineCount = 0;
        width = 0;
        height = 0;
        flags &= ~kLayoutNeeded;
        return;
    }
    std::unique_ptr<TextLayout> layout = fitLayout();
    lineCount = layout->lines.size();
    width = layout->width;
    height = layout->height;

    inlineLayouts.clear();
    // Line origins and tops are computed as in buildQuads; the two must stay in step or inline
    // elements drift away from the glyphs around them.
    float lineTop = 0;
    for (const TextLayout::Line& line : layout->lines) {
        const float x0 = lineOrigin(line, layout->width, layout->rightToLeft);
        for (const TextLayout::Glyph& glyph : line.glyphs) {
            if (glyph.isInline() && glyph.inlineIndex() < inlineElements.size()) {
                inlineLayouts.push_back(
                    {x0 + glyph.x, lineTop + glyph.y, glyph.scaleX, glyph.scaleY, inlineElements[glyph.inlineIndex()]});
            }
        }
        lineTop += line.height + line.leading;
    }

    // buildQuads appends, so both lists have to be empty before it runs.
    vertices.clear();
    vertexSets.clear();
    std::vector<uint16_t> indices;
    buildQuads(*layout, indices);

    destroyBuffers();
    glGenBuffers(1, &indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
                 indices.empty() ? nullptr : indices.data(), GL_STATIC_DRAW);
    // Unbound again so that later code can pass index pointers from ordinary memory.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    flags &= ~kLayoutNeeded;
}

void TextElement::draw() {
    relayoutText(false);
    preDraw();
    if (indexBuffer != 0 && !vertexSets.empty()) {
        const RGBAColor current = KaGLBatch::topColor();
        // Built anew for each draw from the element's position and the current colour. It has to
        // outlive the loop below, because GL reads this memory during glDrawElements.
        std::vector<Vertex> drawn;
        drawn.reserve(vertices.size());
        for (const Vertex& v : vertices) {
            drawn.emplace_back(drawX + v.x, drawY + v.y, v.u, v.v, current * Vertex::unpack(v.colour));
        }
        const Matrix3x3 matrix = KaGLBatch::getGLMatrix();
        flushHeldTexturedQuads();
        // With no array buffer bound, GL takes the attribute pointers as addresses in memory and
        // not as buffer offsets.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        for (const VertexSet& set : vertexSets) {
            TexturedShader* shader = set.shader.get();
            Texture2D* texture = set.texture.get();
            // A shader that did not compile draws nothing (its failure was logged when it was made).
            if (!shader->isValid()) {
                continue;
            }
            if (shader->program != currentProgram) {
                glUseProgram(shader->program);
                currentProgram = shader->program;
            }
            if (!texture->isUploaded() || texture->dirty) {
                texture->generateGLTexture(false);
            }
            glBindTexture(GL_TEXTURE_2D, texture->name);
            glUniformMatrix3fv(shader->u_transform, 1, GL_FALSE, matrix.m);
            glUniform1i(shader->u_texture, 0);
            // Index 0 of a set means its firstVertex, so the base pointer is moved there. The
            // offsets 8 and 16 follow from Vertex holding two floats of position, two of texture
            // coordinates and then the packed colour; changing its layout means changing them.
            const char* base = reinterpret_cast<const char*>(drawn.data() + set.firstVertex);
            const GLuint position = static_cast<GLuint>(shader->a_position);
            const GLuint texCoord = static_cast<GLuint>(shader->a_texCoord);
            const GLuint colour = static_cast<GLuint>(shader->u_color);
            glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), base);
            glVertexAttribPointer(texCoord, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), base + 8);
            glVertexAttribPointer(colour, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), base + 16);
            glEnableVertexAttribArray(position);
            glEnableVertexAttribArray(texCoord);
            glEnableVertexAttribArray(colour);
            // The last argument is a byte offset into the bound index buffer: firstIndex 12
            // becomes 24.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(set.indexCount), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(set.firstIndex * sizeof(uint16_t)));
            glDisableVertexAttribArray(position);
            glDisableVertexAttribArray(texCoord);
            glDisableVertexAttribArray(colour);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    for (const BaseElementLayout& inlineLayout : inlineLayouts) {
        // Translation goes on before scale, so the element is scaled about its own origin and its
        // position is not. The two pushes need the two pops below.
        KaGLBatch::applyAndPushMatrix(Matrix3x3::translation(drawX + inlineLayout.x, drawY + inlineLayout.y));
        KaGLBatch::applyAndPushMatrix(Matrix3x3::scale(inlineLayout.scaleX, inlineLayout.scaleY));
        inlineLayout.element->draw();
        KaGLBatch::popMatrix();
        KaGLBatch::popMatrix();
    }
    postDraw();
}

void TextElement::update(float dt) {
    BaseElement::update(dt);
    for (const utility::shared<BaseElement>& element : inlineElements) {
        if (element) {
            element->update(dt);
        }
    }
}

// The copy gets its own callbacks through createWithLayoutEngine and is marked for layout, so it
// builds its own geometry and index buffer. The buffer name must not be copied, or both elements
// would delete it. Inline elements are the same objects in both.
BaseElement* TextElement::clone(bool children, bool timelines, bool shareActions) {
    TextElement* copy = createWithLayoutEngine(layoutEngine);
    copy->text = text;
    copy->inlineElements = inlineElements;
    copy->minScale = minScale;
    copy->maxScale = maxScale;
    copy->boundingBox = boundingBox;
    copy->flags = flags | kLayoutNeeded;
    cloneIvarsFor(copy, children, timelines, shareActions);
    return copy;
}

} // namespace KaF
