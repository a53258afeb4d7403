#pragma once
// Curtains: the two dark bars that close in over the top and the bottom of the screen while a hint replay plays,
// and open again when it ends. Two halves of the firefly tree's curtain scenes, the top one mirrored; they update
// and draw only while active (from closing until they have opened). The scene owns them for the level's lifetime.

#include "game/world/scene/SceneRoles.h"

class FlashAnimation;

class Curtains : public SceneCurtains {
public:
    static constexpr int kTreeResource = 9;
    static constexpr int kCloseTimeline = 4;
    static constexpr int kOpenTimeline = 5;

    const char* className() const override { return "Curtains"; }
    Curtains* init() override;
    void dealloc() override;
    void update(float dt) override;
    void draw() override;
    void close() override;
    void open() override;

    FlashAnimation* top = nullptr;
    FlashAnimation* bottom = nullptr;
};
