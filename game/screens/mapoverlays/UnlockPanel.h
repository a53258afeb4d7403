#pragma once
// UnlockPanel: the overlay on the page of a locked pack. It tells how many stars open the pack by themselves and,
// while the store is enabled, offers this pack or all packs for stardust (not enough stardust opens the store on its
// stardust tab). After an unlock it fades out in kExitTime, then runs its done callback and leaves. It follows the
// book as the map scrolls. Made by the map through MapView::hooks (installMapOverlays); main thread only.

#include "kaframework/utility/shared.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/QuadHelpers.h"

#include <functional>

class Book;

class UnlockPanel : public BaseElement {
public:
    static constexpr int kMapAtlas = 124;
    static constexpr int kBase = quadId(kMapAtlas, 113);
    static constexpr int kTitleBox = quadId(kMapAtlas, 114);
    static constexpr int kBackdrop = quadId(kMapAtlas, 115);
    static constexpr int kAllPacksPlace = quadId(kMapAtlas, 116);
    static constexpr int kOnePackPlace = quadId(kMapAtlas, 117);
    static constexpr int kPriceTag = quadId(kMapAtlas, 118);
    static constexpr int kPriceBox = quadId(kMapAtlas, 119);
    static constexpr int kStarsPlate = quadId(kMapAtlas, 120);
    static constexpr int kStarIcon = quadId(kMapAtlas, 121);
    static constexpr int kStarsBox = quadId(kMapAtlas, 122);
    static constexpr int kPriceTagPivot = quadId(91, 20);
    static constexpr int kTitleText = 594;
    static constexpr int kOnePackText = 596;
    static constexpr int kAllPacksText = 597;
    static constexpr int kUnlockSound = 316;
    static constexpr float kExitTime = 2.0f;
    // The name the map finds the active panel by.
    static constexpr const char* kName = "unlock_panel";

    // Autoreleased; the book is followed while it lives (the map owns both).
    static UnlockPanel* create(int pack, Book* book, std::function<void()> done);

    const char* className() const override { return "UnlockPanel"; }

    // The presses of the two buttons: false when the stardust did not cover the price (the store was asked).
    bool unlockThisPack();
    bool unlockAllPacks();
    // Starts the exit: no more touches, the name cleared, a fade, then done and removal.
    void hideBase(BaseElement* base);

    int pack = 0;
    std::function<void()> done;
    utility::weak<Book> book;
    BaseElement* base = nullptr;           // child
    BaseElement* starsBlock = nullptr;     // in the base
    BaseElement* onePackButton = nullptr;  // in the base, or null without the store
    BaseElement* allPacksButton = nullptr; // in the base, or null without the store

private:
    bool unlock(int price, const char* source, const char* type, bool all);
};
