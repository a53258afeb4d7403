// The wallet's announcements reach a HUD counter: a counter that follows HardCurrencyChanged shows the new balance
// as soon as a gain or a spend returns, and bumps.

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/State/BrixPreferences.h"
#include "common/classes/Local/Store/DustHelper.h"
#include "common/classes/Local/Store/Sources.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/SmallWidgets.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/kaframework/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Runs a real HUD element against DustHelper and reads back the text it displays. The test itself
// subscribes the counter to the event bus, so a balance travels from the wallet call through
// HardCurrencyChanged to setValue. Process state is forgotten before and after, so the expected
// numbers can start from an empty wallet.
class HudCounterTest : public widgettest::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        brixtest::forgetProcessState();
        prefs = kaAlloc<BrixPreferences>()->init();
    }
    void TearDown() override {
        // The widgets go before the preferences and process state, in reverse of the set-up.
        root()->removeAllChildren();
        release(prefs);
        brixtest::forgetProcessState();
        WidgetTest::TearDown();
    }
    std::u32string shown(BaseElement* holder) {
        BaseElement* text = holder->getChild(0);
        return text ? static_cast<KaF::TextElement*>(text)->text.plainText() : U"<none>";
    }
    BrixPreferences* prefs = nullptr;
};

TEST_F(HudCounterTest, TheCounterShowsEveryNewBalanceWhenTheWalletReturns) {
    HudElement* hud = kaAllocAndAutorelease<HudElement>();
    hud->init();
    FlashAnimation* animation = copyAnimationResource(17);
    BaseElement* holder = BaseElement::create();
    holder->setSize({120, 40});
    hud->addChild(animation);
    hud->addChild(holder);
    hud->animation = animation;
    hud->textHolder = holder;
    show(hud);
    // The lambda keeps a bare pointer, so hud must outlive every delivery.
    SubscriptionHandle follow = sharedEventBus().subscribe<Events::HardCurrencyChanged>(
        [hud](Events::HardCurrencyChanged e) { hud->setValue(e.balance); });

    DustHelper::gainDust(120, Sources::IAP);
    EXPECT_EQ(U"120", shown(holder));
    // No frame runs before the check, so 120 - 45 = 75 must be displayed synchronously.
    DustHelper::spendDust(45, Sources::PACK);
    EXPECT_EQ(U"75", shown(holder));
    // A refused spend changes nothing and tells nothing.
    DustHelper::spendDust(500, Sources::UNLOCK_ALL);
    EXPECT_EQ(U"75", shown(holder));
    frame();
    // Two balances were displayed, yet one child may remain: a new text replaces the old one.
    EXPECT_EQ(1, holder->childrenCount());
}

} // namespace
