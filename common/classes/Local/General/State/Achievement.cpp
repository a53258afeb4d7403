/*
 * Keeps the list of achievement records, stores each one's percent as a preference and passes
 * earned ones to a presenter or a waiting queue. Constructing the pack records at program load
 * fills the list through initWith, and the first record made gives Game Center the adapter through
 * which it reads records and percents. Achieving a record writes the percent, then reports it, and
 * a successful report leads to the notification. Game Center can also raise a notification itself,
 * by list index, through the same adapter.
 */
#include "common/classes/Local/General/State/Achievement.h"

#include "kaframework/core/Preferences.h"
#include "kaframework/core/Strings.h"
#include "kaframework/helpers/GameCenter/GameCenter.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/visual/QuadHelpers.h"

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int NOTIFICATION_TEXT_INDEX = 401;
constexpr int ICONS_RESOURCE = 154;

// These pointers are null before any constructor runs, so initWith can rely on them while static
// objects are still being built.
KaArray<Achievement>* achievementList = nullptr;
KaArray<Achievement>* notificationQueue = nullptr;
std::function<void(const Achievement*)> notificationPresenter;

// What Game Center reads of the records.
class InstalledRecords : public GameCenterAchievementRecords {
public:
    std::vector<Record> records() override {
        std::vector<Record> out;
        if (KaArray<Achievement>* list = Achievement::allAchievements()) {
            for (Achievement* a : *list) {
                if (a) {
                    out.push_back({a->identifier, static_cast<int>(a->type), a->count});
                }
            }
        }
        return out;
    }
    double getAchievementPercent(KaString* identifier) override {
        return AchievementPreferences::getAchievementPercent(identifier);
    }
    void setAchievementPercent(KaString* identifier, double percent) override {
        AchievementPreferences::setAchievementPercent(identifier, percent);
    }
    // The index is a position in the process-wide list; one out of range is ignored.
    void addAchievementNotification(int index) override {
        KaArray<Achievement>* list = Achievement::allAchievements();
        if (list && index >= 0 && index < list->count()) {
            AchievementNotification::addAchievement(list->objectAt(index));
        }
    }
};

// Must stay declared above packAchievements: statics of one source file are built in order of
// declaration, and the first pack record hands this object's address to Game Center.
InstalledRecords installedRecords;

// The five pack achievements, made when the program loads.
struct PackAchievements {
    // The loop index is the icon's quad and, when no record was made earlier, also the position
    // forPack looks up: forPack(2) then finds "acEnchantedForestCompleted". Reordering the names
    // therefore moves both the icons and the packs.
    PackAchievements() {
        const char* names[] = {"acSkyCastleCompleted", "acMushroomLandCompleted", "acEnchantedForestCompleted",
                               "acSeaKingdomCompleted", "acOldLibraryCompleted"};
        for (int i = 0; i < 5; ++i) {
            KaString* name = kaAlloc<KaString>()->initWithAscii(names[i], -1);
            Achievement* a = kaAlloc<Achievement>()->initWith(name, stringIdOf(NOTIFICATION_TEXT_INDEX),
                                                              ACHIEVEMENT_ONE_TIME, quadId(ICONS_RESOURCE, i), 1);
            // The list keeps them.
            release(a);
            release(name);
        }
    }
} packAchievements;

} // namespace

KaArray<Achievement>* Achievement::allAchievements() {
    return achievementList;
}

// The pack number is used directly as a list index, so the pack records have to come first in the
// list.
Achievement* Achievement::forPack(int pack) {
    if (!achievementList || pack < 0 || pack >= achievementList->count()) {
        return nullptr;
    }
    return achievementList->objectAt(pack);
}

void Achievement::achieve() const {
    // Written before Game Center is looked at, so the percent is recorded even when nothing is set
    // up to report to.
    AchievementPreferences::setAchievementPercent(identifier, 100);
    // Game Center is set up once something asked for it (the sign-in offered on the result screen).
    if (GameCenter::existingInstance() && GameCenter::reportAchievementIdentifier(identifier, 100, true)) {
        AchievementNotification::addAchievement(this);
    }
}

Achievement* Achievement::initWith(KaString* n, int text, AchievementType kind, int icon, int target) {
    if (!KaObject::init()) {
        return nullptr;
    }
    KaString* made = Preferences::_makeid(n, Preferences::ID_TYPE_ACHIEVEMENT);
    // Both strings are retained here and given up in dealloc.
    retainInto(identifier, made);
    retainInto(name, n);
    textId = text;
    type = kind;
    iconQuad = icon;
    count = target;
    // Only the record that finds no list creates it and installs the adapter; later records are
    // just appended.
    if (!achievementList) {
        achievementList = kaAlloc<KaArray<Achievement>>()->init();
        GameCenter::setAchievementRecords(&installedRecords);
    }
    achievementList->addObject(this);
    return this;
}

void Achievement::dealloc() {
    releaseAndNull(identifier);
    releaseAndNull(name);
    KaObject::dealloc();
}

namespace AchievementPreferences {

KaString* percentKey(const KaString* identifier) {
    return KaString::format("PREFS_ACHIEVEMENT__%1", identifier);
}

double getAchievementPercent(const KaString* identifier) {
    Preferences* p = Preferences::instance;
    // Also 0 while there are no preferences yet or the identifier is null, so 0 does not prove
    // that a value was stored.
    return p && identifier ? p->getDoubleForKey(percentKey(identifier)) : 0.0;
}

void setAchievementPercent(const KaString* identifier, double percent) {
    if (Preferences* p = Preferences::instance; p && identifier) {
        p->setDoubleForKey(percent, percentKey(identifier), false);
    }
}

} // namespace AchievementPreferences

namespace AchievementNotification {

void addAchievement(const Achievement* achievement) {
    if (!achievement) {
        return;
    }
    if (notificationPresenter) {
        notificationPresenter(achievement);
        return;
    }
    if (!notificationQueue) {
        notificationQueue = kaAlloc<KaArray<Achievement>>()->init();
    }
    // The cast is needed because the array holds non-const pointers.
    notificationQueue->addObject(const_cast<Achievement*>(achievement));
}

KaArray<Achievement>* queue() {
    return notificationQueue;
}

void setPresenter(std::function<void(const Achievement*)> presenter) {
    notificationPresenter = std::move(presenter);
    // An empty presenter leaves waiting records in the queue for the next one.
    if (!notificationPresenter || !notificationQueue) {
        return;
    }
    // Handed over from a copy: the presenter may queue again.
    KaArray<Achievement>* waiting = notificationQueue;
    notificationQueue = nullptr;
    for (Achievement* a : *waiting) {
        if (a && notificationPresenter) {
            notificationPresenter(a);
        }
    }
    // Gives up the ownership taken over from the queue pointer.
    release(waiting);
}

} // namespace AchievementNotification

// A fresh process has its pack records and has handed them to Game Center (whose own reset ran before this one).
PROCESS_HOOK_RESET(ProcessHook::Achievements, [] {
    // The achievement list itself is kept: the constructor of packAchievements runs once per
    // program load and would not fill a new one.
    releaseAndNull(notificationQueue);
    notificationPresenter = nullptr;
    if (achievementList) {
        GameCenter::setAchievementRecords(&installedRecords);
    }
})
