/*
 * Runs the partner sponsorship of the game: picks it from the banner configuration, remembers
 * which gifts it has given, and builds its chest, shop card and result banner. The configuration
 * step writes preferences, and updateState() later loads them into the fields the builders read,
 * so a new configuration has no effect on the fields until updateState() runs. Taken gifts are
 * lists of sponsorship ids in preferences, so the next sponsorship starts with its gifts untaken.
 * UI handlers hold the manager and the art through weak references, because screens and the
 * manager can go away independently. Presses and shown banners are reported on the shared event
 * bus.
 */
#include "game/promotion/SponsorshipManager.h"

// Required for: the analytics' sponsorship id source, which reads the running sponsorship.
#include "game/analytics/AnalyticsProcessor.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/Store/DustHelper.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/Strings.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/screen/ScreenSizeMgr.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/helpers/Banners/BannerConfiguration.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/Sha256.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/Image.h"
#include "kaframework/visual/QuadHelpers.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/visual/text/TextServices.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Button.h"
#include "kaframework/widgets/ElementHelpers.h"
#include "kaframework/widgets/Pyx3Popup.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

// Returned by reference so that instance(), dealloc() and the reset hook at the end can each
// change the one pointer. It starts as null and is filled on first use.
SponsorshipManager*& sharedManager() {
    static SponsorshipManager* manager = nullptr;
    return manager;
}

KaString* prefKey(const char* name) {
    return KaString::createWithAscii(name);
}

// A missing preferences object and a missing value both come back as an empty string, so callers
// test for emptiness and not for null.
std::string stringPref(const char* name) {
    Preferences* p = Preferences::instance;
    KaString* value = p ? p->getStringForKey(prefKey(name)) : nullptr;
    return value ? value->getUtf8() : std::string();
}

// Does nothing when the preferences object does not exist. Code that needs the value kept at once
// calls savePreferences() itself, as the gift paths below do.
void setStringPref(const char* name, const std::string& value) {
    if (Preferences* p = Preferences::instance) {
        p->setStringForKey(KaString::createWithUtf8(value.c_str()), prefKey(name), false);
    }
}

void setIntPref(const char* name, int value) {
    if (Preferences* p = Preferences::instance) {
        p->setIntForKey(value, prefKey(name), false);
    }
}

// Names the spot a press or a showing came from, in the form the sponsorship events carry.
utility::shared<KaString> place(const char* text) {
    return utility::shared<KaString>(KaString::createWithAscii(text));
}

// An empty address is ignored. Press handlers rely on this: they pass whichever url field applies,
// and the configuration may have left it blank, while the press is still reported.
void openLink(const std::string& url) {
    if (!url.empty()) {
        utility::openURL(KaString::createWithUtf8(url.c_str()));
    }
}

// Splits at every occurrence of the separator (empty items kept).
std::vector<std::string> splitAt(const std::string& text, const std::string& separator) {
    std::vector<std::string> out;
    // Marks where the current item begins. For "a,,b" with "," the items are cut at 0, 2 and 3,
    // which gives "a", "" and "b".
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
        out.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    // The rest after the last separator, so n separators give n + 1 items and an empty text gives
    // one empty item. Callers that want no items for an empty text must test for it first.
    out.push_back(text.substr(from));
    return out;
}

// Reads one taken-flags preference as the list of sponsorship ids that have already had that gift.
std::vector<std::string> packedIds(const KaString* key) {
    Preferences* p = Preferences::instance;
    KaString* list = p ? p->getStringForKey(key) : nullptr;
    // Without this test splitAt() would turn an empty list into one empty id, which would count as
    // an entry.
    if (!list || list->getUtf8().empty()) {
        return {};
    }
    return splitAt(list->getUtf8(), ",");
}

// The text the partner's server shares, put together at run time so that it is not one plain constant.
std::string linkSecret() {
    const char* pieces[] = {"brx", "-gift", "-4e1f", "-partner", "-9c07"};
    std::string out;
    for (const char* piece : pieces) {
        out += piece;
    }
    return out;
}

// Shrunk to fit the box when one is given.
BaseElement* plainText(const std::string& text, RGBAColor colour, Vector box = Vector(0, 0)) {
    TextBuilder b(KaString::createWithUtf8(text.c_str()));
    b.colour = colour;
    b.boxSize = box;
    return b.build();
}

// Accepts null on either side, so the result of a failed image or text creation can be passed
// straight in.
void addCentred(BaseElement* parent, BaseElement* child) {
    if (parent && child) {
        child->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
        parent->addChild(child);
    }
}

// The pieces of the sponsor's offer card (atlas 193): the card, then the pictures over it.
struct Composition {
    int card;
    // Quad numbers in the same atlas as the card. composition() adds them as children in this
    // order.
    std::vector<int> pieces;
};

// The default serves a running sponsor without a card of its own, such as TIE_IN, with the plain
// card 0 and picture 19.
Composition offerComposition(int sponsor) {
    switch (sponsor) {
    case SponsorshipManager::SUNLINE:
        return {0, {3, 19}};
    case SponsorshipManager::SAHEL:
        return {17, {19}};
    case SponsorshipManager::SAHEL_IRAQ:
        return {18, {19}};
    case SponsorshipManager::TOUCH:
        return {16, {19}};
    default:
        return {0, {19}};
    }
}

// The same card as in the offer for each sponsor, with different pictures over it, so that the
// swap after taking a gift does not change the plate. The default shows the bare card 0.
Composition takenComposition(int sponsor) {
    switch (sponsor) {
    case SponsorshipManager::SUNLINE:
        return {0, {2, 1}};
    case SponsorshipManager::SAHEL:
        return {17, {22}};
    case SponsorshipManager::SAHEL_IRAQ:
        return {18, {19, 21}};
    case SponsorshipManager::TOUCH:
        return {16, {20, 21}};
    default:
        return {0, {}};
    }
}

// Uses the quads' own places in the atlas layout: each piece is set off from the card's top left
// corner by the distance between the two quads, so no coordinates are kept here. A missing piece
// is skipped, but without the card there is no result.
BaseElement* composition(const Composition& c) {
    Image* card = Image::createWithQuad(quadId(SponsorshipManager::ATLAS_SHOP_BONUS, c.card));
    if (!card) {
        return nullptr;
    }
    for (int piece : c.pieces) {
        if (Image* image = Image::createWithQuad(quadId(SponsorshipManager::ATLAS_SHOP_BONUS, piece))) {
            PH::setPosition(image, quadId(SponsorshipManager::ATLAS_SHOP_BONUS, c.card), TOP | LEFT,
                            quadId(SponsorshipManager::ATLAS_SHOP_BONUS, piece), TOP | LEFT);
            card->addChild(image);
        }
    }
    return card;
}

// Builds the card for a gift not yet taken: the sponsor's pictures, then the amount with its icon,
// then the word for "free". Quads 6 and 7 are used for the place and size of the two boxes and are
// not drawn themselves.
BaseElement* offerCard(int sponsor, bool hintVariant) {
    BaseElement* card = composition(offerComposition(sponsor));
    if (!card) {
        return nullptr;
    }
    const int cardQuad = quadId(SponsorshipManager::ATLAS_SHOP_BONUS, offerComposition(sponsor).card);
    // Dark on the card's light plate, where white does not read.
    const RGBAColor ink(70 / 255.0f, 40 / 255.0f, 120 / 255.0f, 1);
    // The label and its icon in the label's box, the word in the word's box.
    BaseElement* labelBox = BaseElement::create();
    labelBox->setSize(getQuadSize(quadId(SponsorshipManager::ATLAS_SHOP_BONUS, 6)));
    PH::setPosition(labelBox, cardQuad, TOP | LEFT, quadId(SponsorshipManager::ATLAS_SHOP_BONUS, 6), TOP | LEFT);
    // Each half of the box: the label left of its middle, the icon right of it, both kept inside the box so that the
    // icon never reaches down over the word.
    const Vector half(labelBox->width / 2, labelBox->height);
    if (BaseElement* label = plainText(hintVariant ? "+1" : "+10", ink, half)) {
        // The label's right edge sits on the middle of the box, and the icon's left edge meets it
        // there.
        label->setAnchors(RIGHT | VCENTER, HCENTER | VCENTER);
        labelBox->addChild(label);
    }
    if (Image* icon = Image::createWithQuad(quadId(SponsorshipManager::ATLAS_GIFT_ICONS, hintVariant ? 3 : 5))) {
        if (icon->width > half.x || icon->height > half.y) {
            // The pivot is the left middle, the same point the icon is anchored by, so shrinking
            // it does not pull it away from the middle of the box.
            icon->setRotationCenter(static_cast<int8_t>(LEFT | VCENTER));
            icon->scaleToFitSize(half, false, true);
        }
        icon->setAnchors(LEFT | VCENTER, HCENTER | VCENTER);
        labelBox->addChild(icon);
    }
    card->addChild(labelBox);
    BaseElement* wordBox = BaseElement::create();
    wordBox->setSize(getQuadSize(quadId(SponsorshipManager::ATLAS_SHOP_BONUS, 7)));
    PH::setPosition(wordBox, cardQuad, TOP | LEFT, quadId(SponsorshipManager::ATLAS_SHOP_BONUS, 7), TOP | LEFT);
    addCentred(wordBox, plainText(sponsor == SponsorshipManager::SUNLINE ? "Бесплатно" : "Free", ink,
                                  Vector(wordBox->width, wordBox->height)));
    card->addChild(wordBox);
    return card;
}

// Replaces what the holder shows. Null content just empties the holder, and a null holder is
// ignored, so art without the named child is tolerated.
void fill(BaseElement* holder, BaseElement* content) {
    if (holder) {
        holder->removeAllChildren();
        addCentred(holder, content);
    }
}

// Passes null through, so a lookup can be handed on to fill() without a test in between.
BaseElement* childNamed(BaseElement* e, const char* name) {
    return e ? e->getChildWithName(KaString::createWithAscii(name)) : nullptr;
}

// Changes one bit and leaves the other touch flags as they are. The element must not be null.
void setTouchable(BaseElement* e, bool on) {
    if (on) {
        e->touchFlags |= TOUCH_FLAG_TOUCHABLE;
    } else {
        e->touchFlags &= ~TOUCH_FLAG_TOUCHABLE;
    }
}

} // namespace

// Creates the manager on first use. The shared pointer is set after init() has returned, so init()
// must not call instance() itself: it would find null and start a second manager.
SponsorshipManager* SponsorshipManager::instance() {
    SponsorshipManager*& manager = sharedManager();
    if (!manager) {
        manager = kaAlloc<SponsorshipManager>()->init();
    }
    return manager;
}

// Gives the animation resource of the sponsor's map chest. The -1 for NONE and TIE_IN makes
// createBonusMapElement() build nothing.
int SponsorshipManager::chestTree(int s) {
    switch (s) {
    case SUNLINE:
        return 71;
    case SAHEL:
        return 73;
    case SAHEL_IRAQ:
        return 74;
    case TOUCH:
        return 72;
    default:
        return -1;
    }
}

int SponsorshipManager::bowlTree(int s) {
    // Indexed by the sponsor's number, so the order here must follow the enum: a new sponsor
    // between NONE and TOUCH needs its entry at the matching place. A number out of range gets the
    // entry of NONE.
    static const int trees[] = {22, 23, 24, 26, 27, 25};
    return s >= NONE && s <= TOUCH ? trees[s] : trees[NONE];
}

// The comparison is exact, including case. An unknown code gives NONE, which
// cacheWithConfiguration() takes to mean that the banner is not a sponsorship.
SponsorshipManager::Sponsor SponsorshipManager::sponsorOfCode(const std::string& code) {
    if (code == "sunline") {
        return SUNLINE;
    }
    if (code == "sahel") {
        return SAHEL;
    }
    if (code == "sahel_iraq") {
        return SAHEL_IRAQ;
    }
    if (code == "touch") {
        return TOUCH;
    }
    return NONE;
}

// Loads the stored sponsorship before the manager is handed out, so the builders can be used right
// after instance(). The analytics source is a function that looks the manager up when asked, so it
// reports the id current at that moment and keeps no pointer to this object.
SponsorshipManager* SponsorshipManager::init() {
    initWithTypeLocation(BANNER_TYPE_SPONSORSHIP, BANNER_LOCATION_SPONSORSHIP);
    updateState();
    // Analytics report the sponsorship this manager runs, not what the last configuration stored.
    BrixAnalyticsProcessor::sponsorshipIdSource() = [] { return SponsorshipManager::instance()->sponsorshipId; };
    return this;
}

void SponsorshipManager::dealloc() {
    // The reset hook clears the pointer before it releases the manager, and another manager may
    // have been made since. The pointer is cleared here just when it still means this object.
    if (sharedManager() == this) {
        sharedManager() = nullptr;
    }
    BaseBannerSystem::dealloc();
}

// An id must be non-empty, at most MAX_ID_BYTES long and free of commas, because the taken lists
// join ids with ",". An id "a,b" would be read back as "a" and "b" and never match.
bool SponsorshipManager::usableId(const std::string& id) {
    return !id.empty() && id.size() <= MAX_ID_BYTES && id.find(',') == std::string::npos;
}

// Copies the stored sponsorship into the fields. Call it after the configuration has been cached;
// takeBonusFromLink() also calls it so as to judge a link by the latest stored state.
void SponsorshipManager::updateState() {
    const int stored = Preferences::intOfInstance(prefKey(SPONSOR_KEY));
    // The stored number is checked because it is later used as an index, for instance into the
    // chest's text table. Anything outside NONE to TOUCH counts as no sponsorship.
    sponsor = stored >= NONE && stored <= TOUCH ? static_cast<Sponsor>(stored) : NONE;
    sponsorshipId = stringPref(ID_KEY);
    if (sponsor != NONE && !usableId(sponsorshipId)) {
        // Stored before ids were checked: no sponsorship rather than gifts without end.
        sponsor = NONE;
    }
    termsUrl = stringPref(URL_TERMS_KEY);
    bonusUrl = stringPref(URL_BONUS_KEY);
    bonusTakenUrl = stringPref(URL_BONUS_TAKEN_KEY);
    shopUrl = stringPref(URL_SHOP_KEY);
}

// Picks the first banner with a known code and a usable id and stores its settings. It writes
// preferences and leaves the fields alone, so the running sponsorship stays the same until
// updateState().
void SponsorshipManager::cacheWithConfiguration(const BannerConfiguration::Document& config) {
    // Stored first, so that a configuration without a sponsorship banner ends the previous one.
    setIntPref(SPONSOR_KEY, NONE);
    const BannerConfiguration::NoMediaBanner* chosen = nullptr;
    Sponsor chosenSponsor = NONE;
    for (const BannerConfiguration::NoMediaBanner& banner : config.noMediaBanners) {
        const Sponsor s = sponsorOfCode(banner.code);
        if (s != NONE && !usableId(banner.id)) {
            // The taken-flags list ids joined by ",": such an id could never be found there, and its gifts would
            // be given again and again.
            KaLog::warning("Sponsorship banner left out: its id is empty, longer than %zu bytes or holds a \",\"",
                           MAX_ID_BYTES);
            continue;
        }
        if (s != NONE) {
            chosen = &banner;
            chosenSponsor = s;
            break;
        }
    }
    if (!chosen) {
        return;
    }
    setIntPref(SPONSOR_KEY, chosenSponsor);
    setStringPref(ID_KEY, chosen->id);
    // Cleared before the banner's own settings are read, so that an address it leaves out is blank
    // and not the one of the previous sponsorship. The bonus value goes back to its default for
    // the same reason.
    for (const char* key : {URL_TERMS_KEY, URL_BONUS_KEY, URL_BONUS_TAKEN_KEY, URL_SHOP_KEY}) {
        setStringPref(key, "");
    }
    setIntPref(BONUS_VALUE_KEY, DEFAULT_BONUS_VALUE);
    if (!chosen->url || chosen->url->empty()) {
        return;
    }
    for (const std::string& item : splitAt(*chosen->url, ",")) {
        const std::vector<std::string> parts = splitAt(item, "::");
        // Anything but exactly one "::" is skipped, which covers an empty item from a trailing
        // comma as well. The other settings are still read.
        if (parts.size() != 2) {
            continue;
        }
        const std::string& name = parts[0];
        if (name == "terms") {
            setStringPref(URL_TERMS_KEY, parts[1]);
        } else if (name == "bonus") {
            setStringPref(URL_BONUS_KEY, parts[1]);
        } else if (name == "bonus_taken") {
            setStringPref(URL_BONUS_TAKEN_KEY, parts[1]);
        } else if (name == "shop") {
            setStringPref(URL_SHOP_KEY, parts[1]);
        } else if (name == "bonus_value") {
            // Text that does not begin with a number gives 0, which replaces the default.
            setIntPref(BONUS_VALUE_KEY, static_cast<int>(std::strtol(parts[1].c_str(), nullptr, 10)));
        }
    }
}

// Tells whether the running sponsorship is in the list under this key. Whole ids are compared, so
// "12" is not found in a list that holds "112".
bool SponsorshipManager::getPackedBool(const KaString* key) const {
    for (const std::string& id : packedIds(key)) {
        if (id == sponsorshipId) {
            return true;
        }
    }
    return false;
}

// Adds the running sponsorship's id to the list and keeps the earlier ones: "a" becomes "a,b" for
// id "b". An id already there is not added twice, so calling it again is harmless.
void SponsorshipManager::setPackedBool(const KaString* key) {
    Preferences* p = Preferences::instance;
    if (!p || getPackedBool(key)) {
        return;
    }
    KaString* list = p->getStringForKey(key);
    const std::string old = list ? list->getUtf8() : std::string();
    const std::string value = old.empty() ? sponsorshipId : old + "," + sponsorshipId;
    p->setStringForKey(KaString::createWithUtf8(value.c_str()), key, false);
}

// True while the chest is unlocked, its bonus is not taken and its opening has not been marked as
// shown. TIE_IN is left out because it has no chest.
bool SponsorshipManager::needShowMapBonus() const {
    if (sponsor == NONE || sponsor == TIE_IN) {
        return false;
    }
    Preferences* p = Preferences::instance;
    return !getPackedBool(Pyx2Preferences::MAP_BONUS_TAKEN) && StateHelper::getTotalLevelsWon() >= MAP_BONUS_LEVELS &&
           !(p && p->getBooleanForKey(prefKey(MAP_BONUS_SHOWN_KEY)));
}

// Builds the address the unlocked chest opens. Device and signature go out under the names "u" and
// "sig", which parseBonusLink() expects on the way back. A missing device or carrier id is sent as
// an empty value, and without a bonus address there is no link.
std::string SponsorshipManager::signedBonusLink() const {
    if (bonusUrl.empty()) {
        return {};
    }
    KaString* udid = Device::getUDID();
    const std::string u = udid ? udid->getUtf8() : std::string();
    KaString* carrierId = KaNative::ApplicationFunctionality::getCarrierId();
    const std::string carrier = carrierId ? carrierId->getUtf8() : std::string();
    return KaString::format("%1?app=brix&u=%2&carrier=%3&sig=%4", bonusUrl, u, carrier, linkSignature(u))->getUtf8();
}

// Hashes the device id followed by the shared text. Both the outgoing link and the check of the
// incoming one use this function, so a change here must be matched by the partner's server.
std::string SponsorshipManager::linkSignature(const std::string& device) {
    const std::string signed_ = device + linkSecret();
    return sha256Hex(signed_.data(), signed_.size());
}

// Checks the form of an incoming link and takes out device and signature; whether they belong to
// this device is decided by takeBonusFromLink(). On failure the result is false, why holds the
// reason for the log, and parts may be half filled and must not be used.
bool SponsorshipManager::parseBonusLink(const std::string& link, BonusLink& parts, std::string& why) {
    parts = BonusLink();
    if (link.size() > MAX_LINK_BYTES) {
        why = "longer than " + std::to_string(MAX_LINK_BYTES) + " bytes";
        return false;
    }
    for (char c : link) {
        if (c <= ' ' || c > '~') {
            why = "a byte that is not printable ASCII";
            return false;
        }
    }
    auto lower = [](std::string text) {
        for (char& c : text) {
            // The cast matters because tolower() is undefined for negative values, which a plain
            // char can hold.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return text;
    };
    const std::string prefix = std::string(LINK_SCHEME) + "://" + BONUS_HOST;
    // Scheme and host are compared without regard to case, as is usual for links. The parameters
    // keep their case, since the device id is compared exactly.
    if (lower(link.substr(0, prefix.size())) != prefix) {
        why = "not a " + prefix + " link";
        return false;
    }
    std::string rest = link.substr(prefix.size());
    // Accepts a slash between host and parameters by dropping it, so "/?u=1" and "?u=1" are read
    // alike.
    if (rest.rfind("/?", 0) == 0) {
        rest.erase(0, 1);
    }
    if (rest.empty() || rest[0] != '?') {
        why = "the host is not followed by its parameters";
        return false;
    }
    // Refusing these characters means that values need no decoding: what stands in the link is
    // what gets compared.
    if (rest.find_first_of("#%+") != std::string::npos) {
        why = "a fragment or an escape";
        return false;
    }
    auto isDigits = [](const std::string& v) {
        return !v.empty() && v.size() <= 16 && v.find_first_not_of("0123456789") == std::string::npos;
    };
    auto isDevice = [](const std::string& v) {
        return !v.empty() && v.size() <= 128 &&
               v.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-._") ==
                   std::string::npos;
    };
    auto isSignature = [](const std::string& v) {
        // A SHA-256 hash is 32 bytes, hence 64 hex digits. Capital letters are refused.
        return v.size() == 64 && v.find_first_not_of("0123456789abcdef") == std::string::npos;
    };
    bool seenApp = false;
    bool seenCarrier = false;
    for (const std::string& item : splitAt(rest.substr(1), "&")) {
        const size_t equals = item.find('=');
        if (equals == std::string::npos) {
            why = "a parameter without a value";
            return false;
        }
        const std::string name = item.substr(0, equals);
        const std::string value = item.substr(equals + 1);
        bool twice = false;
        bool valid = false;
        if (name == "u") {
            // A non-empty field is enough to show a repeat, because an empty value fails the check
            // and ends the parsing at once. The app and carrier values are not kept, so they need
            // flags of their own.
            twice = !parts.device.empty();
            valid = isDevice(value);
            parts.device = value;
        } else if (name == "sig") {
            twice = !parts.signature.empty();
            valid = isSignature(value);
            parts.signature = value;
        } else if (name == "app") {
            twice = seenApp;
            valid = value == "brix";
            seenApp = true;
        } else if (name == "carrier") {
            twice = seenCarrier;
            // Empty is allowed because signedBonusLink() sends an empty carrier when the platform
            // gives none.
            valid = value.empty() || isDigits(value);
            seenCarrier = true;
        } else {
            why = "an unknown parameter '" + name + "'";
            return false;
        }
        if (twice || !valid) {
            why = (twice ? "a second '" : "a malformed '") + name + "'";
            return false;
        }
    }
    // Device and signature are required; app and carrier may be absent and are checked just when
    // present.
    if (parts.device.empty() || parts.signature.empty()) {
        why = "no device or no signature";
        return false;
    }
    return true;
}

// Marks the map bonus as taken when a link comes back from the partner. The link must be well
// formed, name this device and carry the matching signature, and a sponsorship must be running.
// The same link opened again returns true but leaves the list unchanged.
bool SponsorshipManager::takeBonusFromLink(const std::string& link) {
    BonusLink parts;
    std::string why;
    if (!parseBonusLink(link, parts, why)) {
        KaLog::warning("sponsorship: a link was ignored: %s", why.c_str());
        return false;
    }
    KaString* udid = Device::getUDID();
    if (!udid || parts.device != udid->getUtf8() || parts.signature != linkSignature(parts.device)) {
        KaLog::warning("sponsorship: a bonus link was ignored: it is not signed for this device");
        return false;
    }
    // Reloaded before the flag is set, because the flag is written under sponsorshipId and an
    // outdated id would credit the wrong sponsorship.
    updateState();
    if (sponsor == NONE || sponsorshipId.empty()) {
        KaLog::warning("sponsorship: a bonus link was ignored: no sponsorship runs");
        return false;
    }
    setPackedBool(Pyx2Preferences::MAP_BONUS_TAKEN);
    // The bonus is the partner's to give: once given it is kept, even when the game ends right after.
    if (Preferences* p = Preferences::instance) {
        p->savePreferences();
    }
    if (BrixCloudAccessor* cloud = brixCloudAccessor()) {
        cloud->syncProgressWithCloud();
    }
    KaLog::info("sponsorship: the map bonus of sponsorship %s is taken", sponsorshipId.c_str());
    return true;
}

// A tap area without a picture: both button states are empty elements of the given size. Callers
// lay it over art and add their own press handler.
KaButton* SponsorshipManager::createEmptyButton(Vector size) {
    BaseElement* up = BaseElement::create();
    up->setSize(size);
    BaseElement* down = BaseElement::create();
    down->setSize(size);
    KaButton* button = KaButton::create(up, down, -1, nullptr);
    button->setSize(size);
    button->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    return button;
}

// Builds the chest in one of three states, tested in this order: taken, unlocked by enough won
// levels, locked. Taken comes first because a bonus link can mark it without regard to the level
// count. The state is fixed when the element is built, so a change shows after it has been built
// anew.
BaseElement* SponsorshipManager::createBonusMapElement() {
    const int tree = chestTree(sponsor);
    FlashAnimation* chest = tree >= 0 ? copyAnimationResource(tree) : nullptr;
    if (!chest) {
        return nullptr;
    }
    KaButton* button = createEmptyButton(Vector(100, 100));
    chest->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    chest->addChild(button);
    utility::weak<SponsorshipManager> self(this);
    if (getPackedBool(Pyx2Preferences::MAP_BONUS_TAKEN)) {
        chest->setToInitialStateOfTimeline(CHEST_TAKEN);
        button->addPressHandler([self](KaButton*) {
            if (SponsorshipManager* m = self.get()) {
                openLink(m->bonusTakenUrl);
            }
            sharedEventBus().post(Events::SponsorshipStandPressed{place("taken")});
        });
    } else if (StateHelper::getTotalLevelsWon() >= MAP_BONUS_LEVELS) {
        button->addPressHandler([self](KaButton*) {
            if (SponsorshipManager* m = self.get()) {
                openLink(m->signedBonusLink());
            }
            sharedEventBus().post(Events::SponsorshipStandPressed{place("unlocked")});
        });
        Preferences* p = Preferences::instance;
        if (p && p->getBooleanForKey(prefKey(MAP_BONUS_SHOWN_KEY))) {
            chest->playTimeline(CHEST_OPENING);
            // Runs the opening forward in one step, so that a chest whose opening was already seen
            // appears open and does not replay it.
            chest->update(10.0f);
        } else {
            chest->setToInitialStateOfTimeline(CHEST_OPENING);
            // The command runs after a delay, by which time the chest may be gone with its screen,
            // so it is held weakly.
            utility::weak<FlashAnimation> weakChest(chest);
            chest->scheduleCommand(CHEST_OPENING_DELAY, [weakChest] {
                if (FlashAnimation* c = weakChest.get()) {
                    c->playTimeline(CHEST_OPENING);
                }
            });
        }
    } else {
        chest->setToInitialStateOfTimeline(CHEST_LOCKED);
        // Indexed by the sponsor's number, with the popup's text first and its button's caption
        // second. Sponsors without a chest have already been turned away by chestTree().
        static const int texts[6][2] = {{0, 0}, {633, 632}, {0, 0}, {635, 634}, {637, 636}, {639, 638}};
        const int textId = texts[sponsor][0];
        const int buttonId = texts[sponsor][1];
        utility::weak<FlashAnimation> weakChest(chest);
        button->addPressHandler([self, weakChest, textId, buttonId](KaButton*) {
            if (FlashAnimation* c = weakChest.get()) {
                // The button is a child of the chest, so turning the chest's touches off for a
                // moment keeps a quick second tap from opening another popup.
                setTouchable(c, false);
                c->scheduleCommand(LOCKED_PRESS_PAUSE, [weakChest] {
                    if (FlashAnimation* again = weakChest.get()) {
                        setTouchable(again, true);
                    }
                });
            }
            PopupBuilder builder;
            builder.description.reset(KaF::TextServices::current().getString(stringIdOf(textId)));
            Pyx3Popup::ButtonParameters ok;
            ok.caption.reset(KaF::TextServices::current().getString(stringIdOf(buttonId)));
            ok.handler = [self](Pyx3Popup* popup) {
                popup->hide();
                if (SponsorshipManager* m = self.get()) {
                    openLink(m->termsUrl);
                }
            };
            builder.addButton(ok);
            if (Pyx3Popup* popup = builder.build()) {
                popup->show();
            }
            sharedEventBus().post(Events::SponsorshipStandPressed{place("locked")});
        });
    }
    return chest;
}

// A plain picture on the map that opens the sponsor's terms when pressed, independent of levels
// and gifts.
BaseElement* SponsorshipManager::createSimpleMapElement() {
    Image* image = Image::createWithQuad(quadId(IMAGE_SIMPLE_MAP, 0));
    if (!image) {
        return nullptr;
    }
    image->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    KaButton* button = createEmptyButton(Vector(100, 100));
    utility::weak<SponsorshipManager> self(this);
    button->addPressHandler([self](KaButton*) {
        if (SponsorshipManager* m = self.get()) {
            openLink(m->termsUrl);
        }
        sharedEventBus().post(Events::SponsorshipStandPressed{place("banner")});
    });
    image->addChild(button);
    return image;
}

// Makes a container act as a button whose look is a pair of timelines. The press starts on touch
// down inside the zone, is dropped when the finger leaves it, and runs the action on touch up
// inside. The action must not be empty, as it is called without a test.
void SponsorshipManager::createFlashButton(BaseElement* container, FlashAnimation* art, int pressTimeline,
                                           int releaseTimeline, std::function<void()> action) {
    // Shared by the three handlers, each of which holds its own copy of the pointer, so the state
    // lives as long as they do.
    auto pressed = std::make_shared<bool>(false);
    utility::weak<FlashAnimation> weakArt(art);
    utility::weak<BaseElement> weakContainer(container);
    container->addTouchHandler(KA_TOUCH_DOWN, [=](float x, float y, int) {
        BaseElement* c = weakContainer.get();
        if (!c || !c->isInTouchZone(x, y)) {
            return false;
        }
        if (FlashAnimation* a = weakArt.get()) {
            a->playTimeline(pressTimeline);
        }
        *pressed = true;
        return true;
    });
    container->addTouchHandler(KA_TOUCH_MOVE, [=](float x, float y, int) {
        BaseElement* c = weakContainer.get();
        if (!c || !*pressed) {
            return false;
        }
        // Leaving the zone plays the release and ends the press. Sliding back in does not resume
        // it; a new touch down is needed.
        if (!c->isInTouchZone(x, y)) {
            if (FlashAnimation* a = weakArt.get()) {
                a->playTimeline(releaseTimeline);
            }
            *pressed = false;
        }
        return true;
    });
    container->addTouchHandler(KA_TOUCH_UP, [=](float x, float y, int) {
        BaseElement* c = weakContainer.get();
        if (!c || !*pressed || !c->isInTouchZone(x, y)) {
            return false;
        }
        if (FlashAnimation* a = weakArt.get()) {
            a->playTimeline(releaseTimeline);
        }
        *pressed = false;
        // Runs last, after the press is over and the release has started, so the action can
        // replace that animation with its own.
        action();
        return true;
    });
}

// Builds the shop card for one of two gifts, a hint or energy, each with its own taken list. The
// first press gives the gift, and later presses open the partner's shop. Returns null when no
// sponsorship runs or the art is missing.
BaseElement* SponsorshipManager::createShopElement(bool hintVariant, std::function<void()> thanks) {
    if (sponsor == NONE) {
        return nullptr;
    }
    FlashAnimation* art = copyAnimationResource(TREE_SHOP);
    if (!art) {
        return nullptr;
    }
    art->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    art->playTimeline(SHOP_IDLE);
    BaseElement* container = BaseElement::create();
    // The container has the size of this quad, which sets the area that reacts to touch.
    container->setSize(getQuadSize(quadId(ATLAS_SHOP, 12)));
    container->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
    container->addChild(art);
    const KaString* takenKey =
        hintVariant ? Pyx2Preferences::SHOP_HINT_BONUS_TAKEN : Pyx2Preferences::SHOP_ENERGY_BONUS_TAKEN;
    const int s = sponsor;
    if (getPackedBool(takenKey)) {
        fill(childNamed(art, "_bonus"), composition(takenComposition(s)));
    } else {
        fill(childNamed(art, "_bonus"), offerCard(s, hintVariant));
        // Both cards are put in place up front, since the taking animation moves from the offer to
        // the taken card.
        fill(childNamed(art, "_bonus_2"), composition(takenComposition(s)));
    }
    utility::weak<SponsorshipManager> self(this);
    utility::weak<FlashAnimation> weakArt(art);
    createFlashButton(container, art, SHOP_PRESSED, SHOP_RELEASED, [self, weakArt, takenKey, hintVariant, thanks, s] {
        SponsorshipManager* m = self.get();
        if (!m) {
            return;
        }
        // Asked again at the press and not remembered from the building, because the gift may have
        // been taken since, for instance by an earlier press on this same card.
        if (m->getPackedBool(takenKey)) {
            openLink(m->shopUrl);
        } else {
            if (FlashAnimation* a = weakArt.get()) {
                // createFlashButton() has just started the release timeline; it is stopped so that
                // it does not run together with the taking animation.
                a->stopAllTimelines();
                a->playTimeline(SHOP_TAKING);
                fill(childNamed(a, "_bonus"), composition(takenComposition(s)));
            }
            BrixCloudAccessor* cloud = brixCloudAccessor();
            if (hintVariant) {
                SecureProps::SS_HINTS.set(SecureProps::SS_HINTS.get() + 1);
                if (cloud) {
                    cloud->storePurchasesInCloud();
                }
                m->setPackedBool(takenKey);
                sharedEventBus().post(Events::HintNumberChanged{});
            } else {
                DustHelper::gainDust(SHOP_ENERGY_GIFT, DUST_SOURCE);
                m->setPackedBool(takenKey);
            }
            // The gift is kept at once: a crash right after must not grant it again.
            if (Preferences* p = Preferences::instance) {
                p->savePreferences();
            }
            if (cloud) {
                cloud->syncProgressWithCloud();
            }
            if (thanks) {
                thanks();
            }
            sharedEventBus().post(Events::SponsorshipGiftAdded{hintVariant});
        }
        sharedEventBus().post(Events::SponsorshipBannerPressed{place("shop")});
    });
    sharedEventBus().post(Events::SponsorshipBannerShown{place("shop")});
    return container;
}

// Lays a tap area over the named part of the bowl art, for TIE_IN alone. Art without that part is
// left as it is.
void SponsorshipManager::addBowlButton(BaseElement* bowlArt) {
    if (sponsor != TIE_IN) {
        return;
    }
    BaseElement* area = childNamed(bowlArt, BOWL_AREA);
    if (!area) {
        return;
    }
    KaButton* button = createEmptyButton(getQuadSize(quadId(IMAGE_TIE_IN_BOWL, 0)));
    utility::weak<SponsorshipManager> self(this);
    button->addPressHandler([self](KaButton*) {
        if (SponsorshipManager* m = self.get()) {
            openLink(m->bonusTakenUrl);
        }
        sharedEventBus().post(Events::SponsorshipBannerPressed{place("cauldron")});
    });
    area->addChild(button);
}

// Grants the periodic bonus and prepares its banner. Returns true when the banner has been
// scheduled; collect is then kept and called by timelineFinished() once the chest has opened.
bool SponsorshipManager::showResultBanner(BaseElement* screen, std::function<void()> collect) {
    const int won = StateHelper::getTotalLevelsWon();
    // The bonus comes at multiples of RESULT_BANNER_PERIOD: with a period of 5 it would be 5, 10,
    // 15. The last rewarded count is stored, so showing the screen again at the same count does
    // not give the bonus twice.
    if (sponsor != TIE_IN || won % RESULT_BANNER_PERIOD != 0 ||
        won == Preferences::intOfInstance(prefKey(LAST_LEVELS_WON_KEY))) {
        // The screen may still hold the banner of an earlier result. It is hidden at once and
        // marked for removal, but just when it belongs to this screen.
        if (FlashAnimation* old = resultBanner.get(); old && old->parent.get() == screen) {
            old->visible = false;
            old->markedForRemoval = true;
        }
        return false;
    }
    setIntPref(LAST_LEVELS_WON_KEY, won);
    resultScreen = utility::weak<BaseElement>(screen);
    collectAnimation = std::move(collect);
    DustHelper::gainDust(Preferences::intOfInstance(prefKey(BONUS_VALUE_KEY)), DUST_SOURCE);
    FlashAnimation* banner = resultBanner.get();
    FlashAnimation* chest = resultChest.get();
    if (banner && banner->parent.get() == screen) {
        // A banner still on this screen is used again. An earlier call may have marked it for
        // removal, so the mark is taken back before it is shown.
        banner->markedForRemoval = false;
        banner->stopAllTimelines();
        if (BaseElement* caption = childNamed(banner, BANNER_CAPTION)) {
            caption->removeAllChildren();
        }
    } else {
        banner = copyAnimationResource(TREE_RESULT_BANNER);
        if (!banner || !screen) {
            return false;
        }
        banner->setName(KaString::createWithAscii(BANNER_NAME));
        // The end of the banner's and the chest's timelines is reported to timelineFinished(),
        // which drives the rest of the sequence. Without the delegate the banner would stop after
        // its first clip.
        banner->setDelegate(this);
        banner->setAnchors(BOTTOM | HCENTER);
        // Anchored by its bottom centre, so half the screen width centres it: 160 on a screen 320
        // wide.
        banner->x = ScreenSizeMgr::SCREEN.x / 2;
        banner->y = ScreenSizeMgr::SCREEN.y + SCREEN_OFFSET.y;
        screen->addChild(banner);
        resultBanner = utility::weak<FlashAnimation>(banner);
        chest = copyAnimationResource(TREE_RESULT_CHEST);
        if (chest) {
            chest->setAnchors(HCENTER | VCENTER, HCENTER | VCENTER);
            chest->setDelegate(this);
            for (const char* glow : {"chest_glow", "chest_glow_2"}) {
                if (BaseElement* part = childNamed(chest, glow)) {
                    part->blendingMode = BLENDING_ADDITIVE;
                }
            }
            fill(childNamed(chest, "_chest_gift"), Image::createWithQuad(quadId(119, 5)));
            fill(childNamed(chest, "_gift_text"),
                 plainText(KaString::format("+%1", Preferences::intOfInstance(prefKey(BONUS_VALUE_KEY)))->getUtf8(),
                           RGBAColor(1, 1, 1, 1)));
            if (BaseElement* holder = childNamed(banner, BANNER_CHEST_HOLDER)) {
                holder->addChild(chest);
            }
        }
        resultChest = utility::weak<FlashAnimation>(chest);
    }
    fill(childNamed(banner, BANNER_CAPTION), plainText(FIRST_CAPTION, RGBAColor(1, 1, 1, 1)));
    if (chest) {
        // Hidden until the banner's first clip has ended, when timelineFinished() shows it.
        chest->visible = false;
    }
    banner->visible = false;
    utility::weak<FlashAnimation> weakBanner(banner);
    // The banner stays hidden during the delay. Its timeline 0 then starts the chain that
    // timelineFinished() continues.
    banner->scheduleCommand(RESULT_BANNER_DELAY, [weakBanner] {
        if (FlashAnimation* b = weakBanner.get()) {
            b->visible = true;
            b->playTimeline(0);
            sharedEventBus().post(Events::SponsorshipBannerShown{place("levwonscr1")});
        }
    });
    return true;
}

// Moves the result banner on, one clip at a time: banner clip 0, chest clip 0, chest clip 1 if
// there is one, then the prize caption, the tap area and banner clip 1. The finished timeline's
// identity tells which step has ended, so the end of banner clip 1 matches none and changes
// nothing.
void SponsorshipManager::timelineFinished(Timeline* t) {
    FlashAnimation* banner = resultBanner.get();
    FlashAnimation* chest = resultChest.get();
    if (!t || !banner) {
        return;
    }
    if (t == banner->getTimeline(0)) {
        if (chest) {
            chest->visible = true;
            chest->playTimeline(0);
        }
        return;
    }
    if (!chest) {
        return;
    }
    // The chest's opening is its clip 1 after clip 0; art that opens within clip 0 has no clip 1.
    Timeline* last = chest->getTimeline(1) ? chest->getTimeline(1) : chest->getTimeline(0);
    if (t == chest->getTimeline(0) && t != last) {
        chest->playTimeline(1);
        return;
    }
    BaseElement* screen = resultScreen.get();
    // The prize step needs the banner to be still on the screen it was prepared for, as that
    // screen may have gone while the chest was playing.
    if (t != last || !screen || banner->parent.get() != screen) {
        return;
    }
    // The partner's caption, then the tap area over the banner's prize.
    fill(childNamed(banner, BANNER_CAPTION), plainText(PRIZE_CAPTION, RGBAColor(1, 1, 1, 1)));
    KaButton* tap = createEmptyButton(getQuadSize(quadId(IMAGE_TIE_IN_BANNER, 5)));
    utility::weak<SponsorshipManager> self(this);
    tap->addPressHandler([self](KaButton*) {
        if (SponsorshipManager* m = self.get()) {
            openLink(m->bonusUrl);
        }
        sharedEventBus().post(Events::SponsorshipBannerPressed{place("levwonscr2")});
    });
    // fill() empties the holder first, so a banner used again has one tap area and not a pile of
    // them.
    fill(childNamed(banner, BANNER_TAP_HOLDER), tap);
    banner->playTimeline(1);
    if (collectAnimation) {
        collectAnimation();
    }
    sharedEventBus().post(Events::SponsorshipBannerShown{place("levwonscr2")});
}

PROCESS_HOOK_RESET(ProcessHook::Sponsorship, [] {
    // Reads the pointer directly, because instance() would create a manager just to release it.
    // The pointer is cleared before the release, so nothing can reach the manager through it while
    // it is being torn down, and the next instance() starts afresh.
    if (SponsorshipManager* m = sharedManager()) {
        sharedManager() = nullptr;
        release(m);
    }
})
