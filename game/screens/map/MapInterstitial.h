#pragma once
// MapInterstitial: the map's side of the after-load house interstitial. Its owner opens the banner's link on an
// action, reports shows and presses with the map's location, and gives the interstitial a long dark button with
// the banner's text and a close button. The map tries once per session, after it loads, unless its hooks say
// otherwise. Main thread only.

#include "kaframework/helpers/Banners/InterstitialBanner.h"

class MapView;

class MapInterstitialOwner : public InterstitialBannerDelegate {
public:
    // The one owner of the map's interstitials (they outlive no map: they are the map's children).
    static MapInterstitialOwner& shared();

    void interstitialActionPressed(BaseBanner* banner) override;
    void interstitialCancelPressed(BaseBanner*) override {}
    void interstitialOpened(BaseBanner* banner) override;
    void interstitialClosed(BaseBanner*) override {}
    Button* provideActionButton(BaseBanner* banner) override;
    Button* provideCloseButton(BaseBanner* banner) override;
};

namespace MapInterstitial {

// A session began and the map has not tried yet.
bool due();
// The once-per-session attempt over the map.
void tryToShow(MapView* map);

} // namespace MapInterstitial
