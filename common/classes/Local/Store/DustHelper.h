#pragma once
// DustHelper: the one way to change the stardust balance (the tamper-evident "SS_STARDUST"). Besides the balance it
// keeps the plain bookkeeping counters that split it into a free part and a bought part ("iap" is the only source
// that counts as bought), and tells the game on the event bus: HardCurrencyGained or HardCurrencySpent, then
// HardCurrencyChanged with the new balance, all delivered before the call returns. Stateless; main thread only.
//
// The counters keep two invariants: the current free and bought parts add up to the balance and are never
// negative, and the stardust ever gained is the free gains plus the bought ones. A balance changed behind the
// wallet's back (a cloud restore changes only the balance) is reconciled at the next gain or spend, the difference
// counted as free. A negative amount, a spend above the balance and a gain beyond the integer range are refused
// with a log line and change nothing.

#include <string>

class DustHelper {
public:
    static void gainDust(int amount, std::string const& source);
    // Callers test canSpendDust with the same amount first; a spend the balance does not cover is refused.
    static void spendDust(int amount, std::string const& source);
    // Whether the balance covers the amount; when it does not, HardCurrencyLack tells the missing part.
    static bool canSpendDust(int amount, std::string const& source);
};
