// The review link by system version, and the rate-the-app answer: its preferences, the review page, the handler,
// and the delegate freeing itself.

#include "kaframework/core/services/ReviewRequest.h"

#include "kaframework/core/KaBuildConfig.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/core/platform/UserDefaults.h"
#include "kaframework/ios/KaString.h"
#include "tests/support/FakeXdgOpen.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks which review link a system version gives, and what an answer to the rating question does.
// An answer enters through alertViewDidDismissWithButtonIndex, which tells the handler, updates
// the preferences and, for button 1, opens the review page; the delegate then gives up the
// reference it holds on itself. The fixture keeps a Preferences object to read the results from
// and resets the standard defaults after each test.
TEST(ReviewUrl, TheFormFollowsTheSystemVersionComparedNumerically) {
    KaString* id = KaString::createWithAscii("123");
    const std::string review =
        "https://store.brixgame.org/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=123";
    const std::string app = "https://store.brixgame.org/app/id123";
    // From 7 on the short app link is used. "10.0" needs the numeric comparison, since as text it
    // sorts before "7.0". Trailing text as in "6.1.0-18-amd64" does no harm, and an empty version
    // counts as old.
    const std::pair<const char*, std::string> cases[] = {
        {"6.1.3", review},          {"7.0", app}, {"10.0", app}, {"7", app}, {"6.9.9", review},
        {"6.1.0-18-amd64", review}, {"", review},
    };
    for (const auto& [version, expected] : cases) {
        EXPECT_EQ(expected, makeReviewUrl(id, version)->getUtf8()) << version;
    }
}

class ReviewRequestTest : public ::testing::Test {
protected:
    void SetUp() override { prefs = kaAlloc<Preferences>()->init(); }
    void TearDown() override {
        release(prefs);
        KaNative::UserDefaults::resetStandard();
    }

    // A delegate whose handler records the index and tells, through a weak pointer, when it is destroyed.
    ReviewRequestDelegate* delegate(std::weak_ptr<int>& alive, int& pressed) {
        ReviewRequestDelegate* d = kaAlloc<ReviewRequestDelegate>()->init();
        // After this method returns, only the handler's copy keeps the token alive, so the weak
        // pointer expires exactly when the handler is destroyed.
        auto token = std::make_shared<int>(0);
        alive = token;
        // The index is written through a reference, so the caller's variable must outlive the
        // delegate.
        d->setDismissHandler(new ReviewRequestDelegate::DismissHandler([token, &pressed](int i) { pressed = i; }));
        // The creator lets go at once: the delegate lives on its own reference.
        release(d);
        // Valid only until the answer, which destroys the delegate; callers must not use the
        // pointer after that.
        return d;
    }

    Preferences* prefs = nullptr;
};

TEST_F(ReviewRequestTest, YesRecordsDontAskAndOpensTheReviewPageWithoutSaving) {
    brixtest::FakeXdgOpen xdgOpen;
    std::weak_ptr<int> alive;
    int pressed = -1;
    delegate(alive, pressed)->alertViewDidDismissWithButtonIndex(1);
    EXPECT_EQ(1, pressed);
    EXPECT_TRUE(alive.expired());
    EXPECT_TRUE(prefs->getBooleanForKey(ReviewRequestDelegate::KEY_DONT_ASK));
    EXPECT_NE(std::string::npos, xdgOpen.opened().find(std::to_string(KaBuildConfig::SELF_APP)));
    // Not written through yet: it goes out with the next save of the store.
    KaNative::UserDefaults onDisk(brixtest::homePath(KaNative::UserDefaults::FILE_NAME));
    // A separate store reads the file itself, so the yes held in memory does not show here.
    EXPECT_FALSE(onDisk.boolForKey("KEY_DONT_ASK"));
}

TEST_F(ReviewRequestTest, EachAnswerTouchesOnlyItsPreference) {
    brixtest::FakeXdgOpen xdgOpen;
    struct Case {
        int button;
        bool dontAsk;
        int countUp;
    };
    // Button 0 sets the count back from 7 to 0, 2 sets only the don't-ask flag, and 5, which
    // matches no answer, changes neither.
    const Case cases[] = {{0, false, 0}, {2, true, 7}, {5, false, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // All rounds share one store, so both values are set afresh; starting at 7 makes a reset
        // to 0 visible.
        prefs->setBooleanForKey(false, ReviewRequestDelegate::KEY_DONT_ASK, false);
        prefs->setIntForKey(7, ReviewRequestDelegate::KEY_SHOW_COUNTUP, false);
        std::weak_ptr<int> alive;
        int pressed = -1;
        delegate(alive, pressed)->alertViewDidDismissWithButtonIndex(c.button);
        EXPECT_EQ(c.button, pressed);
        EXPECT_TRUE(alive.expired());
        EXPECT_EQ(c.dontAsk, prefs->getBooleanForKey(ReviewRequestDelegate::KEY_DONT_ASK));
        EXPECT_EQ(c.countUp, prefs->getIntForKey(ReviewRequestDelegate::KEY_SHOW_COUNTUP));
    }
    // None of these three buttons opens the review page.
    EXPECT_EQ("", xdgOpen.opened());
}

TEST_F(ReviewRequestTest, ADelegateWithoutAHandlerStillGoesAfterTheAnswer) {
    ReviewRequestDelegate* d = kaAlloc<ReviewRequestDelegate>()->init();
    EXPECT_EQ(nullptr, d->dismissHandler());
    // One reference is the creator's, the other the delegate's own.
    EXPECT_EQ(2u, d->retainCount);
    retain(d);
    release(d);
    d->alertViewDidDismissWithButtonIndex(0);
    // The answer dropped only the delegate's own reference, so the object can still be read and is
    // released by its creator.
    EXPECT_EQ(1u, d->retainCount);
    release(d);
}

} // namespace
