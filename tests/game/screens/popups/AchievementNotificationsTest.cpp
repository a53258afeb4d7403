// The achievements' side of the screens: a newly earned achievement slides its notification up from the bottom of
// the current screen, one after another; a view without its container waits; the social gaming helper tells every
// listener of each event even when a listener changes the set meanwhile, and a sign-in earns every completed pack
// again, each reported and shown once.

#include "game/screens/popups/AchievementNotifications.h"

#include "common/classes/Local/General/State/Achievement.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/General/State/GameMetainfo.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/utility/shared.h"
#include "kaframework/visual/View.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Plays achievement notifications on a widget screen and sends events through the social gaming
// helper, then reads back the queue length, the container's position and the recorded events. The
// fixture brings up the base screen first and creates the preferences on it; the levels and
// percentages the tests use are read and written after that. Tests that sign in call pump() before
// they look, so that work waiting on the main-thread queue is done, while run() moves the screen's
// clock through a notification's slide, stay and slide back.
class AchievementsTest : public widgettest::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        prefs = kaAlloc<BrixPreferences>()->init();
        installAchievementNotifications();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the preferences go while the base screen still
        // stands.
        release(prefs);
        WidgetTest::TearDown();
    }
    // Delivers in rounds because delivered work may queue more. The limit of 50 rounds ends the
    // loop if work keeps queueing itself; pump() then returns with work still pending.
    static void pump() {
        for (int i = 0; i < 50 && KaNative::MainThreadQueue::pendingCount() > 0; ++i) {
            KaNative::MainThreadQueue::deliver(0.0f);
        }
    }
    static BaseElement* containerOf(BaseElement* view) {
        return view->getChildWithName(KaString::createWithAscii(Pyx2AchievementNotificationView::kContainer));
    }
    // Looks only at the root's direct children. A view marked for removal counts as gone even
    // while it is still in the child list.
    bool onScreen(BaseElement* view) const {
        for (int i = 0; i < root()->childrenCount(); ++i) {
            if (root()->getChild(i) == view && !view->markedForRemoval) {
                return true;
            }
        }
        return false;
    }
    // Packs count from zero, and at() throws for a pack the metainfo does not have. Every level
    // has to be won, since the sign-in test relies on the whole pack being complete.
    static void completePack(int pack) {
        const auto& levels = GameMetainfo::defaultInfo().packs.at(static_cast<size_t>(pack)).levels;
        for (int level = 0; level < static_cast<int>(levels.size()); ++level) {
            StateHelper::setLevelStatus(pack, level, StateHelper::UNLOCKED | StateHelper::WON);
        }
    }

    BrixPreferences* prefs = nullptr;
};

TEST_F(AchievementsTest, EachNotificationSlidesUpStaysAndGoesBeforeTheNext) {
    AchievementNotification::addAchievement(Achievement::forPack(0));
    AchievementNotification::addAchievement(Achievement::forPack(1));
    ASSERT_EQ(2u, AchievementViews::queuedViews());
    // Held so that the pointer stays valid after the queue and the screen let the view go; the
    // onScreen() check after the slide out still compares against it.
    utility::shared<Pyx2AchievementNotificationView> first(AchievementViews::firstView());
    BaseElement* container = containerOf(first.get());
    ASSERT_NE(nullptr, container);
    EXPECT_TRUE(onScreen(first.get()));
    frame();
    // y grows downwards, so an offset near the view's full height puts the container below the
    // edge. The factor 0.8 leaves room for the movement of the first frame.
    EXPECT_GT(container->y, first->height * 0.8f) << "starts below the screen's edge";
    run(Pyx2AchievementNotificationView::kSlideIn + 0.1f);
    EXPECT_NEAR(0, container->y, 0.5f);
    // With the run before it, this reaches kSlideIn + kStay - 0.2 plus one frame, just short of
    // the slide out. The next run ends about 0.2 past the whole show, when the second view has
    // only begun.
    run(Pyx2AchievementNotificationView::kStay - 0.3f);
    EXPECT_NEAR(0, container->y, 0.5f) << "stays";
    EXPECT_EQ(first.get(), AchievementViews::firstView());
    run(Pyx2AchievementNotificationView::kSlideOut + 0.4f);
    EXPECT_FALSE(onScreen(first.get()));
    ASSERT_EQ(1u, AchievementViews::queuedViews());
    EXPECT_TRUE(onScreen(AchievementViews::firstView())) << "the next one plays";
    run(3.2f);
    EXPECT_EQ(0u, AchievementViews::queuedViews());
}

TEST_F(AchievementsTest, AViewWithoutItsContainerShowsNothingAndStaysQueued) {
    auto* bare = Pyx2AchievementNotificationView::allocAndAutorelease()->initWithAchievement(Achievement::forPack(0));
    AchievementViews::enqueue(bare);
    // Longer than the 3.2 seconds in which the other tests see a whole notification finish, so the
    // view is not dropped merely because time passes.
    run(4);
    EXPECT_EQ(1u, AchievementViews::queuedViews());
    EXPECT_FALSE(onScreen(bare));
}

// The lambdas capture this, so a Recorder must not be copied or moved and has to outlive the
// events sent to its listener. Each event becomes one string: updateAchievement({"x", 50}) heard
// by "b" is stored as "b x", without the percentage.
struct Recorder {
    std::shared_ptr<BrixScorerLambdaListener> listener = std::make_shared<BrixScorerLambdaListener>();
    std::vector<std::string> heard;
    explicit Recorder(const std::string& name) {
        listener->onSignedIn = [this, name] { heard.push_back(name + " in"); };
        listener->onSignedOut = [this, name] { heard.push_back(name + " out"); };
        listener->onTriedToAuthenticate = [this, name](bool ok) { heard.push_back(name + (ok ? " ok" : " failed")); };
        listener->onUpdateAchievement = [this, name](const ScorerAchievement& a) {
            heard.push_back(name + " " + a.identifier);
        };
    }
};

TEST_F(AchievementsTest, EveryListenerHearsEachEventEvenWhenOneChangesTheSetMeanwhile) {
    Recorder a("a");
    Recorder b("b");
    Recorder late("late");
    utility::setupSocialGamingNetwork(a.listener);
    BrixSocialGamingHelper* helper = BrixSocialGamingHelper::current();
    ASSERT_NE(nullptr, helper);
    EXPECT_EQ(helper, GameCenter::existingInstance()->delegate());
    helper->addListener(b.listener.get());
    // Whatever the set-up queued is delivered and then cleared, so the lists below hold only the
    // events this test sends.
    pump();
    a.heard.clear();
    b.heard.clear();
    // a drops b and brings late in: this round still reaches b, and not late.
    a.listener->onSignedOut = [&] {
        // This lambda replaces the one the Recorder installed, so it has to record the event
        // itself.
        a.heard.push_back("a out");
        helper->removeListener(b.listener.get());
        helper->addListener(late.listener.get());
    };
    helper->scorerSignedOut();
    // There is no pump() before these checks: the listeners must have been called by the time
    // scorerSignedOut() returns.
    EXPECT_EQ(std::vector<std::string>{"a out"}, a.heard);
    EXPECT_EQ(std::vector<std::string>{"b out"}, b.heard);
    EXPECT_TRUE(late.heard.empty());
    // The second round uses the changed set: late hears both events, and b keeps its single entry
    // from the first.
    helper->triedToAuthenticate(false);
    helper->updateAchievement({"x", 50});
    EXPECT_EQ((std::vector<std::string>{"late failed", "late x"}), late.heard);
    EXPECT_EQ(std::vector<std::string>{"b out"}, b.heard);

    // A second set-up replaces the helper and its listeners.
    utility::setupSocialGamingNetwork(nullptr);
    // Read afresh from current(), because the helper variable still points at the one that was
    // replaced.
    EXPECT_NE(nullptr, BrixSocialGamingHelper::current());
    EXPECT_EQ(BrixSocialGamingHelper::current(), GameCenter::existingInstance()->delegate());
    EXPECT_TRUE(utility::socialGamingNetworkSetUp());
}

TEST_F(AchievementsTest, ASignInEarnsEveryCompletedPackAndShowsEachOnce) {
    completePack(2);
    // Earned while Game Center was not set up: stored only.
    Achievement::forPack(2)->achieve();
    const Achievement* forest = Achievement::forPack(2);
    EXPECT_EQ(100.0, AchievementPreferences::getAchievementPercent(forest->identifier));
    EXPECT_EQ(0u, AchievementViews::queuedViews());

    utility::setupSocialGamingNetwork(nullptr);
    pump();
    EXPECT_EQ(1u, AchievementViews::queuedViews()) << "the sign-in reported pack 2";
    ASSERT_NE(nullptr, AchievementViews::firstView());
    run(3.2f);
    EXPECT_EQ(0u, AchievementViews::queuedViews());
    // No level of pack 1 was won, so the sign-in must pass it over.
    EXPECT_EQ(0.0, AchievementPreferences::getAchievementPercent(Achievement::forPack(1)->identifier));

    // Signed in again: nothing new to show.
    BrixSocialGamingHelper::current()->scorerSignedIn();
    // The queue was empty before this sign-in, so a count above zero could only come from it;
    // pumping first keeps a late notification from being missed.
    pump();
    EXPECT_EQ(0u, AchievementViews::queuedViews());
}

} // namespace
