#pragma once
// math_util::mavg: running means of the last w samples for every window w of the list, one ring for all.
// The caller writes the newest sample at ring[index] and calls advance(). Each mean is a running sum updated by
// one subtraction and one multiplication, so until the ring has been filled once it counts the zero-filled slots
// and ramps up from 0. T is float or a two-float vector (b2Vec2, Vector).

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace math_util {

template <class T, unsigned... Windows>
struct mavg {
    static_assert(sizeof...(Windows) > 0, "at least one window");
    static_assert(((Windows > 0) && ...), "windows are at least one sample long");
    static_assert(std::is_trivially_copyable_v<T>, "samples are plain values");

    static constexpr unsigned kMaxWindow = [] {
        unsigned m = 0;
        ((m = Windows > m ? Windows : m), ...);
        return m;
    }();
    static constexpr unsigned kRingSize = kMaxWindow + 1;
    static constexpr unsigned kWindows[] = {Windows...};

    // b2Vec2's constructor leaves it unset: the means and the ring start zeroed byte by byte.
    mavg() {
        std::memset(static_cast<void*>(means), 0, sizeof means);
        std::memset(static_cast<void*>(ring), 0, sizeof ring);
    }

    T means[sizeof...(Windows)];
    unsigned index = 0;
    T ring[kRingSize];

    void advance() {
        const T& newest = ring[index];
        for (size_t k = 0; k < sizeof...(Windows); ++k) {
            const unsigned w = kWindows[k];
            const T& leaving = ring[(index + kRingSize - w) % kRingSize];
            means[k] = means[k] + scaled(newest - leaving, 1.0f / static_cast<float>(w));
        }
        index = index + 1 == kRingSize ? 0 : index + 1;
    }

    // The mean of the k-th window of the list.
    const T& mean(size_t k) const { return means[k]; }

private:
    // Vector scales as v * f, b2Vec2 only as f * v.
    static T scaled(const T& v, float f) {
        if constexpr (requires { v* f; }) {
            return v * f;
        } else {
            return f * v;
        }
    }
};

} // namespace math_util
