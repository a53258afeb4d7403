/*
 * Moves the camera in a straight line by its velocity and maps points both ways between screen and
 * level. The two conversions are exact inverses and follow the matrix of
 * applyCameraTransformation, so a change to one of the three must be made in all of them.
 */
#include "game/world/scene/GameCamera.h"

#include "kaframework/visual/render/KaGLBatch.h"

#include <cmath>

GameCamera* GameCamera::createWithSpeedandType(float cameraSpeed, int type) {
    GameCamera* camera = kaAlloc<GameCamera>();
    camera->init();
    return autorelease(camera->initWithSpeedandType(cameraSpeed, type));
}

GameCamera* GameCamera::initWithSpeedandType(float cameraSpeed, int type) {
    speed = cameraSpeed;
    mode = type;
    zoom = 1;
    centre = Vector();
    divisor = 1;
    return this;
}

namespace {
// NaN never equals itself, so two NaN coordinates are matched explicitly and count as arrived.
bool same(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}
// The target has been passed when what remains points against the velocity: from 95 to 103 with
// target 100, -3 remains while the velocity is positive. A zero on either side is not a pass.
bool passed(float remaining, float velocity) {
    return (remaining < 0 && velocity > 0) || (remaining > 0 && velocity < 0);
}
} // namespace

void GameCamera::update(float dt) {
    if (same(position.x, target.x) && same(position.y, target.y)) {
        return;
    }
    position = position + velocity * dt;
    // Passing on one axis is enough to snap both to the target.
    if (passed(target.x - position.x, velocity.x) || passed(target.y - position.y, velocity.y)) {
        position = target;
    }
}

void GameCamera::applyCameraTransformation() {
    kaGLBatch.matrixStack.push_back(KaGLBatch::topMatrix());
    const Matrix3x3 m = Matrix3x3::translation(centre.x, centre.y) * Matrix3x3::scale(zoom, zoom) *
                        Matrix3x3::translation(-position.x - centre.x / divisor, -position.y - centre.y / divisor);
    kaGLBatch.matrixStack.back() = m;
}

Vector GameCamera::screenToLevel(const Vector& p) const {
    // With centre 0, zoom 2 and position.x 100, screen x 50 gives level x 125, and levelToScreen
    // turns 125 back into 50.
    return Vector((p.x - centre.x) / zoom + position.x + centre.x / divisor,
                  (p.y - centre.y) / zoom + position.y + centre.y / divisor);
}

Vector GameCamera::levelToScreen(const Vector& p) const {
    return Vector(centre.x + (p.x - position.x - centre.x / divisor) * zoom,
                  centre.y + (p.y - position.y - centre.y / divisor) * zoom);
}
