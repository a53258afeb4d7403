#pragma once
// The kind of a physical game object: one bit per kind. Contact handlers get the two objects of a contact ordered
// by this value, the lower first, so the numeric order matters.

#include <cstdint>

using GameBodyType = uint32_t;

namespace GameBody {
constexpr GameBodyType None = 0; // pins, grabs, pumps
constexpr GameBodyType Trigger = 0x2;
constexpr GameBodyType RopePoint = 0x4;
constexpr GameBodyType LevelPolygon = 0x8;
constexpr GameBodyType ModifiableTerrain = 0x10;
constexpr GameBodyType SurfaceObject = 0x20;
constexpr GameBodyType Candy = 0x40;
constexpr GameBodyType DeadCandy = 0x80; // replaces a candy's kind once it has died
constexpr GameBodyType WalkingCandy = 0x100;
constexpr GameBodyType Bubble = 0x400;
constexpr GameBodyType Hero = 0x800;
constexpr GameBodyType WheelchairWheel = 0x1000;
constexpr GameBodyType Star = 0x2000;
constexpr GameBodyType TutorialSensor = 0x20000;
constexpr GameBodyType BossMagnet = 0x400000;
constexpr GameBodyType Teleport = 0x800000;
constexpr GameBodyType Flow = 0x1000000;
} // namespace GameBody
