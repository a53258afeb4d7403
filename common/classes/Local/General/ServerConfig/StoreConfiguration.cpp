/*
 * Resolves a catalogue picture name to a quad id by a case-sensitive search from the top of a
 * fixed table.
 */
#include "common/classes/Local/General/ServerConfig/StoreConfiguration.h"

#include "kaframework/visual/QuadHelpers.h"

#include <utility>

namespace {

constexpr int SHOP_ATLAS = 192;

// In the order of the configuration's table; the first entry stands in for unknown names.
const std::pair<const char*, int> PICTURES[] = {
    {"hints_xs", quadId(SHOP_ATLAS, 28)}, {"hints_s", quadId(SHOP_ATLAS, 27)},  {"hints_m", quadId(SHOP_ATLAS, 26)},
    {"hints_l", quadId(SHOP_ATLAS, 25)},  {"hints_xl", quadId(SHOP_ATLAS, 24)}, {"money_xxs", quadId(SHOP_ATLAS, 23)},
    {"money_xs", quadId(SHOP_ATLAS, 22)}, {"money_s", quadId(SHOP_ATLAS, 21)},  {"money_m", quadId(SHOP_ATLAS, 20)},
    {"money_l", quadId(SHOP_ATLAS, 19)},  {"money_xl", quadId(SHOP_ATLAS, 18)}, {"money_xxl", quadId(SHOP_ATLAS, 17)},
};

} // namespace

int pictureToQuad(const std::string& picture) {
    for (const auto& [name, id] : PICTURES) {
        // A std::string compared with a C string compares the characters, not the addresses.
        if (picture == name) {
            return id;
        }
    }
    // The fallback goes by position: moving another entry to the front changes the picture of
    // unmatched names.
    return PICTURES[0].second;
}
