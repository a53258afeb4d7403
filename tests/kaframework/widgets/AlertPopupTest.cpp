// Engine alerts drawn as the game's framed popups: what the popup holds, where its presses go, how it leaves, and
// how the keyboard types into a text-input alert.

#include "kaframework/core/platform/TextInput.h"
#include "kaframework/core/services/AlertPresenter.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Boxes.h"
#include "kaframework/widgets/Pyx3Popup.h"
#include "kaframework/widgets/WidgetPopupPresenter.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace widgettest;

namespace {

// Shows engine alerts through a popup presenter and checks both what stands on the screen and what
// the alert's delegate hears. The fixture registers the presenter, a test shows alerts on it,
// looks up the popup or field that belongs to an alert, and then acts by button, touch, back or
// the focused keyboard receiver. Answers are recorded as lines in the order they arrive, so
// comparing the whole list catches a doubled answer as well as a missing one. An alert lets go of
// its popup as soon as it is answered, while the popup itself needs further frames to hide and
// close.
class Outcome : public SystemPopupDelegate {
public:
    void onTextEntered(KaString* text) override { lines.push_back("entered " + text->getUtf8()); }
    void onTextInputCancelled() override { lines.push_back("cancelled"); }
    void onButtonResult(bool ok) override { lines.push_back(ok ? "ok" : "not ok"); }
    std::vector<std::string> lines;
};

KaString* text(const char* s) {
    return KaString::createWithAscii(s);
}

class AlertPopupTest : public WidgetTest {
protected:
    void SetUp() override {
        // The base fixture comes up before the presenter is registered, and TearDown undoes the
        // two in reverse, so the presenter is installed only while the base fixture is up.
        WidgetTest::SetUp();
        KaF::setPopupPresenter(&presenter);
    }
    void TearDown() override {
        // The presenter is a member of the fixture and dies with it, so the global pointer is
        // cleared here; otherwise it would dangle once the test ends.
        KaF::setPopupPresenter(nullptr);
        WidgetTest::TearDown();
    }

    KaF::AlertPresenter* newAlert() {
        KaF::AlertPresenter* alert = kaAlloc<KaF::AlertPresenter>()->init();
        // The pool takes over the reference from kaAlloc, so tests use the plain pointer and do
        // not release it.
        autorelease(alert);
        return alert;
    }
    // The buttons of the popup's one row, in index order.
    static std::vector<AnimatedButtonEx*> buttonsOf(Pyx3Popup* p) {
        // Relies on the popup's build order: the box is the frame's second child and the button
        // row is the last child of that box. If the popup is built in another order, this helper
        // has to change with it.
        BaseElement* box = p->frame->getChild(1);
        BaseElement* row = box->getChild(box->childrenCount() - 1);
        std::vector<AnimatedButtonEx*> buttons;
        for (int i = 0; i < row->childrenCount(); ++i) {
            buttons.push_back(static_cast<AnimatedButtonEx*>(row->getChild(i)));
        }
        return buttons;
    }
    static void press(AnimatedButtonEx* button) {
        button->fired = false;
        // Goes straight to the button's delegate without a touch or coordinates, so it also works
        // on a popup that is still moving in or already on its way out.
        button->fireDelegate();
    }

    WidgetPopupPresenter presenter;
    Outcome outcome;
};

TEST_F(AlertPopupTest, AQuestionShowsItsButtonsInIndexOrderAndATapAnswersAndCloses) {
    KaF::AlertPresenter* alert = newAlert();
    alert->showOKCancelWithTitle(text("Leave?"), text("Progress is kept"), text("Yes"), text("No"), &outcome);
    Pyx3Popup* p = presenter.popupOf(alert);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->frame, nullptr);
    EXPECT_EQ(p->parent, root()) << "shown on top of the screen";
    // Gives the popup time to come in before its button is located and touched.
    run(0.7f);
    std::vector<AnimatedButtonEx*> buttons = buttonsOf(p);
    // The OK text is passed first but its button stands second: "Yes" is at index 1 and "No" at
    // index 0.
    ASSERT_EQ(buttons.size(), 2u) << "cancel at index 0, OK at index 1";

    AnimatedButtonEx* ok = buttons[1];
    // Refreshes the drawn position first, since the touch point is computed from drawX and drawY.
    calculateTopLeftRecursively(ok);
    const float cx = ok->drawX + ok->width / 2;
    const float cy = ok->drawY + ok->height / 2;
    ASSERT_TRUE(down(cx, cy));
    run(0.2f);
    up(cx, cy);
    EXPECT_EQ(outcome.lines, (std::vector<std::string>{"ok"}));
    EXPECT_TRUE(KaF::AlertPresenter::shownAlerts().empty());
    EXPECT_EQ(presenter.popupOf(alert), nullptr);
    // The popup leaves its parent further down and is read after that, so the test holds its own
    // reference until the release at the end.
    retain(p);
    EXPECT_TRUE(p->frame->isTimelineAtIndexPlaying(Pyx3Popup::kHideTimeline));
    run(0.4f);
    EXPECT_TRUE(p->closed);
    // The popup is closed within the 0.4 s, but its removal from the screen is only expected after
    // one more frame.
    frame();
    EXPECT_EQ(p->parent, nullptr);
    release(p);
}

// Each alert's buttons and what index 0 and the other buttons mean for it.
TEST_F(AlertPopupTest, EachKindOfAlertAnswersItsDelegateByIndex) {
    struct Case {
        const char* name;
        std::function<void(KaF::AlertPresenter*, SystemPopupDelegate*)> show;
        size_t buttons;
        // Index of the button to press in the popup's row.
        int pressed;
        // The one line the delegate must have recorded, no more and no less.
        std::string heard;
    };
    const std::vector<Case> cases = {
        {"message",
         [](KaF::AlertPresenter* a, SystemPopupDelegate* d) { a->showPopupWithTitle(text("T"), text("M"), d); }, 1, 0,
         "not ok"},
        {"question, cancel",
         [](KaF::AlertPresenter* a, SystemPopupDelegate* d) {
             a->showOKCancelWithTitle(text("T"), text("M"), text("Yes"), text("No"), d);
         },
         2, 0, "not ok"},
        {"text input without cancel: its one button is OK",
         [](KaF::AlertPresenter* a, SystemPopupDelegate* d) { a->showTextInputWithTitle(text("Name"), text("M"), d); },
         1, 0, "entered Gobbo"},
        {"text input, cancel",
         [](KaF::AlertPresenter* a, SystemPopupDelegate* d) {
             // The cancel text has to be set before the alert is shown. It is what adds the second
             // button: without it OK is alone at index 0, with it cancel takes index 0 and OK
             // moves to index 1.
             a->setCancelButtonStr(text("Cancel"));
             a->showTextInputWithTitle(text("Name"), text("M"), d);
         },
         2, 0, "cancelled"},
        {"text input, OK",
         [](KaF::AlertPresenter* a, SystemPopupDelegate* d) {
             a->setCancelButtonStr(text("Cancel"));
             a->showTextInputWithTitle(text("Name"), text("M"), d);
         },
         2, 1, "entered Gobbo"},
    };
    for (const Case& c : cases) {
        // A fresh delegate for each case, so that its list holds this case's answer alone.
        Outcome heard;
        KaF::AlertPresenter* alert = newAlert();
        c.show(alert, &heard);
        // Inserts at the start of the empty field. The message and question cases get the call
        // too, and their expected answers show that the text does not leak into them.
        alert->editText(0, 0, text("Gobbo"));
        Pyx3Popup* p = presenter.popupOf(alert);
        ASSERT_NE(p, nullptr) << c.name;
        std::vector<AnimatedButtonEx*> buttons = buttonsOf(p);
        ASSERT_EQ(buttons.size(), c.buttons) << c.name;
        press(buttons[static_cast<size_t>(c.pressed)]);
        EXPECT_EQ(heard.lines, (std::vector<std::string>{c.heard})) << c.name;
        // Checked before any frame runs: the alert gives up its popup at the press, not at the end
        // of the hide animation.
        EXPECT_EQ(presenter.popupOf(alert), nullptr) << c.name;
        // Lets this popup finish hiding before the next case shows its own.
        run(0.4f);
    }
}

TEST_F(AlertPopupTest, BackIsSwallowedAndHidingAllTellsNobody) {
    KaF::AlertPresenter* first = newAlert();
    first->showPopupWithTitle(text("One"), text("M"), &outcome);
    KaF::AlertPresenter* second = newAlert();
    second->showOKCancelWithTitle(text("Two"), text("M"), text("Yes"), text("No"), &outcome);
    Pyx3Popup* p1 = presenter.popupOf(first);
    Pyx3Popup* p2 = presenter.popupOf(second);
    ASSERT_TRUE(p1 && p2);
    // Both popups are still read after they have closed, so each is retained here and released at
    // the end.
    retain(p1);
    retain(p2);
    run(0.7f);
    // True means that back was consumed, so it does not reach the screen below, although no popup
    // hides.
    EXPECT_TRUE(back());
    EXPECT_FALSE(p2->frame->isTimelineAtIndexPlaying(Pyx3Popup::kHideTimeline)) << "an alert has no back";

    // Collected while the second alert is still up, for the press that comes after the hiding.
    std::vector<AnimatedButtonEx*> late = buttonsOf(p2);
    KaF::AlertPresenter::hideAllAlerts();
    EXPECT_TRUE(p1->frame->isTimelineAtIndexPlaying(Pyx3Popup::kHideTimeline));
    EXPECT_TRUE(p2->frame->isTimelineAtIndexPlaying(Pyx3Popup::kHideTimeline));
    // A press that still reaches a button on its way out answers nothing.
    press(late[1]);
    run(0.4f);
    // The late press was on index 1, which would have recorded "ok" had the alert still been
    // listening.
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_TRUE(p1->closed && p2->closed);
    release(p1);
    release(p2);
}

// A message has nothing to answer: its one button and back each hide it.
TEST_F(AlertPopupTest, AMessagePopupTakesItsTextsFromTheTableAndItsButtonOrBackHidesIt) {
    // The popup is given only string ids, so the table must hold both texts before it is shown.
    services->strings[9001] = "Heads up";
    services->strings[9002] = "Something happened";
    for (bool byBack : {false, true}) {
        SCOPED_TRACE(byBack ? "back" : "button");
        presenter.showMessagePopup(9001, 9002);
        ASSERT_GT(root()->childrenCount(), 0);
        // There is no alert to look the popup up by, so the newest child of the root is taken, and
        // the class name check confirms that the cast was right.
        auto* p = static_cast<Pyx3Popup*>(root()->getChild(root()->childrenCount() - 1));
        ASSERT_STREQ(p->className(), "Pyx3Popup");
        retain(p);
        run(0.7f);
        if (byBack) {
            EXPECT_TRUE(back());
        } else {
            press(buttonsOf(p)[0]);
        }
        run(0.4f);
        EXPECT_TRUE(p->closed);
        release(p);
        // Runs on after the close so that the popup can leave the root before the next round.
        run(0.1f);
    }
}

// What the popup's field shows.
std::string shownField(WidgetPopupPresenter& presenter, KaF::AlertPresenter* alert) {
    BaseElement* field = presenter.fieldOf(alert);
    // A missing or differently built field yields a text that no test expects, so the comparison
    // fails readably instead of reading a child that is not there.
    if (!field || field->childrenCount() != 1) {
        return "<no field>";
    }
    // The element holds its text as UTF-32, so it is converted back to UTF-8 to be compared with
    // the literals and the alert's own text.
    std::u32string shown = static_cast<KaF::TextElement*>(field->getChild(0))->text.plainText();
    return KaString::createWithUtf32(shown.data(), static_cast<int>(shown.size()))->getUtf8();
}

TEST_F(AlertPopupTest, TheKeyboardTypesIntoTheFieldAndReturnEntersIt) {
    KaF::AlertPresenter* alert = newAlert();
    alert->setCancelButtonStr(text("Cancel"));
    alert->showTextInputWithTitle(text("Name"), text("M"), text("Your name"), &outcome);
    KaNative::TextInputReceiver* keyboard = KaNative::TextInput::focused();
    ASSERT_NE(keyboard, nullptr) << "the field takes the keyboard";
    EXPECT_EQ("Your name", shownField(presenter, alert));

    struct Step {
        const char* typed; // null: backspace
        const char* field;
    };
    // The steps build on each other: each one starts from the text the previous one left, so "Go"
    // followed by "bbo \xc3\xa9" gives "Gobbo \xc3\xa9". Reordering them changes the expected
    // values.
    const Step steps[] = {
        {"Go", "Go"},
        {"bbo \xc3\xa9", "Gobbo \xc3\xa9"},
        {"\xe2\x82\xac", "Gobbo \xc3\xa9\xe2\x82\xac"},
        // A whole character goes, however many bytes it took.
        {nullptr, "Gobbo \xc3\xa9"},
        {nullptr, "Gobbo "},
        // Control characters an input method sends are dropped; broken UTF-8 becomes a replacement character.
        {"\t\n\x7f", "Gobbo "},
        {"\xff", "Gobbo \xef\xbf\xbd"},
        {nullptr, "Gobbo "},
    };
    for (const Step& step : steps) {
        // The trace needs a real string, so the null that stands for backspace is replaced by a
        // word.
        SCOPED_TRACE(step.typed ? step.typed : "backspace");
        if (step.typed) {
            keyboard->insertText(step.typed);
        } else {
            keyboard->deleteBackward();
        }
        // The alert's text and the drawn text are compared separately, since an edit could reach
        // one without the other.
        EXPECT_EQ(step.field, alert->fieldText()->getUtf8());
        EXPECT_EQ(step.field, shownField(presenter, alert)) << "the popup shows what the field holds";
    }
    // The steps leave "Gobbo ", which is six characters, so the last two of the eight backspaces
    // hit an empty field and must change nothing.
    for (int i = 0; i < 8; ++i) {
        keyboard->deleteBackward();
    }
    EXPECT_EQ("", alert->fieldText()->getUtf8());
    EXPECT_EQ("Your name", shownField(presenter, alert)) << "an emptied field shows its hint again";
    // Text that reads like markup is kept as typed.
    keyboard->insertText("[i:3][h]x");
    EXPECT_EQ("[i:3][h]x", alert->fieldText()->getUtf8());

    // Return acts like the OK button: the delegate gets the text and the alert closes.
    keyboard->insertNewline();
    EXPECT_EQ(outcome.lines, (std::vector<std::string>{"entered [i:3][h]x"}));
    EXPECT_EQ(presenter.popupOf(alert), nullptr);
    EXPECT_EQ(KaNative::TextInput::focused(), nullptr) << "with its alert gone the keyboard is free again";
    run(0.4f);
}

TEST_F(AlertPopupTest, TypedTextPassesTheAlertsInputRules) {
    KaF::AlertPresenter* alert = newAlert();
    // Both rules are in place before the field is shown, so they hold from the first key.
    alert->setAllowedCharacters(text("0123456789"));
    alert->maxLength = 3;
    alert->showTextInputWithTitle(text("Age"), text("M"), &outcome);
    KaNative::TextInputReceiver* keyboard = KaNative::TextInput::focused();
    ASSERT_NE(keyboard, nullptr);
    // Traced: "12" is taken, "a" is refused as not allowed, "3" fills the field to its three
    // characters, and "4" is allowed but no longer fits.
    for (const char* typed : {"12", "a", "3", "4"}) {
        keyboard->insertText(typed);
    }
    EXPECT_EQ("123", alert->fieldText()->getUtf8());
    EXPECT_EQ("123", shownField(presenter, alert));
}

TEST_F(AlertPopupTest, TheNewestFieldHasTheKeyboardAndItPassesBackWhenThatOneCloses) {
    KaF::AlertPresenter* first = newAlert();
    first->showTextInputWithTitle(text("One"), text("M"), &outcome);
    // Kept so that the test can later tell whether the focus has come back to this very receiver.
    KaNative::TextInputReceiver* firstKeyboard = KaNative::TextInput::focused();
    KaF::AlertPresenter* second = newAlert();
    second->setCancelButtonStr(text("Cancel"));
    second->showTextInputWithTitle(text("Two"), text("M"), &outcome);
    // The message is now the newest popup but has no field, so the keyboard must stay with the
    // second alert.
    KaF::AlertPresenter* message = newAlert();
    message->showPopupWithTitle(text("Three"), text("M"), &outcome);
    EXPECT_EQ(presenter.fieldOf(message), nullptr) << "a message has no field";
    ASSERT_NE(KaNative::TextInput::focused(), firstKeyboard);
    KaNative::TextInput::focused()->insertText("b");
    EXPECT_EQ("b", second->fieldText()->getUtf8());

    // The second alert has a cancel text, so index 0 is cancel.
    press(buttonsOf(presenter.popupOf(second))[0]);
    EXPECT_EQ(outcome.lines, (std::vector<std::string>{"cancelled"}));
    EXPECT_EQ(KaNative::TextInput::focused(), firstKeyboard);
    KaNative::TextInput::focused()->insertText("a");
    // Exactly "a": the "b" typed earlier went to the second field alone.
    EXPECT_EQ("a", first->fieldText()->getUtf8());

    KaF::AlertPresenter::hideAllAlerts();
    EXPECT_EQ(KaNative::TextInput::focused(), nullptr);
    run(0.4f);
}

} // namespace
