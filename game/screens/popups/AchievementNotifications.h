#pragma once
// What the game shows and tells of its achievements: the notification that slides up from the bottom of the
// current screen for each newly earned achievement, one after another; the social gaming helper that fans Game
// Center's sign-in events out to listeners and re-checks the pack achievements at each sign-in; and the set-up of
// both. Main thread only.

#include "kaframework/helpers/GameCenter/GameCenter.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/Timeline.h"

#include <functional>
#include <memory>
#include <set>

class Achievement;
class ButtonDelegate;

// One notification. The slide moves its child named kContainer; a view without one shows nothing and stays queued.
class Pyx2AchievementNotificationView : public BaseElement, public TimelineDelegate {
public:
    static constexpr const char* kContainer = "AchivementContainer";
    static constexpr float kSlideIn = 0.5f;
    static constexpr float kStay = 2.0f;
    static constexpr float kSlideOut = 0.5f;

    static Pyx2AchievementNotificationView* allocAndAutorelease();

    const char* className() const override { return "Pyx2AchievementNotificationView"; }
    // Anchored bottom-centre to the screen's bottom-centre; no content.
    virtual Pyx2AchievementNotificationView* initWithAchievement(const Achievement* achievement);
    // Plays the first view of the queue on the current top screen.
    virtual void playNext();
    // The slide ended: off the queue and the screen, and the next one plays.
    void timelineFinished(Timeline* t) override;
};

// Makes the notification views: the achievement's icon and text on a plate, in the container the slide moves.
class Pyx2AchievementsNotificationFabric {
public:
    static constexpr int kTextIndex = 401;
    static constexpr int kPlateQuad = 0;

    // Autoreleased, or null.
    static Pyx2AchievementNotificationView* createWithAchievement(const Achievement* achievement);
    // Earnings have no notification here: null.
    static Pyx2AchievementNotificationView* createWithEarning(int amount, KaString* text, ButtonDelegate* delegate,
                                                              int kind);
};

namespace AchievementViews {

// A view for the record, queued; played at once when it is the only one.
void addAchievement(const Achievement* achievement);
// The same for a view made elsewhere (retained while queued).
void enqueue(Pyx2AchievementNotificationView* view);
// The views waiting or playing, oldest first.
size_t queuedViews();
Pyx2AchievementNotificationView* firstView();

} // namespace AchievementViews

// The records' notifications go to AchievementViews from now on (those queued before first). The program's main
// calls it.
void installAchievementNotifications();

// A listener made of four optional functions, one per event.
class BrixScorerLambdaListener : public ScorerDelegate {
public:
    void scorerSignedIn() override;
    void scorerSignedOut() override;
    void triedToAuthenticate(bool success) override;
    void updateAchievement(const ScorerAchievement& achievement) override;

    std::function<void()> onSignedIn;
    std::function<void()> onSignedOut;
    std::function<void(bool)> onTriedToAuthenticate;
    std::function<void(const ScorerAchievement&)> onUpdateAchievement;
};

// Game Center's delegate: every event goes to each listener (from a copy of the set, so a listener may add or
// remove listeners meanwhile), then a sign-in re-checks the packs.
class BrixSocialGamingHelper : public ScorerDelegate {
public:
    // The one installed by setupSocialGamingNetwork, or null.
    static BrixSocialGamingHelper* current();

    void scorerSignedIn() override;
    void scorerSignedOut() override;
    void triedToAuthenticate(bool success) override;
    void updateAchievement(const ScorerAchievement& achievement) override;
    // Listeners are not owned.
    void addListener(ScorerDelegate* listener);
    void removeListener(ScorerDelegate* listener);
    // Earns the achievement of every completed pack again; Game Center tells which reports are new.
    static void checkAchievements();

private:
    void fanOut(const std::function<void(ScorerDelegate*)>& call);

    std::set<ScorerDelegate*> listeners_;
};

namespace utility {

// A new helper (with the listener, when given) replaces the previous one as Game Center's delegate; Game Center is
// made and signs in.
void setupSocialGamingNetwork(const std::shared_ptr<BrixScorerLambdaListener>& listener);
// Whether setupSocialGamingNetwork ran in this process.
bool socialGamingNetworkSetUp();

} // namespace utility
