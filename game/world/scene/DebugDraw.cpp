/*
 * Draws the shapes Box2D hands over as plain coloured primitives. Each callback multiplies its
 * positions by scale and passes the result straight to the drawing functions, so nothing is kept
 * between calls. Polygons go through scaled() first, while the other shapes convert their few
 * values in place.
 */
#include "game/world/scene/DebugDraw.h"

#include "kaframework/visual/render/DrawingPrimitives.h"

#include <GLES2/gl2.h>

#include <vector>

namespace {

constexpr RGBAColor kBlue(0, 0, 1, 1);
constexpr RGBAColor kGreen(0, 1, 0, 1);
constexpr RGBAColor kRed(1, 0, 0, 1);
constexpr int kCircleSegments = 16;

std::vector<Vector> scaled(const b2Vec2* vertices, int32 count, float scale) {
    std::vector<Vector> points;
    // A negative count cast straight to size_t would ask for an enormous reservation, so it is
    // held at zero; the loop then adds nothing.
    points.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int32 i = 0; i < count; ++i) {
        points.push_back(Vector(vertices[i].x * scale, vertices[i].y * scale));
    }
    return points;
}

} // namespace

void DebugDraw::DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color&) {
    const std::vector<Vector> points = scaled(vertices, vertexCount, scale);
    drawPolygon(points.data(), static_cast<int>(points.size()), kBlue);
}

void DebugDraw::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color&) {
    const std::vector<Vector> points = scaled(vertices, vertexCount, scale);
    drawSolidPolygon(points.data(), static_cast<int>(points.size()), kBlue, kGreen);
}

void DebugDraw::DrawCircle(const b2Vec2& center, float radius, const b2Color&) {
    drawCircle(center.x * scale, center.y * scale, radius * scale, kCircleSegments, kGreen);
}

void DebugDraw::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2&, const b2Color&) {
    // The ellipse gets the same radius twice. The axis is ignored, so a body's rotation cannot be
    // seen on its circle.
    drawSolidEllipseWOBorder(center.x * scale, center.y * scale, radius * scale, radius * scale, kCircleSegments,
                             kGreen);
}

void DebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color&) {
    const Vector line[2] = {Vector(p1.x * scale, p1.y * scale), Vector(p2.x * scale, p2.y * scale)};
    glLineWidth(3);
    drawSolidPolygonWOBorder(line, 2, kRed, GL_LINES);
    // Line width is GL context state and would otherwise carry over to later lines.
    glLineWidth(1);
}

void DebugDraw::DrawPoint(const b2Vec2& p, float size, const b2Color&) {
    // Only the position is scaled; size is already in drawn units. With scale 10, p (2, 3) and
    // size 4 the square runs from (18, 28) to (22, 32).
    const float h = size * 0.5f;
    const float x = p.x * scale;
    const float y = p.y * scale;
    const Vector square[4] = {Vector(x - h, y - h), Vector(x + h, y - h), Vector(x + h, y + h), Vector(x - h, y + h)};
    drawSolidPolygonWOBorder(square, 4, kRed, GL_TRIANGLE_FAN);
}
