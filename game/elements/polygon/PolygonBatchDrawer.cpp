#include "game/elements/polygon/PolygonBatchDrawer.h"

#include "game/elements/polygon/SceneDecorator.h"
#include "game/elements/polygon/SurfaceObject.h"
#include "game/elements/polygon/TexturedPolygon.h"
#include "game/world/geometry/SmoothPath.h"
#include "game/world/scene/GameScene.h"
#include "game/world/state/GameRandom.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/ios/KaMath.h"
#include "kaframework/visual/ResourceProvider.h"
#include "kaframework/visual/render/DrawingPrimitives.h"
#include "kaframework/visual/render/KaGLBatch.h"
#include "kaframework/visual/render/Shader.h"
#include "kaframework/visual/render/Texture2D.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace {

// The light falls along 939/1024 of a turn: down and to the right on screen.
constexpr int kPolygonLightIndex = 939;
constexpr float kDecorationSpacing = 150;

Vector polygonLightOffset(float length) {
    return Vector(-length * math_util::sinTable()[kPolygonLightIndex],
                  length * math_util::cosTable()[kPolygonLightIndex]);
}

Vector unitVector(Vector v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0 ? Vector(v.x / length, v.y / length) : Vector(0, 0);
}

Vector texCoordOf(Vector p, const Texture2D* texture) {
    const float w = texture && texture->width > 0 ? static_cast<float>(texture->width) : 256.0f;
    const float h = texture && texture->height > 0 ? static_cast<float>(texture->height) : 256.0f;
    const float f = fillTextureFactor();
    return Vector(f * p.x / w, f * p.y / h);
}

float wrapAngle(float a) {
    while (a > M_PI) {
        a -= 2 * M_PI;
    }
    while (a <= -M_PI) {
        a += 2 * M_PI;
    }
    return a;
}

// r uniform in [-1, 1) from the game's random source.
float signedUnit() {
    return game_random::unit() * 2 - 1;
}

// The turn at corner j of a closed outline, in (-pi, pi].
float cornerTurn(const std::vector<Vector>& p, size_t j) {
    const size_t n = p.size();
    const Vector in = p[j] - p[(j + n - 1) % n];
    const Vector out = p[(j + 1) % n] - p[j];
    return wrapAngle(std::atan2(out.y, out.x) - std::atan2(in.y, in.x));
}

BorderPieceStyle styleOf(const TexturedPolygon* polygon) {
    return BorderPieceStyle{polygon->borderAtlas, polygon->referenceQuad, polygon->flatFirst,
                            polygon->flatLast,    polygon->steepFirst,    polygon->steepLast};
}

// The random numbers of one slot of a line: a hash of the line (its direction in hundredths of a radian, its
// distance from the origin in pixels) and the slot's number, so every side lying on that line draws the same.
class SlotRandom {
public:
    SlotRandom(int64_t direction, int64_t distance, int64_t slot) {
        for (int64_t v : {direction, distance, slot}) {
            state = (state ^ static_cast<uint64_t>(v)) * 0x100000001b3ull;
        }
    }
    // Uniform in [0, 1).
    float unit() {
        state += 0x9e3779b97f4a7c15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        return static_cast<float>(z >> 40) / static_cast<float>(1u << 24);
    }

private:
    uint64_t state = 0xcbf29ce484222325ull;
};

// The rim's points along a smooth outline: the spline sampled every thousandth of its length, keeping a sample
// 5 pixels from the start, then wherever the line from the last kept point grows past 30 pixels or turns by 5
// degrees from the last kept segment.
std::vector<Vector> smoothRimPoints(const AkimaSpline& spline) {
    constexpr int kSamples = 1000;
    constexpr float kFirstStep = 5, kLongestStep = 30;
    const float kLeastTurn = 5 * static_cast<float>(M_PI) / 180;
    std::vector<Vector> points{spline.pointAt(0)};
    for (int i = 1; i < kSamples; ++i) {
        const Vector p = spline.pointAt(static_cast<float>(i) / kSamples);
        const Vector step = p - points.back();
        const float length = std::sqrt(step.x * step.x + step.y * step.y);
        bool keep = false;
        if (points.size() == 1) {
            keep = length >= kFirstStep;
        } else {
            const Vector last = points.back() - points[points.size() - 2];
            const float turn = wrapAngle(std::atan2(step.y, step.x) - std::atan2(last.y, last.x));
            keep = length > kLongestStep || (length > 0 && std::fabs(turn) >= kLeastTurn);
        }
        if (keep) {
            points.push_back(p);
        }
    }
    return points;
}

// The control points of a closed spline, at the parameters of its base.
std::vector<Vector> controlPointsOf(const AkimaSpline& spline, const std::vector<float>& base) {
    std::vector<Vector> points;
    for (size_t i = 0; i + 1 < base.size(); ++i) {
        points.push_back(spline.pointAt(base[i]));
    }
    return points;
}

// The rim's corners: the outline's control points, or, for a smooth outline (a smoothing factor of 2 or more), the
// spline sampled finely enough for the rim.
std::vector<Vector> rimPointsOf(const SmoothCyclePath& outline) {
    const AkimaSpline& spline = outline.getSpline();
    return outline.smoothFactor >= 2 ? smoothRimPoints(spline) : controlPointsOf(spline, spline.getBasePointsTs());
}

void buildRim(TexturedPolygon* polygon) {
    std::vector<Vector> p = rimPointsOf(*polygon->outline);
    for (Vector& v : p) {
        v = polygon->place(v);
    }
    const size_t n = p.size();
    if (n < 3) {
        return;
    }
    // The normals must point into the polygon: turn the list so that the topmost corner turns positively.
    size_t lowest = 0;
    for (size_t i = 1; i < n; ++i) {
        if (p[i].y < p[lowest].y) {
            lowest = i;
        }
    }
    const Vector l = p[lowest], prev = p[(lowest + n - 1) % n], next = p[(lowest + 1) % n];
    float cross = (l.x - prev.x) * (next.y - l.y) - (l.y - prev.y) * (next.x - l.x);
    if (std::fabs(cross) < 0.001f) {
        cross = next.x - l.x;
    }
    if (cross <= 0) {
        std::reverse(p.begin(), p.end());
    }
    const RGBAColor solid{1, 1, 1, 1};
    const RGBAColor clear{1, 1, 1, 0};
    for (size_t j = 0; j < n; ++j) {
        const Vector a = p[j], b = p[(j + 1) % n];
        const Vector d0 = unitVector(p[(j + 1) % n] - p[(j + n - 1) % n]);
        const Vector d1 = unitVector(p[(j + 2) % n] - p[j]);
        const Vector m0(-d0.y, d0.x), m1(-d1.y, d1.x);
        const Vector corners[12] = {a, b, b - m1 * 2,  a, b - m1 * 2,  a - m0 * 2,
                                    a, b, b + m1 * 10, a, b + m1 * 10, a + m0 * 10};
        for (int k = 0; k < 12; ++k) {
            polygon->rimVertices.push_back(corners[k]);
            polygon->rimTexCoords.push_back(texCoordOf(corners[k], polygon->fillTexture));
            polygon->rimColours.push_back(k == 2 || k == 4 || k == 5 ? clear : solid);
        }
    }
}

// One piece: quad q laid at the point turned by the angle, at 0.9 of its size, by its offset from the reference.
void appendBorderPiece(const BorderPieceStyle& style, Vector point, float turnBy, int quad,
                       std::vector<Vector>& vertices, std::vector<Vector>& texCoords) {
    Texture2D* atlas = style.atlas;
    const float c = std::cos(turnBy) * 0.9f, s = std::sin(turnBy) * 0.9f;
    const Vector origin = atlas->quadOffsets[quad] - atlas->quadOffsets[style.referenceQuad];
    const float w = atlas->quadRects[quad].width, h = atlas->quadRects[quad].height;
    auto place = [&](Vector local) {
        return Vector(point.x + local.x * c - local.y * s, point.y + local.x * s + local.y * c);
    };
    const Vector tl = place(origin), tr = place(origin + Vector(w, 0)), br = place(origin + Vector(w, h)),
                 bl = place(origin + Vector(0, h));
    const Quad2D& uv = atlas->quadTexCoords[quad];
    vertices.insert(vertices.end(), {tl, tr, br, br, bl, tl});
    texCoords.insert(texCoords.end(), {uv.tl, uv.tr, uv.br, uv.br, uv.bl, uv.tl});
}

// Pieces pointing more than 90 degrees from the x axis hang under the ground: the steep range.
bool steepAngle(float angle) {
    return std::fabs(angle * 180 / M_PI) > 90;
}

// A quad of the range for the slope (gentle or steep), never the one placed last on this polygon.
int decorationQuad(const BorderPieceStyle& style, float angle, int lastQuad) {
    const bool steep = steepAngle(angle);
    const int first = steep ? style.steepFirst : style.flatFirst;
    const int last = steep ? style.steepLast : style.flatLast;
    int quad = lastQuad;
    while (quad == lastQuad) {
        quad = first + static_cast<int>(game_random::uniform(static_cast<uint32_t>(last - first + 1)));
        if (first == last) {
            break;
        }
    }
    return quad;
}

// Where a decoration of slot `slot` stands on an outline of straight segments between its corners (the control
// points, at the parameters of the base) and which way it points; false when it would stand too close to a sharp
// corner. r: the slot's random shift.
bool straightDecorationPlace(const std::vector<Vector>& corners, const std::vector<float>& base, float length, int slot,
                             int slots, float r, Vector& point, float& angle) {
    const size_t n = corners.size();
    const float t = std::clamp((slot + 0.4f * r + 0.5f) / slots, 0.0f, 1.0f);
    size_t i = 0;
    while (i + 1 < n && !(base[i] <= t && t <= base[i + 1])) {
        ++i;
    }
    const Vector a = corners[i], b = corners[(i + 1) % n];
    const float span = base[i + 1] - base[i];
    point = a + (b - a) * (span > 0 ? (t - base[i]) / span : 0);
    angle = std::atan2(b.y - a.y, b.x - a.x);
    for (size_t j = 0; j < n; ++j) {
        if (std::fabs(t - base[j]) < std::fabs(cornerTurn(corners, j)) * 0.02f * length / 1000) {
            return false;
        }
    }
    return true;
}

// How a smooth outline bends at each control point: the turn of its direction from 20 pixels before the point to 20
// pixels after it, in (-pi, pi].
std::vector<float> smoothBends(const AkimaSpline& spline, const std::vector<float>& base) {
    const float reach = 20 / spline.length;
    std::vector<float> bends;
    for (size_t j = 0; j + 1 < base.size(); ++j) {
        const Vector before = spline.derivativeAt(std::max(base[j] - reach, 0.0f));
        const Vector after = spline.derivativeAt(std::min(base[j] + reach, 1.0f));
        bends.push_back(wrapAngle(std::atan2(after.y, after.x) - std::atan2(before.y, before.x)));
    }
    return bends;
}

// The same on a smooth outline: on the spline itself, along its direction there; none close to a control point
// where the outline bends the way it turns round (a hollow keeps its pieces).
bool smoothDecorationPlace(const AkimaSpline& spline, const std::vector<float>& base, const std::vector<float>& bends,
                           int slot, int slots, float r, Vector& point, float& angle) {
    const float t = std::clamp((slot + 0.3f * r + 0.5f) / slots, 0.0f, 1.0f);
    point = spline.pointAt(t);
    const Vector d = spline.derivativeAt(t);
    angle = std::atan2(d.y, d.x);
    for (size_t j = 0; j < bends.size(); ++j) {
        if (std::fabs(t - base[j]) < bends[j] * 0.03f * spline.length / 1000) {
            return false;
        }
    }
    return true;
}

void buildDecorations(TexturedPolygon* polygon) {
    const BorderPieceStyle style = styleOf(polygon);
    const AkimaSpline& spline = polygon->outline->getSpline();
    const std::vector<float> base = spline.getBasePointsTs();
    if (base.size() < 4 || !(spline.length > 0) || !style.usable()) {
        return;
    }
    const bool smooth = polygon->outline->smoothFactor >= 2;
    const std::vector<Vector> corners = smooth ? std::vector<Vector>() : controlPointsOf(spline, base);
    const std::vector<float> bends = smooth ? smoothBends(spline, base) : std::vector<float>();
    const int slots = borderDecorationSlots(spline.length);
    int lastQuad = -1;
    for (int slot = 0; slot < slots; ++slot) {
        const float r = signedUnit();
        Vector point;
        float angle = 0;
        const bool placed = smooth
                                ? smoothDecorationPlace(spline, base, bends, slot, slots, r, point, angle)
                                : straightDecorationPlace(corners, base, spline.length, slot, slots, r, point, angle);
        if (!placed) {
            continue;
        }
        const int quad = decorationQuad(style, angle, lastQuad);
        lastQuad = quad;
        appendBorderPiece(style, polygon->place(point), polygon->angle + angle + 0.17453292f * signedUnit(), quad,
                          polygon->borderVertices, polygon->borderTexCoords);
    }
}

void appendTo(std::vector<Vector>& to, const std::vector<Vector>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

bool BorderPieceStyle::usable() const {
    const int quadCount = atlas ? static_cast<int>(atlas->quadTexCoords.size()) : 0;
    const int quads[] = {referenceQuad, flatFirst, flatLast, steepFirst, steepLast};
    for (int q : quads) {
        if (q < 0 || q >= quadCount || static_cast<int>(atlas->quadOffsets.size()) <= q ||
            static_cast<int>(atlas->quadRects.size()) <= q) {
            return false;
        }
    }
    return flatFirst <= flatLast && steepFirst <= steepLast;
}

void placeContourBorderPieces(const std::vector<Vector>& contour, const BorderPieceStyle& style,
                              std::vector<Vector>& vertices, std::vector<Vector>& texCoords) {
    const size_t n = contour.size();
    if (n < 3 || !style.usable()) {
        return;
    }
    constexpr float kCornerClearPerRadian = 20;
    for (size_t i = 0; i < n; ++i) {
        const Vector a = contour[i], b = contour[(i + 1) % n];
        const Vector d = b - a;
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        if (!(length > 0)) {
            continue;
        }
        // The side's line, and the side's stretch along it: slots every 150 pixels along the line.
        const Vector u(d.x / length, d.y / length);
        const float angle = std::atan2(d.y, d.x);
        const int64_t direction = std::lround(angle * 100);
        const int64_t distance = std::lround(u.x * a.y - u.y * a.x);
        const float from = u.x * a.x + u.y * a.y;
        const float clearA = std::fabs(cornerTurn(contour, i)) * kCornerClearPerRadian;
        const float clearB = std::fabs(cornerTurn(contour, (i + 1) % n)) * kCornerClearPerRadian;
        const bool steep = steepAngle(angle);
        const int first = steep ? style.steepFirst : style.flatFirst;
        const int range = (steep ? style.steepLast : style.flatLast) - first + 1;
        // Neighbouring slots draw from the two halves of the range in turn: never the same piece twice in a row.
        const int lowerHalf = (range + 1) / 2;
        const int64_t firstSlot = static_cast<int64_t>(std::floor(from / kDecorationSpacing)) - 1;
        const int64_t lastSlot = static_cast<int64_t>(std::floor((from + length) / kDecorationSpacing)) + 1;
        for (int64_t slot = firstSlot; slot <= lastSlot; ++slot) {
            SlotRandom random(direction, distance, slot);
            const float at = (static_cast<float>(slot) + 0.5f + 0.4f * (random.unit() * 2 - 1)) * kDecorationSpacing;
            const float along = at - from;
            if (along < clearA || along > length - clearB || along < 0 || along > length) {
                continue;
            }
            const bool odd = (slot % 2 + 2) % 2 == 1;
            const int half = odd && range > lowerHalf ? range - lowerHalf : lowerHalf;
            const int quad = first + (odd && range > lowerHalf ? lowerHalf : 0) +
                             std::min(half - 1, static_cast<int>(random.unit() * half));
            const float turn = 0.17453292f * (random.unit() * 2 - 1);
            appendBorderPiece(style, a + u * along, angle + turn, quad, vertices, texCoords);
        }
    }
}

int borderDecorationSlots(float length) {
    return static_cast<int>(length / kDecorationSpacing) + 1;
}

MultipleTexturedPolygonDrawer* MultipleTexturedPolygonDrawer::getInstance() {
    static MultipleTexturedPolygonDrawer* instance = new MultipleTexturedPolygonDrawer();
    return instance;
}

void MultipleTexturedPolygonDrawer::addPolygonToDraw(TexturedPolygon* polygon) {
    if (std::find(polygons.begin(), polygons.end(), polygon) == polygons.end()) {
        polygons.push_back(polygon);
    }
    resetDrawArrays();
}

void MultipleTexturedPolygonDrawer::removePolygon(TexturedPolygon* polygon) {
    polygons.erase(std::remove(polygons.begin(), polygons.end(), polygon), polygons.end());
    resetDrawArrays();
}

void MultipleTexturedPolygonDrawer::setDecorator(GameSceneDecorator* newDecorator) {
    retainInto(decorator, newDecorator);
    if (decorator) {
        const PolygonConfig config = decorator->getPolygonConfig();
        if (config.highlight.a >= 0) {
            highlight = config.highlight;
        }
    }
}

void MultipleTexturedPolygonDrawer::addSurface(SurfaceObject* surface) {
    surfaces.push_back(surface);
}

void MultipleTexturedPolygonDrawer::removeSurface(SurfaceObject* surface) {
    auto found = std::find(surfaces.begin(), surfaces.end(), surface);
    if (found != surfaces.end()) {
        surfaces.erase(found);
    }
}

void MultipleTexturedPolygonDrawer::resetDrawArrays() {
    fillVertices.clear();
    fillTexCoords.clear();
    borderVertices.clear();
    borderTexCoords.clear();
    rimVertices.clear();
    rimTexCoords.clear();
    rimColours.clear();
}

void MultipleTexturedPolygonDrawer::buildGeometry(TexturedPolygon* polygon) {
    if (polygon->built) {
        return;
    }
    polygon->built = true;
    if (!polygon->outline) {
        return;
    }
    const std::vector<Vector> triangles =
        polygon->outlineTrianglesGiven ? std::move(polygon->outlineTriangles) : polygon->outline->getTrianglePoints();
    polygon->outlineTriangles = {};
    for (const Vector& local : triangles) {
        const Vector v = polygon->place(local);
        polygon->fillVertices.push_back(v);
        polygon->fillTexCoords.push_back(texCoordOf(v, polygon->fillTexture));
    }
    buildDecorations(polygon);
    buildRim(polygon);
}

void MultipleTexturedPolygonDrawer::gatherGeometry() {
    if (fillVertices.empty()) {
        fillTexture = 0;
        atlasTexture = 0;
        for (TexturedPolygon* polygon : polygons) {
            buildGeometry(polygon);
            appendTo(fillVertices, polygon->fillVertices);
            appendTo(fillTexCoords, polygon->fillTexCoords);
            appendTo(borderVertices, polygon->borderVertices);
            appendTo(borderTexCoords, polygon->borderTexCoords);
            appendTo(rimVertices, polygon->rimVertices);
            appendTo(rimTexCoords, polygon->rimTexCoords);
            rimColours.insert(rimColours.end(), polygon->rimColours.begin(), polygon->rimColours.end());
        }
    }
}

float fillTextureFactor() {
    const ResourceMgr* manager =
        KaF::Application::existingInstance() ? KaF::Application::instance()->resourceManager : nullptr;
    // The 1.5 scale's textures are drawn a little larger than their pixels, as that variant was made.
    return manager && manager->resolution == RESOLUTION_SCALE_1_5 ? 1.56f : 1.0f;
}

void MultipleTexturedPolygonDrawer::decorTextures(Texture2D*& fill, Texture2D*& atlas) const {
    fill = atlas = nullptr;
    ResourceProvider* provider = ResourceProvider::installed();
    if (decorator && provider) {
        const PolygonConfig config = decorator->getPolygonConfig();
        fill = config.fillTexture >= 0 ? provider->getTextureResource(config.fillTexture) : nullptr;
        atlas = config.borderAtlas >= 0 ? provider->getTextureResource(config.borderAtlas) : nullptr;
    }
    // Without a decor the polygons' own: any that has one, not only the first (a rectangle or a circle has no
    // atlas).
    for (const TexturedPolygon* polygon : polygons) {
        fill = fill ? fill : polygon->fillTexture;
        atlas = atlas ? atlas : polygon->borderAtlas;
    }
}

void MultipleTexturedPolygonDrawer::drawPolygons() {
    gatherGeometry();
    if (fillVertices.empty()) {
        ImmediateDrawScope immediate;
        drawSurfaces(false);
        return;
    }
    // One level, one decor: its textures stand for all polygons.
    Texture2D* fill = nullptr;
    Texture2D* atlas = nullptr;
    decorTextures(fill, atlas);
    if (atlas) {
        atlas->generateGLTexture(false);
        atlasTexture = atlas->name;
    }
    // The border is held back with the quads before it: the decor's atlas often shares its page with the
    // background, and the two go out in one draw.
    if (!borderVertices.empty() && atlasTexture) {
        drawTexturedPolygonWithShader(borderVertices.data(), borderTexCoords.data(),
                                      static_cast<int>(borderVertices.size()), GL_TRIANGLES, atlasTexture,
                                      TexturedShader::instance(false));
    }
    // Stencil, blend and wrap states change between the passes: each draw goes out as it comes.
    ImmediateDrawScope immediate;
    if (fill) {
        fill->generateGLTexture(false);
        fillTexture = fill->name;
        glBindTexture(GL_TEXTURE_2D, fillTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    const int fillCount = static_cast<int>(fillVertices.size());
    const int rimCount = static_cast<int>(rimVertices.size());
    // The strokes lie under the polygons.
    drawSurfaces(true);
    // The fill marks bit 8, the rim band bit 4. The fill keeps the frame's alpha: only the band's is lent out below.
    glDisable(GL_BLEND);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 8, 8);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    drawTexturedPolygonWithShader(fillVertices.data(), fillTexCoords.data(), fillCount, GL_TRIANGLES, fillTexture,
                                  TexturedShader::instance(false));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glStencilFunc(GL_ALWAYS, 4, 4);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    drawColoredTexturedPolygonWOBorderWithShader(rimVertices.data(), rimColours.data(), rimTexCoords.data(), rimCount,
                                                 fillTexture, 0, nullptr);
    // A soft shadow in the destination alpha of the band: the lit edge reads no other pixel's, and the frame's
    // alpha stays whole elsewhere.
    glStencilFunc(GL_EQUAL, 4, 4);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    const Vector shadow = polygonLightOffset(5);
    KaGLBatch::applyAndPushMatrix(Matrix3x3::translation(shadow.x, shadow.y));
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glBlendFunc(GL_SRC_ALPHA, GL_DST_ALPHA);
    glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    drawColoredPolygonWOBorder(rimVertices.data(), rimColours.data(), rimCount, 0);
    glBlendEquation(GL_FUNC_ADD);
    KaGLBatch::popMatrix();
    // The band keeps bit 4 only where the fill moved along the light does not cover it: the lit edge. Where it
    // loses the bit its alpha is opaque again.
    const Vector lit = polygonLightOffset(8);
    KaGLBatch::applyAndPushMatrix(Matrix3x3::translation(lit.x, lit.y));
    glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
    glDisable(GL_BLEND);
    drawSolidPolygonWOBorder(fillVertices.data(), fillCount, RGBAColor(1, 1, 1, 1), GL_TRIANGLES);
    glEnable(GL_BLEND);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    KaGLBatch::popMatrix();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The highlight scaled by the shadow; its alpha makes the rest of the band opaque again (the colour's alpha
    // weighs nothing in the colour's factor).
    glBlendFuncSeparate(GL_DST_ALPHA, GL_ONE, GL_ONE, GL_ZERO);
    // Only the band's pixels can still hold bit 4: its own triangles cover them, a fraction of a screen-wide pass.
    // Where they overlap a pixel takes the highlight once: lit, it gives the bit up.
    glStencilMask(4);
    glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
    drawSolidPolygonWOBorder(rimVertices.data(), rimCount, RGBAColor(highlight.r, highlight.g, highlight.b, 1),
                             GL_TRIANGLES);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilMask(0xFF);
    glDisable(GL_STENCIL_TEST);
    // The strokes under the shelves are drawn with their own alpha blending, which lowers the frame's alpha: opaque
    // again, or a window with an alpha channel (and every picture read back) shows them as holes.
    const bool strokes = std::any_of(surfaces.begin(), surfaces.end(),
                                     [](const SurfaceObject* surface) { return surface->stroke != nullptr; });
    if (strokes) {
        const Vector screen[4] = {{-4000, -4000}, {4000, -4000}, {4000, 4000}, {-4000, 4000}};
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        glDisable(GL_BLEND);
        drawSolidPolygonWOBorder(screen, 4, RGBAColor(1, 1, 1, 1), GL_TRIANGLE_FAN);
        glEnable(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    drawSurfaces(false);
}

void MultipleTexturedPolygonDrawer::drawSurfaces(bool strokes) {
    for (SurfaceObject* surface : surfaces) {
        surface->drawPart(strokes);
    }
}

void drawStaticPolygons(GameScene* scene) {
    MultipleTexturedPolygonDrawer* drawer = MultipleTexturedPolygonDrawer::getInstance();
    sceneDecoratorOf(scene);
    drawer->drawPolygons();
}
