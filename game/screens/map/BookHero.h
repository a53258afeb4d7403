#pragma once
// BookHero: what the pack page needs of the hero standing on it. The map hero implements it; the map hands the
// page a maker for it (Book::heroMaker) before the page is built, so the page never depends on how the hero is
// drawn. The page owns its hero through the element tree.

#include "kaframework/ios/Vector.h"
#include "kaframework/visual/BaseElement.h"

#include <cstdint>
#include <functional>

class FlashAnimation;

class BookHero : public BaseElement {
public:
    const char* className() const override { return "BookHero"; }

    // Jumps to the point (the page's coordinates). A hungry hero calls onHungryTap instead; a hero still jumping
    // ignores the call; a hero already there calls onJumpFinished at once.
    virtual void jumpTo(const Vector& target) = 0;
    // Whether a jump is under way: the hero's own timeline 0 moves it.
    virtual bool isJumping() { return isTimelineAtIndexPlaying(0); }

    FlashAnimation* animation = nullptr; // child
    int32_t hungry = 0;                  // 1 while the hero is hungry
    std::function<void(BookHero*)> onJumpFinished;
    std::function<void(BookHero*)> onHungryTap;
};
