#pragma once
// The game's default services with the store switched on or off by the test, as the store's own services would
// answer; installed in place of whatever services were installed.

#include "game/screens/root/GameServices.h"

#include <memory>

namespace flowtest {

class SwitchedStoreServices : public DefaultGameServices {
public:
    explicit SwitchedStoreServices(bool enabled) : storeEnabled(enabled) {}
    bool isStoreEnabled() override { return storeEnabled; }

private:
    bool storeEnabled;
};

inline void switchStore(bool enabled) {
    GameServices::install(std::make_unique<SwitchedStoreServices>(enabled));
}

} // namespace flowtest
