/*
 * Turns the configuration XML into a Document of plain values. parse checks the size and the
 * thread, parses the bytes and hands the root to readDocument, which fills the Document in several
 * passes: the document-wide values, the other direct children, the no-media banners, the video
 * link and the banner table. That table is a flat array with one list per pair, at type *
 * NAMED_LOCATIONS + location, so the name arrays, the enums and the index must agree. The Document
 * holds copies, so it stays usable after the XML is released.
 */
#include "kaframework/helpers/Banners/BannerConfiguration.h"

#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNode.h"

#include <algorithm>

namespace BannerConfiguration {
namespace {

// Indexed by GameParameter, so the order must follow the enum: two swapped names would store each
// value under the other parameter without any error.
constexpr const char* PARAMETER_ELEMENTS[GAME_PARAMETER_COUNT] = {
    "bms_game_parameter_ad_bottom_banners_first_level", "bms_game_parameter_interstitial_frequency",
    "bms_game_parameter_ad_interstitials_first_time",   "bms_game_parameter_boiler_video_minutes",
    "bms_game_parameter_between_levels_video_minutes",  "bms_game_parameter_videos_per_session_between_levels",
    "bms_game_parameter_show_cross_promo_after",        "bms_game_parameter_show_cross_promo_interval",
    "bms_game_parameter_cross_promo_priority",          "bms_game_parameter_show_offline_crosspromo",
};

// The position is the BannerSystemType value, from "curtain" at 0 to "mission" at 5, and it
// selects the block of the banner table.
constexpr const char* TYPE_NAMES[NAMED_TYPES] = {"curtain",    "interstitial", "more_games",
                                                 "daily_gift", "sponsorship",  "mission"};
// The position is the BannerSystemLocation value. "sponsorship" and "mission" are in both arrays
// at different positions (4 and 5 as types, 5 and 6 as locations), so the indexes are not
// interchangeable.
constexpr const char* LOCATION_NAMES[NAMED_LOCATIONS] = {"main_menu",      "pause_menu",     "after_load",
                                                         "between_levels", "map_more_games", "sponsorship",
                                                         "mission",        "map_pop_up"};
// Distinct direct children a document keeps for the systems (they read a few dozen); the rest are left out.
constexpr size_t MAX_CHILDREN = 256;
constexpr const char* VAST_LINK_ELEMENT = "bms_game_parameter_adnet_vast_link";

using BannerTable = std::array<std::vector<Banner>, NAMED_TYPES * NAMED_LOCATIONS>;

bool named(const XMLNode* node, const char* name) {
    return node && node->name && node->name->getUtf8() == name;
}

std::string textOf(const XMLNode* node) {
    return node && node->text ? node->text->getUtf8() : std::string();
}

// A missing attribute and an empty one both give ""; callers that must tell them apart ask
// hasAttribute first. The node must not be null.
std::string attribute(const XMLNode* node, const char* name) {
    KaString* value = node->stringAttr(KaString::createWithAscii(name), nullptr);
    return value ? value->getUtf8() : std::string();
}

bool hasAttribute(const XMLNode* node, const char* name) {
    return node->hasAttr(KaString::createWithAscii(name));
}

int intAttribute(const XMLNode* node, const char* name) {
    return node->intAttr(KaString::createWithAscii(name), 0);
}

const XMLNode* child(const XMLNode* root, const char* name) {
    if (!root || !root->children()) {
        return nullptr;
    }
    // Direct children only, and the first match wins when a name is repeated.
    for (XMLNode* node : *root->children()) {
        if (named(node, name)) {
            return node;
        }
    }
    return nullptr;
}

// At most max bytes, never ending inside a character.
std::string cutText(const std::string& text, size_t max) {
    if (text.size() <= max) {
        return text;
    }
    // text[end] is the first byte left out. While it is a UTF-8 continuation byte (10xxxxxx) the
    // cut would split a character, so it moves back. With max 200 and a two-byte character at
    // bytes 199 and 200, end goes from 200 to 199 and the whole character is dropped.
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

int intText(const XMLNode* node) {
    return node->text ? node->text->intValue() : 0;
}

// A flag element: its "value" attribute, else its text; only the word true counts.
std::optional<bool> flagChild(const XMLNode* root, const char* name) {
    const XMLNode* node = child(root, name);
    // Unset and false differ here: no element gives nothing, while an element with neither the
    // attribute nor a text gives false.
    if (!node) {
        return std::nullopt;
    }
    KaString* value = node->stringAttr(KaString::createWithAscii("value"), nullptr);
    if (!value) {
        value = node->text;
    }
    return value ? value->boolValue() : false;
}

} // namespace

const char* parameterElement(GameParameter parameter) {
    return parameter >= 0 && parameter < GAME_PARAMETER_COUNT ? PARAMETER_ELEMENTS[parameter] : "";
}

const char* typeName(int type) {
    // The null for an index out of range is also the bounds check that readBanners and bannersOf
    // make before they index the table; the listener's type, 6, gets null here.
    return type >= 0 && type < static_cast<int>(std::size(TYPE_NAMES)) ? TYPE_NAMES[type] : nullptr;
}

const char* locationName(int location) {
    return location >= 0 && location < static_cast<int>(std::size(LOCATION_NAMES)) ? LOCATION_NAMES[location] : nullptr;
}

bool listContains(const std::string& list, const char* item) {
    if (!item) {
        return false;
    }
    size_t start = 0;
    // For "a,b" the items are [0,1) and [2,3); start then becomes 4, past the size of 3, and the
    // loop ends. With <= the empty item after a trailing comma is looked at too.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        // Compares the whole item, so "mission" does not match an item "missions".
        if (list.compare(start, end - start, item) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::optional<int> intChild(const XMLNode* root, const char* name) {
    const XMLNode* node = child(root, name);
    return node ? std::optional<int>(intText(node)) : std::nullopt;
}

int intAttributeOfChild(const XMLNode* root, const char* name, const char* attributeName) {
    const XMLNode* node = child(root, name);
    return node ? intAttribute(node, attributeName) : 0;
}

std::optional<std::string> textChild(const XMLNode* root, const char* name) {
    const XMLNode* node = child(root, name);
    return node ? std::optional<std::string>(textOf(node)) : std::nullopt;
}

Values read(const XMLNode* root) {
    Values values;
    if (!root) {
        return values;
    }
    // Only the exact text "change" counts; a missing response element reads as no change.
    values.change = textChild(root, "response").value_or("") == "change";
    values.hash = textChild(root, "hash");
    if (const XMLNode* apps = child(root, "app_list")) {
        std::vector<std::string> list;
        // Entries are taken by position, whatever their element is called, and those past MAX_APPS
        // are left out without a log line.
        for (XMLNode* app : *apps->children()) {
            if (list.size() == MAX_APPS) {
                break;
            }
            list.push_back(textOf(app));
        }
        values.appList = std::move(list);
    }
    values.hideSocialNetworks = flagChild(root, "hidesocialnetworks");
    values.hideCoppaPopup = flagChild(root, "hide-coppa-popup");
    for (int p = 0; p < GAME_PARAMETER_COUNT; ++p) {
        values.parameters[p] = intChild(root, PARAMETER_ELEMENTS[p]);
    }
    bool tooMany = false;
    for (XMLNode* node : *root->children()) {
        // The attribute must be present, because intAttribute would give 0 for a banner without
        // one and that 0 would be listed as a picture id.
        if (!named(node, "banner") || !hasAttribute(node, "image_id")) {
            continue;
        }
        int id = intAttribute(node, "image_id");
        // Duplicates are skipped before the limit is checked, so with 64 ids kept another banner
        // using one of them does not raise the warning; only a further distinct id does.
        if (std::find(values.imageIds.begin(), values.imageIds.end(), id) != values.imageIds.end()) {
            continue;
        }
        if (values.imageIds.size() == MAX_IMAGES) {
            tooMany = true;
            continue;
        }
        values.imageIds.push_back(id);
    }
    if (tooMany) {
        KaLog::warning("Banner configuration names more than %zu pictures: the rest are not fetched", MAX_IMAGES);
    }
    return values;
}

namespace {

// The reverse of typeName. A type outside the array, such as "no_media", gives -1 and stays out of
// the table; readNoMediaBanners picks those up.
int typeIndex(const std::string& name) {
    for (int type = 0; type < NAMED_TYPES; ++type) {
        if (name == TYPE_NAMES[type]) {
            return type;
        }
    }
    return -1;
}

// One banner element as its systems keep it, or nothing when it must be left out (logged).
std::optional<Banner> readBanner(const XMLNode* node, const XMLNode* url) {
    Banner banner;
    banner.id = intAttribute(node, "id");
    banner.weight = intAttribute(node, "weight");
    banner.imageId = intAttribute(node, "image_id");
    banner.packId = intAttribute(node, "pack_id");
    banner.url = textOf(url);
    if (banner.url.size() > MAX_URL_BYTES) {
        // A cut link would open another page: the banner goes.
        KaLog::warning("Banner %d left out: its link has %zu bytes, more than %zu", banner.id, banner.url.size(),
                       MAX_URL_BYTES);
        return std::nullopt;
    }
    bool cut = false;
    if (const XMLNode* texts = child(node, "text"); texts && texts->children()) {
        for (XMLNode* text : *texts->children()) {
            // Counts distinct names, as the map does. Once it is full the loop stops, even if a
            // later element would only replace a text already kept.
            if (banner.texts.size() == MAX_TEXTS) {
                break;
            }
            if (text && text->name) {
                const std::string whole = textOf(text);
                cut = cut || whole.size() > MAX_TEXT_BYTES;
                // A repeated name keeps its last text. The name is cut as well, so two names that
                // share their first MAX_TEXT_BYTES bytes fall on one entry; only a cut text, not a
                // cut name, leads to the log line.
                banner.texts[cutText(text->name->getUtf8(), MAX_TEXT_BYTES)] = cutText(whole, MAX_TEXT_BYTES);
            }
        }
    }
    if (cut) {
        KaLog::warning("Banner %d: texts longer than %zu bytes are cut", banner.id, MAX_TEXT_BYTES);
    }
    return banner;
}

// Every named pair's banners in one walk: a banner element is read once, whatever number of places it names.
BannerTable readAllBanners(const XMLNode* root) {
    BannerTable table;
    if (!root || !root->children()) {
        return table;
    }
    for (XMLNode* node : *root->children()) {
        if (!named(node, "banner") || !hasAttribute(node, "type") || !hasAttribute(node, "location")) {
            continue;
        }
        const int type = typeIndex(attribute(node, "type"));
        if (type < 0) {
            continue;
        }
        const std::string locations = attribute(node, "location");
        // Pointers into the table stay valid while lists grow, because the table is an array of
        // fixed size and only the vectors inside it reallocate.
        std::vector<std::vector<Banner>*> places;
        for (int location = 0; location < NAMED_LOCATIONS; ++location) {
            // Each type owns NAMED_LOCATIONS consecutive lists: interstitial (1) at between_levels
            // (3) is list 1 * 8 + 3 = 11. Looping over the locations, not over the items of the
            // attribute, adds a banner once even if it names a place twice.
            std::vector<Banner>& list = table[type * NAMED_LOCATIONS + location];
            if (list.size() < MAX_BANNERS && listContains(locations, LOCATION_NAMES[location])) {
                places.push_back(&list);
            }
        }
        // The link is looked up only when some list still takes the banner. One without a url
        // child is left out, and so uses up none of a list's MAX_BANNERS.
        const XMLNode* url = places.empty() ? nullptr : child(node, "url");
        if (!url) {
            continue;
        }
        if (std::optional<Banner> banner = readBanner(node, url)) {
            for (std::vector<Banner>* list : places) {
                list->push_back(*banner);
            }
        }
    }
    return table;
}

std::vector<NoMediaBanner> readNoMediaBanners(const XMLNode* root) {
    std::vector<NoMediaBanner> out;
    if (!root || !root->children()) {
        return out;
    }
    for (XMLNode* node : *root->children()) {
        if (!named(node, "banner") || attribute(node, "type") != "no_media" || !hasAttribute(node, "id") ||
            !hasAttribute(node, "code")) {
            continue;
        }
        // Checked after the filter, so the warning needs one more matching banner than the limit;
        // unrelated elements after the last kept one do not cause it.
        if (out.size() == MAX_BANNERS) {
            KaLog::warning("Banner configuration has more than %zu no-media banners: the rest are left out",
                           MAX_BANNERS);
            break;
        }
        out.push_back({attribute(node, "id"), attribute(node, "code"), textChild(node, "url")});
    }
    return out;
}

// The first element of that name below root, depth first in document order; without recursion, so that a deep
// document costs no stack.
std::optional<std::string> firstTextAnywhere(const XMLNode* root, const char* name) {
    std::vector<const XMLNode*> stack;
    auto pushChildren = [&stack](const XMLNode* node) {
        if (node && node->children()) {
            // Pushed last to first, so that the first child is popped first. For children a and b,
            // b goes in below a, and a's own children then land above b, which gives document
            // order.
            for (int i = node->children()->count() - 1; i >= 0; --i) {
                stack.push_back(node->children()->objectAt(i));
            }
        }
    };
    pushChildren(root);
    while (!stack.empty()) {
        const XMLNode* node = stack.back();
        stack.pop_back();
        if (!node) {
            continue;
        }
        // The first match ends the search even when its text is empty: the result is then "", not
        // nothing. The root itself is never compared, since only its children are pushed.
        if (named(node, name)) {
            return textOf(node);
        }
        pushChildren(node);
    }
    return std::nullopt;
}

} // namespace

std::vector<Banner> readBanners(const XMLNode* root, int type, int location) {
    if (!typeName(type) || !locationName(location)) {
        return {};
    }
    // Builds the whole table to return one list; for several pairs of one document, readDocument
    // and bannersOf walk the banners once.
    return readAllBanners(root)[type * NAMED_LOCATIONS + location];
}

std::optional<int> Document::intChild(const char* name) const {
    auto found = children.find(name);
    return found == children.end() ? std::nullopt : std::optional<int>(found->second.number);
}

std::optional<std::string> Document::textChild(const char* name) const {
    auto found = children.find(name);
    return found == children.end() ? std::nullopt : std::optional<std::string>(found->second.text);
}

const std::vector<Banner>& Document::bannersOf(int type, int location) const {
    // Static because the function returns a reference, which must outlive the call. A list from
    // the table lives only as long as its Document.
    static const std::vector<Banner> none;
    return typeName(type) && locationName(location) ? banners[type * NAMED_LOCATIONS + location] : none;
}

Document readDocument(const XMLNode* root) {
    Document document;
    if (!root) {
        return document;
    }
    document.values = read(root);
    if (root->children()) {
        bool tooMany = false;
        for (XMLNode* node : *root->children()) {
            if (!node || !node->name || named(node, "banner")) {
                continue;
            }
            const std::string name = node->name->getUtf8();
            // The first element of a name is kept, matching what child finds in the XML. Checking
            // this before the limit means a repeat of a kept name does not count as too many.
            if (document.children.count(name)) {
                continue;
            }
            if (document.children.size() == MAX_CHILDREN) {
                tooMany = true;
                continue;
            }
            // Text and number are both stored now, so that either lookup works later without the
            // XML node.
            document.children.emplace(name, Child{textOf(node), intText(node)});
        }
        if (tooMany) {
            KaLog::warning("Banner configuration has more than %zu kinds of elements: the rest are left out",
                           MAX_CHILDREN);
        }
    }
    document.forceShowId = intAttributeOfChild(root, "forceshow", "id");
    document.noMediaBanners = readNoMediaBanners(root);
    document.vastLink = firstTextAnywhere(root, VAST_LINK_ELEMENT);
    document.banners = readAllBanners(root);
    return document;
}

std::shared_ptr<const Document> parse(const std::string& bytes, const char* what) {
    // Comes before the parsing, so an oversized answer costs no parse, and it keeps the size at
    // 262144 or less, which fits the int that KaData takes below.
    if (bytes.size() > MAX_ANSWER_SIZE) {
        KaLog::warning("%s: %zu bytes, more than %zu: not read", what, bytes.size(), MAX_ANSWER_SIZE);
        return nullptr;
    }
    if (!KaNative::MainThread::requireOffMainThread(what)) {
        return nullptr;
    }
    XMLDocument* xml = kaAlloc<XMLDocument>();
    xml->init();
    KaData* data = KaData::dataWithBytes(bytes.data(), static_cast<int>(bytes.size()));
    const XMLNode* root = xml->parseData(data) ? xml->root : nullptr;
    // The Document must be complete before the release below, as root comes from xml. A failed
    // parse and a missing root both take the null branch and still reach the release.
    std::shared_ptr<const Document> document = root ? std::make_shared<const Document>(readDocument(root)) : nullptr;
    release(xml);
    return document;
}

} // namespace BannerConfiguration
