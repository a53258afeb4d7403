#pragma once
// Vector: two floats x, y; in design pixels when it is a screen position. A plain value used by every layer.

struct Vector {
    float x = 0;
    float y = 0;

    constexpr Vector() = default;
    constexpr Vector(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vector operator+(const Vector& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector operator-(const Vector& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vector& o) const { return x == o.x && y == o.y; }
};
