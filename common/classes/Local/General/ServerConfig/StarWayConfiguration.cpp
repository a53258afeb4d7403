#include "common/classes/Local/General/ServerConfig/StarWayConfiguration.h"

#include <unordered_map>

StarWayConfiguration::Reward::Reward(const std::string& type, int rewardAmount) : kind(Unknown), amount(rewardAmount) {
    static const std::unordered_map<std::string, Kind> kinds{
        {"stardust", Stardust}, {"hints", Hints}, {"potion", Potion}};
    auto found = kinds.find(type);
    if (found != kinds.end()) {
        kind = found->second;
    }
}
