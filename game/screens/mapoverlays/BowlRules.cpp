/*
 * Moves the bowl from empty through cooking to full and back, keeping enough in the stored
 * properties for restore() to rebuild the state. The timer holds the persisted countdown, while
 * secondsShown is the displayed copy that tick() lowers and that restore() and resync() read back
 * from the timer. Call restore() first, since start() and speedUp() rely on the period it sets.
 * setReward() or forceFull() must have stored a reward before collect(), which pays whatever type
 * and amount it finds.
 */
#include "game/screens/mapoverlays/BowlRules.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/BowlConfiguration.h"
#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/Store/DustHelper.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"

#include <algorithm>
#include <vector>

std::string BowlRules::twoDigitsNumber(long long value) {
    const long long v = std::clamp<long long>(value, 0, 99);
    return std::string(1, char('0' + v / 10)) + char('0' + v % 10);
}

// 3725 gives "01:02:05". Each part is clamped on its own, so 100 hours shows as "99:00:00" and a
// negative d as zeros.
std::string BowlRules::countdownText(long long d) {
    return twoDigitsNumber(d / 3600) + ":" + twoDigitsNumber((d % 3600) / 60) + ":" + twoDigitsNumber(d % 60);
}

// The seed is brought into 1..2^31-2 first, because a zero would stay zero when multiplied. The
// product stays below 2^47, so it cannot overflow.
uint32_t BowlRules::firstRandom(int64_t seed) {
    constexpr int64_t kModulus = 2147483647;
    int64_t s = seed % kModulus;
    if (s < 0) {
        s += kModulus;
    }
    if (s == 0) {
        s = 1;
    }
    return static_cast<uint32_t>((s * 48271) % kModulus);
}

void BowlRules::restore(const BowlConfiguration& config) {
    period = CommonProps::COMMON_BOWL_USED.get() ? config.period : config.firstPeriod;
    const std::string stored = SecureProps::SS_TIMER_BOWL.get();
    if (!stored.empty()) {
        if (KaData* data = KaData::dataWithBase64String(KaString::createWithUtf8(stored.c_str()))) {
            const std::vector<uint8_t> bytes = data->getNSSData();
            timer.deserialize(std::string(bytes.begin(), bytes.end()));
        }
    }
    state = EMPTY;
    // The flag decides, not the timer: without it the bowl is empty even if seconds remain stored,
    // and start() then checks those.
    if (CommonProps::COMMON_BOWL_NOT_FINISHED.get()) {
        secondsShown = timer.secondsLeft();
        state = secondsShown < 1 ? FULL : COOKING;
    }
}

void BowlRules::saveTimer() {
    // Called for its effect on the timer, so the result is dropped; serialize() then writes the
    // current seconds.
    timer.secondsLeft();
    const std::string bytes = timer.serialize();
    SecureProps::SS_TIMER_BOWL.set(KaData::base64encode(std::vector<uint8_t>(bytes.begin(), bytes.end())));
}

bool BowlRules::start(bool networkReachable) {
    if (state != EMPTY) {
        return false;
    }
    if (CommonProps::COMMON_BOWL_USED.get() && (!networkReachable || timer.remaining > 0)) {
        return false;
    }
    // collect() leaves the paid type stored, and setReward() keeps any type it finds, so without
    // this the new bowl would repeat the old reward.
    SecureProps::SS_BOWL_REWARD_TYPE.set("");
    CommonProps::COMMON_BOWL_NOT_FINISHED.set(true);
    state = COOKING;
    timer = brix::Timer(period);
    secondsShown = period;
    tickAccumulator = 0;
    saveTimer();
    CommonProps::COMMON_BOWL_LAUNCHES.set(CommonProps::COMMON_BOWL_LAUNCHES.get() + 1);
    sharedEventBus().post(Events::BowlLaunched{});
    return true;
}

// The step falls on the call after the sum passes 1, and the excess is dropped. With dt 0.25, five
// calls gather 1.25 and the sixth steps. A step from 2 shows "00:00:01"; a step from 1 or less
// fills the bowl.
bool BowlRules::tick(float dt) {
    if (state != COOKING) {
        return false;
    }
    if (tickAccumulator <= 1) {
        tickAccumulator += dt;
        return false;
    }
    tickAccumulator = 0;
    const long long d = secondsShown;
    secondsShown = d - 1;
    if (d > 1) {
        shownText = countdownText(d - 1);
        return false;
    }
    state = FULL;
    saveTimer();
    return true;
}

void BowlRules::resync() {
    secondsShown = timer.secondsLeft();
    // Already past the threshold of 1 in tick(), so the next call steps at once.
    tickAccumulator = 1.1f;
}

void BowlRules::setReward(const BowlConfiguration& config, int64_t now) {
    if (!SecureProps::SS_BOWL_REWARD_TYPE.get().empty()) {
        return;
    }
    // Only reached when no reward is stored, so a bowl filled by forceFull() with a named reward
    // does not count as used. The regular period applies from the next start().
    if (!CommonProps::COMMON_BOWL_USED.get()) {
        CommonProps::COMMON_BOWL_USED.set(true);
        period = config.period;
    }
    std::vector<BowlConfiguration::Reward> rewards = config.rewards;
    if (rewards.empty()) {
        rewards.push_back({"stardust", 1});
    }
    // The same time and list give the same reward: now = 1 yields 48271, which with three rewards
    // picks index 1.
    const BowlConfiguration::Reward& chosen = rewards[firstRandom(now) % rewards.size()];
    SecureProps::batchUpdate([&] {
        SecureProps::SS_BOWL_REWARD_TYPE.set(chosen.type);
        SecureProps::SS_BOWL_REWARD_AMOUNT.set(chosen.amount);
    });
}

bool BowlRules::collect() {
    if (state != FULL) {
        return false;
    }
    // Cleared before paying, so a restore() after an interruption finds an empty bowl and not a
    // second payout.
    CommonProps::COMMON_BOWL_NOT_FINISHED.set(false);
    const std::string type = SecureProps::SS_BOWL_REWARD_TYPE.get();
    const int amount = SecureProps::SS_BOWL_REWARD_AMOUNT.get();
    if (type == "hints") {
        SecureProps::SS_HINTS.set(SecureProps::SS_HINTS.get() + amount);
        if (BrixCloudAccessor* cloud = brixCloudAccessor()) {
            cloud->storePurchasesInCloud();
        }
    } else if (type == "stardust") {
        DustHelper::gainDust(amount, "cauldron");
    } else if (type == "potions") {
        SecureProps::SS_ENERGY_CURRENT.set(std::min(SecureProps::SS_ENERGY_CURRENT.get() + amount, kEnergyCap));
    }
    const int collected = CommonProps::COMMON_BOWL_GIFT_COLLECTED.get() + 1;
    CommonProps::COMMON_BOWL_GIFT_COLLECTED.set(collected);
    Events::BowlGiftCollected event;
    event.timesCollected = collected;
    event.rewardType.reset(KaString::createWithUtf8(type.c_str()));
    event.amount = amount;
    sharedEventBus().post(event);
    state = EMPTY;
    return true;
}

bool BowlRules::speedUp(int percent) {
    if (state != COOKING) {
        return false;
    }
    const long long left = timer.secondsLeft();
    // The percentage is of the whole period, not of the time left: with period 3600 and 25
    // percent, 1000 seconds become 100. The result may fall below zero.
    timer = brix::Timer(left - static_cast<long long>(percent / 100.0 * period));
    resync();
    saveTimer();
    return true;
}

// Leaves COMMON_BOWL_USED alone, so while that is still unset the start() that follows the collect
// needs no network and runs for firstPeriod.
void BowlRules::forceFull(const BowlConfiguration& config) {
    state = FULL;
    period = CommonProps::COMMON_BOWL_USED.get() ? config.period : config.firstPeriod;
    SecureProps::batchUpdate([&] {
        SecureProps::SS_BOWL_REWARD_TYPE.set(config.firstRewardType);
        SecureProps::SS_BOWL_REWARD_AMOUNT.set(config.firstRewardAmount);
    });
    CommonProps::COMMON_BOWL_NOT_FINISHED.set(true);
}
