/*
 * Turns a terrain's contours (pixels) and triangles (metres) into vertex arrays and draws them in
 * blended layers with OpenGL ES. setData rebuilds the fill, the lit rim, the glints and the border
 * pieces once per new shape, and draw only replays those arrays. While the player digs,
 * addTouchPoint gathers points per stroke and starts a chip effect at each one kept; the next
 * setData turns them into bursts with one sound and forgets them. The dig highlight is handed over
 * separately and lasts until either setter replaces or clears it. The effects need update to
 * advance and drawEffects to appear, since draw leaves them out.
 */
#include "game/elements/terrain/TerrainRenderData.h"

#include "game/world/geometry/WorldScale.h"
#include "kaframework/ios/KaMath.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/Shader.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>

#include <cmath>

namespace {

// The light's angle: 597/1024 of a turn.
constexpr int kLightTableIndex = 597;
// "decor_ice": its first quad is the glint; "icebreaker_end" the cut's sound.
constexpr int kShineAtlas = 120;
constexpr int kCutSound = 273;
// Glints of one contour stand at least 100 pixels apart.
constexpr float kShineSpacingSquared = 10000;

// The fallback also stands in for a zero-length v, so repeated points never cause a division by
// zero.
Vector unitOr(Vector v, Vector fallback) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0 ? Vector(v.x / length, v.y / length) : fallback;
}

// The outward normal of the side from a to b (outer contours turn clockwise on screen).
Vector sideNormal(Vector a, Vector b) {
    // With y pointing down, a top side from (0, 0) to (10, 0) gives (0, -1), which is up and out
    // of the shape. Two equal points give (0, 0).
    return unitOr(Vector(b.y - a.y, -(b.x - a.x)), Vector(0, 0));
}

} // namespace

// About (-0.87, -0.50), so the sides lit are those facing up and to the left.
Vector ModifiableTerrainRenderData::lightDirection() {
    return Vector(math_util::cosTable()[kLightTableIndex], math_util::sinTable()[kLightTableIndex]);
}

// Appends one triangle strip for all contours to strip, and the glint positions to shines when
// given; neither is cleared here. Each lit corner contributes the outline point and a point set
// inwards by up to 5 pixels, so neighbouring lit corners span a band that narrows as the outline
// turns from the light.
void buildTerrainRimStrip(const std::vector<std::vector<Vector>>& contours, std::vector<Vector>& strip,
                          std::vector<Vector>* shines) {
    const Vector light = ModifiableTerrainRenderData::lightDirection();
    for (size_t ci = 0; ci < contours.size(); ++ci) {
        const std::vector<Vector>& c = contours[ci];
        const size_t n = c.size();
        if (n < 3) {
            continue;
        }
        // Repeating the last point of one contour and the first of the next makes the joining
        // triangles zero-area, so no band shows between them.
        if (ci > 0) {
            // Degenerate link from the previous contour's strip.
            strip.push_back(c[0]);
            strip.push_back(c[0]);
        }
        strip.push_back(c[0]);
        Vector previous = sideNormal(c[0], c[1]);
        // The last point counts as if it already had a glint, so the walk does not place one close
        // to where the contour closes.
        Vector lastShine = c[n - 1];
        for (size_t k = 1; k <= n; ++k) {
            const Vector b = c[k % n];
            const Vector e = c[(k + 1) % n];
            const Vector side = sideNormal(b, e);
            // The corner's normal is the mean direction of its two sides. Where they cancel out,
            // as at a spike folding back on itself, the next side's normal is used.
            const Vector m = unitOr(previous + side, side);
            const float w = light.x * m.x + light.y * m.y;
            strip.push_back(b);
            // An unlit corner still has to carry the strip on to e: with b and e repeated, every
            // triangle from here on is degenerate until a lit corner opens the band again.
            if (w <= 0) {
                strip.insert(strip.end(), {b, b, e, e});
            } else {
                const Vector gap = b - lastShine;
                // 0.99 is the cosine of about 8 degrees, so only corners facing the light almost
                // squarely get a glint.
                if (shines && w >= 0.99f && gap.x * gap.x + gap.y * gap.y >= kShineSpacingSquared) {
                    shines->push_back(b);
                    lastShine = b;
                }
                // A corner on a flat top has m = (0, -1) and w of about 0.5, so the band there is
                // about 2.5 pixels deep.
                strip.push_back(b - m * (5 * w));
            }
            previous = side;
        }
        // Closes the ring: the strip began with only the outline point c[0], so this last triangle
        // fills the other half of the band along the first side.
        strip.push_back(c[1 % n]);
        if (ci + 1 < contours.size()) {
            strip.push_back(c[1 % n]);
            strip.push_back(c[1 % n]);
        }
    }
}

ModifiableTerrainRenderData::ModifiableTerrainRenderData(Texture2D* texture) {
    retainInto(fillTexture, texture);
    retainInto(shineAtlas, textureOfResource(kShineAtlas));
    retainInto(effects, BaseElement::create());
}

ModifiableTerrainRenderData::~ModifiableTerrainRenderData() {
    releaseAndNull(effects);
    releaseAndNull(shineAtlas);
    // Retained by hand in setBorderPieces, because the style is copied as a whole struct.
    if (borderStyle.atlas) {
        release(borderStyle.atlas);
    }
    releaseAndNull(fillTexture);
}

void ModifiableTerrainRenderData::setBorderPieces(const BorderPieceStyle& style) {
    Texture2D* previous = borderStyle.atlas;
    borderStyle = style;
    if (borderStyle.atlas) {
        // The new atlas is retained before the old one is released, so passing the same atlas
        // again cannot free it in between.
        retain(borderStyle.atlas);
    }
    if (previous) {
        release(previous);
    }
    placeBorderPieces();
}

// Rebuilt from the stored contours and style, so setData and setBorderPieces may come in either
// order.
void ModifiableTerrainRenderData::placeBorderPieces() {
    borderVertices.clear();
    borderTexCoords.clear();
    for (const std::vector<Vector>& contour : contours) {
        placeContourBorderPieces(contour, borderStyle, borderVertices, borderTexCoords);
    }
}

void ModifiableTerrainRenderData::addTouchPoint(Vector point, int stroke) {
    const int r = static_cast<int>(chipSpacing() % 401);
    std::vector<Vector>& points = digPoints[stroke];
    if (!points.empty()) {
        const Vector gap = point - points.back();
        // For r from 0 to 400 the squared limit runs from 6000 to 10000, so chips of a stroke
        // stand more than about 77 to 100 pixels apart. The gap is measured from the last point
        // kept, not the last touch.
        if (gap.x * gap.x + gap.y * gap.y <= (r + 600) / 1000.0f * 10000) {
            return;
        }
    }
    points.push_back(point);
    startEffect(FxFactory::iceb_sl, point);
}

void ModifiableTerrainRenderData::startEffect(int name, Vector point) {
    FxFactory* factory = FxFactory::shared();
    // Read from the bundle at first use; without the effect's file (a bare test run) nothing flies.
    if (!factory->available(static_cast<FxFactory::Fxname>(name))) {
        return;
    }
    KaF::ParticleSystem::KaParticleSystem* fx =
        factory->createCenteredFx(static_cast<FxFactory::Fxname>(name), nullptr, nullptr, true);
    if (!fx) {
        return;
    }
    fx->x = point.x;
    fx->y = point.y;
    fx->visible = true;
    effects->addChild(fx);
}

void ModifiableTerrainRenderData::update(float dt) {
    effects->update(dt);
}

void ModifiableTerrainRenderData::setData(const std::vector<std::vector<Vector>>& newContours,
                                          const std::vector<b2Vec2>& triangles) {
    contours = newContours;
    digHighlight.clear();
    fillVertices.clear();
    fillTexCoords.clear();
    // 256 stands in for a missing or zero size and keeps the divisions below valid.
    const float width = fillTexture && fillTexture->width > 0 ? static_cast<float>(fillTexture->width) : 256.0f;
    const float height = fillTexture && fillTexture->height > 0 ? static_cast<float>(fillTexture->height) : 256.0f;
    const float factor = fillTextureFactor();
    for (const b2Vec2& t : triangles) {
        const Vector v = toDesign(t);
        fillVertices.push_back(v);
        // Taken from the terrain's own pixels, so the pattern stays in place when a cut changes
        // the triangles. With a factor of 1 and a width of 256, x = 512 gives 2.0, which relies on
        // the repeat wrapping set in draw.
        fillTexCoords.emplace_back(factor * v.x / width, factor * v.y / height);
    }
    rimStrip.clear();
    shines.clear();
    buildTerrainRimStrip(contours, rimStrip, &shines);
    placeBorderPieces();
    // Without touch points since the last call, as when the terrain is first filled, there is no
    // burst and no sound.
    if (digPoints.empty()) {
        return;
    }
    // The chips of the strokes just cut turn into bursts, with one sound.
    effects->removeAllChildren();
    for (const auto& [stroke, points] : digPoints) {
        for (const Vector& point : points) {
            startEffect(FxFactory::iceb_crach, point);
            // Counts points, even when startEffect had no effect to show.
            ++bursts;
        }
    }
    playSound(kCutSound, 0, 1.0f);
    ++cutSounds;
    // Emptied last, or the next shape would burst the same points again.
    digPoints.clear();
}

void ModifiableTerrainRenderData::setDigHighlight(const std::map<int, std::vector<b2Vec2>>& strokes) {
    // The map replaces the old one entirely: a stroke missing from it loses its highlight.
    digHighlight.clear();
    for (const auto& [stroke, triangles] : strokes) {
        std::vector<Vector>& pixels = digHighlight[stroke];
        for (const b2Vec2& t : triangles) {
            pixels.push_back(toDesign(t));
        }
    }
}

void ModifiableTerrainRenderData::draw() {
    // Blending changes between the draws below, so none of them may be held back; the frame's blending comes back
    // at the end.
    ImmediateDrawScope immediate;
    GLint saved[4] = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    glGetIntegerv(GL_BLEND_SRC_RGB, &saved[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &saved[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &saved[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &saved[3]);
    const bool blending = glIsEnabled(GL_BLEND) == GL_TRUE;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The pieces stand on the outline with their feet under the fill.
    if (!borderVertices.empty()) {
        borderStyle.atlas->generateGLTexture(false);
        drawTexturedPolygonWithShader(borderVertices.data(), borderTexCoords.data(),
                                      static_cast<int>(borderVertices.size()), GL_TRIANGLES, borderStyle.atlas->name,
                                      TexturedShader::instance(false));
    }
    // The ice adds its light to what lies behind it, and the lit band adds to the ice.
    glBlendFunc(GL_ONE, GL_ONE);
    if (!fillVertices.empty()) {
        if (fillTexture) {
            fillTexture->generateGLTexture(false);
            glBindTexture(GL_TEXTURE_2D, fillTexture->name);
            // Wrapping belongs to the bound texture, so this must follow the bind. Core OpenGL ES
            // 2.0 repeats only textures with power-of-two sides.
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
    // With adding still on, the highlight would brighten the ice instead of covering it.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The dug area shows opaque white: seen on the pale ice.
    for (const auto& [stroke, triangles] : digHighlight) {
        if (!triangles.empty()) {
            drawSolidPolygonWOBorder(triangles.data(), static_cast<int>(triangles.size()), highlightColour,
                                     GL_TRIANGLES);
        }
    }
    drawShines();
    // Colour and alpha factors are restored separately because the frame may have set them apart.
    glBlendFuncSeparate(static_cast<GLenum>(saved[0]), static_cast<GLenum>(saved[1]), static_cast<GLenum>(saved[2]),
                        static_cast<GLenum>(saved[3]));
    if (!blending) {
        glDisable(GL_BLEND);
    }
}

// Expects blending to be enabled already, as draw does, and leaves the blend function draw was
// using.
void ModifiableTerrainRenderData::drawShines() {
    if (shines.empty() || !shineAtlas || shineAtlas->quadTexCoords.empty() || shineAtlas->quadRects.empty()) {
        return;
    }
    const float halfW = shineAtlas->quadRects[0].width / 2, halfH = shineAtlas->quadRects[0].height / 2;
    const Quad2D& uv = shineAtlas->quadTexCoords[0];
    std::vector<Vector> corners, texCoords;
    corners.reserve(shines.size() * 6);
    texCoords.reserve(shines.size() * 6);
    for (const Vector& p : shines) {
        const Vector tl(p.x - halfW, p.y - halfH), tr(p.x + halfW, p.y - halfH), br(p.x + halfW, p.y + halfH),
            bl(p.x - halfW, p.y + halfH);
        // Two triangles per glint; the texture corners below must keep the same order.
        corners.insert(corners.end(), {tl, tr, br, br, bl, tl});
        texCoords.insert(texCoords.end(), {uv.tl, uv.tr, uv.br, uv.br, uv.bl, uv.tl});
    }
    // Glints add light.
    shineAtlas->generateGLTexture(false);
    ImmediateDrawScope immediate;
    glBlendFunc(GL_ONE, GL_ONE);
    drawTexturedPolygonWithShader(corners.data(), texCoords.data(), static_cast<int>(corners.size()), GL_TRIANGLES,
                                  shineAtlas->name, TexturedShader::instance(false));
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void ModifiableTerrainRenderData::drawEffects() {
    if (effects->childrenCount() > 0) {
        effects->draw();
    }
}
