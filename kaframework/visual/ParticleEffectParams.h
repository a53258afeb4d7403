#pragma once
// The values of the data-driven particle effects: curves over time (Formula), values with a random spread
// (Ranged), the description of one effect layer (EmitterParams) and of a whole effect (SystemParams), and the
// reader of the JSON effect files (".kaps"). Every spread is drawn from one of two process-wide minimal-standard
// generators that start from state 1 and are never reseeded, so a fresh process replays the same variations.

#include "kaframework/ios/Vector.h"
#include "kaframework/visual/render/Geometry.h"

#include <json/value.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KaF::ParticleSystem {

// Minimal standard linear congruential generator: state = 48271 * state mod (2^31 - 1), from state 1.
class MinStdRandom {
public:
    // The effects' generators start from 1; other states serve tests of the arithmetic.
    explicit MinStdRandom(uint32_t state = 1) : state_(state) {}

    uint32_t next();
    // A uniform float in [0, 1) from the next state.
    float unit();
    uint32_t state() const { return state_; }

private:
    uint32_t state_;
};

// Generator A: every ranged draw, the emitters' values and the particles' lifetime and image. Generator B: only
// the particles' initial direction and speed.
MinStdRandom& generatorA();
MinStdRandom& generatorB();

// The scalar components of the value types, in drawing order.
template <class T>
struct Components;
template <>
struct Components<float> {
    static constexpr int count = 1;
    static float& at(float& v, int) { return v; }
    static float get(const float& v, int) { return v; }
};
template <>
struct Components<Vector> {
    static constexpr int count = 2;
    static float& at(Vector& v, int i) { return i == 0 ? v.x : v.y; }
    static float get(const Vector& v, int i) { return i == 0 ? v.x : v.y; }
};
template <>
struct Components<RGBAColor> {
    static constexpr int count = 4;
    static float& at(RGBAColor& c, int i) { return i == 0 ? c.r : i == 1 ? c.g : i == 2 ? c.b : c.a; }
    static float get(const RGBAColor& c, int i) { return i == 0 ? c.r : i == 1 ? c.g : i == 2 ? c.b : c.a; }
};

// a0 + a1 t + a2 t^2 + a3 sin(a4 t + a5), per component.
template <class T>
struct Formula {
    T a0{}, a1{}, a2{}, a3{}, a4{}, a5{};

    T simulate(float t) const {
        using C = Components<T>;
        T v{};
        for (int i = 0; i < C::count; ++i) {
            const float amplitude = C::get(a3, i);
            float value = C::get(a0, i) + C::get(a1, i) * t + C::get(a2, i) * t * t;
            // Most curves have no wave: its sine is the dearest part of a particle's update.
            if (amplitude != 0) {
                value += amplitude * std::sin(C::get(a4, i) * t + C::get(a5, i));
            }
            C::at(v, i) = value;
        }
        return v;
    }
    T& coefficient(int i) { return i == 0 ? a0 : i == 1 ? a1 : i == 2 ? a2 : i == 3 ? a3 : i == 4 ? a4 : a5; }
};

// The scalar pair as the effect files give it.
template <class T, bool Integral>
struct SerializableRangedTrait {
    T value{};
    T delta{};
};

// A value with its random spread; draw() answers a value in [value, value + delta) per scalar component.
template <class T>
struct Ranged;

template <>
struct Ranged<float> : SerializableRangedTrait<float, false> {
    float draw(MinStdRandom& g) const;
    operator float() const { return draw(generatorA()); }
};

// An integer in value .. value + delta inclusive (delta 0 takes no draw).
template <>
struct Ranged<int> : SerializableRangedTrait<int, true> {
    int draw(MinStdRandom& g) const;
    operator int() const { return draw(generatorA()); }
};

template <class T>
struct Ranged {
    Ranged<float> component[Components<T>::count];

    T draw(MinStdRandom& g) const {
        T v{};
        for (int i = 0; i < Components<T>::count; ++i) {
            Components<T>::at(v, i) = component[i].draw(g);
        }
        return v;
    }
    operator T() const { return draw(generatorA()); }
};

template <class T>
struct Ranged<Formula<T>> {
    Ranged<T> coefficient[6];

    Formula<T> draw(MinStdRandom& g) const {
        Formula<T> f;
        for (int i = 0; i < 6; ++i) {
            f.coefficient(i) = coefficient[i].draw(g);
        }
        return f;
    }
    operator Formula<T>() const { return draw(generatorA()); }
};

// One layer of an effect, undrawn.
struct EmitterParams {
    std::string name;
    bool visible = true;
    bool additive = false;
    Ranged<float> emissionTime;
    Ranged<float> emissionDensity;
    Ranged<float> emissionPostpone;
    Ranged<Formula<RGBAColor>> color;
    Ranged<Formula<Vector>> emissionSize;
    Ranged<Formula<Vector>> emissionPosition;
    // Drawn anew for every particle.
    Ranged<float> lifetime;
    Ranged<int> imageId;
    Ranged<Formula<RGBAColor>> particleColor;
    Ranged<Formula<float>> scale;
    Ranged<Formula<float>> rotation;
    Ranged<Formula<Vector>> position;
    Ranged<Formula<Vector>> drainPosition;
    Ranged<Formula<float>> drainSpeed;
    Ranged<float> initialSpeed;
    Ranged<float> initialDirection;
};

template <>
struct Ranged<EmitterParams> : EmitterParams {};

struct SystemParams {
    std::string name;
    std::vector<Ranged<EmitterParams>> layers;
};

// The particle picture: quad indices of the effect descriptions are quads of this image resource.
constexpr int kParticleAtlasResource = 99;
// Image ids are quad indices: outside 0..kMaxImageIndex they are cut into it.
constexpr int kMaxImageIndex = 0xFFFF;

// An effect description from its JSON value. Not an object, or a member of the wrong kind: no value, and a log
// line naming the member (source names the file in it).
std::optional<SystemParams> parseSystemParams(const Json::Value& root, std::string_view source);
// The same from JSON text; text that is not JSON gives no value and a log line.
std::optional<SystemParams> parseSystemParamsJson(std::string_view text, std::string_view source);

} // namespace KaF::ParticleSystem
