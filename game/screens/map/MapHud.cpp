#include "game/screens/map/MapHud.h"

#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/Pyx2View.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/Store/Sources.h"
#include "game/screens/root/BrixRootController.h"
#include "game/screens/root/GameServices.h"
#include "game/screens/root/ViewFactory.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Button.h"
#include "kaframework/widgets/ElementHelpers.h"

MapHud::StoreHooks MapHud::storeHooks;

namespace {

const RGBAColor STARS_COLOUR(255 / 255.0f, 238 / 255.0f, 156 / 255.0f, 1);
const RGBAColor DUST_COLOUR(140 / 255.0f, 255 / 255.0f, 249 / 255.0f, 1);

// The place of a counter: an element of the quad's size and place that holds the counter's text.
BaseElement* counterHolder(int quadId) {
    BaseElement* holder = BaseElement::create();
    holder->setPivotQuadId(quadId);
    holder->setSize(getQuadSize(quadId));
    return holder;
}

void showNumber(BaseElement* holder, int value, const RGBAColor& colour) {
    if (!holder) {
        return;
    }
    KaKeepAlive alive(holder);
    holder->removeAllChildren();
    TextBuilder b(KaString::format("%1", value));
    b.boxSize = Vector(holder->width, holder->height);
    b.colour = colour;
    b.align = LEFT;
    if (KaF::TextElement* text = b.build()) {
        text->setAnchors(LEFT | VCENTER, LEFT | VCENTER);
        holder->addChild(text);
    }
}

Image* pivotImage(int quadId) {
    Image* image = Image::createWithQuad(quadId);
    if (image) {
        image->setPivotQuadId(quadId);
    }
    return image;
}

bool storeEnabled() {
    return GameServices::instance()->isStoreEnabled();
}

} // namespace

MapHud* MapHud::create(Pyx2View* owner) {
    MapHud* hud = kaAllocAndAutorelease<MapHud>();
    return hud->initWith(owner);
}

MapHud* MapHud::initWith(Pyx2View* ownerView) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    setSize(FULLSCREEN);
    setPivotQuadId(kPlateQuad);
    owner = ownerView;
    const bool store = storeEnabled();

    // The counters' plate, in the top left corner.
    starsCounter = counterHolder(kStarsQuad);
    showStars();
    Children plateChildren = {pivotImage(kPlateQuad), starsCounter};
    if (store) {
        dustCounter = counterHolder(kDustQuad);
        showDust();
        plateChildren.push_back(pivotImage(kDustIconQuad));
        plateChildren.push_back(dustCounter);
    }
    BaseElement* plate = EH::createElement(kPlateQuad, plateChildren);
    plate->setAnchors(LEFT | TOP, LEFT | TOP);
    addChild(plate);

    utility::weak<MapHud> self(this);
    dustChanged = sharedEventBus().subscribe<Events::HardCurrencyChanged>([self](Events::HardCurrencyChanged e) {
        if (MapHud* hud = self.get()) {
            showNumber(hud->dustCounter, e.balance, DUST_COLOUR);
        }
    });
    auto everything = [self] {
        if (MapHud* hud = self.get()) {
            hud->showStars();
            hud->showDust();
        }
    };
    progressReset =
        sharedEventBus().subscribe<Events::ProgressReset>([everything](Events::ProgressReset) { everything(); });
    progressRestored = sharedEventBus().subscribe<Events::CloudProgressRestored>(
        [everything](Events::CloudProgressRestored) { everything(); });

    // An invisible button over the stardust counter opens the store on its stardust tab.
    if (store) {
        BaseElement* area = BaseElement::create();
        const Vector size = getQuadSize(kDustIconQuad);
        area->setSize(Vector(size.x * 2, size.y));
        area->setPivotQuadId(kDustIconQuad);
        if (KaButton* button = BH::createKaButton(area)) {
            button->setSize(Vector(area->width, area->height));
            button->addPressHandler([](KaButton*) { openStore(kStardustTab); });
            button->setPivotQuadId(kDustIconQuad);
            dustButton = button;
            PH::setPosition(button, kPlateQuad, LEFT | TOP, kDustIconQuad, LEFT | VCENTER);
            button->setAnchors(LEFT | VCENTER, LEFT | TOP);
            plate->addChild(button);
        }
    }

    // The settings button, and beside it the shop button with the sale badge, in the top right corner.
    AnimatedButtonEx* settings = Factory::createSmallAnimatedButtonExWithQuadBidDelegate(kSettingsQuad, 0, nullptr);
    // The small buttons' tree gives every one a touch zone as wide as a long button's: the gear and the shop beside it
    // take touches over their own pictures only, else each covers most of the other.
    auto touchOverPicture = [](BaseElement* button, int quad) {
        const Vector size = getQuadSize(quad);
        if (size.x > 0 && size.y > 0) {
            button->setSize(size);
        }
    };
    if (settings) {
        touchOverPicture(settings, kSettingsQuad);
        settings->setPivotQuadId(kSettingsPlaceQuad);
        settings->addPressHandler([self](Button*) {
            MapHud* hud = self.get();
            if (Pyx2View* view = hud ? hud->owner.get() : nullptr) {
                view->showView(0);
            }
        });
        settingsButton = settings;
    }
    BaseElement* rightGroup = EH::createElement(kSettingsPlaceQuad, {});
    if (store) {
        AnimatedButtonEx* shop = Factory::createSmallAnimatedButtonExWithQuadBidDelegate(kShopQuad, 0, nullptr);
        if (shop) {
            touchOverPicture(shop, kShopQuad);
            shop->setPivotQuadId(kShopPlaceQuad);
            shop->addPressHandler([](Button*) { openStore(kHintsTab); });
            shopButton = shop;
        }
        Image* glow = pivotImage(kBadgeQuad);
        if (glow) {
            glow->blendingMode = BLENDING_ALPHA_ADDITIVE;
        }
        saleBadge = EH::createElement(kBadgeQuad, {glow, pivotImage(kBadgeMarkQuad)});
        saleBadge->setPivotQuadId(kBadgePlaceQuad);
        saleBadge->scaleToFitSize(getQuadSize(kBadgePlaceQuad), false, true);
        refreshSaleBadge();
        // The check runs on the badge's holder: a hidden badge is not updated, so it could never come back.
        BaseElement* shopPlace = EH::createElement(kShopQuad, {shop, saleBadge});
        shopPlace->scheduleCommand(
            kBadgeRefresh,
            [self] {
                if (MapHud* hud = self.get()) {
                    hud->refreshSaleBadge();
                }
            },
            true);
        EH::addElements(rightGroup, {shopPlace});
    }
    // The gear comes last so that it takes the touches on it first: the shop button's touch zone is wider than its
    // picture and reaches over the gear.
    EH::addElements(rightGroup, {settings});
    rightGroup->setAnchors(RIGHT | TOP, RIGHT | TOP);
    addChild(rightGroup);
    return this;
}

void MapHud::showStars() {
    showNumber(starsCounter, StateHelper::getTotalCollectedStars(), STARS_COLOUR);
}

void MapHud::showDust() {
    if (dustCounter) {
        showNumber(dustCounter, SecureProps::SS_STARDUST.get(), DUST_COLOUR);
    }
}

void MapHud::refreshSaleBadge() {
    if (saleBadge) {
        saleBadge->setEnabled(storeHooks.saleRunning && storeHooks.saleRunning());
    }
}

void MapHud::openStore(int tab) {
    if (storeHooks.showStore) {
        storeHooks.showStore(tab, Sources::MAP);
    } else {
        KaLog::info("map: the store popup (tab %d, from \"%s\") is not installed", tab, Sources::MAP.c_str());
    }
}

void MapHud::xmlLoaderFinished(XMLNode* root, KaString*, bool ok) {
    if (!root || !ok) {
        return;
    }
    if (BrixRootController* controller = BrixRootController::shared()) {
        controller->loadView(-1, nullptr, ViewFactory::createGameView());
    }
}
