#pragma once
// The game's achievement records as far as the player data and Game Center need them: one record per pack,
// made when the program loads and kept in one process-wide list in creation order; each record's percent is
// a double preference. Making the first record installs the records for Game Center. The achievements screen
// part of the game grows the rest (earning, the notification views).

#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaObject.h"

#include <cstdint>
#include <functional>

class KaString;

enum AchievementType : uint8_t {
    ACHIEVEMENT_ONE_TIME = 0,
    ACHIEVEMENT_COUNTED = 2,
    ACHIEVEMENT_COUNTED_INCREMENTAL = 3,
};

class Achievement : public KaObject {
public:
    // The process-wide list, in creation order; null before the first record.
    static KaArray<Achievement>* allAchievements();
    // The record of a pack's completion, or null.
    static Achievement* forPack(int pack);

    // Fills the record (the identifier is Preferences::_makeid(name, 1)) and appends it to the list.
    Achievement* initWith(KaString* name, int textId, AchievementType type, int iconQuad, int count);
    // Earned: percent 100 (not saved at once); once Game Center is set up it is reported there, and a first report
    // queues the in-game notification.
    void achieve() const;
    void dealloc() override;
    const char* className() const override { return "Achievement"; }

    KaString* identifier = nullptr;
    KaString* name = nullptr;
    int textId = 0;
    AchievementType type = ACHIEVEMENT_ONE_TIME;
    int iconQuad = 0;
    int count = 1;
};

namespace AchievementPreferences {

// Autoreleased: "PREFS_ACHIEVEMENT_" and the identifier joined by "_".
KaString* percentKey(const KaString* identifier);
// 0 when absent.
double getAchievementPercent(const KaString* identifier);
// Not saved at once.
void setAchievementPercent(const KaString* identifier, double percent);

} // namespace AchievementPreferences

namespace AchievementNotification {

// Hands the record to the presenter, or, while there is none, queues it (retained until it is shown).
void addAchievement(const Achievement* achievement);
// The screens' notification views, installed once they can be shown; queued records are handed over at once, in
// order. Empty: queue again.
void setPresenter(std::function<void(const Achievement*)> presenter);
// Records waiting to be shown, oldest first (the notification views take them from here).
KaArray<Achievement>* queue();

} // namespace AchievementNotification
