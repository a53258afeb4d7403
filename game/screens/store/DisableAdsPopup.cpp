/*
 * Assembles the ad-removal offer and hides the offers the player pressed once the store credits
 * the purchase. create builds the popup without showing it; its button runs buy, which registers
 * the shared observer with the store, records the popup and starts the purchase. The store's later
 * call to onDisableAdsPurchased hides everything recorded, and until then a pressed popup stays in
 * the list.
 */
#include "game/screens/store/DisableAdsPopup.h"

#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/Strings.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/Pyx3Popup.h"

#include <algorithm>

Pyx3Popup* DisableAdsPopup::create(DisableAdsPopupKind kind) {
    BaseElement* holder = BaseElement::create();
    holder->height = kPictureHeight;
    if (Image* picture = Image::createWithQuad(kPicture)) {
        holder->width = picture->width;
        // A picture taller than its place would climb over the text above it.
        holder->height = std::max(holder->height, picture->height);
        picture->setAnchors(HCENTER | BOTTOM, HCENTER | BOTTOM);
        holder->addChild(picture);
    }
    TextBuilder text(nullptr);
    text.stringId = stringIdOf(kText);
    text.highlighted = true;
    text.boxSize = Vector(getQuadSize(Pyx3Popup::kContentPivot).x, 200);

    PopupBuilder builder;
    builder.addElement(text.build());
    builder.addElement(holder);
    Pyx3Popup::ButtonParameters buy;
    buy.caption.reset(KaF::TextServices::current().getString(stringIdOf(kButtonText)));
    buy.setting = BH::LONG;
    buy.handler = [](Pyx3Popup* popup) { DisableAdsPopup::buy(popup); };
    builder.addButton(buy);
    builder.closeButton = true;
    Pyx3Popup* popup = builder.build();
    // The preference is written as soon as the popup is built, whether or not the caller then
    // shows it.
    if (kind == DisableAdsPopupKind::AfterFirstInterstitial && Preferences::instance) {
        Preferences::instance->setBooleanForKey(
            true, KaString::createWithAscii("PREFS_ADNET_DISABLE_ADS_POPUP_SHOWN_AFTER_FIRST_INTERSTITIAL"), false);
    }
    return popup;
}

void DisableAdsPopup::buy(Pyx3Popup* popup) {
    DisableAdsObserver& observer = DisableAdsObserver::instance();
    // Added at every press: the first notification empties the tracked set, so repeats are harmless.
    Store::instance()->addObserver(&observer);
    // Tracked before the purchase starts, so a credit arriving from inside that call already finds
    // the popup in the list.
    observer.track(popup);
    Store::instance()->purchaseDisableAds();
}

DisableAdsObserver& DisableAdsObserver::instance() {
    static DisableAdsObserver observer;
    return observer;
}

void DisableAdsObserver::track(Pyx3Popup* popup) {
    // Null and an already tracked popup are skipped, so two presses on one offer leave one entry.
    if (popup && std::none_of(popups.begin(), popups.end(), [popup](const auto& p) { return p.get() == popup; })) {
        popups.emplace_back(popup);
    }
}

void DisableAdsObserver::onDisableAdsPurchased() {
    std::vector<utility::shared<Pyx3Popup>> closing;
    // The list is emptied before the first hide, so a track or a second notification during the
    // loop works on a fresh list while the local one keeps these popups alive.
    closing.swap(popups);
    for (const auto& popup : closing) {
        popup->hide();
    }
}
