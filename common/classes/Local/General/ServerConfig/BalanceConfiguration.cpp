#include "common/classes/Local/General/ServerConfig/BalanceConfiguration.h"

const BalanceConfiguration::Pack BalanceConfiguration::nullPack{};

const BalanceConfiguration::Pack& BalanceConfiguration::pack(LevelPack levelPack) const {
    auto found = packs.find(levelPack);
    return found == packs.end() ? nullPack : found->second;
}
