/*
 * Finds a reward's type by an exact, case-sensitive match of the configuration word; no match
 * leaves the default Unknown, amount kept.
 */
#include "common/classes/Local/General/ServerConfig/StarWayConfiguration.h"

#include <unordered_map>

StarWayConfiguration::Reward::Reward(const std::string& word, int rewardAmount) : amount(rewardAmount) {
    static const std::unordered_map<std::string, Type> types{
        {"stardust", Stardust}, {"hints", Hints}, {"potion", Potion}};
    auto found = types.find(word);
    if (found != types.end()) {
        type = found->second;
    }
}
