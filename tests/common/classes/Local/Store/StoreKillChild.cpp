// The kill test's child: a player who buys over and over (hints and stardust by turns, each payment ending as the
// seed picks: approved, deferred, restored, failed or cancelled) while a sale runs on both, and is killed with
// SIGKILL at the kill point named on the command line (while the credit is being made, after it was saved but
// before its transaction was finished, after a payment was recorded but before it was reported, between
// purchases) or by the test at a moment of its own. The seed also picks when the configuration's answer comes (at
// start, after some purchases, or never) and whether the disk fills up for the preferences after some writes. It
// runs in the data folder of BRIX_HOME over the bundle of BRIX_BUNDLE, as the game does.
//
// Usage: store_kill_child <kill point, 0 for none> <purchases> <seed>. Exit status 0 when no kill point was reached.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/ios/FileManager.h"
#include "tests/common/classes/Local/Store/StoreFixture.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <random>
#include <string>

namespace {

int killAt = 0;
int reached = 0;
// Preference writes left before the disk is full; negative: it never fills.
std::atomic<int> writesLeft{-1};

void point() {
    if (++reached == killAt) {
        std::raise(SIGKILL);
    }
}

int fillingDisk(const std::string& path) {
    if (path.find(KaNative::UserDefaults::FILE_NAME) == std::string::npos || writesLeft < 0) {
        return 0;
    }
    return writesLeft.fetch_sub(1) <= 0 ? ENOSPC : 0;
}

class KillingObserver : public StoreObserver {
public:
    void onPurchased(PaidHints const&) override { point(); }
    void onPurchased(Money const&) override { point(); }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return 2;
    }
    killAt = std::atoi(argv[1]);
    const int purchases = std::atoi(argv[2]);
    std::mt19937 random(static_cast<unsigned>(std::atoi(argv[3])));
    const int answerAfter = std::uniform_int_distribution<int>(-1, purchases)(random);
    if (std::uniform_int_distribution<int>(0, 3)(random) == 0) {
        writesLeft = std::uniform_int_distribution<int>(0, 6)(random);
    }
    KaNative::FileManager::setWriteFault(fillingDisk);
    BrixPreferences* prefs = kaAlloc<BrixPreferences>()->init();
    Store::Interface& lent = Store::interface();
    // After the credit was saved, before its transaction is finished.
    lent.showThanks = [](bool) { point(); };
    SubscriptionHandle credit = sharedEventBus().subscribe<Events::Purchase>([](const Events::Purchase&) { point(); });
    KillingObserver observer;
    auto answer = [] {
        storetest::setCatalogue(1, 1);
        storetest::runSale();
        Store::instance()->catalogueRead();
    };
    if (answerAfter == 0) {
        answer();
    } else {
        // The start before the configuration's answer: nothing read yet.
        Configuration::instance()->loaded = false;
    }
    Store* store = Store::instance();
    store->addObserver(&observer);
    // Whatever an earlier run left is reported now.
    storetest::drain();
    const char* outcomes[] = {"approved", "approved", "deferred", "restored", "failed", "cancelled"};
    std::uniform_int_distribution<int> pickOutcome(0, 5);
    for (int i = 0; i < purchases; ++i) {
        if (i > 0 && i == answerAfter) {
            answer();
        }
        ::setenv("BRIX_STORE_OUTCOME", outcomes[pickOutcome(random)], 1);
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
