/*
 * Supplies the particle effects with numbers and descriptions: a repeatable random generator with
 * float and int draws from a range, and a parser that turns JSON into SystemParams.
 * parseSystemParamsJson decodes the text and passes the tree to parseSystemParams, which walks the
 * layers with a Reader. Absent members keep their defaults, while a member of the wrong kind is
 * logged with its path and makes the whole description fail.
 */
#include "kaframework/visual/ParticleEffectParams.h"

#include "kaframework/ios/JSONWrapper.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace KaF::ParticleSystem {

// ---- random numbers ----

uint32_t MinStdRandom::next() {
    // A state of 0 would stay 0; from 1 to 2147483646 the state stays in that range. The product
    // needs 64 bits: state 1 gives 48271, then 182605794, and the product after that is already
    // past 32 bits.
    state_ = static_cast<uint32_t>(static_cast<uint64_t>(state_) * 48271u % 2147483647u);
    return state_;
}

float MinStdRandom::unit() {
    // Taking 1 off lets the lowest state give exactly 0. The division is done in double, since a
    // state has more bits than a float holds.
    const float u = static_cast<float>(static_cast<double>(next() - 1) / 2147483648.0);
    // The top states round up to 1 in a float: the draw must stay below value + delta.
    return u < 1.0f ? u : std::nextafter(1.0f, 0.0f);
}

// Two generators keep two sequences apart: a change in how many numbers are drawn from one leaves
// the other's as they were. Both begin from the same default state.
MinStdRandom& generatorA() {
    static MinStdRandom generator;
    return generator;
}

MinStdRandom& generatorB() {
    static MinStdRandom generator;
    return generator;
}

} // namespace KaF::ParticleSystem

PROCESS_HOOK_RESET(ProcessHook::EffectRandom, [] {
    // Fresh generators restart both sequences, so effects run in the same order afterwards get the
    // same numbers again.
    KaF::ParticleSystem::generatorA() = KaF::ParticleSystem::MinStdRandom();
    KaF::ParticleSystem::generatorB() = KaF::ParticleSystem::MinStdRandom();
})

namespace KaF::ParticleSystem {

float Ranged<float>::draw(MinStdRandom& g) const {
    const float u = g.unit();
    // With value 10 and delta 4, a u of 0.5 gives 12. The spread is taken after value + delta has
    // been rounded, so a delta too small to move value adds nothing. A state is used up even when
    // delta is 0.
    return value + ((value + delta) - value) * u;
}

int Ranged<int>::draw(MinStdRandom& g) const {
    // No spread uses no state here, unlike the float draw, so changing a delta from 0 to 1 shifts
    // the later draws of that generator.
    if (delta <= 0) {
        return value;
    }
    // The standard uniform integer method, as the system's C++ library has it: the fewest bits w that cover
    // delta + 1 values, taken from as few generator states as hold them (30 even bits each, the low bits of a state
    // whose value is below the largest multiple of 2^bits), and a result above delta drawn again. A small spread
    // takes one state per draw.
    constexpr uint64_t kStates = 2147483646; // values of next() - 1
    constexpr int kBitsPerState = 30;
    const uint64_t range = static_cast<uint64_t>(delta) + 1;
    const int w = static_cast<int>(std::bit_width(range - 1));
    int n = w / kBitsPerState + (w % kBitsPerState != 0);
    int w0 = w / n;
    // For delta 5 the range is 6, w is 3, n is 1 and y0 is 2147483640. States from y0 up are drawn
    // again, because their incomplete block of 8 would favour the low results.
    uint64_t y0 = (kStates >> w0) << w0;
    if (kStates - y0 > y0 / static_cast<uint64_t>(n)) {
        ++n;
        w0 = w / n;
        y0 = (kStates >> w0) << w0;
    }
    // When w does not divide evenly, the first n0 states give w0 bits and the rest one more: a
    // delta of 1073741824 has w 31 and n 2, so 15 bits and then 16.
    const int n0 = n - w % n;
    const uint64_t y1 = (kStates >> (w0 + 1)) << (w0 + 1);
    const uint64_t mask0 = (uint64_t(1) << w0) - 1;
    const uint64_t mask1 = (uint64_t(1) << (w0 + 1)) - 1;
    for (;;) {
        uint64_t r = 0;
        for (int k = 0; k < n; ++k) {
            const bool wider = k >= n0;
            uint64_t u = 0;
            do {
                u = g.next() - 1;
            } while (u >= (wider ? y1 : y0));
            r = (r << (wider ? w0 + 1 : w0)) | (u & (wider ? mask1 : mask0));
        }
        // For delta 5 the masked bits run from 0 to 7: 0 to 5 are added to value, 6 and 7 start a
        // new round, which keeps the results equally likely.
        if (r < range) {
            // Added in 64 bits, so a sum past the int range ends at INT32_MAX instead of
            // overflowing.
            const int64_t v = static_cast<int64_t>(value) + static_cast<int64_t>(r);
            return static_cast<int>(std::min<int64_t>(v, INT32_MAX));
        }
    }
}

// ---- the JSON effect descriptions ----

namespace {

// Reads members into fields that already hold their defaults. A wrong kind clears ok_ for good,
// but reading can go on, so one pass may log several errors. Paths grow on the way down, as in
// .layers[0].emissionTime.value.
class Reader {
public:
    explicit Reader(std::string_view source) : source_(source) {}

    bool ok() const { return ok_; }

    // The member of an object, or null when absent (or null in the file).
    const Json::Value* member(const Json::Value& object, const char* key) {
        if (!object.isObject()) {
            return nullptr;
        }
        const Json::Value* v = object.find(key, key + std::strlen(key));
        return v && !v->isNull() ? v : nullptr;
    }

    // An object where one is expected: false (and the failure noted) for any other kind.
    bool expectObject(const Json::Value& v, const std::string& path) {
        if (!v.isObject()) {
            fail(path, "an object");
            return false;
        }
        return true;
    }

    void readNumber(const Json::Value& object, const char* key, const std::string& path, float* out) {
        if (const Json::Value* v = member(object, key)) {
            if (v->isNumeric()) {
                *out = static_cast<float>(v->asDouble());
            } else {
                fail(path + "." + key, "a number");
            }
        }
    }

    // A number is accepted too: 0 is false, anything else true.
    void readBool(const Json::Value& object, const char* key, const std::string& path, bool* out) {
        if (const Json::Value* v = member(object, key)) {
            if (v->isBool()) {
                *out = v->asBool();
            } else if (v->isNumeric()) {
                *out = v->asDouble() != 0;
            } else {
                fail(path + "." + key, "true or false");
            }
        }
    }

    void readString(const Json::Value& object, const char* key, const std::string& path, std::string* out) {
        if (const Json::Value* v = member(object, key)) {
            if (v->isString()) {
                *out = v->asString();
            } else {
                fail(path + "." + key, "a string");
            }
        }
    }

    void readRanged(const Json::Value& object, const char* key, const std::string& path, Ranged<float>* out) {
        const Json::Value* v = member(object, key);
        const std::string here = path + "." + key;
        if (v && expectObject(*v, here)) {
            readNumber(*v, "value", here, &out->value);
            readNumber(*v, "delta", here, &out->delta);
        }
    }

    // For vectors and colours, with one range per component; a plain float goes to the overload
    // above, which wins over the template.
    template <class T>
    void readRanged(const Json::Value& object, const char* key, const std::string& path, Ranged<T>* out) {
        static_assert(Components<T>::count == 2 || Components<T>::count == 4);
        static const char* const kVector[] = {"x", "y"};
        static const char* const kColor[] = {"r", "g", "b", "a"};
        const char* const* names = Components<T>::count == 2 ? kVector : kColor;
        const Json::Value* v = member(object, key);
        const std::string here = path + "." + key;
        if (v && expectObject(*v, here)) {
            for (int i = 0; i < Components<T>::count; ++i) {
                readRanged(*v, names[i], here, &out->component[i]);
            }
        }
    }

    template <class T>
    void readFormula(const Json::Value& object, const char* key, const std::string& path, Ranged<Formula<T>>* out) {
        static const char* const kNames[] = {"a0", "a1", "a2", "a3", "a4", "a5"};
        const Json::Value* v = member(object, key);
        const std::string here = path + "." + key;
        if (v && expectObject(*v, here)) {
            for (int i = 0; i < 6; ++i) {
                readRanged(*v, kNames[i], here, &out->coefficient[i]);
            }
        }
    }

    // Quad indices of the particle atlas; values outside it are cut into it, with a warning.
    void readImageId(const Json::Value& object, const char* key, const std::string& path, Ranged<int>* out) {
        const Json::Value* v = member(object, key);
        const std::string here = path + "." + key;
        if (!v || !expectObject(*v, here)) {
            return;
        }
        float value = 0;
        float delta = 0;
        readNumber(*v, "value", here, &value);
        readNumber(*v, "delta", here, &delta);
        const int first = clampIndex(value, here + ".value", kMaxImageIndex);
        // The int draw can return value + delta itself, so the spread may use just what first
        // leaves: first at kMaxImageIndex - 1 and a delta of 5 give a spread of 1.
        const int spread = clampIndex(delta, here + ".delta", kMaxImageIndex - first);
        out->value = first;
        out->delta = spread;
    }

    void fail(const std::string& path, const char* expected) {
        KaLog::error("particle effect %.*s: %s must be %s", static_cast<int>(source_.size()), source_.data(),
                     path.c_str(), expected);
        ok_ = false;
    }

private:
    int clampIndex(float v, const std::string& path, int upper) {
        // Dropping a fraction is silent: 3.7 becomes 3. A value of -2 is cut to 0 with a warning,
        // and so is infinity or NaN, which must not reach the conversion to int.
        const double truncated = std::isfinite(v) ? std::trunc(static_cast<double>(v)) : 0.0;
        const double cut = std::clamp(truncated, 0.0, static_cast<double>(upper));
        if (cut != truncated || !std::isfinite(v)) {
            KaLog::warning("particle effect %.*s: %s %g cut to %d", static_cast<int>(source_.size()), source_.data(),
                           path.c_str(), static_cast<double>(v), static_cast<int>(cut));
        }
        return static_cast<int>(cut);
    }

    std::string_view source_;
    bool ok_ = true;
};

void readParticleParams(Reader& r, const Json::Value& layer, const std::string& path, EmitterParams* p) {
    const Json::Value* params = r.member(layer, "rangedParticleParams");
    // The fallback is for an absent object. One that is there but lacks rangedLifetime keeps the
    // field's own default, not the 1 set here.
    if (!params) {
        // White particles of scale 1 living one second.
        p->lifetime.value = 1;
        for (int i = 0; i < 4; ++i) {
            p->particleColor.coefficient[0].component[i].value = 1;
        }
        p->scale.coefficient[0].value = 1;
        return;
    }
    const std::string here = path + ".rangedParticleParams";
    if (!r.expectObject(*params, here)) {
        return;
    }
    r.readRanged(*params, "rangedLifetime", here, &p->lifetime);
    r.readImageId(*params, "rangedImageID", here, &p->imageId);
    r.readFormula(*params, "rangedFormulaColor", here, &p->particleColor);
    r.readFormula(*params, "rangedFormulaScale", here, &p->scale);
    r.readFormula(*params, "rangedFormulaRotation", here, &p->rotation);
    r.readFormula(*params, "rangedFormulaPosition", here, &p->position);
    r.readFormula(*params, "rangedFormulaDrainPosition", here, &p->drainPosition);
    r.readFormula(*params, "rangedFormulaDrainSpeed", here, &p->drainSpeed);
}

} // namespace

std::optional<SystemParams> parseSystemParams(const Json::Value& root, std::string_view source) {
    Reader r(source);
    if (!r.expectObject(root, "the document")) {
        return std::nullopt;
    }
    SystemParams params;
    r.readString(root, "name", "", &params.name);
    if (const Json::Value* layers = r.member(root, "layers")) {
        if (!layers->isArray()) {
            r.fail(".layers", "an array");
            return std::nullopt;
        }
        // A failure stops the loop before the next layer; the members of the failing layer are
        // still read, so their errors show up together.
        for (Json::ArrayIndex i = 0; i < layers->size() && r.ok(); ++i) {
            const Json::Value& layer = (*layers)[i];
            const std::string path = ".layers[" + std::to_string(i) + "]";
            if (!r.expectObject(layer, path)) {
                break;
            }
            Ranged<EmitterParams> p;
            r.readString(layer, "name", path, &p.name);
            r.readBool(layer, "visible", path, &p.visible);
            r.readBool(layer, "additive", path, &p.additive);
            r.readRanged(layer, "emissionTime", path, &p.emissionTime);
            r.readRanged(layer, "emissionDensity", path, &p.emissionDensity);
            r.readRanged(layer, "emissionPostpone", path, &p.emissionPostpone);
            r.readFormula(layer, "rangedFormulaColor", path, &p.color);
            r.readFormula(layer, "emissionSize", path, &p.emissionSize);
            r.readFormula(layer, "emissionPosition", path, &p.emissionPosition);
            readParticleParams(r, layer, path, &p);
            r.readRanged(layer, "particleInitialDirection", path, &p.initialDirection);
            r.readRanged(layer, "particleInitialSpeed", path, &p.initialSpeed);
            params.layers.push_back(std::move(p));
        }
    }
    // One failure discards the layers already read as well. A root without layers is accepted and
    // gives an empty list.
    if (!r.ok()) {
        return std::nullopt;
    }
    return params;
}

std::optional<SystemParams> parseSystemParamsJson(std::string_view text, std::string_view source) {
    bool ok = false;
    Json::Value root = json::Deserialize(text, &ok);
    if (!ok) {
        KaLog::error("particle effect %.*s: not a JSON document", static_cast<int>(source.size()), source.data());
        return std::nullopt;
    }
    return parseSystemParams(root, source);
}

} // namespace KaF::ParticleSystem
