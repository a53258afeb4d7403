// The cloud-saving question after a won level: each way of answering reaches the cloud accessor exactly once.

#include "game/screens/popups/PopupHelper.h"

#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "kaframework/utility/shared.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Pyx3Popup.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class RecordingCloud : public BrixCloudAccessor {
public:
    explicit RecordingCloud(std::vector<std::string>& calls) : calls_(calls) {}
    bool isTurnedOn() const override { return false; }
    void refresh(const std::function<void(bool)>&) override {}
    void addSlot(std::unique_ptr<BrixCloudDataSlot>&&) override {}
    void addSlot(std::unique_ptr<BrixConsumablesSlot>&&) override {}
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

void collectButtons(BaseElement* e, std::vector<AnimatedButtonEx*>& out) {
    for (int i = 0; e && i <= e->children->lastIndex; ++i) {
        BaseElement* child = e->children->items[i];
        if (!child) {
            continue;
        }
        if (std::string(child->className()) == "AnimatedButtonEx") {
            out.push_back(static_cast<AnimatedButtonEx*>(child));
        } else {
            collectButtons(child, out);
        }
    }
}

class PopupHelperTest : public widgettest::WidgetTest {};

TEST_F(PopupHelperTest, TheCloudQuestionAnswersOnceWhicheverWayItIsLeft) {
    enum Way { ACCEPT = 0, DECLINE = 1, CLOSE = 2 };
    const struct {
        Way way;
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
        auto* popup = static_cast<Pyx3Popup*>(root()->getChild(root()->children->lastIndex));
        ASSERT_NE(popup, nullptr);
        ASSERT_STREQ(popup->className(), "Pyx3Popup");
        // Kept past its removal from the screen, to read that it closed.
        utility::shared<Pyx3Popup> kept(popup);
        run(0.7f);
        std::vector<AnimatedButtonEx*> buttons;
        collectButtons(popup, buttons);
        ASSERT_EQ(buttons.size(), 3u) << "accept, decline and the close button";
        buttons[c.way]->fired = false;
        buttons[c.way]->fireDelegate();
        run(0.5f);
        EXPECT_TRUE(popup->closed);
        EXPECT_EQ(calls, c.calls);
        setBrixCloudAccessor(nullptr);
    }
}

} // namespace
