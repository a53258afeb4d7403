// The cloud-saving question after a won level: each way of answering reaches the cloud accessor exactly once. The
// rate-the-game question: rate remembers the answer and opens the review page, support opens the mail. The support
// mail's link.

#include "game/screens/popups/PopupHelper.h"

#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "kaframework/utility/shared.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Pyx3Popup.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"
#include "tests/support/FakeXdgOpen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Opens each question on a widget screen, fires one of its buttons by position, and checks that
// the popup closed and what the answer set off. The cloud accessor here writes its calls into a
// vector owned by the test, which therefore has to outlive it. Links opened by the rate question
// are read from the fake opener instead. The mail link test only builds strings and needs no
// screen.
class RecordingCloud : public BrixCloudAccessor {
public:
    explicit RecordingCloud(std::vector<std::string>& calls) : calls_(calls) {}
    bool isTurnedOn() const override { return false; }
    // The callback is not called, so whoever asks for a refresh hears nothing back.
    void refresh(const std::function<void(bool)>&) override {}
    void addSlot(std::unique_ptr<BrixCloudDataSlot>&&) override {}
    void addSlot(std::unique_ptr<BrixConsumablesSlot>&&) override {}
    // Recorded although no case expects it: a stray sync makes the comparison of calls fail.
    void syncProgressWithCloud() override { calls_.push_back("sync"); }
    KaDictionary* storeProgressInCloud() override { return nullptr; }
    void tryToRestorePurchasesFromCloud() override {}
    void storePurchasesInCloud() override {}
    bool hasNewProgressNotification() const override { return true; }
    void syncProgressWithPendingSnapshot() override { calls_.push_back("progress"); }
    void syncPurchasesWithPendingSnapshot() override { calls_.push_back("purchases"); }
    void onCloudNotificationShown() override { calls_.push_back("shown"); }
    void turnOnOff(bool on) override { calls_.push_back(on ? "on" : "off"); }

private:
    std::vector<std::string>& calls_;
};

class PopupHelperTest : public widgettest::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        prefs = kaAlloc<BrixPreferences>()->init();
    }
    void TearDown() override {
        // Released before the base fixture takes the screen down, the reverse of SetUp.
        release(prefs);
        WidgetTest::TearDown();
    }
    BrixPreferences* prefs = nullptr;
};

TEST_F(PopupHelperTest, TheCloudQuestionAnswersOnceWhicheverWayItIsLeft) {
    // The values are positions in the list animatedButtonsIn() returns, so they must follow the
    // order in which the popup's buttons are found.
    enum Way { ACCEPT = 0, DECLINE = 1, CLOSE = 2 };
    const struct {
        Way way;
        // Compared whole and in order: accepting turns the cloud on before progress and purchases
        // are synced, and "shown" comes last.
        std::vector<std::string> calls;
    } cases[] = {
        {ACCEPT, {"on", "progress", "purchases", "shown"}},
        {DECLINE, {"off", "shown"}},
        {CLOSE, {"off", "shown"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        std::vector<std::string> calls;
        setBrixCloudAccessor(std::make_unique<RecordingCloud>(calls));
        PopupHelper::createCloudNotificationPopup();
        // The new popup is the root's last child, so it is fetched before anything else can be
        // added. The cast checks nothing; the class name below does.
        auto* popup = static_cast<Pyx3Popup*>(root()->getChild(root()->children->lastIndex));
        ASSERT_NE(popup, nullptr);
        ASSERT_STREQ(popup->className(), "Pyx3Popup");
        // Kept past its removal from the screen, to read that it closed.
        utility::shared<Pyx3Popup> kept(popup);
        run(0.7f);
        const std::vector<AnimatedButtonEx*> buttons = widgettest::animatedButtonsIn(popup);
        ASSERT_EQ(buttons.size(), 3u) << "accept, decline and the close button";
        buttons[c.way]->fired = false;
        buttons[c.way]->fireDelegate();
        run(0.5f);
        EXPECT_TRUE(popup->closed);
        // Read half a second after the button, so closing the popup must not answer again: a
        // second "off" or "shown" would make the lists differ.
        EXPECT_EQ(calls, c.calls);
        // Drops the accessor while the vector it refers to still exists; calls ends with this pass
        // of the loop.
        setBrixCloudAccessor(nullptr);
    }
}

TEST_F(PopupHelperTest, RateRemembersTheAnswerAndOpensTheReviewPageWhileSupportOpensTheMail) {
    const struct {
        // Position among the popup's buttons, 0 for rate and 1 for support; the close button at 2
        // is not pressed here.
        int button;
        bool rated;
        const char* opened;
    } cases[] = {{0, true, "https://"}, {1, false, "mailto:brix-support@example.org?subject="}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // A new one for each case, so the support case cannot find the link the rate case opened.
        brixtest::FakeXdgOpen xdg;
        // The rate case leaves this true; without the reset the support case would read that
        // answer as its own.
        CommonProps::COMMON_ALREADY_RATED.set(false);
        PopupHelper::createRateMe();
        auto* popup = static_cast<Pyx3Popup*>(root()->getChild(root()->children->lastIndex));
        ASSERT_STREQ(popup->className(), "Pyx3Popup");
        utility::shared<Pyx3Popup> kept(popup);
        run(0.7f);
        const std::vector<AnimatedButtonEx*> buttons = widgettest::animatedButtonsIn(popup);
        ASSERT_EQ(buttons.size(), 3u) << "rate, support and the close button";
        buttons[c.button]->fired = false;
        buttons[c.button]->fireDelegate();
        run(0.5f);
        EXPECT_TRUE(popup->closed);
        EXPECT_EQ(c.rated, CommonProps::COMMON_ALREADY_RATED.get());
        EXPECT_NE(std::string::npos, xdg.opened().find(std::string("[") + c.opened)) << xdg.opened();
    }
}

TEST(PopupHelperSupport, TheMailLinkCarriesItsSubjectAndBodyPercentEncoded) {
    const struct {
        // Dots and underscores are encoded too: "1.2" becomes 1%2E2 and "x86_64" becomes x86%5F64.
        // An empty system name is kept as nothing between two spaces, which gives %20%20 in the
        // second link.
        std::string version, machine, system, link;
    } cases[] = {
        {"1.2", "x86_64", "Linux 6.1",
         "mailto:brix-support@example.org?subject=Brix%201%2E2%20feedback&body=Hi%20there%2C%20I%20play%20the%20game%20"
         "on%20x86%5F64%20with%20Linux%206%2E1%20and%20have%20an%20issue%20with%20it%3A"},
        // An address-like machine name cannot add fields to the link.
        {"0", "a&cc=b?", "",
         "mailto:brix-support@example.org?subject=Brix%200%20feedback&body=Hi%20there%2C%20I%20play%20"
         "the%20game%20on%20a%26cc%3Db%3F%20with%20%20and%20have%20an%20issue%20with%20it%3A"},
    };
    for (const auto& c : cases) {
        // The subject and body go in as plain text and are encoded once, in supportLink(): a space
        // must come out as %20, while encoding twice would give %2520. Only the separators the
        // link adds itself stay bare.
        EXPECT_EQ(c.link, PopupHelper::supportLink(PopupHelper::supportSubject(c.version),
                                                   PopupHelper::supportBody(c.machine, c.system)));
    }
}

} // namespace
