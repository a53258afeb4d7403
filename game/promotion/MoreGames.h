#pragma once
// MoreGames: the shelf of three game offers on the world map's side panel. The offers are the more-games banner
// system's banners with a valid picture, rotated by weight from one build to the next, with three fixed offers for
// our other games filling empty places. A banner's picture is decoded on the picture worker at the size its card
// shows it and takes its place when it lands. Made by the map (autoreleased); main thread.

#include "common/classes/EventBus/EventBus.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/render/OutsidePicture.h"

#include <string>
#include <vector>

class BaseBanner;

class MoreGames : public BaseElement {
public:
    // The side panel's texture and the offer buttons' element tree.
    static constexpr int IMAGE_SIDE = 131;
    static constexpr int TREE_OFFER = 40;
    static constexpr int PLACES = 3;
    static constexpr const char* LAST_SHOWN_WEIGHT = "PREFS_MORE_GAMES_LAST_SHOWN_WEIGHT";
    static constexpr const char* STORE_LINK = "lk:app:";

    struct Description {
        int id = -1;
        std::string text;
        std::string url;
        BaseElement* picture = nullptr; // retained while the description is on the shelf
        int frameQuad = 0;
    };

    // The banners for the places, in shelf order, from the valid banners in the system's order (ascending
    // weight): with four or more, the rotation past lastWeight (updated); with fewer, all of them.
    static std::vector<BaseBanner*> chooseBanners(const std::vector<BaseBanner*>& valid, int& lastWeight);
    // The texts of the fixed offers that fill the places after the banners (a fixed text equal to a banner's is
    // passed over).
    static std::vector<int> chooseFixedOffers(const std::vector<std::string>& bannerTexts);

    static MoreGames* create();
    MoreGames* init() override;
    void dealloc() override;
    const char* className() const override { return "MoreGames"; }

    // Builds or rebuilds the whole shelf (the choice runs again).
    void createVisuals();
    // Every offer on the shelf reported as shown.
    void onShown();
    // What a press of the offer does: reported, then the store or the link opened.
    static void press(const Description& offer);

    std::vector<Description> descriptions;

private:
    void clearDescriptions();
    SubscriptionHandle languageSubscription;
    // The banner pictures on their way to the cards on the shelf.
    std::vector<OutsidePicture::Ticket> pictureTickets;
};
