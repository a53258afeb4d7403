#include "game/elements/terrain/TerrainRenderData.h"

#include "game/world/geometry/WorldScale.h"
#include "kaframework/ios/KaMath.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/Shader.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>

#include <cmath>

namespace {

// The light's angle: 597/1024 of a turn.
constexpr int kLightTableIndex = 597;

Vector unitOr(Vector v, Vector fallback) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0 ? Vector(v.x / length, v.y / length) : fallback;
}

// The outward normal of the side from a to b (outer contours turn clockwise on screen).
Vector sideNormal(Vector a, Vector b) {
    return unitOr(Vector(b.y - a.y, -(b.x - a.x)), Vector(0, 0));
}

} // namespace

Vector ModifiableTerrainRenderData::lightDirection() {
    return Vector(math_util::cosTable()[kLightTableIndex], math_util::sinTable()[kLightTableIndex]);
}

void buildTerrainRimStrip(const std::vector<std::vector<Vector>>& contours, std::vector<Vector>& strip) {
    const Vector light = ModifiableTerrainRenderData::lightDirection();
    for (size_t ci = 0; ci < contours.size(); ++ci) {
        const std::vector<Vector>& c = contours[ci];
        const size_t n = c.size();
        if (n < 3) {
            continue;
        }
        if (ci > 0) {
            // Degenerate link from the previous contour's strip.
            strip.push_back(c[0]);
            strip.push_back(c[0]);
        }
        strip.push_back(c[0]);
        Vector previous = sideNormal(c[0], c[1]);
        for (size_t k = 1; k <= n; ++k) {
            const Vector b = c[k % n];
            const Vector e = c[(k + 1) % n];
            const Vector side = sideNormal(b, e);
            const Vector m = unitOr(previous + side, side);
            const float w = light.x * m.x + light.y * m.y;
            strip.push_back(b);
            if (w <= 0) {
                strip.insert(strip.end(), {b, b, e, e});
            } else {
                strip.push_back(b - m * (5 * w));
            }
            previous = side;
        }
        strip.push_back(c[1 % n]);
        if (ci + 1 < contours.size()) {
            strip.push_back(c[1 % n]);
            strip.push_back(c[1 % n]);
        }
    }
}

ModifiableTerrainRenderData::ModifiableTerrainRenderData(Texture2D* texture) {
    retainInto(fillTexture, texture);
}

ModifiableTerrainRenderData::~ModifiableTerrainRenderData() {
    releaseAndNull(fillTexture);
}

void ModifiableTerrainRenderData::setData(const std::vector<std::vector<Vector>>& newContours,
                                          const std::vector<b2Vec2>& triangles) {
    contours = newContours;
    digHighlight.clear();
    fillVertices.clear();
    fillTexCoords.clear();
    const float width = fillTexture && fillTexture->width > 0 ? static_cast<float>(fillTexture->width) : 256.0f;
    const float height = fillTexture && fillTexture->height > 0 ? static_cast<float>(fillTexture->height) : 256.0f;
    for (const b2Vec2& t : triangles) {
        const Vector v = toDesign(t);
        fillVertices.push_back(v);
        fillTexCoords.emplace_back(v.x / width, v.y / height);
    }
    rimStrip.clear();
    buildTerrainRimStrip(contours, rimStrip);
}

void ModifiableTerrainRenderData::setDigHighlight(const std::map<int, std::vector<b2Vec2>>& strokes) {
    digHighlight.clear();
    for (const auto& [stroke, triangles] : strokes) {
        std::vector<Vector>& pixels = digHighlight[stroke];
        for (const b2Vec2& t : triangles) {
            pixels.push_back(toDesign(t));
        }
    }
}

void ModifiableTerrainRenderData::draw() {
    if (!fillVertices.empty()) {
        if (fillTexture) {
            fillTexture->generateGLTexture(false);
            glBindTexture(GL_TEXTURE_2D, fillTexture->name);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            drawTexturedPolygonWithShader(fillVertices.data(), fillTexCoords.data(),
                                          static_cast<int>(fillVertices.size()), GL_TRIANGLES, fillTexture->name,
                                          TexturedShader::instance(false));
        } else {
            drawSolidPolygonWOBorder(fillVertices.data(), static_cast<int>(fillVertices.size()), rimColour,
                                     GL_TRIANGLES);
        }
    }
    if (!rimStrip.empty()) {
        drawSolidPolygonWOBorder(rimStrip.data(), static_cast<int>(rimStrip.size()), rimColour, GL_TRIANGLE_STRIP);
    }
    for (const auto& [stroke, triangles] : digHighlight) {
        if (!triangles.empty()) {
            RGBAColor c = highlightColour;
            c.a = 0.35f;
            drawSolidPolygonWOBorder(triangles.data(), static_cast<int>(triangles.size()), c, GL_TRIANGLES);
        }
    }
}
