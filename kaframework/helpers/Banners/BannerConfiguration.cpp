#include "kaframework/helpers/Banners/BannerConfiguration.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNode.h"

#include <algorithm>

namespace BannerConfiguration {
namespace {

constexpr const char* PARAMETER_ELEMENTS[GAME_PARAMETER_COUNT] = {
    "bms_game_parameter_ad_bottom_banners_first_level", "bms_game_parameter_interstitial_frequency",
    "bms_game_parameter_ad_interstitials_first_time",   "bms_game_parameter_boiler_video_minutes",
    "bms_game_parameter_between_levels_video_minutes",  "bms_game_parameter_videos_per_session_between_levels",
    "bms_game_parameter_show_cross_promo_after",        "bms_game_parameter_show_cross_promo_interval",
    "bms_game_parameter_cross_promo_priority",          "bms_game_parameter_show_offline_crosspromo",
};

constexpr const char* TYPE_NAMES[] = {"curtain", "interstitial", "more_games", "daily_gift", "sponsorship", "mission"};
constexpr const char* LOCATION_NAMES[] = {"main_menu",      "pause_menu",  "after_load", "between_levels",
                                          "map_more_games", "sponsorship", "mission",    "map_pop_up"};

bool named(const XMLNode* node, const char* name) {
    return node && node->name && node->name->getUtf8() == name;
}

std::string textOf(const XMLNode* node) {
    return node && node->text ? node->text->getUtf8() : std::string();
}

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
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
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
    values.change = textChild(root, "response").value_or("") == "change";
    values.hash = textChild(root, "hash");
    if (const XMLNode* apps = child(root, "app_list")) {
        std::vector<std::string> list;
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
        if (!named(node, "banner") || !hasAttribute(node, "image_id")) {
            continue;
        }
        int id = intAttribute(node, "image_id");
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

std::vector<Banner> readBanners(const XMLNode* root, int type, int location) {
    std::vector<Banner> banners;
    const char* typeText = typeName(type);
    const char* locationText = locationName(location);
    if (!root || !typeText || !locationText) {
        return banners;
    }
    for (XMLNode* node : *root->children()) {
        if (banners.size() == MAX_BANNERS) {
            break;
        }
        if (!named(node, "banner") || !hasAttribute(node, "type") || attribute(node, "type") != typeText ||
            !hasAttribute(node, "location") || !listContains(attribute(node, "location"), locationText)) {
            continue;
        }
        const XMLNode* url = child(node, "url");
        if (!url) {
            continue;
        }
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
            continue;
        }
        bool cut = false;
        if (const XMLNode* texts = child(node, "text")) {
            for (XMLNode* text : *texts->children()) {
                if (banner.texts.size() == MAX_TEXTS) {
                    break;
                }
                if (text && text->name) {
                    const std::string whole = textOf(text);
                    cut = cut || whole.size() > MAX_TEXT_BYTES;
                    banner.texts[cutText(text->name->getUtf8(), MAX_TEXT_BYTES)] = cutText(whole, MAX_TEXT_BYTES);
                }
            }
        }
        if (cut) {
            KaLog::warning("Banner %d: texts longer than %zu bytes are cut", banner.id, MAX_TEXT_BYTES);
        }
        banners.push_back(std::move(banner));
    }
    return banners;
}

} // namespace BannerConfiguration
