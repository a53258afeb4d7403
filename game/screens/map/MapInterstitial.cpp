#include "game/screens/map/MapInterstitial.h"

#include "game/ads/Pyx3InterstitialSystem.h"
#include "game/screens/map/MapView.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/helpers/Banners/BaseBanner.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/ElementHelpers.h"

namespace {

// The close button's cross.
constexpr int QUAD_CLOSE_CROSS = quadId(91, 17);
// The close button takes touches this far around it.
constexpr float CLOSE_TOUCH_MARGIN = 15.0f;

} // namespace

MapInterstitialOwner& MapInterstitialOwner::shared() {
    static MapInterstitialOwner owner;
    return owner;
}

void MapInterstitialOwner::interstitialActionPressed(BaseBanner* banner) {
    if (banner && !banner->url.empty()) {
        utility::openURL(KaString::createWithUtf8(banner->url.c_str()));
    }
    Pyx3InterstitialSystem::logInterstitialEvent(banner, Pyx3InterstitialSystem::LOG_PRESSED,
                                                 BANNER_LOCATION_AFTER_LOAD);
}

void MapInterstitialOwner::interstitialOpened(BaseBanner* banner) {
    Pyx3InterstitialSystem::logInterstitialEvent(banner, Pyx3InterstitialSystem::LOG_SHOWN, BANNER_LOCATION_AFTER_LOAD);
}

Button* MapInterstitialOwner::provideActionButton(BaseBanner* banner) {
    KaString* text = banner ? banner->getString() : nullptr;
    AnimatedButtonEx* button = BH::createButton(BH::LONG_DARK, text ? text : KaString::createWithAscii(""));
    if (button) {
        button->x = 0;
        button->y = SCREEN_OFFSET.y - button->height;
    }
    return button;
}

Button* MapInterstitialOwner::provideCloseButton(BaseBanner*) {
    AnimatedButtonEx* button = BH::createButton(BH::CLOSE, Image::createWithQuad(QUAD_CLOSE_CROSS));
    if (button) {
        const float w = button->width;
        button->x = -0.33f * w;
        button->y = 0.33f * w - SCREEN_OFFSET.y;
        button->setTouchIncreaseLeftRightTopBottom(CLOSE_TOUCH_MARGIN, CLOSE_TOUCH_MARGIN, CLOSE_TOUCH_MARGIN,
                                                   CLOSE_TOUCH_MARGIN);
    }
    return button;
}

namespace MapInterstitial {

bool due() {
    if (MapView::hooks.takeSessionStarted) {
        return MapView::hooks.takeSessionStarted();
    }
    return Pyx3InterstitialSystem::sessionStarted();
}

void tryToShow(MapView* map) {
    if (MapView::hooks.tryAfterloadInterstitial) {
        MapView::hooks.tryAfterloadInterstitial(map);
        return;
    }
    Pyx3InterstitialSystem::tryToShowAfterloadInterstitial(map, &MapInterstitialOwner::shared());
}

} // namespace MapInterstitial
