#pragma once
// MapCrossPromoElement: the stand of our other games on a page of the world map, an animated stall whose press
// opens MapCrossPromo. MapCrossPromo: the popup over the screen on top that shows the current banner of the map's
// curtain system with its link button, pages through the banners with two arrows and closes by its button or back.
// Each page's picture is decoded on the picture worker at the size the frame shows it; the page (picture, link
// button, its show) appears when the picture lands.
// Both made autoreleased by their owners (the book, the stand); main thread only.

#include "kaframework/helpers/Banners/CurtainBannerSystem.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/render/OutsidePicture.h"

#include <string>

class AnimatedButtonEx;
class FlashAnimation;
class Image;

class MapCrossPromoElement : public BaseElement, public TimelineDelegate {
public:
    static constexpr int TREE_STAND = 30;
    enum Scene { IDLE = 0, PRESS = 1 };

    static MapCrossPromoElement* create();
    MapCrossPromoElement* init() override;
    const char* className() const override { return "MapCrossPromoElement"; }
    void timelineFinished(Timeline* t) override;

    FlashAnimation* animation = nullptr; // child
};

class MapCrossPromo : public BaseElement, public CurtainBannerSystemDelegate {
public:
    static constexpr int ATLAS_FRAME = 130;
    static constexpr int TREE_BUTTONS = 42;
    static constexpr int TEXT_TITLE = 38;
    static constexpr const char* NO_BUTTON_TEXT = "#hidden";
    static constexpr float BUTTON_Y = -90;
    enum Event { EVENT_SHOWN = 0, EVENT_PRESSED = 1 };

    // Null when the map's curtain system is missing or has nothing to show.
    static MapCrossPromo* create();
    MapCrossPromo* init() override;
    void dealloc() override;
    const char* className() const override { return "MapCrossPromo"; }

    // Asks for the current banner's picture; its page follows when it lands.
    void updateBanner();
    static void logEvent(int event, int bannerId);
    void bannerSystemUpdated(bool canChange) override;
    // Marked for removal (the parent drops it at its next update).
    void close();

    CurtainBannerSystem* system = nullptr; // not retained: the manager keeps it
    Image* image = nullptr;
    BaseElement* container = nullptr;
    BaseElement* actionButton = nullptr;
    BaseElement* frame = nullptr;
    AnimatedButtonEx* nextButton = nullptr;
    AnimatedButtonEx* prevButton = nullptr;

private:
    // What a page shows of its banner, copied when it is asked for.
    struct Page {
        int bannerId = 0;
        std::string url;
        bool hasText = false;
        std::string text;
    };
    void showPage(const Page& page, Image* picture);
    void decorateFrame();
    void fitSideEdges();
    BaseElement* sideEdges[2] = {nullptr, nullptr}; // right, left; children of the frame
    OutsidePicture::Ticket pictureTicket = 0;
};
