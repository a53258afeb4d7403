// Alerts as in-game popups: the buttons and their indexes, the outcome each press reports, the input rules of a
// text field, and closing every alert at once.

#include "kaframework/core/services/AlertPresenter.h"

#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaString.h"
#include "tests/kaframework/core/services/RecordingPopupPresenter.h"

#include <gtest/gtest.h>

using KaF::AlertPresenter;

namespace {

// Drives alerts with no screen: a recording presenter takes the popup's place, and the tests press
// buttons and edit the field by calling the alert itself. The delegate turns each callback into
// text in one log, so one comparison checks both which callbacks came and in what order. The
// fixture hands out alerts through alert(), then closes and releases them and drains the
// autorelease pool after each test. The last two tests run without the fixture and clean up after
// themselves.
KaString* text(const char* s) {
    return KaString::createWithUtf8(s);
}

// Each entry ends in ";", so "cancelled;entered:Al;" shows two calls and their order. A check is
// logged as current+replacement@location,length and returns whatever the test last put in answer,
// which refuses unless set.
class Outcomes : public SystemPopupDelegate {
public:
    void onTextEntered(KaString* t) override { log += "entered:" + t->getUtf8() + ";"; }
    void onTextInputCancelled() override { log += "cancelled;"; }
    void onButtonResult(bool ok) override { log += ok ? "ok;" : "not ok;"; }
    bool checkTextChange(KaString* current, KaString* replacement, int location, int length) override {
        log += "check:" + current->getUtf8() + "+" + replacement->getUtf8() + "@" + std::to_string(location) + "," +
               std::to_string(length) + ";";
        return answer;
    }
    std::string log;
    bool answer = false;
};

class AlertPresenterTest : public ::testing::Test {
protected:
    // Hiding comes first because the list of shown alerts holds a reference of its own; the
    // release then drops the one from alert(). The presenter is still installed here, since
    // members are destroyed only after TearDown.
    void TearDown() override {
        AlertPresenter::hideAllAlerts();
        for (AlertPresenter* alert : alerts_) {
            release(alert);
        }
        KaAutoReleasePool::instance()->clearPool(true);
    }

    // The creating reference stays in alerts_ until TearDown, so a test must not release the alert
    // itself.
    AlertPresenter* alert() {
        AlertPresenter* a = kaAlloc<AlertPresenter>()->init();
        alerts_.push_back(a);
        return a;
    }

    // Types each character at the field's end; the characters that got in.
    static std::string type(AlertPresenter* a, const std::string& characters) {
        // One edit per character, each at the current length: a refused character leaves the end
        // where it was and the next is still tried. With digits allowed, "1a2b" gives "12".
        for (char c : characters) {
            a->editText(a->fieldText()->length(), 0, KaString::createWithUtf8(std::string(1, c).c_str()));
        }
        return a->fieldText()->getUtf8();
    }

    // Installs itself when built and uninstalls when destroyed, so it covers the whole test
    // including TearDown.
    brixtest::RecordingPopupPresenter presenter;
    Outcomes outcomes;
    std::vector<AlertPresenter*> alerts_;
};

TEST_F(AlertPresenterTest, ATextInputWithoutCancelHasOneButtonThatIsOk) {
    AlertPresenter* a = alert();
    // The third text is the hint, not a starting value: after typing, the field holds "Bob" alone.
    a->showTextInputWithTitle(text("Name"), text("Your name"), text("Gobbo"), &outcomes);
    ASSERT_EQ(1u, presenter.shown.size());
    EXPECT_EQ(AlertPresenter::Kind::TextInput, a->kind());
    ASSERT_EQ(1u, a->buttonTitles().size());
    EXPECT_EQ("OK", a->buttonTitles()[0]->getUtf8());
    EXPECT_EQ("Gobbo", a->hint()->getUtf8());
    EXPECT_EQ("Bob", type(a, "Bob"));
    a->clickedButtonAtIndex(0);
    EXPECT_EQ("entered:Bob;", outcomes.log);
    EXPECT_TRUE(AlertPresenter::shownAlerts().empty());
    ASSERT_EQ(1u, presenter.dismissed.size());
    // The second value is the button index the alert passes on when it asks the presenter to close
    // it.
    EXPECT_EQ(0, presenter.dismissed[0].second);
}

TEST_F(AlertPresenterTest, ATextInputWithCancelReportsEachButtonAndTheReturnKeyIsOk) {
    AlertPresenter* a = alert();
    // A cancel title adds a button in front: Cancel takes index 0 and OK moves to 1. The press at
    // 0 that entered the text in the test above therefore cancels here.
    a->setCancelButtonStr(text("Cancel"));
    a->setOkButtonStr(text("Save"));
    a->showTextInputWithTitle(text("Name"), text(""), &outcomes);
    ASSERT_EQ(2u, a->buttonTitles().size());
    EXPECT_EQ("Cancel", a->buttonTitles()[0]->getUtf8());
    EXPECT_EQ("Save", a->buttonTitles()[1]->getUtf8());
    a->clickedButtonAtIndex(0);
    EXPECT_EQ("cancelled;", outcomes.log);

    // The same alert can be shown again once closed. The log is not cleared, so the expected text
    // below still begins with the first round's "cancelled;".
    a->showTextInputWithTitle(text("Name"), text(""), &outcomes);
    type(a, "Al");
    a->returnKeyPressed();
    EXPECT_EQ("cancelled;entered:Al;", outcomes.log);
}

TEST_F(AlertPresenterTest, MessagesAndQuestionsReportTrueOnlyForButtonOne) {
    AlertPresenter* message = alert();
    message->showPopupWithTitle(text("Hello"), text("World"), &outcomes);
    ASSERT_EQ(1u, message->buttonTitles().size());
    EXPECT_EQ("OK", message->buttonTitles()[0]->getUtf8());
    // The only button has index 0, so even a button titled "OK" reports false; the result tells
    // the index, not the title.
    message->clickedButtonAtIndex(0);

    AlertPresenter* question = alert();
    // The arguments name the OK title before the cancel title, while the button list runs the
    // other way: "No" is 0 and "Yes" is 1.
    question->showOKCancelWithTitle(text("Sure?"), text(""), text("Yes"), text("No"), &outcomes);
    ASSERT_EQ(2u, question->buttonTitles().size());
    EXPECT_EQ("No", question->buttonTitles()[0]->getUtf8());
    EXPECT_EQ("Yes", question->buttonTitles()[1]->getUtf8());
    question->clickedButtonAtIndex(1);
    EXPECT_EQ("not ok;ok;", outcomes.log);
}

TEST_F(AlertPresenterTest, InputRulesApplyOnlyWithAllowedCharacters) {
    struct Case {
        const char* name;
        const char* allowed; // null: no rules
        int maxLength;
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {"limit with rules", "0123456789", 5, "1234567", "12345"},
        {"limit without rules", nullptr, 5, "1234567", "1234567"},
        {"letters refused", "0123456789", 0, "1a2b", "12"},
        {"no limit", "ab", 0, "abcab", "abab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertPresenter* a = alert();
        // A limit of 0 means none. The limit of 5 cuts "1234567" to "12345" only when allowed
        // characters are set; with null all seven get in.
        a->maxLength = c.maxLength;
        a->setAllowedCharacters(c.allowed ? text(c.allowed) : nullptr);
        a->showTextInputWithTitle(text("t"), text("m"), &outcomes);
        EXPECT_EQ(c.kept, type(a, c.typed));
        // Closes this case's alert before the next one is shown.
        a->clickedButtonAtIndex(0);
    }
}

TEST_F(AlertPresenterTest, APasteNeedsOneAllowedCharacterAndDeletingIsAlwaysAllowed) {
    AlertPresenter* a = alert();
    a->setAllowedCharacters(text("0123456789"));
    a->maxLength = 4;
    a->showTextInputWithTitle(text("t"), text("m"), &outcomes);
    // A paste is taken or refused whole: "1" is allowed, so the "a" comes in with it.
    EXPECT_TRUE(a->editText(0, 0, text("1a")));
    // Two characters after two make four, which is within the limit, so the refusal comes from
    // "ab" having no allowed character.
    EXPECT_FALSE(a->editText(2, 0, text("ab")));
    EXPECT_EQ("1a", a->fieldText()->getUtf8());
    // The replaced range is not subtracted: replacing both characters by three counts as five.
    EXPECT_FALSE(a->editText(0, 2, text("123")));
    // Empty and null replacements both delete, and neither needs an allowed character: "1a"
    // becomes "1", then "".
    EXPECT_TRUE(a->editText(1, 1, text("")));
    EXPECT_TRUE(a->editText(0, 1, nullptr));
    EXPECT_EQ("", a->fieldText()->getUtf8());
    // Edits outside the field change nothing.
    EXPECT_FALSE(a->editText(3, 0, text("1")));
    // The text "1" would pass the rules, so only the position can refuse it: 3 lies past the end
    // of the empty field, and -1 before its start.
    EXPECT_FALSE(a->editText(-1, 0, text("1")));
}

TEST_F(AlertPresenterTest, TheDelegatesCheckDecidesWhenAsked) {
    AlertPresenter* a = alert();
    a->useCustomCheck = true;
    // These rules alone would refuse "ab"; its acceptance below shows that the delegate's answer
    // replaces them.
    a->setAllowedCharacters(text("x"));
    a->showTextInputWithTitle(text("t"), text("m"), &outcomes);
    outcomes.answer = true;
    EXPECT_TRUE(a->editText(0, 0, text("ab")));
    outcomes.answer = false;
    EXPECT_FALSE(a->editText(1, 1, text("c")));
    // The delegate sees the field as it was before the edit: empty the first time, "ab" the
    // second.
    EXPECT_EQ("check:+ab@0,0;check:ab+c@1,1;", outcomes.log);
    EXPECT_EQ("ab", a->fieldText()->getUtf8());
}

TEST_F(AlertPresenterTest, HideAllAlertsClosesEveryAlertWithoutTellingAnyone) {
    AlertPresenter* first = alert();
    AlertPresenter* second = alert();
    first->showTextInputWithTitle(text("a"), text("b"), &outcomes);
    second->showOKCancelWithTitle(text("c"), text("d"), text("Yes"), text("No"), &outcomes);
    EXPECT_EQ(2u, AlertPresenter::shownAlerts().size());
    // The list keeps the alerts alive while they are shown.
    EXPECT_EQ(2u, first->retainCount);
    AlertPresenter::hideAllAlerts();
    EXPECT_TRUE(AlertPresenter::shownAlerts().empty());
    // No cancel is reported to the delegate, although the presenter below gets index 0 for both
    // alerts.
    EXPECT_EQ("", outcomes.log);
    ASSERT_EQ(2u, presenter.dismissed.size());
    EXPECT_EQ(0, presenter.dismissed[0].second);
    EXPECT_EQ(0, presenter.dismissed[1].second);
    EXPECT_EQ(1u, first->retainCount);
}

// With no presenter installed the alert still joins the shown list, reports its press and leaves
// the list.
TEST(AlertWithoutPresenter, IsOnlyLoggedAndStillFollowsItsFlow) {
    AlertPresenter* a = kaAlloc<AlertPresenter>()->init();
    Outcomes outcomes;
    a->showPopupWithTitle(text("Offline"), text(""), &outcomes);
    EXPECT_EQ(1u, AlertPresenter::shownAlerts().size());
    a->clickedButtonAtIndex(0);
    EXPECT_EQ("not ok;", outcomes.log);
    EXPECT_TRUE(AlertPresenter::shownAlerts().empty());
    release(a);
    KaAutoReleasePool::instance()->clearPool(true);
}

TEST(SelfFreeingDelegates, FreeThemselvesAtTheNextDrain) {
    auto* mail = kaAlloc<KaF::MailComposeViewDelegate>();
    // The extra reference keeps the object readable after the drain: two references, less the one
    // the delegate gives up, leave 1.
    retain(mail);
    mail->mailComposeControllerDidFinish(0);
    auto* popover = kaAlloc<KaF::PopoverDelegate>();
    retain(popover);
    auto* controller = kaAlloc<KaObject>();
    retain(controller);
    popover->popoverControllerDidDismissPopover(controller);
    // Checked before the drain: the dismissal releases the controller at once, not through the
    // pool.
    EXPECT_EQ(1u, controller->retainCount);
    KaAutoReleasePool::instance()->clearPool(true);
    EXPECT_EQ(1u, mail->retainCount);
    EXPECT_EQ(1u, popover->retainCount);
    release(mail);
    release(popover);
    release(controller);
}

} // namespace
