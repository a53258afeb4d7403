/*
 * Declares the plain values of the player's record as shared Prop objects, each bound to one key
 * and one type. The objects hold no value themselves: reads and writes go to the preferences
 * store, which must exist first. BrixPreferences uses COMMON_EXIST to decide whether a first run
 * is due, and then walks allProps to give every listed key its zero value before setting the few
 * that start otherwise.
 */
#pragma once
// CommonProps: the game's plain persisted values ("COMMON_" keys), one Prop per key, and allProps, the list of
// all of them in this order (what the first-run initialisation resets). They exist for the whole process.

#include "common/classes/Local/General/State/Prop.h"

#include <array>
#include <string>

class CommonProps {
public:
    // The first-run mark. While it reads false, BrixPreferences::init starts the record again and
    // resets the whole list; it is set only once the secure values can be signed, and is saved
    // together with them.
    static const Prop<bool> COMMON_EXIST;
    // Starts as true: startRecord sets it after the reset loop, which would otherwise leave it
    // false.
    static const Prop<bool> COMMON_SHOULD_PLAY_INTRO;
    static const Prop<int> COMMON_BOWL_LAUNCHES;
    static const Prop<int> COMMON_BOWL_GIFT_COLLECTED;
    static const Prop<bool> COMMON_ACCEPTED_BOWL_NOTIFICATION;
    static const Prop<bool> COMMON_ALREADY_RATED;
    static const Prop<int> COMMON_SESSION_NUMBER;
    static const Prop<int> COMMON_LAST_SESSION_START;
    static const Prop<int> COMMON_LAST_SESSION_FINISH;
    static const Prop<double> COMMON_ENERGY_TIMESTAMP;
    static const Prop<int> COMMON_COUNT_ENERGY_ZERO;
    static const Prop<std::string> COMMON_NEW_LEVEL_AVAILABLE;
    static const Prop<std::string> COMMON_NEW_LEVEL_PASSED;
    static const Prop<double> COMMON_SATIETY_ENERGY_REFILL_NEXT;
    static const Prop<bool> COMMON_STORE_HINTS_OPENED;
    static const Prop<bool> COMMON_STORE_MONEY_OPENED;
    static const Prop<bool> COMMON_BOWL_USED;
    static const Prop<bool> COMMON_BOWL_NOT_FINISHED;
    static const Prop<int> COMMON_PREV_SATIETY_LIMIT;
    static const Prop<bool> COMMON_BOWL_TUTORIAL_SHOWN;
    static const Prop<bool> COMMON_MY_FIRST_BOSS_SHOWN;
    static const Prop<int> COMMON_BOSS_LANDING_SHOWN;
    static const Prop<int> COMMON_REAL_PURCHASE_COUNT;
    static const Prop<int> COMMON_HARD_PURCHASE_COUNT;
    static const Prop<int> COMMON_SOFT_PURCHASE_COUNT;
    static const Prop<int> COMMON_HINTS_BOUGHT;
    static const Prop<int> COMMON_THIS_LEVEL_ROPES_CUT;
    static const Prop<int> COMMON_TOTAL_HARD_GOT;
    static const Prop<int> COMMON_FREE_HARD_GOT;
    static const Prop<int> COMMON_PAID_HARD_GOT;
    static const Prop<int> COMMON_CURRENT_FREE_HARD;
    static const Prop<int> COMMON_CURRENT_PAID_HARD;
    static const Prop<int> COMMON_STARDUST_USED;
    static const Prop<int> COMMON_HINTS_USED;
    static const Prop<int> COMMON_HINTS_USED_ANALYTICS;
    static const Prop<int> COMMON_LIGHTED_CORNER_PRESSED;
    static const Prop<std::string> COMMON_MEDIA_SOURCE;
    static const Prop<std::string> COMMON_STORE_WATCHED_SALES;
    static const Prop<std::string> COMMON_COHORT_DAY;
    static const Prop<int> COMMON_COHORT_DAY_NUMBER;
    static const Prop<int> COMMON_COHORT_YEAR;
    static const Prop<std::string> COMMON_START_VERSION;
    static const Prop<int> COMMON_MAX_COMPLETED_LEVEL_PACK;
    static const Prop<int> COMMON_MAX_COMPLETED_LEVEL;
    static const Prop<int> COMMON_LAST_DAY_PLAYED;
    static const Prop<int> COMMON_LAST_MONTH_PLAYED;
    static const Prop<int> COMMON_LAST_YEAR_PLAYED;
    static const Prop<int> COMMON_DAYS_PLAYED;
    static const Prop<int> COMMON_MONEY_SPENT;
    static const Prop<int> COMMON_NUMBER_OF_PURCHASES;
    static const Prop<int> COMMON_NUMBER_OF_BOUGHT_PACKS;
    static const Prop<std::string> COMMON_PURCHASED_PACKS;
    static const Prop<bool> COMMON_WATER_OPTIMIZATION_PROCEED;
    static const Prop<bool> COMMON_OPTIMIZE_WATER;
    static const Prop<std::string> COMMON_CONFIG_HASH;
    static const Prop<double> COMMON_START_SALE_NOTIFICATION_TIME;

    // Must equal the number of Props declared above, 56 now. With too small a count the list does
    // not compile; with too large a count the spare places are null pointers, which the reset loop
    // in startRecord would dereference.
    static constexpr size_t COUNT = 56;
    // Pointers to the base class let one loop reset bool, int, double and text values alike
    // through the virtual reset. A Prop left out of the list still works but is not reset on a
    // first run. One added later is not reset for a player whose record already exists, and reads
    // as zero until it is set.
    static const std::array<const PropBase*, COUNT> allProps;
};
