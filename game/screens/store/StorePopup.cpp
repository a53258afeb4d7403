/*
 * Runs the store: one tab of cards from the server configuration, two counters, and the thanks
 * animation after a purchase. show asks for product data, builds the popup through initWith,
 * pushes it on the active screen and then credits a waiting purchase, by which time the popup
 * observes the store. createItem makes a card through createBaseItem, and replaceCard swaps it
 * when its sale runs out. A tab switch opens a second popup and marks the first for removal, so a
 * shared pointer tells which is current. showThanks needs no open store and can wait for the map.
 */
#include "game/screens/store/StorePopup.h"

#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/Pyx2View.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/ServerConfig/SaleConfiguration.h"
#include "common/classes/Local/General/ServerConfig/ServerTime.h"
#include "common/classes/Local/General/ServerConfig/StoreConfiguration.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/ViewIds.h"
#include "common/classes/Local/Helpers/TextHelpers.h"
#include "common/classes/Local/Store/Sources.h"
#include "game/screens/store/StoreButton.h"
#include "kaframework/core/Application.h"
#include "kaframework/core/ResourceMgr.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/platform/LocalStore.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/ios/KaKeepAlive.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/media/SoundMgr.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/FxFactory.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/KaParticleSystem.h"
#include "kaframework/visual/RectangleElement.h"
#include "kaframework/visual/Timeline.h"
#include "kaframework/visual/View.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Boxes.h"
#include "kaframework/widgets/Button.h"
#include "kaframework/widgets/ScrollableContainer.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// These are the easing values given to the key frames below. The immediate one goes with frames at
// time 0, which set a timeline's starting value.
constexpr uint8_t kStorePopupImmediate = 1;
constexpr uint8_t kStorePopupEaseIn = 2;
constexpr uint8_t kStorePopupEaseOut = 3;
constexpr uint8_t kStorePopupEaseInOut = 4;
constexpr int kTapSoundA = 290;
constexpr int kTapSoundB = 291;
constexpr int kThanksSound = 317;
const RGBAColor kQuantityColour(238 / 255.0f, 235 / 255.0f, 191 / 255.0f, 1);
const RGBAColor kTimerColour(47 / 255.0f, 70 / 255.0f, 124 / 255.0f, 1);
const RGBAColor kThanksColour(217 / 255.0f, 43 / 255.0f, 42 / 255.0f, 1);
const RGBAColor kWhiteText(1, 1, 1, 1);
// The sale's bonus, dark on its light red band.
const RGBAColor kFreeColour(110 / 255.0f, 16 / 255.0f, 24 / 255.0f, 1);

// The texts of each tab: header, description.
constexpr int kHeaderText[2] = {576, 580};
// Indexed directly by the popup's tab, as is kHeaderText, so the Tab values used must stay 0 and 1
// and both arrays must keep the same order.
constexpr int kDescriptionText[2] = {577, 581};

// The clock the sales are judged by.
int64_t storeNow() {
    return brix::Time::systemNow();
}

KaString* utf8(const std::string& s) {
    return KaString::createWithUtf8(s.c_str());
}

// Callers give either a ready string with stringId -1, or a null string with the id of a localised
// text. The box quad decides the size the text is fitted to, and the optional name lets the
// element be found again later, as the sale timer is.
KaF::TextElement* storeText(KaString* s, int stringId, int box, RGBAColor colour, const char* name = nullptr) {
    TextBuilder b(s);
    b.stringId = stringId;
    b.fitQuad = box;
    b.colour = colour;
    b.secondColour = colour;
    if (name) {
        b.name.reset(KaString::createWithAscii(name));
    }
    return b.build();
}

void playTap() {
    // Picks one of the two tap sounds at random for each tap.
    playSound(std::rand() % 2 == 0 ? kTapSoundA : kTapSoundB, 0, 1.0f);
}

// Colour and scale run side by side, two frames for each, which fills the four reserved. Both end
// after kFadeTime, the delay close uses before it removes the popup.
Timeline* fadeScaleTimeline(RGBAColor from, RGBAColor to, Vector scaleFrom, Vector scaleTo, uint8_t easing) {
    Timeline* t = Timeline::createWithMaxKeyFrames(4);
    t->addKeyFrame(KeyFrame::makeColor(from, kStorePopupImmediate, 0));
    t->addKeyFrame(KeyFrame::makeColor(to, easing, StorePopup::kFadeTime));
    t->addKeyFrame(KeyFrame::makeScale(scaleFrom.x, scaleFrom.y, kStorePopupImmediate, 0));
    t->addKeyFrame(KeyFrame::makeScale(scaleTo.x, scaleTo.y, easing, StorePopup::kFadeTime));
    return t;
}

Timeline* colourTimeline(RGBAColor from, RGBAColor to, uint8_t easing) {
    Timeline* t = Timeline::createWithMaxKeyFrames(2);
    t->addKeyFrame(KeyFrame::makeColor(from, kStorePopupImmediate, 0));
    t->addKeyFrame(KeyFrame::makeColor(to, easing, StorePopup::kFadeTime));
    return t;
}

// Disabled at once, enabled again after the seconds by a command of its parent (nothing when it has none).
void delayElement(BaseElement* element, float seconds) {
    if (!element) {
        return;
    }
    element->setEnabled(false);
    BaseElement* parent = element->parent;
    // The re-enabling needs a parent that can run the command. With no parent, or one whose retain
    // count is 0, the element is enabled again at once, because otherwise it would stay disabled
    // for good. Callers therefore add the element to its parent first.
    if (!parent || parent->retainCount == 0) {
        element->setEnabled(true);
        return;
    }
    // The command belongs to the parent and may run after the element has been removed, so the
    // element is held weakly.
    utility::weak<BaseElement> held(element);
    parent->scheduleCommand(seconds, [held] {
        if (BaseElement* e = held.get()) {
            e->setEnabled(true);
        }
    });
}

// Falls back to the shared null sale when there is no configuration, so callers can read the
// result without a null test. It is a reference into the configuration: copy what must outlive a
// new parse.
const Sale& saleOf(const CatalogueItem& item) {
    Configuration* config = Configuration::instance();
    return config && config->sales ? config->sales->sale(item.id) : SaleConfiguration::nullSale;
}

// The discount adds to the amount received and does not lower the price: 10 at a discount of 50
// gives 15. Fractions are cut off, so 10 at 25 gives 12.5 and returns 12. A product of zero or
// less gives 0, and the cap of 2,000,000,000 keeps the conversion inside the range of a 32-bit
// int.
int creditedWith(int amount, int discount) {
    const float value = static_cast<float>(amount) * (static_cast<float>(discount) / 100.0f + 1.0f);
    return value > 0 ? static_cast<int>(std::min(value, 2.0e9f)) : 0;
}

// Returns null when the counter's tree cannot be made; setCounter and counterBurst both accept
// that. A counter that is not enabled is still built in full, so its number can be kept up to
// date.
BaseElement* counterElement(int icon, int value, const char* name, bool enabled) {
    FlashAnimation* counter = FlashAnimation::createWithScenes(StorePopup::kCounterTree, 0, 1, 2);
    if (!counter) {
        return nullptr;
    }
    counter->scaleToFitSize(getQuadSize(StorePopup::kCounterPlace), false, true);
    counter->setPivotQuadId(StorePopup::kCounterPlace);
    counter->setName(KaString::createWithAscii(name));
    if (BaseElement* place = counter->getChildWithName(KaString::createWithAscii("_icon"))) {
        if (Image* image = Image::createWithQuad(icon)) {
            image->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
            image->scaleToFitSize(Vector(place->width, place->height), false, true);
            place->addChild(image);
        }
    }
    if (BaseElement* text = counter->getChildWithName(KaString::createWithAscii("_text"))) {
        // Whatever the scene holds in its text slot is cleared, so the number does not lie over
        // it.
        text->removeAllChildren();
        if (KaF::TextElement* number =
                storeText(utf8(std::to_string(value)), -1, StorePopup::kCounterText, kWhiteText)) {
            number->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
            text->addChild(number);
        }
    }
    // Scene 1 runs from the start; counterBurst later stops it and plays scene 2.
    counter->playTimeline(1);
    counter->setEnabled(enabled);
    return counter;
}

// The number is rebuilt as a new text element in the same slot. A null counter, or one without
// that slot, is left alone.
void setCounter(BaseElement* counter, int value) {
    BaseElement* text = counter ? counter->getChildWithName(KaString::createWithAscii("_text")) : nullptr;
    if (!text) {
        return;
    }
    text->removeAllChildren();
    if (KaF::TextElement* number = storeText(utf8(std::to_string(value)), -1, StorePopup::kCounterText, kWhiteText)) {
        number->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        text->addChild(number);
    }
}

// Adds the particle effect at the counter's icon and restarts the counter on scene 2. The running
// scene is stopped first so that the two do not play over each other.
void counterBurst(BaseElement* counter, FxFactory::Fxname effect) {
    if (!counter) {
        return;
    }
    if (BaseElement* icon = counter->getChildWithName(KaString::createWithAscii("_icon"))) {
        if (BaseElement* fx = FxFactory::shared()->createCenteredFx(effect, icon, icon, true)) {
            icon->addChild(fx);
        }
    }
    counter->stopAllTimelines();
    counter->playTimeline(2);
}

BaseElement* saleBadge(int place) {
    Image* glow = Image::createWithQuad(StorePopup::kBadge);
    if (glow) {
        // Additive blending makes the glow brighten what lies under it instead of covering it.
        glow->blendingMode = BLENDING_ALPHA_ADDITIVE;
    }
    BaseElement* badge = EH::createElement(StorePopup::kBadge, {glow, Image::createWithQuad(StorePopup::kBadgeMark)});
    if (badge) {
        badge->setPivotQuadId(place);
        badge->setSize(getQuadSize(StorePopup::kBadge));
    }
    return badge;
}

// Placed by its pivot quad against the parent's, corner to corner, then added.
void pivotInto(BaseElement* parent, BaseElement* child) {
    if (!child) {
        return;
    }
    // Only a child without a parent anchor gets the corner anchors, so one whose anchors were set
    // earlier keeps them.
    if (child->parentAnchor == ANCHOR_NONE) {
        child->setAnchors(LEFT | TOP, LEFT | TOP);
    }
    parent->addPivotChild(child);
}

// Looks at the card's direct children and does not descend into the flash layers, where the same
// name can occur. lastIndex is itself a valid index, hence the <=, and a missing child array or an
// empty slot is passed over.
BaseElement* cardChildNamed(BaseElement* card, const char* name) {
    KaArray<BaseElement>* children = card->getChildren();
    for (int i = 0; children && i <= children->lastIndex; ++i) {
        BaseElement* child = children->items[i];
        if (child && child->name && child->name->getUtf8() == name) {
            return child;
        }
    }
    return nullptr;
}

// A plain pointer that owns nothing: initWith sets it and dealloc clears it, so it does not
// outlive the popup it names.
StorePopup*& currentPopup() {
    static StorePopup* popup = nullptr;
    return popup;
}

} // namespace

// Empty until other code assigns a maker, so it has to be tested before it is called, as initWith
// does. The same holds for sponsorshipId below.
std::function<BaseElement*(bool, StorePopup*)>& StorePopup::sponsorElement() {
    static std::function<BaseElement*(bool, StorePopup*)> maker;
    return maker;
}

std::function<std::string()>& StorePopup::sponsorshipId() {
    static std::function<std::string()> reader;
    return reader;
}

StorePopup* StorePopup::current() {
    return currentPopup();
}

// Does nothing while the store is disabled. The product data is requested before a screen is
// looked for, and the popup is built completely before it is pushed, so a failed initWith leaves
// the screen unchanged.
void StorePopup::show(Tab tab, const std::string& source, bool animated) {
    if (!StoreHelper::isStoreEnabled()) {
        return;
    }
    Store::instance()->requestProductsData();
    View* view = PH::innermostActiveView();
    // The cast gives null both when there is no active view and when that view is not a Pyx2View;
    // either way the store is not opened.
    auto* screen = dynamic_cast<Pyx2View*>(view);
    if (!screen) {
        KaLog::error("Store: no screen to open the store on");
        return;
    }
    StorePopup* popup = kaAllocAndAutorelease<StorePopup>();
    if (!popup->initWith(tab, source, animated)) {
        return;
    }
    screen->pushPopup(popup);
    if (Store::instance()->isPending()) {
        // Held while the waiting purchase is credited now; one that cannot be yet releases it, so the store still
        // closes.
        Store::instance()->acquireOverlay();
        Store::instance()->creditPendingPurchase();
    }
}

StorePopup* StorePopup::initWith(Tab t, const std::string& source, bool animated) {
    if (!BaseElement::init()) {
        return nullptr;
    }
    tab = t;
    // Set before anything is built. On a tab switch the new popup takes this place while the old
    // one still exists, which is why dealloc compares before it clears.
    currentPopup() = this;
    setAnchors(LEFT | TOP);
    setSize(Vector(640, 960));

    if (Image* picture = Image::createWithQuad(kBackground)) {
        picture->setAnchors(HCENTER | TOP);
        addChild(picture);
        background = picture;
    }
    dim = EH::createRectangle(FULLSCREEN, RGBAColor(0, 0, 0, 0.5f));
    dim->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    addChild(dim);
    if (animated) {
        // The start colour is set by hand as well as in the timeline, so the dim is not drawn at
        // half black before the timeline first runs. A tab switch passes animated as false and
        // shows it at full strength at once.
        dim->color = RGBAColor(0, 0, 0, 0);
        dim->addTimelinewithID(colourTimeline(RGBAColor(0, 0, 0, 0), RGBAColor(0, 0, 0, 0.5f), kStorePopupEaseOut), 0);
        dim->playTimeline(0);
    }

    window = BaseElement::create();
    window->setSize(FULLSCREEN);
    window->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    addChild(window);
    ScreenSizeMgr::follow(this, [this] { fillScreen(); });
    Image* frame = Image::createWithQuad(kFrame);
    if (!frame) {
        KaLog::error("Store: the store's pictures are not loaded");
        return this;
    }
    // Children are placed by their pivot quads against the frame's; the frame at its own place in the design.
    frame->setPivotQuadId(kFrame);
    const Vector frameAt = getQuadOffset(kFrame);
    frame->x = frameAt.x;
    frame->y = frameAt.y;
    window->addChild(frame);
    if (animated) {
        window->color = RGBAColor(1, 1, 1, 0);
        // Begins at scale 0 and fully transparent and grows to full size within kFadeTime; close
        // plays the reverse.
        window->setScale(0.0f);
        window->addTimelinewithID(fadeScaleTimeline(RGBAColor(1, 1, 1, 0), RGBAColor(1, 1, 1, 1), Vector(0, 0),
                                                    Vector(1, 1), kStorePopupEaseOut),
                                  0);
        window->playTimeline(0);
    }

    FlashAnimation* bottomBanner = FlashAnimation::createWithScenes(kTree, 22);
    if (bottomBanner) {
        bottomBanner->playTimeline(22);
        bottomBanner->setPivotQuadId(kBannerBox);
        frame->addPivotChild(bottomBanner);
    }

    // The frame's pivot quad puts its origin on the design's, so a piece placed by hand takes its quad's place as is.
    // Behind the tab header, from the tabs' top down to the board: the board's own cross-section, so that the screen
    // under the store does not show between and beside the tabs.
    if (Image* backing = Image::createWithQuad(kBoard)) {
        const Vector boardPlace = getQuadOffset(kBoard);
        const float top = std::min(getQuadOffset(kOpenTab).y, getQuadOffset(kClosedTab).y);
        backing->setRotationCenter(TOP);
        // Stretched from its top edge, so that it grows downwards only. With the board at 200, the
        // tabs' top at 120 and a picture 10 high, the factor is (200 - 120 + 1) / 10 = 8.1, which
        // makes it 81 high: the gap of 80 and one unit of overlap with the board. The lower bound
        // of 1 keeps a zero height from dividing.
        backing->setScale(Vector(1, (boardPlace.y - top + 1) / std::max(1.0f, backing->height)));
        backing->x = boardPlace.x;
        backing->y = top;
        frame->addChild(backing);
    }

    // The tab header: the open tab's plate and the other tab's button, swapped on the stardust tab.
    utility::weak<StorePopup> self(this);
    Image* openTab = Image::createWithQuad(kOpenTab);
    Image* closedTabFace = Image::createWithQuad(kClosedTab);
    if (openTab && closedTabFace) {
        KaButton* other = BH::createKaButton(closedTabFace);
        const Vector openPlace = getQuadOffset(kOpenTab);
        const Vector closedPlace = getQuadOffset(kClosedTab);
        // On the money tab the two places are exchanged: the open plate goes where the closed
        // tab's quad lies and the button takes the open one's place.
        const bool money = tab == MONEY;
        openTab->x = money ? closedPlace.x : openPlace.x;
        openTab->y = money ? closedPlace.y : openPlace.y;
        frame->addChild(openTab);
        if (other) {
            other->x = money ? openPlace.x : closedPlace.x;
            other->y = money ? openPlace.y : closedPlace.y;
            other->addPressHandler([self](KaButton*) {
                StorePopup* s = self.get();
                if (!s) {
                    return;
                }
                // Marking the popup for removal and opening another may release it, yet its tab is
                // still read in the next call, so it is kept alive for the whole handler.
                KaKeepAlive alive(s);
                // Marked directly instead of going through close, so a tab switch plays no fade
                // and posts no StoreWillClose. The old popup still posts StoreClosed when it is
                // deallocated.
                s->markedForRemoval = true;
                show(s->tab == HINTS ? MONEY : HINTS, Sources::TABSWITCH, false);
                playTap();
            });
            frame->addChild(other);
            tabButton = other;
        }
        for (int which : {HINTS, MONEY}) {
            Image* icon = Image::createWithQuad(which == HINTS ? kHintsIcon : kDustIcon);
            if (!icon) {
                continue;
            }
            // The large icon shrunk into its place, which stands clear of the board over the tabs' feet.
            const int place = quadId(kAtlas, which == HINTS ? 66 : 67);
            BaseElement* holder = BaseElement::create();
            holder->setSize(getQuadSize(place));
            holder->setPivotQuadId(place);
            icon->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
            icon->scaleToFitSize(getQuadSize(place), false, true);
            // The icon of the tab that is not open is drawn at 0.8 of its fitted size and 5 units
            // lower, which sets it back from the open one.
            if (which != tab) {
                icon->setScale(icon->scaleX * 0.8f);
                icon->translateY = 5;
            }
            icon->setName(KaString::createWithAscii(which == HINTS ? kHintsTabIcon : kDustTabIcon));
            holder->addChild(icon);
            pivotInto(frame, holder);
        }
        Configuration* config = Configuration::instance();
        if (config && config->sales) {
            // The argument tells whether this tab is the one being opened, so the configuration
            // can tell a sale the player is about to see from one on the other tab.
            if (config->sales->isUnwatchedHintsSale(tab == HINTS)) {
                if (BaseElement* badge = saleBadge(quadId(kAtlas, 77))) {
                    pivotInto(frame, badge);
                }
            }
            if (config->sales->isUnwatchedMoneySale(tab == MONEY)) {
                if (BaseElement* badge = saleBadge(quadId(kAtlas, 78))) {
                    pivotInto(frame, badge);
                }
            }
        }
    }

    // Returns true even when the popup is already gone, so the back press is used up here.
    setButtonHandler(KA_BUTTON_BACK, [self] {
        if (StorePopup* s = self.get()) {
            playTap();
            s->close();
        }
        return true;
    });

    // The content: the list while payments can be made and the network is there, else a panel saying why.
    BaseElement* content = nullptr;
    // Read once, so the choice between list and panel and the choice of the panel's message rest
    // on the same answer.
    const bool reachable = Store::isReachable();
    float lastDelay = 0;
    StoreButton* lastSaleCard = nullptr;
    if (KaNative::LocalStore::canMakePayments() && reachable) {
        Children elements;
        if (sponsorElement()) {
            if (BaseElement* offer = sponsorElement()(tab == HINTS, this)) {
                BaseElement* spacer = BaseElement::create();
                // The negative height moves the offer up by 12.5 in the stack.
                spacer->height = -12.5f;
                elements.push_back(spacer);
                elements.push_back(offer);
            }
        }
        Configuration* config = Configuration::instance();
        Store* store = Store::instance();
        // Generic so that the hints list and the money list can both go through it, whatever their
        // element types.
        auto addCards = [&](const auto& items) {
            for (const auto& item : items) {
                // A configured item the store does not contain gets no card, so the list can be
                // shorter than the configuration, or empty.
                if (!store->contains(item)) {
                    continue;
                }
                StoreButton* card = createItem(item);
                if (!card) {
                    continue;
                }
                // The price is added here and not in createBaseItem. Its name is how replaceCard
                // finds it and carries it over to the new card.
                if (KaF::TextElement* price =
                        storeText(utf8(store->price(item)), -1, kPricePlace, kWhiteText, kItemPrice)) {
                    card->addPivotChild(price);
                }
                if (card->sale) {
                    // Overwritten by each further card on sale, so after the loop it is the one
                    // lowest in the list, which the opening scroll uses.
                    lastSaleCard = card;
                }
                elements.push_back(card);
            }
        };
        if (config && config->store) {
            if (tab == HINTS) {
                addCards(config->store->hints);
            } else {
                addCards(config->store->money);
            }
        }
        BaseElement* end = BaseElement::create();
        // An empty element 25 high leaves room below the last card when the list is scrolled to
        // its end.
        end->height = 25;
        elements.push_back(end);
        VBox* box = EH::createVBox(elements, 25, kCard);
        list = box;
        for (size_t k = 0; k < elements.size(); ++k) {
            // The elements appear one after another, 0.1 seconds apart: the first after 0.1, the
            // fifth after 0.5. Spacer, offer and end element count too. This runs after the box is
            // made because delayElement needs each element to have a parent. The last value stays
            // in lastDelay and holds back the opening scroll until the list is complete.
            lastDelay = 0.1f * static_cast<float>(k + 1);
            delayElement(elements[k], lastDelay);
        }
        container = EH::createSContainer(box);
        if (container) {
            container->bounceVertically = true;
            content = container;
        }
    } else {
        content = Image::createWithQuad(kPanel);
        if (content) {
            BaseElement* why = nullptr;
            // The connection is tested first, so when payments are also disabled the panel shows
            // the connection picture. The store name chooses between two texts for disabled
            // payments.
            if (!reachable) {
                why = Image::createWithQuad(kNoConnection);
            } else {
                const bool apple = std::string(Configuration::STORE_NAME) == "AppleAppStore";
                TextBuilder b(nullptr);
                b.stringId = stringIdOf(apple ? Store::TEXT_PAYMENTS_DISABLED : Store::TEXT_OTHER_STORE_DISABLED);
                b.boxSize = Vector(content->width, content->height);
                why = b.build();
            }
            if (why) {
                why->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
                content->addChild(why);
            }
        }
    }

    // The frame's pieces around the content, each by its pivot quad: the board, the well's top and middle, its rails
    // and its scroll window (twice, once mirrored). They keep the design's height: the store stands whole in the
    // design area, and a taller window shows more of the dimmed screen above and below it.
    auto piece = [](int index) { return Image::createWithQuad(quadId(kAtlas, index)); };
    if (Image* board = Image::createWithQuad(kBoard)) {
        board->setName(KaString::createWithAscii(kBoardName));
        pivotInto(frame, board);
    }
    pivotInto(frame, piece(9));
    pivotInto(frame, piece(10));
    pivotInto(frame, piece(11));
    for (bool mirrored : {false, true}) {
        if (Image* well = piece(4)) {
            if (mirrored) {
                // A negative horizontal scale turns the second well into the mirror image of the
                // first.
                well->scaleX = -1;
            }
            pivotInto(frame, well);
        }
    }
    // Added after the board and wells and before the lip, so the list lies over the former and
    // passes under the latter.
    if (content) {
        pivotInto(frame, content);
    }
    if (Image* lip = Image::createWithQuad(quadId(kAtlas, 8))) {
        pivotInto(frame, lip);
    }
    AnimatedButtonEx* closer = BH::createButton(BH::SMALL, Image::createWithQuad(kCloseMark));
    if (closer) {
        closer->setPivotQuadId(kClosePlace);
        closer->addPressHandler([self](Button*) {
            if (StorePopup* s = self.get()) {
                s->close();
            }
        });
        pivotInto(frame, closer);
        closeButton = closer;
    }

    // This banner goes in after the content and so lies over it, while scene 22 was added before
    // the board and lies behind it.
    FlashAnimation* topBanner = FlashAnimation::createWithScenes(kTree, 21);
    if (topBanner) {
        topBanner->playTimeline(21);
        topBanner->setPivotQuadId(kBannerBox);
        frame->addPivotChild(topBanner);
        if (BaseElement* header = topBanner->getChildWithName(KaString::createWithAscii("_header_text"))) {
            TextBuilder b(nullptr);
            b.stringId = stringIdOf(kHeaderText[tab]);
            b.fitQuad = quadId(kAtlas, 61);
            b.highlighted = true;
            if (KaF::TextElement* text = b.build()) {
                text->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
                header->addChild(text);
            }
        }
        if (BaseElement* description = topBanner->getChildWithName(KaString::createWithAscii("_text_description"))) {
            TextBuilder b(nullptr);
            b.stringId = stringIdOf(kDescriptionText[tab]);
            b.fitQuad = quadId(kAtlas, 60);
            // Dark on the banner's light paper: the default light text does not read there.
            b.colour = kTimerColour;
            b.secondColour = kTimerColour;
            if (KaF::TextElement* text = b.build()) {
                text->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
                description->addChild(text);
            }
        }
    }

    // The counters, in the screen's top left corner.
    stardustCounter = counterElement(kDustIcon, SecureProps::SS_STARDUST.get(), kStardustCounter, tab == MONEY);
    hintsCounter = counterElement(kHintsIcon, SecureProps::SS_HINTS.get(), kHintsCounter, tab == HINTS);
    if (BaseElement* counters = EH::createElement(kCounterPlace, {stardustCounter, hintsCounter})) {
        // At the design's top left, with the rest of the store.
        const Vector at = getQuadOffset(kCounterPlace);
        counters->setAnchors(LEFT | TOP, ANCHOR_NONE);
        counters->x = at.x;
        counters->y = at.y;
        addChild(counters);
    }
    // Either event refreshes both counters. The handlers hold the popup weakly, and dealloc drops
    // the two handles.
    dustChanged = sharedEventBus().subscribe<Events::HardCurrencyChanged>([self](const Events::HardCurrencyChanged&) {
        if (StorePopup* s = self.get()) {
            s->updateCounters();
        }
    });
    hintsChanged = sharedEventBus().subscribe<Events::HintNumberChanged>([self](const Events::HintNumberChanged&) {
        if (StorePopup* s = self.get()) {
            s->updateCounters();
        }
    });

    if (animated) {
        // Content and banners stay disabled until the window has reached its full size. A null
        // content or banner is ignored by delayElement.
        delayElement(content, kFadeTime);
        delayElement(topBanner, kFadeTime);
        delayElement(bottomBanner, kFadeTime);
    }

    // Opening scroll: the whole list runs by on a tab's first opening, later the last card on sale comes into view.
    if (container && list) {
        const Prop<bool>& opened =
            tab == HINTS ? CommonProps::COMMON_STORE_HINTS_OPENED : CommonProps::COMMON_STORE_MONEY_OPENED;
        // Read before the flag is set, so this opening still sees the old value and the next one
        // on the same tab sees true.
        const bool before = opened.get();
        opened.set(true);
        // The furthest the list can scroll. When it is 0 or less the whole list fits, and neither
        // branch below moves anything.
        const float most = container->getMaxScroll().y;
        if (!before) {
            if (most > 0) {
                scrollAnimation(container, most, -most, lastDelay);
            }
        } else if (lastSaleCard) {
            // Limited to the furthest scroll: a card at 900 in a list that scrolls 600 brings it
            // to 600. A card at the very top gives 0 and no animation.
            const float to = std::min(most, lastSaleCard->y);
            if (to > 0) {
                scrollAnimation(container, 0, to, lastDelay);
            }
        }
    }

    Events::StoreShown shown;
    // An unset reader or an empty id leaves the event's sponsorship field untouched.
    if (const std::string id = sponsorshipId() ? sponsorshipId()() : std::string(); !id.empty()) {
        shown.sponsorshipId.reset(utf8(id));
    }
    shown.from.reset(utf8(source));
    shown.screen.reset(KaString::createWithAscii(tab == MONEY ? "dust" : "hints"));
    sharedEventBus().post(shown);
    // Done last, when the counters exist, because a purchase notification updates them and starts
    // a burst on one. dealloc takes the popup off the store's list again.
    Store::instance()->addObserver(this);
    return this;
}

// Background and dim are fitted to the full screen, beyond the design area. The background moves
// up by the screen offset so that it starts at the window's upper edge, not at the design's.
void StorePopup::fillScreen() {
    if (background) {
        background->scaleToFitSize(Vector(FULLSCREEN.x, background->height), false, false);
        background->y = -SCREEN_OFFSET.y;
    }
    if (dim) {
        dim->setSize(FULLSCREEN);
    }
}

// Makes the card's look without price or press handler; its callers add those. The variant flag
// exchanges one layer's scenes, 3 to 5 in place of 0 to 2. A null result means the card could not
// be created.
StoreButton* StorePopup::createBaseItem(const CatalogueItem& item, bool variant) {
    const Sale& s = saleOf(item);
    const int d = s.discount;
    using Set = StoreButton::ScenesSet;
    // A sale wins over best, and best over popular: an item marked best with a discount of 20 gets
    // scenes 12 to 14. Idle scene 12 is also what StoreButton compares with kSaleScene to set its
    // sale flag, so the two numbers must stay equal.
    const Set background = d != 0         ? Set{12, 13, 14}
                           : item.best    ? Set{6, 7, 8}
                           : item.popular ? Set{9, 10, 11}
                                          : Set{15, 16, 17};
    // The background set comes first, so the end of its released scene is normally what opens the
    // lock shared by all cards.
    StoreButton* card = StoreButton::create(
        kTree, {background, {23, 24, 25}, {18, 19, 20}, variant ? Set{3, 4, 5} : Set{0, 1, 2}}, {26});
    if (!card) {
        return nullptr;
    }
    card->setSize(getQuadSize(kCard));
    card->setPivotQuadId(kCard);
    card->setAnchors(HCENTER | TOP);
    // The glow has no place of its own in the store's picture: it is centred on the card.
    if (Image* glow = Image::createWithQuad(kGlow)) {
        glow->setScale(2.0f);
        // Blended additively, so the glow lightens the card beneath it instead of hiding it.
        glow->blendingMode = BLENDING_ALPHA_ADDITIVE;
        glow->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        card->addChild(glow);
    }
    // Appended rather than "x" + text: GCC's -Wrestrict misreads the inlined prefix copy.
    std::string quantity(1, 'x');
    // Shows the amount with the sale's bonus included: an amount of 10 at a discount of 50 reads
    // "x15".
    quantity += std::to_string(creditedWith(item.amount, d));
    card->addPivotChild(storeText(utf8(quantity), -1, quadId(kAtlas, 74), kQuantityColour, "_quantity"));
    if (Image* picture = Image::createWithQuad(item.picture)) {
        picture->setName(KaString::createWithAscii("_image"));
        picture->setPivotQuadId(quadId(kAtlas, 34));
        picture->setSize(getQuadSize(quadId(kAtlas, 34)));
        pivotInto(card, picture);
        if (BaseElement* fx = FxFactory::shared()->createCenteredFx(item.effect, picture, card, true)) {
            fx->setName(KaString::createWithAscii("_part"));
            card->addChild(fx);
        }
    }
    // A card on sale shows the sale's band in the ribbon's place: a best-deal or most-popular caption there would
    // float on the sale's back without its ribbon.
    if (d == 0 && item.best) {
        card->addPivotChild(storeText(nullptr, stringIdOf(kBestDealText), quadId(kAtlas, 54),
                                      RGBAColor(1, 1, 213 / 255.0f, 1), "_text_best_deal"));
    } else if (d == 0 && item.popular) {
        card->addPivotChild(storeText(nullptr, stringIdOf(kPopularText), quadId(kAtlas, 55),
                                      RGBAColor(1, 1, 213 / 255.0f, 1), "_text_most_popular"));
    }
    if (d != 0) {
        KaString* format = KaF::TextServices::current().getString(stringIdOf(kSaleText));
        // The marker %1 is replaced by the discount and the rest of the text stays. With the
        // fallback "+%1%" and a discount of 20 the band reads "+20%". A text without the marker is
        // shown as it is.
        std::string free = format ? format->getUtf8() : std::string("+%1%");
        const size_t mark = free.find("%1");
        if (mark != std::string::npos) {
            free.replace(mark, 2, std::to_string(d));
        }
        card->addPivotChild(storeText(utf8(free), -1, quadId(kAtlas, 53), kFreeColour, "_text_free"));
        // The end time is copied out of the sale, since the timer's command outlives this call and
        // the configuration may change under it.
        const int64_t end = s.end;
        auto remaining = [end] { return end - storeNow(); };
        // A sale whose end has already passed starts with a timer of zero, not a negative time.
        KaF::TextElement* timer = storeText(TH::timeToString(static_cast<int>(std::max<int64_t>(0, remaining()))), -1,
                                            quadId(kAtlas, 52), kTimerColour, "_timer_text");
        if (timer) {
            card->addPivotChild(timer);
        }
        utility::weak<StoreButton> weakCard(card);
        utility::weak<StorePopup> self(this);
        const bool variantCopy = variant;
        // The item is copied: the catalogue may be parsed again while the card lives.
        auto itemCopy = std::make_shared<CatalogueItem>(item);
        // Repeats every second as a command of the card itself, so the card's own lifetime bounds
        // it.
        card->scheduleCommand(
            1.0f,
            [weakCard, self, remaining, itemCopy, variantCopy] {
                StoreButton* c = weakCard.get();
                StorePopup* popup = self.get();
                if (!c || !popup || c->markedForRemoval) {
                    return;
                }
                const int64_t left = remaining();
                // Zero seconds left still counts as running and redraws the text; the fold begins
                // on the first run that finds a negative rest.
                if (left >= 0) {
                    // The card's own text: the store tree's scenes hold a child of that name too.
                    BaseElement* old = cardChildNamed(c, "_timer_text");
                    KaF::TextElement* fresh = storeText(TH::timeToString(static_cast<int>(left)), -1,
                                                        quadId(kAtlas, 52), kTimerColour, "_timer_text");
                    // The old text is removed only once the new one exists, so a failed build
                    // leaves the last time on the card.
                    if (old && fresh) {
                        c->removeChild(old);
                        c->addPivotChild(fresh);
                    }
                    return;
                }
                // The sale is over: the card folds away and a plain one takes its place and its handler. The card
                // stays in its parent until the fold ends (a card marked for removal now would never finish it).
                if (!(c->touchFlags & TOUCH_FLAG_TOUCHABLE)) {
                    return;
                }
                c->touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
                c->addTimelinewithID(fadeScaleTimeline(RGBAColor(1, 1, 1, 1), RGBAColor(1, 1, 1, 0), Vector(1, 1),
                                                       Vector(0, 0), kStorePopupEaseIn),
                                     0);
                // The swap runs among the popup's own commands: the old card's parent releases it there, never
                // inside the card's own update.
                c->getTimeline(0)->completion = [weakCard, self, itemCopy, variantCopy](Timeline*) {
                    if (StorePopup* p = self.get()) {
                        p->scheduleCommand(0.0f, [weakCard, self, itemCopy, variantCopy] {
                            replaceCard(weakCard.get(), self.get(), *itemCopy, variantCopy);
                        });
                    }
                };
                c->playTimeline(0);
            },
            true);
    }
    return card;
}

// Does nothing if the card, the popup or the card's parent is gone, which can happen between the
// fold's end and this command.
void StorePopup::replaceCard(StoreButton* oldCard, StorePopup* p, const CatalogueItem& item, bool variant) {
    BaseElement* parent = oldCard ? oldCard->parent : nullptr;
    if (!oldCard || !p || !parent) {
        return;
    }
    KaKeepAlive keep(oldCard);
    // createBaseItem looks the sale up again, so the new card shows whatever applies to the item
    // now.
    StoreButton* fresh = p->createBaseItem(item, variant);
    if (!fresh) {
        return;
    }
    // Position, press handler and price are carried over because createBaseItem sets none of them
    // for this place in the list, and putting the card in by index below asks for no new layout.
    fresh->x = oldCard->x;
    fresh->y = oldCard->y;
    fresh->pressHandler = oldCard->pressHandler;
    if (BaseElement* price = oldCard->getChildWithName(KaString::createWithAscii(kItemPrice))) {
        // The old card held the price's last reference.
        KaKeepAlive keepPrice(price);
        oldCard->removeChild(price);
        fresh->addPivotChild(price);
    }
    // Finds the old card's index, so the new one can be put at exactly that position among the
    // children and the order of the list is kept.
    int slot = 0;
    for (int i = 0; i < parent->childrenCount(); ++i) {
        if (parent->getChild(i) == oldCard) {
            slot = i;
        }
    }
    // The old card leaves before the new one is inserted, so the same index fits both steps. The
    // keep-alive above holds the old card through this.
    parent->removeChildWithID(slot);
    parent->addChildwithID(fresh, slot);
}

StoreButton* StorePopup::createItem(const CatalogueItem& item) {
    StoreButton* card = createBaseItem(item, false);
    if (card) {
        // The handler keeps its own copy of the product id, since the item belongs to a catalogue
        // that may be parsed again while the card lives.
        const std::string inapp = item.inapp;
        card->pressHandler = [inapp] { Store::instance()->purchase(inapp); };
    }
    return card;
}

void StorePopup::updateCounters() {
    setCounter(stardustCounter, SecureProps::SS_STARDUST.get());
    setCounter(hintsCounter, SecureProps::SS_HINTS.get());
}

// The number is updated before the burst starts, so the effect plays over the new value.
void StorePopup::onPurchased(PaidHints const&) {
    updateCounters();
    counterBurst(hintsCounter, FxFactory::dust_collection_hint);
}

void StorePopup::onPurchased(F2pHints const&) {
    updateCounters();
    counterBurst(hintsCounter, FxFactory::dust_collection_hint);
}

void StorePopup::onPurchased(Money const&) {
    updateCounters();
    counterBurst(stardustCounter, FxFactory::dust_collection);
}

void StorePopup::close() {
    // A second close during the fade, for instance the back button after the close button, neither
    // restarts the animation nor posts StoreWillClose again.
    if (closing) {
        return;
    }
    closing = true;
    sharedEventBus().post(Events::StoreWillClose{});
    if (dim) {
        // The opening timeline has the same id 0 and may still be running, so it is taken off
        // before the closing one is added.
        dim->removeAllTimelines(false);
        dim->addTimelinewithID(colourTimeline(RGBAColor(0, 0, 0, 0.5f), RGBAColor(0, 0, 0, 0), kStorePopupEaseIn), 0);
        dim->playTimeline(0);
    }
    if (window) {
        window->removeAllTimelines(false);
        window->addTimelinewithID(fadeScaleTimeline(RGBAColor(1, 1, 1, 1), RGBAColor(1, 1, 1, 0), Vector(1, 1),
                                                    Vector(0, 0), kStorePopupEaseIn),
                                  0);
        window->playTimeline(0);
    }
    utility::weak<StorePopup> self(this);
    // Removal waits for kFadeTime, the length of both closing timelines, so the fade can finish
    // before the popup goes.
    scheduleCommand(kFadeTime, [self] {
        if (StorePopup* s = self.get()) {
            s->markedForRemoval = true;
        }
    });
}

// The current pointer is cleared before StoreClosed is posted, so a listener that asks for the
// current popup does not get this one. If a tab switch has already put a new popup there, the
// pointer is left alone.
void StorePopup::dealloc() {
    if (currentPopup() == this) {
        currentPopup() = nullptr;
    }
    sharedEventBus().post(Events::StoreClosed{});
    if (Store* store = Store::instance()) {
        store->removeObserver(this);
    }
    dustChanged = SubscriptionHandle();
    hintsChanged = SubscriptionHandle();
    BaseElement::dealloc();
}

// The children get the touch first, then the popup claims it whatever they answered, so it does
// not pass on to what lies beneath the store. The other three touch methods do the same.
bool StorePopup::processTouchDown(float x, float y, int touchId) {
    BaseElement::processTouchDown(x, y, touchId);
    return true;
}

bool StorePopup::processTouchUp(float x, float y, int touchId) {
    BaseElement::processTouchUp(x, y, touchId);
    return true;
}

bool StorePopup::processTouchMove(float x, float y, int touchId) {
    BaseElement::processTouchMove(x, y, touchId);
    return true;
}

bool StorePopup::processTouchCancel(float x, float y, int touchId) {
    BaseElement::processTouchCancel(x, y, touchId);
    return true;
}

// Moves the container to the start position at once, holds it there for the given seconds, then
// scrolls it to the end position.
void StorePopup::scrollAnimation(ScrollableContainer* c, float from, float to, float hold) {
    if (!c) {
        return;
    }
    c->setScroll(Vector(0, from));
    utility::weak<ScrollableContainer> held(c);
    Timeline* t = Timeline::createWithMaxKeyFrames(3);
    // The timeline belongs to the container and keeps this setter, so the setter refers to the
    // container weakly.
    auto setter = [held](float value) {
        if (ScrollableContainer* s = held.get()) {
            s->setScroll(Vector(0, value));
        }
    };
    // Keyframe times are durations from the previous one: a hold of a second or more keeps the keyframes in time
    // order by moving on after the hold.
    const float move = std::max(0.0f, 1.0f - hold);
    // A hold of 0.7 leaves 0.3 for the move, one second in all. A hold of 1.2 would leave nothing,
    // so the move gets a full second and the whole takes 2.2.
    t->addKeyFrame(KeyFrame::makeCustom(setter, nullptr, from, kStorePopupImmediate, 0));
    t->addKeyFrame(KeyFrame::makeCustom(setter, nullptr, from, kStorePopupEaseInOut, hold));
    t->addKeyFrame(KeyFrame::makeCustom(setter, nullptr, to, kStorePopupEaseInOut, move > 0 ? move : 1.0f));
    c->addTimelinewithID(t, 0);
    c->playTimeline(0);
}

namespace {

// A thanks animation asked for while its tree is not loaded: the map, once it is activated, shows it.
struct HeldThanks {
    bool sponsored = false;
    SubscriptionHandle mapActivated;
};

// Holds a value only while a thanks animation is waiting; an empty optional means there is none.
std::optional<HeldThanks>& heldThanks() {
    static std::optional<HeldThanks> held;
    return held;
}

} // namespace

// Drops the waiting request and its subscription handle together, without showing anything.
void StorePopup::forgetHeldThanks() {
    heldThanks().reset();
}

// Has three outcomes: nothing at all without a root view or while the startup view is active; a
// held request while the loading view is active or the thanks tree is not loaded; otherwise the
// animation is shown right away.
void StorePopup::showThanks(bool sponsored) {
    KaF::Application* app = KaF::Application::existingInstance();
    View* root = app ? app->rootView : nullptr;
    if (!root) {
        return;
    }
    if (root->getActiveView() && root->getViewIndex(root->getActiveView()) == VIEW_STARTUP) {
        return;
    }
    const bool loading = root->getActiveView() && root->getViewIndex(root->getActiveView()) == VIEW_LOADING;
    ResourceMgr* resources = app->resourceManager;
    if (loading || !resources || !resources->hasResource(kThanksTree)) {
        // The loading screen shows, or a screen without the board's art: one board, the last purchase's kind, once
        // the map is there.
        std::optional<HeldThanks>& held = heldThanks();
        // The subscription is made for the first request alone. Further calls while it waits just
        // overwrite the sponsored flag below.
        if (!held) {
            held.emplace();
            held->mapActivated =
                sharedEventBus().subscribe<Events::MapViewActivated>([](const Events::MapViewActivated&) {
                    // Read now, because the posted task resets the object that holds it.
                    const bool wasSponsored = heldThanks()->sponsored;
                    // Reset later: the handle belongs to the subscription that runs now.
                    KaNative::MainThreadQueue::post([wasSponsored] {
                        // Reset before the new attempt: if the tree is still not there, showThanks
                        // can hold the request afresh, whereas a reset afterwards would throw that
                        // new request away.
                        heldThanks().reset();
                        showThanks(wasSponsored);
                    });
                });
        }
        held->sponsored = sponsored;
        return;
    }
    BaseElement* layer = EH::createUntouchable(FULLSCREEN);
    layer->setName(KaString::createWithAscii(kThanksName));
    layer->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    // Uses up the back button while the layer is on top, so the press closes nothing beneath it.
    layer->setButtonHandler(KA_BUTTON_BACK, [] { return true; });
    utility::weak<BaseElement> weakLayer(layer);
    // The three scenes play at the same time, each as a part of its own with its own timeline. The
    // end of scene 0 removes the whole layer; the ends of scenes 1 and 2 set off a particle effect
    // at a named place in their part. A part that cannot be made is skipped.
    for (int scene = 0; scene < 3; ++scene) {
        FlashAnimation* part = FlashAnimation::createWithScenes(kThanksTree, scene);
        if (!part) {
            continue;
        }
        part->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        layer->addChild(part);
        if (Timeline* t = part->getTimeline(scene)) {
            utility::weak<FlashAnimation> weakPart(part);
            // The layer owns the parts and their timelines, so the completion holds both weakly
            // and does not keep them alive.
            t->completion = [weakLayer, weakPart, scene](Timeline*) {
                if (scene == 0) {
                    if (BaseElement* l = weakLayer.get()) {
                        l->markedForRemoval = true;
                    }
                    return;
                }
                FlashAnimation* p = weakPart.get();
                BaseElement* place =
                    p ? p->getChildWithName(KaString::createWithAscii(scene == 1 ? "_part_1" : "_part_2")) : nullptr;
                if (place) {
                    if (BaseElement* fx = FxFactory::shared()->createCenteredFx(
                            scene == 1 ? FxFactory::thank_1 : FxFactory::thank_2, place, place, true)) {
                        place->addChild(fx);
                    }
                }
            };
        }
        part->playTimeline(scene);
        // Scene 0 alone carries the text, and the sponsored flag decides which of the two messages
        // is used.
        if (scene == 0) {
            if (BaseElement* box = part->getChildWithName(KaString::createWithAscii("_text"))) {
                if (KaF::TextElement* text =
                        storeText(nullptr, stringIdOf(sponsored ? kSponsoredThanksText : kThanksText), kThanksBox,
                                  kThanksColour)) {
                    text->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
                    box->addChild(text);
                }
            }
        }
    }
    PH::showOnTop(layer);
    playSound(kThanksSound, 0, 1.0f);
}
