/*
 * Connects the promotion code to the screens by filling the hooks of the map view and the store
 * popup with lambdas. Nothing is built at install time: each hook looks its manager up when a
 * screen calls it, so the answer fits that moment. Taking a bonus link is the one path that works
 * the other way, changing a screen that is already shown.
 */
#include "game/screens/promotion/PromotionScreens.h"

#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "game/promotion/MapCrossPromo.h"
#include "game/promotion/MoreGames.h"
#include "game/promotion/SponsorshipManager.h"
#include "game/screens/map/MapView.h"
#include "game/screens/store/StorePopup.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/helpers/Banners/BannerConfiguration.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/View.h"

namespace {

// Refreshes the state before handing the manager out, so no hook answers from a sponsorship state
// computed for an earlier call.
SponsorshipManager* currentSponsorship() {
    SponsorshipManager* m = SponsorshipManager::instance();
    m->updateState();
    return m;
}

} // namespace

void installPromotionScreens() {
    MapView::hooks.sponsorNumber = [] { return static_cast<int>(currentSponsorship()->sponsor); };
    MapView::hooks.needShowMapBonus = [] { return currentSponsorship()->needShowMapBonus(); };
    MapView::hooks.mapBonusShown = [] {
        if (Preferences* p = Preferences::instance) {
            p->setBooleanForKey(true, KaString::createWithAscii(SponsorshipManager::MAP_BONUS_SHOWN_KEY), true);
        }
    };
    // The caller's number picks the element: TIE_IN gets the simple one, any other number the
    // bonus one.
    MapView::hooks.makeSponsorshipContent = [](int sponsor) -> BaseElement* {
        SponsorshipManager* m = currentSponsorship();
        return sponsor == SponsorshipManager::TIE_IN ? m->createSimpleMapElement() : m->createBonusMapElement();
    };
    MapView::hooks.sponsorshipBonusTaken = [] {
        return currentSponsorship()->getPackedBool(Pyx2Preferences::MAP_BONUS_TAKEN);
    };
    MapView::hooks.makeCrossPromo = []() -> BaseElement* {
        BaseBannerSystem* system = BannerSystemManager::sharedInstance()->getBannerSystemWithTypeLocation(
            BANNER_TYPE_CURTAIN, BANNER_LOCATION_MAP_POP_UP);
        // Null stands for no stand at all, both without a banner system and with one that has
        // nothing to show.
        return system && system->hasBannersToShow() ? MapCrossPromoElement::create() : nullptr;
    };
    MapView::hooks.makeMoreGames = []() -> BaseElement* { return MoreGames::create(); };
    // The cast holds only for a shelf that came from makeMoreGames.
    MapView::hooks.moreGamesShown = [](BaseElement* shelf) { static_cast<MoreGames*>(shelf)->onShown(); };
    StorePopup::sponsorElement() = [](bool hintsTab, StorePopup*) {
        return currentSponsorship()->createShopElement(hintsTab, [] { StorePopup::showThanks(true); });
    };
    StorePopup::sponsorshipId() = [] {
        SponsorshipManager* m = currentSponsorship();
        return m->sponsor == SponsorshipManager::NONE ? std::string() : m->sponsorshipId;
    };
}

bool openBonusLink(const std::string& link) {
    SponsorshipManager* m = SponsorshipManager::instance();
    // The link is judged before the screen is touched, so a refused link changes nothing here.
    if (!m->takeBonusFromLink(link)) {
        return false;
    }
    KaF::Application* app = KaF::Application::existingInstance();
    View* root = app ? app->rootView : nullptr;
    // The root view stands in when it has no active view. Without an application or a chest the
    // bonus is still taken and the result is still true; only the redraw is skipped.
    View* screen = root && root->getActiveView() ? root->getActiveView() : root;
    BaseElement* chest = screen ? screen->getChildWithName(KaString::createWithAscii("sponsorship-chest")) : nullptr;
    if (chest) {
        chest->removeAllChildren();
        if (BaseElement* taken = m->createBonusMapElement()) {
            taken->setAnchors(HCENTER | VCENTER);
            chest->addChild(taken);
        }
    }
    return true;
}
