/*
 * Builds the shared key strings under which player preferences are stored. Every definition below
 * runs makeKey during the program's static initialisation and keeps the pointer for the whole run,
 * so the keys can be passed around without being created again. Both the pointers and the strings
 * they point to are const: code can neither repoint a key nor change its text through these names.
 * The quoted text, not the C++ name, is what identifies a stored entry, so changing a literal cuts
 * the game off from values already saved under the old text.
 */
#include "common/classes/Local/General/State/Pyx2Preferences.h"

#include "kaframework/ios/KaString.h"

namespace {

// The caller owns the string that comes back, and the constants below hold it without a matching
// release, so it is not an autoreleased object that could vanish between frames. Because this runs
// as a dynamic initialiser, the constants are null until this file's turn comes; a static
// initialiser in another source file must not count on them.
const KaString* makeKey(const char* text) {
    return kaAlloc<KaString>()->initWithAscii(text, -1);
}

} // namespace

const KaString* const Pyx2Preferences::PREFS_SESSION_COUNT = makeKey("PREFS_SESSION_COUNT");
// The trailing underscore belongs to the stored text. Dropping it here would change every full key
// formed from this prefix, and pack statuses already saved would no longer be found.
const KaString* const Pyx2Preferences::PREFS_PACK_STATUS_ = makeKey("PREFS_PACK_STATUS_");
const KaString* const Pyx2Preferences::PREFS_LEVEL_STATUS_ = makeKey("PREFS_LEVEL_STATUS_");
const KaString* const Pyx2Preferences::PREFS_CURRENT_PACK = makeKey("PREFS_CURRENT_PACK");
const KaString* const Pyx2Preferences::PREFS_CURRENT_LEVEL = makeKey("PREFS_CURRENT_LEVEL");
const KaString* const Pyx2Preferences::PREFS_LAST_PLAYED_PACK = makeKey("PREFS_LAST_PLAYED_PACK");
const KaString* const Pyx2Preferences::PREFS_LAST_PLAYED_LEVEL = makeKey("PREFS_LAST_PLAYED_LEVEL");
const KaString* const Pyx2Preferences::PREFS_GOBBO_PLACE_PACK = makeKey("PREFS_GOBBO_PLACE_PACK");
const KaString* const Pyx2Preferences::PREFS_GOBBO_PLACE_LEVEL = makeKey("PREFS_GOBBO_PLACE_LEVEL");
const KaString* const Pyx2Preferences::PREFS_SHOULD_PLAY_OUTRO = makeKey("PREFS_SHOULD_PLAY_OUTRO");
const KaString* const Pyx2Preferences::PREFS_GAME_MUSIC = makeKey("PREFS_GAME_MUSIC");
const KaString* const Pyx2Preferences::PREFS_LOSE_SEQUENCE_COUNTER = makeKey("PREFS_LOSE_SEQUENCE_COUNTER");
const KaString* const Pyx2Preferences::PREFS_COPPA_SHOWN = makeKey("PREFS_COPPA_SHOWN");
const KaString* const Pyx2Preferences::PREFS_COPPA_RESTRICTED = makeKey("PREFS_COPPA_RESTRICTED");
const KaString* const Pyx2Preferences::PREFS_USER_AGE = makeKey("PREFS_USER_AGE");
const KaString* const Pyx2Preferences::PREFS_PUSH_TOKEN = makeKey("PREFS_PUSH_TOKEN");
const KaString* const Pyx2Preferences::PREFS_PUSH_SERVER_REGISTRATION_REQUESTED =
    makeKey("PREFS_PUSH_SERVER_REGISTRATION_REQUESTED");
const KaString* const Pyx2Preferences::PREFS_LOCAL_NOTIF_WEEKLY_STR_ID = makeKey("PREFS_LOCAL_NOTIF_WEEKLY_STR_ID");
const KaString* const Pyx2Preferences::PREFS_NOTIFICATIONS_OFF = makeKey("PREFS_NOTIFICATIONS_OFF");
const KaString* const Pyx2Preferences::INTERSTITIAL_TIMES_SHOWN = makeKey("INTERSTITIAL_TIMES_SHOWN");
const KaString* const Pyx2Preferences::INTERSTITIAL_TIMES_CLICKED = makeKey("INTERSTITIAL_TIMES_CLICKED");
const KaString* const Pyx2Preferences::CARTOON_SCREEN_SHOWN = makeKey("CARTOON_SCREEN_SHOWN");
// The spelling TUTORUAL is part of the key as stored. Correcting it in the literal would make
// players who already have this entry look as if they had none.
const KaString* const Pyx2Preferences::PREFS_FTP_MISSIONS_TUTORUAL_2ND_MEDAL_PLAYED =
    makeKey("PREFS_FTP_MISSIONS_TUTORUAL_2ND_MEDAL_PLAYED");
const KaString* const Pyx2Preferences::PREFS_AD_DISABLED = makeKey("PREFS_AD_DISABLED");
const KaString* const Pyx2Preferences::PREFS_TIMES_WON = makeKey("PREFS_TIMES_WON");
const KaString* const Pyx2Preferences::PREFS_OPEN_PROMOBANNER = makeKey("PREFS_OPEN_PROMOBANNER");
const KaString* const Pyx2Preferences::PREFS_CLIENT_ID = makeKey("PREFS_CLIENT_ID");
const KaString* const Pyx2Preferences::PREFS_POWERUPS_USED = makeKey("PREFS_POWERUPS_USED");
// A different entry from the secure value SS_ENERGY_REFUEL_LEVEL: the texts differ by the SS_
// prefix, and this one is not covered by the digest of the secure record.
const KaString* const Pyx2Preferences::ENERGY_REFUEL_LEVEL = makeKey("ENERGY_REFUEL_LEVEL");
const KaString* const Pyx2Preferences::PREFS_PLAYER_OLD_USER = makeKey("PREFS_PLAYER_OLD_USER");
// Full keys add numbers to this prefix, so none of them can equal PREFS_PLAYER_WATCHED_CLOUD
// below, whose ending is letters.
const KaString* const Pyx2Preferences::PREFS_PLAYER_WATCHED_ = makeKey("PREFS_PLAYER_WATCHED_");
const KaString* const Pyx2Preferences::PREFS_PLAYER_WATCHED_CLOUD = makeKey("PREFS_PLAYER_WATCHED_CLOUD");
const KaString* const Pyx2Preferences::PREFS_PLAYER_VIDEOS_WATCHED = makeKey("PREFS_PLAYER_VIDEOS_WATCHED");
const KaString* const Pyx2Preferences::PLAYER_VAST_TAG = makeKey("PLAYER_VAST_TAG");
const KaString* const Pyx2Preferences::PREFS_ANDROID_GOOGLE_PLAY_POPUP_SHOWN =
    makeKey("PREFS_ANDROID_GOOGLE_PLAY_POPUP_SHOWN");
const KaString* const Pyx2Preferences::PREFS_APPLE_GAMECENTER_POPUP_SHOWN =
    makeKey("PREFS_APPLE_GAMECENTER_POPUP_SHOWN");
const KaString* const Pyx2Preferences::PREFS_ADNET_ADS_COUNTER = makeKey("PREFS_ADNET_ADS_COUNTER");
// The key text is the same in every run, so any per-session meaning has to come from the code that
// writes the entry, not from the key.
const KaString* const Pyx2Preferences::PREFS_ADNET_ADS_COUNTER_THIS_SESSION =
    makeKey("PREFS_ADNET_ADS_COUNTER_THIS_SESSION");
const KaString* const Pyx2Preferences::PREFS_ADNET_INTERSTITIAL_EVENTS_WITHOUT_ADS =
    makeKey("PREFS_ADNET_INTERSTITIAL_EVENTS_WITHOUT_ADS");
const KaString* const Pyx2Preferences::PREFS_ADNET_VIDEO_INTERSTITIALS_TOTAL_COUNT =
    makeKey("PREFS_ADNET_VIDEO_INTERSTITIALS_TOTAL_COUNT");
const KaString* const Pyx2Preferences::PREFS_ADNET_INTERSTITIALS_AUTOADS_COUNT_THIS_SESSION =
    makeKey("PREFS_ADNET_INTERSTITIALS_AUTOADS_COUNT_THIS_SESSION");
const KaString* const Pyx2Preferences::PREFS_ADNET_INTERSTITIALS_BOWL_VIDEO_LAST_SHOW_TIME =
    makeKey("PREFS_ADNET_INTERSTITIALS_BOWL_VIDEO_LAST_SHOW_TIME");
const KaString* const Pyx2Preferences::PREFS_ADNET_DISABLE_ADS_POPUP_SHOWN_AFTER_FIRST_INTERSTITIAL =
    makeKey("PREFS_ADNET_DISABLE_ADS_POPUP_SHOWN_AFTER_FIRST_INTERSTITIAL");
const KaString* const Pyx2Preferences::PREFS_CROSSPROMO_INTERSTITIAL_EVENTS_WITHOUT_ADS =
    makeKey("PREFS_CROSSPROMO_INTERSTITIAL_EVENTS_WITHOUT_ADS");
const KaString* const Pyx2Preferences::PREFS_MORE_GAMES_LAST_SHOWN_WEIGHT =
    makeKey("PREFS_MORE_GAMES_LAST_SHOWN_WEIGHT");
const KaString* const Pyx2Preferences::PREFS_CLOUD_STORAGE_ON = makeKey("PREFS_CLOUD_STORAGE_ON");
const KaString* const Pyx2Preferences::PREFS_CLOUD_NOTIFICATION = makeKey("PREFS_CLOUD_NOTIFICATION");
const KaString* const Pyx2Preferences::PREFS_CLOUD_NOTIFICATION_SHOWED = makeKey("PREFS_CLOUD_NOTIFICATION_SHOWED");
const KaString* const Pyx2Preferences::MAP_BONUS_TAKEN = makeKey("MAP_BONUS_TAKEN");
const KaString* const Pyx2Preferences::SHOP_HINT_BONUS_TAKEN = makeKey("SHOP_HINT_BONUS_TAKEN");
const KaString* const Pyx2Preferences::SHOP_ENERGY_BONUS_TAKEN = makeKey("SHOP_ENERGY_BONUS_TAKEN");
