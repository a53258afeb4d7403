#pragma once
// Camera2D: a 2-D camera position that moves towards a target, at a constant speed (mode 0) or at a speed
// proportional to the distance (mode 1). How the position advances each frame and how the camera's matrix is
// pushed belong to its user; cancelCameraTransformation pops that matrix.

#include "kaframework/ios/KaObject.h"
#include "kaframework/ios/Vector.h"

class Camera2D : public KaObject {
public:
    static Camera2D* createWithSpeedAndMode(float speed, int mode);

    const char* className() const override { return "Camera2D"; }

    // target = (x, y); immediately, or by setting the velocity by the mode.
    void moveToXYImmediate(float x, float y, bool immediate);
    void cancelCameraTransformation();

    int mode = 0;
    float speed = 0;
    Vector position;
    Vector target;
    Vector velocity;
};
