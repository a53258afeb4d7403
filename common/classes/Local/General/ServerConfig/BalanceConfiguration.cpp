#include "common/classes/Local/General/ServerConfig/BalanceConfiguration.h"

const std::map<LevelPack, std::string>& packToStr() {
    static const std::map<LevelPack, std::string> names{
        {LevelPack::Levitation, "levitation"},
        {LevelPack::Scale, "scale"},
        {LevelPack::Walk, "walk"},
        {LevelPack::Dive, "dive"},
        {LevelPack::Ghost, "ghost"},
        {LevelPack::Power, "power"},
    };
    return names;
}

const BalanceConfiguration::Pack BalanceConfiguration::nullPack{};

const BalanceConfiguration::Pack& BalanceConfiguration::pack(LevelPack levelPack) const {
    auto found = packs.find(levelPack);
    return found == packs.end() ? nullPack : found->second;
}
