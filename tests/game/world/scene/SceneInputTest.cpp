// The scene's tap rules, on a fixed touch clock: finger 0 going down again within 250 ms of its last touch down is a
// double tap; coming up within 250 ms of its last touch down and less than 50 design pixels from where it went down
// is a single tap. Other fingers make no taps.

#include "tests/game/world/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Taps : public GestureListener {
public:
    void onDoubleTap(float x, float y, int) override { heard.push_back("double"); }
    void onSingleTap(float x, float y, int) override { heard.push_back("single"); }
    std::vector<std::string> heard;
};

struct Touch {
    bool down;
    int64_t microseconds;
    float x, y;
    int finger = 0;
};

struct TapCase {
    const char* what;
    std::vector<Touch> touches;
    std::vector<std::string> heard;
};

} // namespace

TEST(SceneInput, TapsFollowTheTimeAndDistanceOfFingerZero) {
    const TapCase cases[] = {
        {"a quick tap", {{true, 0, 100, 100}, {false, 100000, 110, 100}}, {"single"}},
        {"held to the limit", {{true, 0, 100, 100}, {false, 250000, 100, 100}}, {}},
        {"moved too far", {{true, 0, 100, 100}, {false, 1000, 150, 100}}, {}},
        {"tapped twice",
         {{true, 0, 100, 100}, {false, 1000, 100, 100}, {true, 249999, 100, 100}, {false, 250999, 100, 100}},
         {"single", "double", "single"}},
        {"tapped twice slowly",
         {{true, 0, 100, 100}, {false, 1000, 100, 100}, {true, 250000, 100, 100}, {false, 251000, 100, 100}},
         {"single", "single"}},
        {"another finger", {{true, 0, 100, 100, 1}, {false, 1000, 100, 100, 1}}, {}},
        {"a finger the scene ignores", {{true, 0, 100, 100, SceneInput::kMaxFingers}}, {}},
    };
    worldtest::WorldEnvironment env;
    env.setUp();
    for (const TapCase& c : cases) {
        GameScene* scene = env.newScene();
        Taps taps;
        scene->input.gestureManager.insert(&taps);
        int64_t now = 0;
        scene->input.touchClock = [&now] { return now; };
        for (const Touch& t : c.touches) {
            now = t.microseconds;
            t.down ? scene->processTouchDown(t.x, t.y, t.finger) : scene->processTouchUp(t.x, t.y, t.finger);
        }
        EXPECT_EQ(taps.heard, c.heard) << c.what;
        scene->input.gestureManager.erase(&taps);
    }
    env.tearDown();
}
