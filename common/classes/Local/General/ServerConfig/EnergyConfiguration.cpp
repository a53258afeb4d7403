/*
 * Keeps satietyIndex on the limit that fits the player's completed pack, recomputing it from the
 * stored preference on each LevelWon event.
 */
#include "common/classes/Local/General/ServerConfig/EnergyConfiguration.h"

#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/PlayerValues.h"

#include <algorithm>

EnergyConfiguration::EnergyConfiguration() {
    levelWonSubscription =
        sharedEventBus().subscribe<Events::LevelWon>([this](Events::LevelWon) { updateSatietyIndex(); });
}

void EnergyConfiguration::updateSatietyIndex() {
    if (satietyLimits.empty()) {
        satietyIndex = 0;
        return;
    }
    int pack = PlayerValues::instance().getInt("COMMON_MAX_COMPLETED_LEVEL_PACK");
    // With three limits, packs 0 and 1 give index 0, pack 2 gives 1, and pack 9 stops at 2.
    uint64_t reached = static_cast<uint64_t>(std::max(pack - 1, 0));
    satietyIndex = std::min<uint64_t>(reached, satietyLimits.size() - 1);
}
