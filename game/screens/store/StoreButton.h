#pragma once
// StoreButton: an item card of the store popup, drawn by layers cut from the store's flash tree. Each layer has an
// idle, a pressed and a released scene: a touch inside plays the pressed scenes, lifting it (or dragging out) the
// released ones, and lifting it inside runs the press handler. While one card is held no other card takes a touch
// (one lock for all cards, open again when the first layer's release ends). Autoreleased; owned by its parent.

#include "kaframework/visual/BaseElement.h"

#include <functional>
#include <utility>
#include <vector>

class FlashAnimation;

class StoreButton : public BaseElement {
public:
    struct ScenesSet {
        int idle;
        int pressed;
        int released;
    };
    // The sale background's idle scene of the store tree.
    static constexpr int kSaleScene = 12;

    static StoreButton* create(int resource, const std::vector<ScenesSet>& sets, const std::vector<int>& staticScenes);
    const char* className() const override { return "StoreButton"; }

    StoreButton* initWith(int resource, const std::vector<ScenesSet>& sets, const std::vector<int>& staticScenes);
    using BaseElement::init;

    // The lock shared by every card: set from a press until the first layer's release ends.
    static bool& lock();

    std::function<void()> pressHandler;
    bool held = false;
    bool sale = false;
    std::vector<std::pair<FlashAnimation*, int>> pressedScenes;  // children
    std::vector<std::pair<FlashAnimation*, int>> releasedScenes; // children

private:
    void release();
};
