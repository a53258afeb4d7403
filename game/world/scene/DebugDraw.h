#pragma once
// DebugDraw: Box2D's debug renderer in design pixels (at the world's scale). Box2D's colours are ignored: outlines are
// blue, fills and circles green, segments red and three pixels wide, points small red squares. One per world, owned
// by the scene; nothing draws it unless asked (world->DebugDraw()).

#include <box2d/b2_draw.h>

class b2World;

class DebugDraw : public b2Draw {
public:
    DebugDraw(float scale, b2World* world) : scale(scale), world(world) {}

    void DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void DrawTransform(const b2Transform&) override {}
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;

    float scale;
    b2World* world;
};
