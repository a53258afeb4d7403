#pragma once
// SceneInput: what the scene keeps of the player's touches between two touch events: the state of each finger
// (ids 0 to 9; higher ids are ignored), the fingers down, the points of finger 0's swipe, where the last swipe
// started, when finger 0 last went down (for the tap rules), and the listeners of finger 0's taps. The scene owns
// one by value; its touch handlers (GameSceneInput.cpp) read and write it.

#include "kaframework/ios/Vector.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

// Told of the single and double taps of finger 0 (the hero listens).
class GestureListener {
public:
    virtual ~GestureListener() = default;
    virtual void onDoubleTap(float x, float y, int finger) = 0;
    virtual void onSingleTap(float x, float y, int finger) = 0;
};
// The scene's listeners, called in set order; not owned (a listener removes itself before it goes).
using GestureManager = std::unordered_set<GestureListener*>;

struct SceneInput {
    static constexpr int kMaxFingers = 10;
    // A second finger-0 touch down within this time of the first is a double tap; an up within it and closer than
    // kTapDistance to where the swipe started is a single tap.
    static constexpr int64_t kTapMicroseconds = 250000;
    static constexpr float kTapDistance = 50;

    // One finger; a last position of NaN means none.
    struct FingerState {
        Vector lastPosition{NAN, NAN};
        // The scene's step count when the last position was taken: a swipe stretch from there meets a rope where
        // the rope has been since.
        int lastFrame = -1;
        int startFrame = -1;
        bool handled = false;
        int gestureSerial = 0;
        bool ropeReached = false;
    };
    // A point of finger 0's swipe: level coordinates and the frame.
    struct TouchInfo {
        float x = 0;
        float y = 0;
        int frame = 0;
    };

    static bool isFinger(int id) { return id >= 0 && id < kMaxFingers; }
    // The state of a finger id that passed isFinger.
    FingerState& finger(int id) { return fingers[static_cast<size_t>(id)]; }

    // A level start: gesture serials from 1, nothing played yet, every finger without a gesture (start frame -1,
    // not handled). The fingers' last positions are kept.
    void reset();
    // Every finger's last position becomes none.
    void forgetPositions();
    // The touch clock now, in microseconds.
    int64_t now() const;
    // A touch down of finger 0 that no element took, at this time: the second of a double tap when quick.
    bool isDoubleTap(int64_t time) const;
    // Finger 0 came up here at this time: a single tap when quick and close to where the swipe started.
    bool isSingleTap(Vector at, int64_t time) const;
    // One more point of finger 0's swipe, in level coordinates.
    void addSwipePoint(Vector level, int frame);
    // Tells every listener of a single or double tap of finger 0 (a listener may leave the set while told).
    void tellTap(bool doubleTap, float x, float y) const;

    std::array<FingerState, kMaxFingers> fingers;
    std::unordered_set<int> fingersDown;
    // The current swipe started on or passed through modifiable terrain.
    bool touchOnTerrain = false;
    // The screen position of the last touch down that no element took.
    Vector swipeStartPoint;
    // Microseconds of the touch clock; far in the past until the first touch.
    int64_t lastFingerZeroDown = INT64_MIN / 2;
    // Finger 0's points from its last touch down on.
    std::vector<TouchInfo> swipePoints;
    bool playStarted = false;
    // Set while the scene feeds itself a touch, which is then not the player's.
    bool syntheticTouch = false;
    // The level point of the touch the scene feeds itself: a replayed touch acts at the journal's point exactly
    // (the way to the screen and back rounds, and a dig's outline would differ in its last bits).
    Vector syntheticLevel{NAN, NAN};
    int gestureSerialCounter = 1;
    GestureManager gestureManager;
    // The clock of the tap rules, in microseconds (the system clock; tests put their own).
    std::function<int64_t()> touchClock;
};
