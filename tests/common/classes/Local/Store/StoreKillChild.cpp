// The kill test's child: a player who buys over and over (hints and stardust by turns) and is killed with SIGKILL
// at the kill point named on the command line: while the credit is being made, after it was saved but before its
// transaction was finished, after a payment was recorded but before it was reported, or between purchases. It
// runs in the data folder of BRIX_HOME over the bundle of BRIX_BUNDLE, as the game does.
//
// Usage: store_kill_child <kill point, 1 and up> <purchases>. Exit status 0 when no kill point was reached.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "tests/common/classes/Local/Store/StoreFixture.h"

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

int killAt = 0;
int reached = 0;

void point() {
    if (++reached == killAt) {
        std::raise(SIGKILL);
    }
}

class KillingObserver : public StoreObserver {
public:
    void onPurchased(PaidHints const&) override { point(); }
    void onPurchased(Money const&) override { point(); }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    killAt = std::atoi(argv[1]);
    const int purchases = std::atoi(argv[2]);
    BrixPreferences* prefs = kaAlloc<BrixPreferences>()->init();
    storetest::setCatalogue(1, 1);
    Store::Interface& lent = Store::interface();
    // After the credit was saved, before its transaction is finished.
    lent.showThanks = [](bool) { point(); };
    SubscriptionHandle credit = sharedEventBus().subscribe<Events::Purchase>([](const Events::Purchase&) { point(); });
    KillingObserver observer;
    Store* store = Store::instance();
    store->addObserver(&observer);
    // Whatever an earlier run left is reported now.
    storetest::drain();
    for (int i = 0; i < purchases; ++i) {
        store->purchase(i % 2 == 0 ? storetest::HINTS_ID : storetest::DUST_ID);
        // Recorded by the platform, not yet reported.
        point();
        storetest::drain();
        point();
    }
    store->removeObserver(&observer);
    Store::destroyInstance();
    release(prefs);
    return 0;
}
