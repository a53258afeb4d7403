/*
 * Fills a shelf of three places with game offers and carries out the presses on them.
 * createVisuals does the main work: it chooses banners, tops them up with fixed offers, records
 * each as a Description and turns the descriptions into buttons. init runs it once and a language
 * change runs it again, replacing the cards. Banner pictures land later through callbacks that
 * write into the cards, so their tickets are kept and cancelled before the cards go. Building
 * reports nothing; onShown reports the descriptions present when it is called.
 */
#include "game/promotion/MoreGames.h"

#include "common/classes/Local/Events/Events.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/helpers/Banners/BannerConfiguration.h"
#include "kaframework/helpers/Banners/BannerSystemManager.h"
#include "kaframework/helpers/Banners/BaseBanner.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/MaskedImage.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Boxes.h"
#include "kaframework/widgets/ElementHelpers.h"

#include <algorithm>

namespace {

constexpr int sideQuad(int n) {
    return quadId(MoreGames::IMAGE_SIDE, n);
}
constexpr int QUAD_PLATE = sideQuad(24);
constexpr int QUAD_PICTURE_BOX = sideQuad(32);
// The first fixed offer uses this same quad as its picture, so a change to the quad's art shows in
// both places.
constexpr int QUAD_MASK = sideQuad(31);
constexpr int QUAD_TITLE = sideQuad(33);
constexpr int QUAD_TEXT = sideQuad(34);
constexpr int QUAD_TITLE_STAR = sideQuad(35);
// Indexed by place on the shelf: the first offer takes quad 27, the second 26, the third 25.
constexpr int FRAME_QUADS[MoreGames::PLACES] = {sideQuad(27), sideQuad(26), sideQuad(25)};
constexpr int TEXT_TITLE = 32;
constexpr float TITLE_SPACING = 20;
// The plate's place against its quad's offset.
constexpr float PLATE_SHIFT = 88;
const RGBAColor TITLE_COLOUR(254 / 255.0f, 196 / 255.0f, 81 / 255.0f, 1);
const RGBAColor OFFER_COLOUR(202 / 255.0f, 77 / 255.0f, 26 / 255.0f, 1);

// Our other games, in the order they fill the shelf: text string index, store id, picture quad.
struct FixedOffer {
    int text;
    const char* storeId;
    int picture;
};
constexpr FixedOffer FIXED_OFFERS[] = {
    {327, "brix.sample.towers", sideQuad(31)},
    {328, "brix.sample.garden", sideQuad(30)},
    {329, "brix.sample.comet", sideQuad(29)},
};

// The caption's font is large for its box: a caption wraps to at most two lines and shrinks no further than two
// lines need; what still does not fit is cut and ends in an ellipsis rather than shrinking out of reading.
constexpr float CAPTION_MIN_SCALE = 0.45f;
// The card's label is round at its ends: the caption keeps clear of them.
constexpr float CAPTION_SIDE_INSET = 12;
constexpr char32_t ELLIPSIS = U'\u2026';

// The width is kept at 1 or more, so a missing or very narrow quad never gives the layout a zero
// or negative box.
Vector captionBox() {
    const Vector quad = getQuadSize(QUAD_TEXT);
    return Vector(std::max(1.0f, quad.x - 2 * CAPTION_SIDE_INSET), quad.y);
}

KaF::TextElement* captionOf(const std::u32string& text) {
    TextBuilder caption(KaString::createWithUtf32(text.data(), static_cast<int>(text.size())));
    caption.boxSize = captionBox();
    caption.colour = OFFER_COLOUR;
    caption.minScale = CAPTION_MIN_SCALE;
    KaF::TextElement* element = caption.build();
    element->setPivotQuadId(QUAD_TEXT);
    return element;
}

// A caption that could not be built counts as not fitting.
bool captionFits(const KaF::TextElement* caption) {
    const Vector box = captionBox();
    return caption && caption->width <= box.x && caption->height <= box.y;
}

// The longest start of the text that fits with an ellipsis, found by halving: a few layouts even for the longest
// text a server may send.
KaF::TextElement* buildCaption(const std::string& utf8) {
    // Worked on as UTF-32, so that a cut falls between code points and never inside a UTF-8
    // sequence.
    const std::u32string text = KaString::createWithUtf8(utf8.c_str())->text();
    KaF::TextElement* whole = captionOf(text);
    if (captionFits(whole)) {
        return whole;
    }
    // Trailing spaces go before the ellipsis is added, so that it stands directly against the last
    // word.
    auto cut = [&text](size_t length) {
        std::u32string start = text.substr(0, length);
        while (!start.empty() && start.back() == U' ') {
            start.pop_back();
        }
        return start + ELLIPSIS;
    };
    // Throughout the search a cut at fits is taken to fit and one at overflows not to. With 10
    // characters of which 6 fit, the middles are 5 (fits), 7 (too long) and 6 (fits); then the two
    // are one apart and the cut is at 6. If no tried length fits, fits stays 0 and the caption is
    // the ellipsis alone.
    size_t fits = 0;
    size_t overflows = text.size();
    while (overflows - fits > 1) {
        const size_t middle = fits + (overflows - fits) / 2;
        if (captionFits(captionOf(cut(middle)))) {
            fits = middle;
        } else {
            overflows = middle;
        }
    }
    return captionOf(cut(fits));
}

// Analytics payload values.
constexpr int AD_TYPE_MORE_GAMES = 6;
constexpr int AD_LOCATION_MAP = 1;

// Shared by the shown and pressed events, so both describe an offer alike. A fixed offer carries
// the id -1, the default of its Description.
AdEventInfo offerInfo(const MoreGames::Description& offer) {
    AdEventInfo info;
    info.bannerId = offer.id;
    info.adType = AD_TYPE_MORE_GAMES;
    info.location = AD_LOCATION_MAP;
    info.forced = -1;
    info.gameName.reset(KaString::createWithUtf8(offer.text.c_str()));
    return info;
}

// A string that is missing from the texts comes back empty rather than null.
std::string stringText(int index) {
    KaString* text = KaF::TextServices::current().getString(stringIdOf(index));
    return text ? text->getUtf8() : std::string();
}

} // namespace

std::vector<BaseBanner*> MoreGames::chooseBanners(const std::vector<BaseBanner*>& valid, int& lastWeight) {
    std::vector<BaseBanner*> chosen;
    // Up to three banners all have a place, so there is nothing to rotate and lastWeight stays as
    // it was.
    if (valid.size() < 4) {
        chosen.assign(valid.begin(), valid.end());
        return chosen;
    }
    // Takes the banners heavier than the last one shown, which relies on ascending weights. With
    // weights 1, 2, 3, 4 and lastWeight 3, the walk takes 4, the wrap adds 1 and 2, and lastWeight
    // becomes 2; the next build takes 3, 4 and 1.
    int n = lastWeight;
    for (BaseBanner* b : valid) {
        if (b->weight > n) {
            chosen.push_back(b);
            n = b->weight;
            if (chosen.size() == PLACES) {
                break;
            }
        }
    }
    // The walk reached the end: the first banners again.
    for (size_t i = 0; chosen.size() < PLACES; ++i) {
        // The index stays in range: at most three banners are added here and valid holds at least
        // four.
        chosen.push_back(valid[i]);
        n = valid[i]->weight;
    }
    lastWeight = n;
    return chosen;
}

// Returns indexes into FIXED_OFFERS, not the texts themselves. With two banners, one of them named
// like the first fixed offer, index 0 is passed over, index 1 fills the third place and the loop
// stops: the result is {1}.
std::vector<int> MoreGames::chooseFixedOffers(const std::vector<std::string>& bannerTexts) {
    std::vector<int> offers;
    for (int i = 0; i < static_cast<int>(std::size(FIXED_OFFERS)); ++i) {
        if (bannerTexts.size() + offers.size() >= PLACES) {
            break;
        }
        const std::string text = stringText(FIXED_OFFERS[i].text);
        bool taken = false;
        for (const std::string& t : bannerTexts) {
            taken = taken || t == text;
        }
        if (!taken) {
            offers.push_back(i);
        }
    }
    return offers;
}

MoreGames* MoreGames::create() {
    MoreGames* shelf = kaAlloc<MoreGames>();
    if (!shelf->init()) {
        release(shelf);
        return nullptr;
    }
    return autorelease(shelf);
}

MoreGames* MoreGames::init() {
    if (!BaseElement::init()) {
        return nullptr;
    }
    setAnchors(TOP | LEFT);
    const Vector size = getQuadSize(QUAD_PLATE);
    const Vector offset = getQuadOffset(QUAD_PLATE);
    setSize(size);
    setPos(Vector(offset.x - PLATE_SHIFT, offset.y + SCREEN_OFFSET.y - PLATE_SHIFT));
    setPivotQuadId(QUAD_PLATE);
    createVisuals();
    // The handler holds the shelf weakly, so the subscription does not keep it alive and a call
    // after its end does nothing.
    utility::weak<MoreGames> self(this);
    languageSubscription = sharedEventBus().subscribe<Events::LanguageChanged>([self](Events::LanguageChanged) {
        if (MoreGames* shelf = self.get()) {
            shelf->createVisuals();
        }
    });
    return this;
}

void MoreGames::dealloc() {
    // Unsubscribed first, so that no language change can rebuild a shelf that is being taken down.
    languageSubscription.unsubscribe();
    clearDescriptions();
    BaseElement::dealloc();
}

void MoreGames::clearDescriptions() {
    // Pictures still on their way belong to cards that go now.
    for (OutsidePicture::Ticket t : pictureTickets) {
        // Cancelled before the pictures are released: each callback holds a plain pointer to its
        // card's masked element, which only the description's reference is sure to keep alive.
        OutsidePicture::cancel(t);
    }
    pictureTickets.clear();
    for (Description& d : descriptions) {
        releaseAndNull(d.picture);
    }
    descriptions.clear();
}

void MoreGames::createVisuals() {
    // The tree and the descriptions hold the pictures separately, so both have to let go before a
    // rebuild.
    removeAllChildren();
    clearDescriptions();

    std::vector<BaseBanner*> valid;
    BannerSystemManager* manager = BannerSystemManager::existingInstance();
    BaseBannerSystem* system =
        manager ? manager->getBannerSystemWithTypeLocation(BANNER_TYPE_MORE_GAMES, BANNER_LOCATION_MAIN_MENU) : nullptr;
    if (system && system->hasBannersToShow()) {
        for (BaseBanner* b : *system->banners) {
            if (b->checkValid()) {
                valid.push_back(b);
            }
        }
    }
    const KaString* key = KaString::createWithAscii(LAST_SHOWN_WEIGHT);
    // The stored weight is read and written only when there is something to rotate; a spell with
    // fewer than four valid banners leaves the rotation where it stood.
    int lastWeight = valid.size() >= 4 && Preferences::instance ? Preferences::instance->getIntForKey(key) : 0;
    std::vector<BaseBanner*> banners = chooseBanners(valid, lastWeight);
    if (valid.size() >= 4 && Preferences::instance) {
        Preferences::instance->setIntForKey(lastWeight, key, false);
    }
    std::vector<std::string> texts;
    for (BaseBanner* b : banners) {
        KaString* text = b->getString();
        Description d;
        d.id = b->id;
        d.text = text ? text->getUtf8() : std::string();
        d.url = b->url;
        // The number of descriptions so far is the place being filled. It stays below PLACES
        // because chooseBanners gives at most three and chooseFixedOffers counts those before
        // adding its own.
        d.frameQuad = FRAME_QUADS[descriptions.size()];
        // The card's picture place now; the picture, decoded on the picture worker at the size the card shows it,
        // when it lands.
        MaskedImage2* masked = kaAlloc<MaskedImage2>()->init(QUAD_MASK);
        masked->setPivotQuadId(QUAD_PICTURE_BOX);
        // In the middle of the card's picture place: unanchored it would be drawn at the screen's corner.
        masked->setAnchors(HCENTER | VCENTER);
        // The reference from kaAlloc passes to the description, and clearDescriptions releases it.
        d.picture = masked;
        // A place of no size (its atlas missing) shows nothing: it never asks for the whole picture.
        const Vector box(std::max(1.0f, getQuadSize(QUAD_PICTURE_BOX).x),
                         std::max(1.0f, getQuadSize(QUAD_PICTURE_BOX).y));
        pictureTickets.push_back(b->getImage(false, box, [masked, box](Image* picture) {
            if (!picture || picture->width <= 0 || picture->height <= 0) {
                return;
            }
            // The smaller ratio shows the whole picture without distortion: one of 200 by 100 in a
            // box of 100 by 100 is scaled by 0.5 to 100 by 50.
            const float scale = std::min(box.x / picture->width, box.y / picture->height);
            picture->scaleX = picture->scaleY = scale;
            // The centre of scaling moves from the picture's middle to its top-left corner, so
            // that the scaled picture stays at the corner it is anchored to.
            picture->rotationCenterX = -picture->width / 2;
            picture->rotationCenterY = -picture->height / 2;
            picture->setAnchors(TOP | LEFT);
            masked->addChild(picture);
        }));
        texts.push_back(d.text);
        descriptions.push_back(d);
    }
    for (int i : chooseFixedOffers(texts)) {
        Description d;
        d.text = stringText(FIXED_OFFERS[i].text);
        // The prefix makes press treat the offer as a store id; press strips it off again.
        d.url = std::string(STORE_LINK) + FIXED_OFFERS[i].storeId;
        d.frameQuad = FRAME_QUADS[descriptions.size()];
        if (Image* picture = EH::createImage(FIXED_OFFERS[i].picture, QUAD_PICTURE_BOX, true, {})) {
            // This picture comes without a reference of our own, so one is taken here to match the
            // release in clearDescriptions, as for the banner pictures.
            retain(picture);
            d.picture = picture;
        }
        descriptions.push_back(d);
    }

    Children parts;
    if (Image* plate = EH::createImage(QUAD_PLATE, {})) {
        parts.push_back(plate);
    }
    TextBuilder title(nullptr);
    title.stringId = stringIdOf(TEXT_TITLE);
    title.fitQuad = QUAD_TITLE;
    title.colour = TITLE_COLOUR;
    BaseElement* titleText = title.build();
    if (HBox* box =
            EH::createHBox({Image::createWithQuad(QUAD_TITLE_STAR), titleText, Image::createWithQuad(QUAD_TITLE_STAR)},
                           TITLE_SPACING, QUAD_TITLE)) {
        parts.push_back(box);
    }
    for (const Description& d : descriptions) {
        FlashAnimation* look = FlashAnimation::createWithScenes(TREE_OFFER, 0, 1);
        AnimatedButtonEx* button = AnimatedButtonEx::allocAndAutorelease();
        button->initWith(look, nullptr, 0, 1, -1);
        if (look) {
            // The card is drawn around its middle: the button would hang it from its top-left corner.
            look->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
            // The card's tree marks the places for picture and caption by name; a place that is
            // not found is simply left out, and the button still works.
            if (BaseElement* icon = look->getChildWithName(KaString::createWithAscii("_icon"))) {
                icon->setPivotQuadId(QUAD_PICTURE_BOX);
                if (d.picture) {
                    icon->addChild(d.picture);
                }
            }
            if (BaseElement* gameText = look->getChildWithName(KaString::createWithAscii("_game_text"))) {
                gameText->setPivotQuadId(QUAD_TEXT);
                if (BaseElement* t = buildCaption(d.text)) {
                    gameText->addChild(t);
                }
            }
        }
        // A copy of its own, since the descriptions are cleared on a rebuild. The picture is left
        // null because the copy holds no reference to it.
        const Description offer{d.id, d.text, d.url, nullptr, d.frameQuad};
        button->addPressHandler([offer](Button*) { press(offer); });
        button->setPivotQuadId(d.frameQuad);
        parts.push_back(button);
    }
    EH::addElements(this, parts);
}

void MoreGames::onShown() {
    for (const Description& d : descriptions) {
        Events::AdShown shown;
        static_cast<AdEventInfo&>(shown) = offerInfo(d);
        sharedEventBus().post(shown);
    }
}

// Static, working only from the offer it is given, so a button's handler needs no pointer to the
// shelf.
void MoreGames::press(const Description& offer) {
    Events::AdPressed pressed;
    static_cast<AdEventInfo&>(pressed) = offerInfo(offer);
    // Posted before the store or link is opened, as that may take the player out of the game.
    sharedEventBus().post(pressed);
    const std::string prefix = STORE_LINK;
    // Matches the prefix at the very start only. "lk:app:brix.sample.garden" opens the store with
    // "brix.sample.garden"; any other url is passed on whole.
    if (offer.url.rfind(prefix, 0) == 0) {
        KaNative::ApplicationFunctionality::openStore(
            KaString::createWithUtf8(offer.url.substr(prefix.size()).c_str()));
    } else {
        KaNative::ApplicationFunctionality::openURL(KaString::createWithUtf8(offer.url.c_str()));
    }
}
