#pragma once
// GameCenter: the process-wide wrapper over the Game Center service: whether it can be used, the local
// player's sign-in, achievement reports that survive failures and restarts (a per-player file of pending
// reports and one of the highest percent ever reported), the achievements and leaderboards screens and score
// reports. The game's achievement records and their local percents belong to the game: it installs them
// through GameCenterAchievementRecords. Main thread only: every answer of the service arrives there.

#include "kaframework/ios/KaObject.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KaDictionary;
class KaString;

namespace KaNative::GameKit {
struct Achievement;
struct AchievementDescription;
struct ViewController;
} // namespace KaNative::GameKit

// One achievement as the social gaming network tells it.
struct ScorerAchievement {
    std::string identifier;
    double percent = 0.0;
};

// The listener of the social gaming network; GameCenter calls only triedToAuthenticate.
class ScorerDelegate {
public:
    virtual void scorerSignedIn() = 0;
    virtual void scorerSignedOut() = 0;
    virtual void triedToAuthenticate(bool success) = 0;
    virtual void updateAchievement(const ScorerAchievement& achievement) = 0;
    virtual ~ScorerDelegate() = default;
};

// The game's achievement records, as the game installs them (GameCenter::setAchievementRecords).
class GameCenterAchievementRecords {
public:
    struct Record {
        KaString* identifier; // owned by the record, alive for the process
        int kind;             // 0 one-time; 2 and 3 counted towards the target
        int targetCount;      // the count that means 100 percent
    };
    virtual ~GameCenterAchievementRecords() = default;
    // In creation order.
    virtual std::vector<Record> records() = 0;
    virtual double getAchievementPercent(KaString* identifier) = 0;
    virtual void setAchievementPercent(KaString* identifier, double percent) = 0;
    // Queues the in-game notification of the record at that index of records().
    virtual void addAchievementNotification(int recordIndex) = 0;
};

class GameCenter : public KaObject {
public:
    using PlatformAchievement = std::shared_ptr<KaNative::GameKit::Achievement>;

    // The singleton, made (and, when available, signing in) on the first call. Never null.
    static GameCenter* instance();
    // The singleton or null, without making one.
    static GameCenter* existingInstance();
    // Tests: releases the singleton, as a new process would start without one.
    static void destroyInstance();

    // The records' owner installs them (not owned); null = no record list.
    static void setAchievementRecords(GameCenterAchievementRecords* records);
    static GameCenterAchievementRecords* achievementRecords();
    // Whether the application's resources are all loaded, asked before the local progress is sent again.
    // Without one: true when the application object exists with its resource manager.
    static void setResourcesLoadedCheck(std::function<bool()> check);

    GameCenter* init() override;
    void dealloc() override;
    const char* className() const override { return "GameCenter"; }

    bool isAvailable() const { return available_; }
    bool isLoggedIn() const { return loggedIn_; }
    ScorerDelegate* delegate() const { return delegate_; }
    // Not retained.
    void setDelegate(ScorerDelegate* delegate) { delegate_ = delegate; }

    void authenticateLocalPlayer();
    void authenticatedWithSuccess(bool success);
    void presentViewController(const KaNative::GameKit::ViewController& controller);
    void dismissViewController();
    void achievementViewControllerDidFinish() { dismissViewController(); }
    void leaderboardViewControllerDidFinish() { dismissViewController(); }
    void gameCenterViewControllerDidFinish() { dismissViewController(); }

    void loadAchievements();
    void loadAchievementsDescriptions();
    // Empty while no player is signed in.
    std::string getStoredAchievementsPath() const;
    std::string getCachedAchievementsPath() const;
    void loadStoredAchievements();
    void loadCachedAchievements();
    void saveStoredAchievements();
    void saveCachedAchievements();

    static PlatformAchievement getAchievementForIdentifier(const KaString* identifier);
    // True exactly when this report completed the achievement for the first time.
    static bool reportAchievementIdentifier(const KaString* identifier, double percent, bool saveCache);
    static bool reportAchievementIdentifierAddPercent(const KaString* identifier, double delta, bool saveCache);
    void addAchievementToQueue(const PlatformAchievement& achievement);
    // Always the first entry, whatever the argument.
    void removeAchievementFromQueue(const PlatformAchievement& achievement);
    void reportAchievement(const PlatformAchievement& achievement);
    static void reportStoredAchievements();
    // Identifier -> KaNumber percent. Needs an instance only.
    static void resendAchievementsProgress(KaDictionary* progress);
    static void resetAchievements();
    // -1 without an instance or sign-in.
    static int getUnlockedAchievementsCount();
    static void showAchievementsView();
    static void showLeaderboardsView();
    static void reportScore(int64_t score, const KaString* category);

    // The dictionaries as they stand (nullopt = null); tests and diagnostics.
    using Percents = std::map<std::string, double>;
    const std::optional<Percents>& cachedAchievementsDictionary() const { return cached_; }
    const std::optional<Percents>& storedAchievementsDictionary() const { return stored_; }
    const std::optional<std::map<std::string, PlatformAchievement>>& achievementsDictionary() const {
        return achievements_;
    }
    const std::optional<std::vector<std::string>>& achievementDescriptions() const { return descriptions_; }
    size_t queuedReports() const { return queue_.size(); }
    // Tells this instance from a later one: answers for an instance that has gone are dropped.
    unsigned serial() const { return serial_; }

private:
    // The signed-in instance, or null (what most class operations need).
    static GameCenter* signedIn();
    void showScreen(int viewState);
    static bool decideAvailability();

    bool available_ = false;
    bool loggedIn_ = false;
    std::optional<Percents> cached_;
    std::optional<std::map<std::string, PlatformAchievement>> achievements_;
    std::optional<Percents> stored_;
    std::optional<std::vector<std::string>> descriptions_;
    std::vector<PlatformAchievement> queue_;
    ScorerDelegate* delegate_ = nullptr;
    unsigned serial_ = 0;
};
