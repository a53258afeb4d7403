/*
 * Turns shell calls into short strings, the name first and then any numbers, so that a test can
 * compare whole sequences. One list holds the different kinds of call, which keeps their order
 * relative to each other. Nothing is passed on to a real application. The test-mode,
 * accelerometer, menu button, gamepad and rebinding calls leave no entry.
 */
#pragma once
// A facade that writes down every call, for the GL view and the shell's tests.

#include "kaframework/core/ApplicationFacade.h"

#include <string>
#include <vector>

namespace brixtest {

class RecordingFacade final : public KaF::ApplicationFacade {
public:
    std::vector<std::string> calls;
    std::vector<float> frameTimes;

    void update(float dt) override {
        // The time goes into a list of its own, so the entry is plain "update" whatever the frame
        // took; the n-th time belongs to the n-th "update".
        frameTimes.push_back(dt);
        calls.push_back("update");
    }
    void draw() override { calls.push_back("draw"); }
    void onPhysicalSizeChanged(float w, float h) override { calls.push_back("size " + size(w, h)); }
    void onApplicationDidFinishLaunching(float w, float h) override { calls.push_back("launch " + size(w, h)); }
    void onApplicationWillTerminate() override { calls.push_back("terminate"); }
    void onApplicationWillResignActive() override { calls.push_back("resign"); }
    void onApplicationDidEnterBackground() override { calls.push_back("background"); }
    void onApplicationWillEnterForeground() override { calls.push_back("foreground"); }
    void onApplicationDidBecomeActive() override { calls.push_back("active"); }
    void onApplicationDidReceiveMemoryWarning() override { calls.push_back("memory"); }
    void onApplicationWillRunInTestMode(std::shared_ptr<KaF::Autotest::TestManager>) override {}
    void onSignificantTimeChange() override { calls.push_back("time"); }
    void onTouchBegan(int id, float x, float y) override { calls.push_back("began " + touch(id, x, y)); }
    void onTouchMoved(int id, float x, float y) override { calls.push_back("moved " + touch(id, x, y)); }
    void onTouchEnded(int id, float x, float y) override { calls.push_back("ended " + touch(id, x, y)); }
    void onTouchCancelled(int id, float x, float y) override { calls.push_back("cancelled " + touch(id, x, y)); }
    void onAccelerometerUpdated(float, float, float) override {}
    bool onHardwareMenuButtonPressed() override { return false; }
    bool onHardwareBackButtonPressed() override {
        calls.push_back("back");
        return true;
    }
    bool onGamepadButtonPressed(int) override { return false; }
    bool onGamepadButtonReleased(int) override { return false; }
    bool onGamepadAxisChanged(int, float) override { return false; }
    void onShouldStartRebinding() override {}

    // The calls that start with prefix, in order.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& c : calls) {
            // Searching backwards from position 0 can match only at the start. An empty prefix
            // matches every call, and "began 1" also finds "began 12 ...", so end an id with a
            // space.
            if (c.rfind(prefix, 0) == 0) {
                found.push_back(c);
            }
        }
        return found;
    }

private:
    static std::string number(float v) {
        std::string s = std::to_string(v);
        // std::to_string gives six decimals: 320 is "320.000000", cut here to "320." and then to
        // "320", while 0.5 ends as "0.5". The point stops the cut, so the zeros of a whole number
        // such as 100 survive.
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') {
            s.pop_back();
        }
        return s;
    }
    static std::string size(float w, float h) { return number(w) + "x" + number(h); }
    // touch(1, 10, 20.5f) gives "1 10,20.5", so a touch that begins is listed as "began 1
    // 10,20.5".
    static std::string touch(int id, float x, float y) {
        return std::to_string(id) + " " + number(x) + "," + number(y);
    }
};

} // namespace brixtest
