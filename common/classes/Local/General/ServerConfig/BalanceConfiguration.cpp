#include "common/classes/Local/General/ServerConfig/BalanceConfiguration.h"

#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "kaframework/ios/JSONWrapper.h"
#include "kaframework/ios/KaLog.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Looks values up in the document, then in the fallback, and remembers which paths only the fallback had.
class BalanceReader {
public:
    BalanceReader(const JSONWrapper& document, const JSONWrapper* fallback)
        : document_(document), fallback_(fallback) {}

    // The integer at base + path in the document, else in the fallback, else 0.
    int integer(const char* base, const std::string& path) {
        JSONWrapper::ParseError error = JSONWrapper::NoError;
        int value = section(document_, base).value<int>(path, &error);
        if (error == JSONWrapper::NoError) {
            return value;
        }
        if (fallback_) {
            error = JSONWrapper::NoError;
            value = section(*fallback_, base).value<int>(path, &error);
            if (error == JSONWrapper::NoError) {
                // base ends with the slash that path begins with.
                borrowed_.push_back(std::string(base, std::char_traits<char>::length(base) - 1) + path);
                return value;
            }
        }
        return 0;
    }

    // One line naming every value the document lacked.
    void report() const {
        if (borrowed_.empty()) {
            return;
        }
        std::string list;
        for (const std::string& path : borrowed_) {
            list += (list.empty() ? "" : ", ") + path;
        }
        KaLog::warning("Configuration: the balance lacks %s; the bundle's default values are used", list.c_str());
    }

private:
    // A lookup under a path that is missing or no object fails, as the document's own lookups do.
    static JSONWrapper section(const JSONWrapper& document, const char* base) {
        JSONWrapper::ParseError error = JSONWrapper::NoError;
        JSONWrapper found = document.value<JSONWrapper>(base, &error);
        return error == JSONWrapper::NoError && found.json().isObject() ? found : JSONWrapper();
    }

    const JSONWrapper& document_;
    const JSONWrapper* fallback_;
    std::vector<std::string> borrowed_;
};

constexpr const char* PACKS = "/balance/packs/";
constexpr const char* BALANCE = "/balance/";

// A granted amount: never negative, and the sum kept within int.
int added(int balance, int amount) {
    return static_cast<int>(std::min<int64_t>(int64_t{balance} + std::max(amount, 0), std::numeric_limits<int>::max()));
}

} // namespace

const BalanceConfiguration::Pack BalanceConfiguration::nullPack{};

const BalanceConfiguration::Pack& BalanceConfiguration::pack(LevelPack levelPack) const {
    auto found = packs.find(levelPack);
    return found == packs.end() ? nullPack : found->second;
}

void BalanceConfiguration::update(JSONWrapper const& document, JSONWrapper const* fallback) {
    refill(document, fallback);
    grantFirstRunValues(document, fallback);
}

void BalanceConfiguration::refill(JSONWrapper const& document, JSONWrapper const* fallback) {
    BalanceReader read(document, fallback);
    packs.clear();
    for (const auto& [levelPack, word] : packToStr()) {
        packs.emplace(levelPack,
                      Pack{read.integer(PACKS, "/" + word + "/price/"), read.integer(PACKS, "/" + word + "/stars/")});
    }
    totalPrice = read.integer(PACKS, "/total_price");
    refillPrice = read.integer(BALANCE, "/refill_price/");
    read.report();
}

void BalanceConfiguration::grantFirstRunValues(JSONWrapper const& document, JSONWrapper const* fallback) {
    if (SecureProps::SS_INITIAL_VALUES.get() != 1) {
        return;
    }
    BalanceReader read(document, fallback);
    const int hints = read.integer(BALANCE, "/hints/");
    const int potions = read.integer(BALANCE, "/potions/");
    const int stardust = std::max(read.integer(BALANCE, "/stardust/"), 0);
    read.report();
    // Added, never set: a balance restored from the cloud before the first document stays whole. The bought
    // counters stay as they are, so the free and bought parts still add up to the balance.
    SecureProps::batchUpdate([&] {
        SecureProps::SS_INITIAL_VALUES.set(0);
        SecureProps::SS_HINTS.set(added(SecureProps::SS_HINTS.get(), hints));
        SecureProps::SS_POTIONS.set(added(SecureProps::SS_POTIONS.get(), potions));
        SecureProps::SS_STARDUST.set(added(SecureProps::SS_STARDUST.get(), stardust));
        for (const Prop<int>* counter : {&CommonProps::COMMON_TOTAL_HARD_GOT, &CommonProps::COMMON_FREE_HARD_GOT,
                                         &CommonProps::COMMON_CURRENT_FREE_HARD}) {
            counter->set(added(counter->get(), stardust));
        }
    });
    KaLog::info("Configuration: first-run grant of %d stardust, %d hints and %d potions", stardust, hints, potions);
}
