#pragma once
// BannerConfiguration: the reader of the banner server's configuration document (outside input). It turns the
// root element into plain values: whether the answer announces a change, the game parameters, the flags, the app
// list, the hash, the banner picture ids to fetch and the banners of each (type, location) pair. Every list it
// hands out is bounded, so a hostile document costs at most its own (bounded) size. parse is the one way in for the
// bytes: bounded, parsed and read off the main thread into a Document, which the main thread applies walking no XML.

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class XMLNode;

// Banner kinds as the server names them in a banner's "type" attribute.
enum BannerSystemType : int {
    BANNER_TYPE_CURTAIN = 0,
    BANNER_TYPE_INTERSTITIAL = 1,
    BANNER_TYPE_MORE_GAMES = 2,
    BANNER_TYPE_DAILY_GIFT = 3,
    BANNER_TYPE_SPONSORSHIP = 4,
    BANNER_TYPE_MISSION = 5,
    // The configuration listener: no banner element ever has it.
    BANNER_TYPE_LISTENER = 6,
};

// Places in the game as the server names them in a banner's "location" list.
enum BannerSystemLocation : int {
    BANNER_LOCATION_MAIN_MENU = 0,
    BANNER_LOCATION_PAUSE_MENU = 1,
    BANNER_LOCATION_AFTER_LOAD = 2,
    BANNER_LOCATION_BETWEEN_LEVELS = 3,
    BANNER_LOCATION_MAP_MORE_GAMES = 4,
    BANNER_LOCATION_SPONSORSHIP = 5,
    BANNER_LOCATION_MISSION = 6,
    BANNER_LOCATION_MAP_POP_UP = 7,
    BANNER_LOCATION_LISTENER = 8,
};

namespace BannerConfiguration {

// The largest configuration answer (and cached copy) taken.
constexpr size_t MAX_ANSWER_SIZE = 256u * 1024u;
// The largest banner picture taken.
constexpr size_t MAX_IMAGE_SIZE = 4u * 1024u * 1024u;
// Distinct picture ids fetched per configuration; the rest are left out with one log line.
constexpr size_t MAX_IMAGES = 64;
// All banner pictures kept on disk together; a picture past it is left out with one log line.
constexpr size_t MAX_CACHE_BYTES = 24u * 1024u * 1024u;
// A banner's text (UTF-8 bytes) and link kept; longer ones are cut on a character boundary.
constexpr size_t MAX_TEXT_BYTES = 200;
constexpr size_t MAX_URL_BYTES = 2048;
// Banners one system keeps.
constexpr size_t MAX_BANNERS = 64;
// Texts (languages) one banner keeps, and apps of the app list.
constexpr size_t MAX_TEXTS = 32;
constexpr size_t MAX_APPS = 32;

// The game parameters, in the order of their elements.
enum GameParameter : int {
    AD_BOTTOM_BANNERS_FIRST_LEVEL = 0,
    INTERSTITIAL_FREQUENCY,
    AD_INTERSTITIALS_FIRST_TIME,
    BOILER_VIDEO_MINUTES,
    BETWEEN_LEVELS_VIDEO_MINUTES,
    VIDEOS_PER_SESSION_BETWEEN_LEVELS,
    SHOW_CROSS_PROMO_AFTER,
    SHOW_CROSS_PROMO_INTERVAL,
    CROSS_PROMO_PRIORITY,
    // Stored as a flag (value != 0).
    SHOW_OFFLINE_CROSSPROMO,
    GAME_PARAMETER_COUNT
};
// "bms_game_parameter_..." element name of a parameter.
const char* parameterElement(GameParameter parameter);

// Banner kinds and places with a wire name (the listener's have none).
constexpr int NAMED_TYPES = 6;
constexpr int NAMED_LOCATIONS = 8;

// Wire names; null for a value without one.
const char* typeName(int type);
const char* locationName(int location);
// Whether the ","-separated list names item exactly (no trimming: " pause_menu" is not "pause_menu").
bool listContains(const std::string& list, const char* item);

// The document-wide values; an element that is missing leaves its value unset.
struct Values {
    bool change = false;
    std::optional<std::string> hash;
    std::optional<std::vector<std::string>> appList;
    std::optional<bool> hideSocialNetworks;
    std::optional<bool> hideCoppaPopup;
    std::array<std::optional<int>, GAME_PARAMETER_COUNT> parameters;
    // Distinct "image_id"s of the banner elements in document order, at most MAX_IMAGES.
    std::vector<int> imageIds;
};

Values read(const XMLNode* root);

// One banner element of a system.
struct Banner {
    int id = 0;
    int imageId = 0;
    int packId = 0;
    int weight = 0;
    std::string url;
    // Language code -> text, at most MAX_TEXTS.
    std::map<std::string, std::string> texts;
};

// The banners of (type, location) in document order: elements named "banner" whose "type" is the type's name and
// whose "location" list names the location, with a "url" child; at most MAX_BANNERS.
std::vector<Banner> readBanners(const XMLNode* root, int type, int location);

// A direct child of the root as the systems read it: its text ("" without one) and that text's integer value.
struct Child {
    std::string text;
    int number = 0;
};

// A banner of type "no_media" with an "id" and a "code" attribute (a sponsorship's settings).
struct NoMediaBanner {
    std::string id;
    std::string code;
    // The text of its direct "url" child ("" when it has none), or nothing without that child.
    std::optional<std::string> url;
};

// The whole configuration as plain values: everything the manager and the systems take from it.
struct Document {
    Values values;
    // The first direct child of each name, banners aside.
    std::map<std::string, Child> children;
    // The "id" attribute of the "forceshow" child (0 when either is missing).
    int forceShowId = 0;
    // In document order, at most MAX_BANNERS.
    std::vector<NoMediaBanner> noMediaBanners;
    // The text of the first "bms_game_parameter_adnet_vast_link" element at any depth, or nothing.
    std::optional<std::string> vastLink;
    // readBanners of each named (type, location) pair.
    std::array<std::vector<Banner>, NAMED_TYPES * NAMED_LOCATIONS> banners;

    // As the XMLNode readers below, on the kept children.
    std::optional<int> intChild(const char* name) const;
    std::optional<std::string> textChild(const char* name) const;
    // The banners of (type, location); none for a pair without wire names.
    const std::vector<Banner>& bannersOf(int type, int location) const;
};

// Reads a parsed root (null: an empty document). Any thread; the manager reads only through parse.
Document readDocument(const XMLNode* root);

// The one way in for a configuration's bytes: refused with one log line past MAX_ANSWER_SIZE, and on the main
// thread (what names the caller in that line); null when refused, not XML or without a root element.
std::shared_ptr<const Document> parse(const std::string& bytes, const char* what);

// The integer text of a direct child of root, or nothing without that child (an empty text reads 0).
std::optional<int> intChild(const XMLNode* root, const char* name);
// The integer attribute of a direct child of root (0 when either is missing).
int intAttributeOfChild(const XMLNode* root, const char* name, const char* attributeName);
// The text of a direct child ("" when it has none), or nothing without that child.
std::optional<std::string> textChild(const XMLNode* root, const char* name);

} // namespace BannerConfiguration
