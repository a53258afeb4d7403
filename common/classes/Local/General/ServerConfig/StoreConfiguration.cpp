#include "common/classes/Local/General/ServerConfig/StoreConfiguration.h"

#include <utility>

namespace {

constexpr int SHOP_ATLAS = 192;

constexpr int quad(int index) {
    return SHOP_ATLAS << 16 | index;
}

// In the order of the configuration's table; the first entry stands in for unknown names.
const std::pair<const char*, int> PICTURES[] = {
    {"hints_xs", quad(28)}, {"hints_s", quad(27)},   {"hints_m", quad(26)},  {"hints_l", quad(25)},
    {"hints_xl", quad(24)}, {"money_xxs", quad(23)}, {"money_xs", quad(22)}, {"money_s", quad(21)},
    {"money_m", quad(20)},  {"money_l", quad(19)},   {"money_xl", quad(18)}, {"money_xxl", quad(17)},
};

} // namespace

int pictureToQuad(const std::string& picture) {
    for (const auto& [name, id] : PICTURES) {
        if (picture == name) {
            return id;
        }
    }
    return PICTURES[0].second;
}
