#pragma once
// GameCamera: places the level on the screen (position, zoom about a centre) and converts points between screen
// and level. Made by the scene for every level with speed 1000 and type 0.

#include "kaframework/visual/Camera2D.h"

class GameCamera : public Camera2D {
public:
    static GameCamera* createWithSpeedandType(float speed, int type);

    const char* className() const override { return "GameCamera"; }

    virtual GameCamera* initWithSpeedandType(float speed, int type);
    // Moves towards the target; stops exactly on it instead of passing it.
    virtual void update(float dt);
    // Pushes a copy of the current matrix and replaces the top with the camera's:
    // translate(centre) * scale(zoom) * translate(-position - centre / divisor).
    virtual void applyCameraTransformation();

    Vector screenToLevel(const Vector& screen) const;
    Vector levelToScreen(const Vector& level) const;

    float zoom = 1;
    Vector centre;
    float divisor = 1;
};
