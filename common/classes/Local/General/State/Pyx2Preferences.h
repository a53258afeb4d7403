#pragma once
// The shared key constants of the player record that this game uses, each a KaString made at start-up and kept
// for the process, and the keys of the cloud switch and notice. Prefix keys (ending in "_") form their full key
// with the pack, level or video numbers: "%1_%2" (pack status, watched video) or prefsIntIntKey (level status,
// times won).

class KaString;

struct Pyx2Preferences {
    static const KaString* const PREFS_SESSION_COUNT;
    static const KaString* const PREFS_PACK_STATUS_;
    static const KaString* const PREFS_LEVEL_STATUS_;
    static const KaString* const PREFS_CURRENT_PACK;
    static const KaString* const PREFS_CURRENT_LEVEL;
    static const KaString* const PREFS_LAST_PLAYED_PACK;
    static const KaString* const PREFS_LAST_PLAYED_LEVEL;
    static const KaString* const PREFS_GOBBO_PLACE_PACK;
    static const KaString* const PREFS_GOBBO_PLACE_LEVEL;
    static const KaString* const PREFS_SHOULD_PLAY_OUTRO;
    static const KaString* const PREFS_GAME_MUSIC;
    static const KaString* const PREFS_LOSE_SEQUENCE_COUNTER;
    static const KaString* const PREFS_COPPA_SHOWN;
    static const KaString* const PREFS_COPPA_RESTRICTED;
    static const KaString* const PREFS_USER_AGE;
    static const KaString* const PREFS_PUSH_TOKEN;
    static const KaString* const PREFS_PUSH_SERVER_REGISTRATION_REQUESTED;
    static const KaString* const PREFS_LOCAL_NOTIF_WEEKLY_STR_ID;
    static const KaString* const PREFS_NOTIFICATIONS_OFF;
    static const KaString* const INTERSTITIAL_TIMES_SHOWN;
    static const KaString* const INTERSTITIAL_TIMES_CLICKED;
    static const KaString* const CARTOON_SCREEN_SHOWN;
    static const KaString* const PREFS_FTP_MISSIONS_TUTORUAL_2ND_MEDAL_PLAYED;
    static const KaString* const PREFS_AD_DISABLED;
    static const KaString* const PREFS_TIMES_WON;
    static const KaString* const PREFS_OPEN_PROMOBANNER;
    static const KaString* const PREFS_CLIENT_ID;
    static const KaString* const PREFS_POWERUPS_USED;
    static const KaString* const ENERGY_REFUEL_LEVEL;
    static const KaString* const PREFS_PLAYER_OLD_USER;
    static const KaString* const PREFS_PLAYER_WATCHED_;
    static const KaString* const PREFS_PLAYER_WATCHED_CLOUD;
    static const KaString* const PREFS_PLAYER_VIDEOS_WATCHED;
    static const KaString* const PLAYER_VAST_TAG;
    static const KaString* const PREFS_ANDROID_GOOGLE_PLAY_POPUP_SHOWN;
    static const KaString* const PREFS_APPLE_GAMECENTER_POPUP_SHOWN;
    static const KaString* const PREFS_ADNET_ADS_COUNTER;
    static const KaString* const PREFS_ADNET_ADS_COUNTER_THIS_SESSION;
    static const KaString* const PREFS_ADNET_INTERSTITIAL_EVENTS_WITHOUT_ADS;
    static const KaString* const PREFS_ADNET_VIDEO_INTERSTITIALS_TOTAL_COUNT;
    static const KaString* const PREFS_ADNET_INTERSTITIALS_AUTOADS_COUNT_THIS_SESSION;
    static const KaString* const PREFS_ADNET_INTERSTITIALS_BOWL_VIDEO_LAST_SHOW_TIME;
    static const KaString* const PREFS_ADNET_DISABLE_ADS_POPUP_SHOWN_AFTER_FIRST_INTERSTITIAL;
    static const KaString* const PREFS_CROSSPROMO_INTERSTITIAL_EVENTS_WITHOUT_ADS;
    static const KaString* const PREFS_MORE_GAMES_LAST_SHOWN_WEIGHT;

    // The cloud accessor's switch and notice (booleans).
    static const KaString* const PREFS_CLOUD_STORAGE_ON;
    static const KaString* const PREFS_CLOUD_NOTIFICATION;
    static const KaString* const PREFS_CLOUD_NOTIFICATION_SHOWED;

    // The sponsorship's packed flags (","-separated sponsor identifiers), carried by the cloud.
    static const KaString* const MAP_BONUS_TAKEN;
    static const KaString* const SHOP_HINT_BONUS_TAKEN;
    static const KaString* const SHOP_ENERGY_BONUS_TAKEN;
};
