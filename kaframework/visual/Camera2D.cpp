/*
 * Aims a camera at a point, by a jump or by a velocity of fixed length (mode 0) or proportional to
 * the distance (mode 1).
 */
#include "kaframework/visual/Camera2D.h"

#include "kaframework/visual/render/KaGLBatch.h"

#include <cmath>

Camera2D* Camera2D::createWithSpeedAndMode(float cameraSpeed, int cameraMode) {
    Camera2D* c = autorelease(kaAlloc<Camera2D>());
    c->speed = cameraSpeed;
    c->mode = cameraMode;
    return c;
}

void Camera2D::moveToXYImmediate(float x, float y, bool immediate) {
    target = {x, y};
    if (immediate) {
        position = target;
        return;
    }
    Vector d = target - position;
    if (mode == 0) {
        // With speed 100 and d (30, 40), distance is 50 and velocity (60, 80).
        float distance = std::sqrt(d.x * d.x + d.y * d.y);
        // At the target already: no direction, so no movement.
        velocity = distance > 0 ? d * (speed / distance) : Vector();
    } else if (mode == 1) {
        velocity = d * speed;
    }
}

void Camera2D::cancelCameraTransformation() {
    // Needs one matching push before it.
    KaGLBatch::popMatrix();
}
