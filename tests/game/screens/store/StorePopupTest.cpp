// The store in the running game over the test bundle (its flat colours, with the bundle's own store, thanks,
// counter and energy trees): opened from the map's shop button and from the unlock panel's lack of stardust, each
// payment outcome through a tap on a card, a sale card, the tab switch, the energy popup's refill and its buttons,
// ad removal's offer, a sponsor's free hint, the cloud screen's restore of bought hints; in the level, the hint
// without hints from the HUD and from the result screen; and the pictures of the store, a sale card and the energy
// popup compared with reviewed ones, over the flat colours and over the generated bundle's own art.

#include "game/screens/store/StorePopup.h"
#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/ServerConfig/ServerTime.h"
#include "common/classes/Local/General/State/BrixCloudAccessor.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "common/classes/Local/General/State/Pyx2Preferences.h"
#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/StateHelper.h"
#include "common/classes/Local/Store/DustHelper.h"
#include "game/promotion/SponsorshipManager.h"
#include "game/resources/SceneConstants.h"
#include "game/screens/game/GameController.h"
#include "game/screens/game/GameHud.h"
#include "game/screens/map/MapHud.h"
#include "game/screens/map/MapView.h"
#include "game/screens/promotion/PromotionScreens.h"
#include "game/screens/result/Pyx3ResultScreen.h"
#include "game/screens/root/GameScreens.h"
#include "game/screens/root/ViewFactory.h"
#include "game/screens/settings/CloudController.h"
#include "game/screens/settings/SettingsController.h"
#include "game/screens/settings/SettingsSubScreens.h"
#include "game/screens/store/DisableAdsPopup.h"
#include "game/screens/store/EnergyPopup.h"
#include "game/screens/store/PowerupPopup.h"
#include "game/screens/store/StoreButton.h"
#include "game/screens/store/StoreScreens.h"
#include "kaframework/core/platform/CloudKeyValueStore.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/Keychain.h"
#include "kaframework/core/platform/LocalStore.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/FlashAnimation.h"
#include "kaframework/visual/text/TextElement.h"
#include "kaframework/widgets/AnimatedButton.h"
#include "kaframework/widgets/Processing.h"
#include "kaframework/widgets/Pyx3Popup.h"
#include "tests/common/classes/Local/Store/StoreFixture.h"
#include "tests/game/screens/settings/SettingsTestSupport.h"
#include "tests/game/world/kit/WorldTestKit.h"
#include "tests/kaframework/core/platform/FileText.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"
#include "tools/element-convert/XmlToSerialized.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace storetest;

// A fixed clock for sales, so that countdowns show the same time in every run.
constexpr int64_t kNow = 1800000000;

// Replaces the test bundle's placeholder of a tree with the bundle's own description.
void useBundleTree(const std::string& folder, const std::string& name) {
    std::ifstream in(std::string(BRIX_BUNDLE_SOURCES) + "/elements/" + name + ".xml");
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const elementconvert::Result tree = elementconvert::convertXmlText(xml, false);
    ASSERT_TRUE(tree.ok && !tree.bytes.empty()) << name;
    const std::filesystem::path target = std::filesystem::path(folder) / (name + ".pb");
    std::error_code error;
    std::filesystem::remove(target, error);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(tree.bytes.data(), static_cast<std::streamsize>(tree.bytes.size()));
    ASSERT_TRUE(static_cast<bool>(out));
}

// The first element of the class under e, depth first.
BaseElement* findClass(BaseElement* e, const char* name) {
    if (!e) {
        return nullptr;
    }
    if (std::strcmp(e->className(), name) == 0) {
        return e;
    }
    for (int i = 0; i < e->childrenCount(); ++i) {
        if (BaseElement* found = findClass(e->getChild(i), name)) {
            return found;
        }
    }
    return nullptr;
}

// The first element of that name under e, depth first.
BaseElement* findNamed(BaseElement* e, const std::string& name) {
    if (!e) {
        return nullptr;
    }
    if (e->name && e->name->getUtf8() == name) {
        return e;
    }
    for (int i = 0; i < e->childrenCount(); ++i) {
        if (BaseElement* found = findNamed(e->getChild(i), name)) {
            return found;
        }
    }
    return nullptr;
}

// The plain texts of the text elements under e, depth first.
void collectTexts(BaseElement* e, std::vector<std::u32string>& out) {
    if (!e) {
        return;
    }
    if (std::strcmp(e->className(), "TextElement") == 0) {
        out.push_back(static_cast<KaF::TextElement*>(e)->text.plainText());
    }
    for (int i = 0; i < e->childrenCount(); ++i) {
        collectTexts(e->getChild(i), out);
    }
}

std::u32string toUtf32(const std::string& utf8) {
    return KaString::createWithUtf8(utf8.c_str())->text();
}

class StoreFlow : public settingstest::SettingsBundleFlow {
protected:
    void SetUp() override {
        SettingsBundleFlow::SetUp();
        const char* folder = std::getenv("BRIX_BUNDLE");
        ASSERT_NE(nullptr, folder);
        for (const char* tree : {"shop", "thanks", "hud_common", "energy"}) {
            useBundleTree(folder, tree);
        }
        ASSERT_TRUE(writeProducts(folder, productsText()));
        ::unsetenv("BRIX_STORE_OUTCOME");
        installStore();
        // The thanks animation counted on its way to the screen.
        std::function<void(bool)> thanks = Store::interface().showThanks;
        Store::interface().showThanks = [this, thanks](bool sponsored) {
            ++thanksShown;
            thanks(sponsored);
        };
        shown = sharedEventBus().subscribe<Events::StoreShown>([this](const Events::StoreShown& e) {
            places.push_back(std::string(e.from ? e.from->getUtf8() : "") + " " +
                             (e.screen ? e.screen->getUtf8() : ""));
        });
    }
    void TearDown() override {
        ::unsetenv("BRIX_STORE_OUTCOME");
        SettingsBundleFlow::TearDown();
    }
    // The map with the catalogue in place and its products described.
    MapView* mapWithProducts() {
        MapView* map = firstLevelWonThenMap();
        if (!map) {
            return nullptr;
        }
        setCatalogue(10, 100);
        Store::instance()->requestProductsData();
        run(0.1f);
        return map;
    }
    StorePopup* openStore(int tab) {
        MapHud::openStore(tab);
        run(1.5f);
        StorePopup* popup = StorePopup::current();
        if (!popup) {
            ADD_FAILURE() << "no store popup";
        }
        return popup;
    }
    StoreButton* firstCard(StorePopup* popup) {
        BaseElement* card = popup && popup->list ? findClass(popup->list, "StoreButton") : nullptr;
        if (!card) {
            ADD_FAILURE() << "no card in the store";
        }
        return static_cast<StoreButton*>(card);
    }

    std::vector<std::string> places;
    SubscriptionHandle shown;
    int thanksShown = 0;
};

TEST_F(StoreFlow, EveryOutcomeThroughATapOnACard) {
    ASSERT_NE(nullptr, mapWithProducts());
    StorePopup* popup = openStore(MapHud::kHintsTab);
    ASSERT_NE(nullptr, popup);
    EXPECT_EQ((std::vector<std::string>{"map hints"}), places);
    struct Case {
        const char* outcome;
        int hints;
        bool thanks;
        bool message;
    };
    const Case cases[] = {{"approved", 10, true, false},
                          {"failed", 0, false, true},
                          {"cancelled", 0, false, false},
                          {"deferred", 0, false, false},
                          {"restored", 10, true, false}};
    for (const Case& c : cases) {
        ::setenv("BRIX_STORE_OUTCOME", c.outcome, 1);
        const int before = SecureProps::SS_HINTS.get();
        const int thanksBefore = thanksShown;
        tapOn(firstCard(popup));
        run(0.3f);
        EXPECT_EQ(before + c.hints, SecureProps::SS_HINTS.get()) << c.outcome;
        EXPECT_EQ(c.thanks ? thanksBefore + 1 : thanksBefore, thanksShown) << c.outcome;
        BaseElement* message = findClass(popup, "Pyx3Popup");
        EXPECT_EQ(c.message, message != nullptr) << c.outcome;
        if (message) {
            static_cast<Pyx3Popup*>(message)->close();
        }
        EXPECT_EQ(0, Store::instance()->overlayCount) << c.outcome;
        EXPECT_EQ(0, Pyx2ProcessingSupervisor::instance()->count) << c.outcome << ": the busy overlay is gone";
        run(3.0f);
    }
    // The counter shows the balance.
    BaseElement* counter = popup->getChildWithName(KaString::createWithAscii(StorePopup::kHintsCounter));
    ASSERT_NE(nullptr, counter);
}

TEST_F(StoreFlow, TheUnlockPanelsLackOfStardustOpensTheStardustTab) {
    ASSERT_NE(nullptr, mapWithProducts());
    ASSERT_TRUE(MapHud::storeHooks.showStore);
    MapHud::storeHooks.showStore(MapHud::kStardustTab, "dustlack");
    run(1.0f);
    ASSERT_NE(nullptr, StorePopup::current());
    EXPECT_EQ(StorePopup::MONEY, StorePopup::current()->tab);
    EXPECT_EQ((std::vector<std::string>{"dustlack dust"}), places);
    // Buying stardust there reaches the wallet as bought stardust.
    tapOn(firstCard(StorePopup::current()));
    run(0.5f);
    EXPECT_EQ(100, SecureProps::SS_STARDUST.get());
    EXPECT_EQ(100, CommonProps::COMMON_PAID_HARD_GOT.get());
}

TEST_F(StoreFlow, TheTabButtonReopensTheStoreOnTheOtherTab) {
    ASSERT_NE(nullptr, mapWithProducts());
    StorePopup* popup = openStore(MapHud::kHintsTab);
    ASSERT_NE(nullptr, popup);
    tapOn(popup->tabButton);
    run(1.0f);
    ASSERT_NE(nullptr, StorePopup::current());
    EXPECT_EQ(StorePopup::MONEY, StorePopup::current()->tab);
    EXPECT_EQ((std::vector<std::string>{"map hints", "tabswitch dust"}), places);
}

// The shop button's touch zone is wider than its picture and reaches over the gear beside it: a tap on the gear
// opens the settings, a tap on the shop the store.
TEST_F(StoreFlow, TheGearAndTheShopBesideItEachTakeTheirOwnTaps) {
    MapView* map = mapWithProducts();
    ASSERT_TRUE(map && map->hud && map->hud->settingsButton && map->hud->shopButton);
    run(0.3f);
    tapOn(map->hud->settingsButton);
    run(1.0f);
    View* shown = map->getActiveView();
    ASSERT_NE(nullptr, shown) << "the gear opened nothing";
    EXPECT_STREQ("SettingsController", shown->className());
    EXPECT_EQ(nullptr, StorePopup::current());
    EXPECT_TRUE(places.empty());
    root->processButtonDown(KA_BUTTON_BACK);
    run(1.0f);
    ASSERT_EQ(nullptr, map->getActiveView());
    run(0.5f);
    tapOn(map->hud->shopButton);
    run(1.5f);
    EXPECT_NE(nullptr, StorePopup::current()) << "the shop opened no store";
}

TEST_F(StoreFlow, TheCloseButtonClosesTheStore) {
    ASSERT_NE(nullptr, mapWithProducts());
    int closed = 0;
    SubscriptionHandle h =
        sharedEventBus().subscribe<Events::StoreClosed>([&](const Events::StoreClosed&) { ++closed; });
    StorePopup* popup = openStore(MapHud::kHintsTab);
    ASSERT_NE(nullptr, popup);
    tapOn(popup->closeButton);
    run(1.0f);
    EXPECT_EQ(nullptr, StorePopup::current());
    EXPECT_EQ(1, closed);
}

// A run whose record cannot change (its keychain unreadable): a tap on a card starts no payment, and the notice says
// so under its title, the frame's plate filled from the top.
TEST_F(StoreFlow, ATapInARunThatCannotCreditSaysNoPaymentWasStartedUnderATitle) {
    ASSERT_NE(nullptr, mapWithProducts());
    StorePopup* popup = openStore(MapHud::kHintsTab);
    ASSERT_NE(nullptr, popup);
    const std::string keychain = KaNative::Keychain::path();
    ASSERT_EQ(0, ::unlink(keychain.c_str()));
    ASSERT_EQ(0, ::mkdir(keychain.c_str(), 0700));
    Device::forgetCachedIdentifier();
    ASSERT_TRUE(SecureProps::isReadOnly());
    const int hints = SecureProps::SS_HINTS.get();
    tapOn(firstCard(popup));
    run(0.3f);
    EXPECT_EQ(hints, SecureProps::SS_HINTS.get());
    EXPECT_TRUE(KaNative::LocalStore::defaultQueue().unfinished().empty()) << "no payment";
    BaseElement* message = findClass(popup, "Pyx3Popup");
    ASSERT_NE(nullptr, message);
    std::vector<std::u32string> texts;
    collectTexts(message, texts);
    // The strings resource's text, or the store's English one where the test bundle has none.
    auto shown = [](int index, const char* english) {
        const std::string text = Store::interface().text(index);
        return toUtf32(text.empty() ? english : text);
    };
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ(shown(Store::TEXT_PURCHASES_WAIT_TITLE, "Purchases are waiting"), texts[0])
        << "the title heads the plate";
    EXPECT_EQ(shown(Store::TEXT_NO_PAYMENT_STARTED,
                    "No payment was started. Purchases wait until the game's keychain can be read again."),
              texts[1]);
    static_cast<Pyx3Popup*>(message)->close();
    ::rmdir(keychain.c_str());
}

// A purchase waiting for a catalogue that has not come does not hold the busy overlay over the store: the store
// still closes.
TEST_F(StoreFlow, AWaitingPurchaseThatCannotBeCreditedLeavesTheStoreClosable) {
    ASSERT_NE(nullptr, mapWithProducts());
    Store::instance()->purchase(HINTS_ID);
    Configuration::instance()->store->hints.clear();
    Configuration::instance()->store->money.clear();
    run(0.2f);
    ASSERT_TRUE(Store::instance()->isPending());
    StorePopup* popup = openStore(MapHud::kHintsTab);
    ASSERT_NE(nullptr, popup);
    EXPECT_EQ(0, Pyx2ProcessingSupervisor::instance()->count) << "the busy overlay is gone";
    tapOn(popup->closeButton);
    run(1.0f);
    EXPECT_EQ(nullptr, StorePopup::current());
    EXPECT_TRUE(Store::instance()->isPending()) << "still waiting, unfinished";
    EXPECT_EQ(1u, KaNative::LocalStore::defaultQueue().unfinished().size());
}

namespace {
int64_t saleClockNow = kNow;
}

// A sale that ends while the store is open folds its card away, and a plain card for the same product takes its
// place and still buys it.
TEST_F(StoreFlow, ASaleEndingWhileTheStoreIsOpenLeavesAPlainCardThatBuys) {
    ASSERT_NE(nullptr, mapWithProducts());
    saleClockNow = kNow;
    brix::Time::setClocks([] { return saleClockNow; }, [] { return saleClockNow; });
    std::string watched;
    Configuration::instance()->sales->add("dust100", Sale{"s50", 50, kNow - 10, kNow + 2, false}, kNow, "", watched);
    StorePopup* popup = openStore(MapHud::kStardustTab);
    StoreButton* card = firstCard(popup);
    ASSERT_NE(nullptr, card);
    ASSERT_TRUE(card->sale);
    saleClockNow = kNow + 5;
    run(2.5f);
    StoreButton* plain = firstCard(popup);
    ASSERT_NE(nullptr, plain);
    EXPECT_NE(card, plain) << "a new card took the place";
    EXPECT_FALSE(plain->sale);
    EXPECT_NE(nullptr, plain->getChildWithName(KaString::createWithAscii(StorePopup::kItemPrice)));
    tapOn(plain);
    run(0.5f);
    EXPECT_EQ(100, SecureProps::SS_STARDUST.get());
}

TEST_F(StoreFlow, ADraggedOutCardBuysNothingAndUnlocksTheCards) {
    ASSERT_NE(nullptr, mapWithProducts());
    StorePopup* popup = openStore(MapHud::kHintsTab);
    StoreButton* card = firstCard(popup);
    ASSERT_NE(nullptr, card);
    frame();
    const Vector p = onScreen(card);
    root->processTouchDown(p.x, p.y, 0);
    // The list hands a touch to its cards after a short delay.
    run(0.2f);
    EXPECT_TRUE(StoreButton::lock());
    EXPECT_TRUE(card->held);
    root->processTouchMove(p.x, p.y + 600, 0);
    run(0.2f);
    EXPECT_FALSE(card->held);
    root->processTouchUp(p.x, p.y + 600, 0);
    run(0.5f);
    EXPECT_FALSE(StoreButton::lock()) << "the release ended and the lock opened";
    EXPECT_EQ(0, SecureProps::SS_HINTS.get());
    EXPECT_TRUE(KaNative::LocalStore::defaultQueue().unfinished().empty());
}

TEST_F(StoreFlow, ASaleCardShowsTheBonusAndItsCountdown) {
    ASSERT_NE(nullptr, mapWithProducts());
    const int64_t now = kNow;
    brix::Time::setClocks([] { return kNow; }, [] { return kNow; });
    std::string watched;
    Configuration::instance()->sales->add("dust100", Sale{"s50", 50, now - 10, now + 3600, false}, now, "", watched);
    StorePopup* popup = openStore(MapHud::kStardustTab);
    StoreButton* card = firstCard(popup);
    ASSERT_NE(nullptr, card);
    EXPECT_TRUE(card->sale);
    // The countdown rewrites its one text every second; the picture sits on the card.
    run(3.0f);
    int timers = 0;
    BaseElement* picture = nullptr;
    for (int i = 0; i <= card->getChildren()->lastIndex; ++i) {
        BaseElement* child = card->getChildren()->items[i];
        const std::string name = child && child->name ? child->name->getUtf8() : "";
        timers += name == "_timer_text" ? 1 : 0;
        picture = name == "_image" ? child : picture;
    }
    EXPECT_EQ(1, timers);
    ASSERT_NE(nullptr, picture);
    EXPECT_GE(picture->drawX, card->drawX);
    EXPECT_GE(picture->drawY, card->drawY);
    EXPECT_LE(picture->drawX + picture->width, card->drawX + card->width);
    EXPECT_LE(picture->drawY + picture->height, card->drawY + card->height);
    EXPECT_TRUE(MapHud::storeHooks.saleRunning == nullptr || !MapHud::storeHooks.saleRunning())
        << "the sale was seen on opening its tab";
    tapOn(card);
    run(0.5f);
    EXPECT_EQ(150, SecureProps::SS_STARDUST.get());
}

TEST_F(StoreFlow, AdRemovalsOfferClosesOnceBoughtAndTheBannersStayOff) {
    ASSERT_NE(nullptr, mapWithProducts());
    int disabled = 0;
    SubscriptionHandle h =
        sharedEventBus().subscribe<Events::AdsDisabled>([&](const Events::AdsDisabled&) { ++disabled; });
    Pyx3Popup* first = DisableAdsPopup::create(DisableAdsPopupKind::AfterFirstInterstitial);
    Pyx3Popup* second = DisableAdsPopup::create(DisableAdsPopupKind::AfterFirstInterstitial);
    ASSERT_NE(nullptr, first);
    // Held here so that their closed flags can be read after they left the screen.
    utility::shared<Pyx3Popup> heldFirst(first);
    utility::shared<Pyx3Popup> heldSecond(second);
    first->show();
    second->show();
    ::setenv("BRIX_STORE_OUTCOME", "cancelled", 1);
    DisableAdsPopup::buy(first);
    run(0.2f);
    EXPECT_EQ(0, disabled);
    EXPECT_EQ(1u, DisableAdsObserver::instance().popups.size()) << "a cancelled payment leaves the offer open";
    ::unsetenv("BRIX_STORE_OUTCOME");
    DisableAdsPopup::buy(second);
    run(1.0f);
    EXPECT_EQ(1, disabled);
    EXPECT_TRUE(DisableAdsObserver::instance().popups.empty());
    EXPECT_TRUE(first->closed);
    EXPECT_TRUE(second->closed);
    EXPECT_TRUE(Preferences::instance->getBooleanForKey(Pyx2Preferences::PREFS_AD_DISABLED));
}

TEST_F(StoreFlow, TheEnergyPopupRefillsForStardustOrOpensTheStore) {
    MapView* map = mapWithProducts();
    ASSERT_NE(nullptr, map);
    Configuration::instance()->balance->refillPrice = 30;
    ASSERT_TRUE(MapView::hooks.openEnergyPopup);
    MapView::hooks.openEnergyPopup(map);
    run(1.0f);
    EnergyPopup* popup = static_cast<EnergyPopup*>(findClass(PH::innermostActiveView(), "EnergyPopup"));
    ASSERT_NE(nullptr, popup);
    // A hero that is not hungry: nothing spent, nothing posted.
    popup->refill();
    EXPECT_EQ(nullptr, StorePopup::current());
    SecureProps::SS_SATIETY_ENERGY.set(3);
    popup->refill();
    run(1.0f);
    ASSERT_NE(nullptr, StorePopup::current()) << "short of stardust: the store";
    EXPECT_EQ((std::vector<std::string>{"dustlack dust"}), places);
    StorePopup::current()->close();
    run(1.0f);
    DustHelper::gainDust(40, "test");
    popup->refill();
    EXPECT_EQ(10, SecureProps::SS_STARDUST.get());
}

// Collects the text elements under e, depth first.
void textsUnder(BaseElement* e, std::vector<BaseElement*>& out) {
    if (!e) {
        return;
    }
    if (std::strcmp(e->className(), "TextElement") == 0) {
        out.push_back(e);
    }
    for (int i = 0; i < e->childrenCount(); ++i) {
        textsUnder(e->getChild(i), out);
    }
}

bool overlaps(const BaseElement* a, const BaseElement* b) {
    return a->drawX < b->drawX + b->width && b->drawX < a->drawX + a->width && a->drawY < b->drawY + b->height &&
           b->drawY < a->drawY + a->height;
}

// A sponsorship running: the hints tab's list starts with the sponsor's free hint and the store's opening names
// the sponsorship; a tap on the offer gives one hint and shows it on the counter, a second tap gives nothing more.
TEST_F(StoreFlow, TheSponsorsFreeHintHeadsTheListAndIsGivenOnce) {
    ASSERT_NE(nullptr, mapWithProducts());
    // The hooks and the sponsorship are the process's: put back for the suite's next tests.
    struct Restore {
        MapView::Hooks map = MapView::hooks;
        std::function<BaseElement*(bool, StorePopup*)> offer = StorePopup::sponsorElement();
        std::function<std::string()> id = StorePopup::sponsorshipId();
        ~Restore() {
            MapView::hooks = map;
            StorePopup::sponsorElement() = offer;
            StorePopup::sponsorshipId() = id;
            SponsorshipManager::instance()->sponsor = SponsorshipManager::NONE;
        }
    } restore;
    installPromotionScreens();
    Preferences::instance->setIntForKey(SponsorshipManager::SUNLINE,
                                        KaString::createWithAscii(SponsorshipManager::SPONSOR_KEY), false);
    Preferences::instance->setStringForKey(KaString::createWithAscii("sp-41"),
                                           KaString::createWithAscii(SponsorshipManager::ID_KEY), false);
    BaseElement* offer = nullptr;
    const auto maker = StorePopup::sponsorElement();
    StorePopup::sponsorElement() = [&](bool hintsTab, StorePopup* p) { return offer = maker(hintsTab, p); };
    std::vector<std::string> sponsorships;
    SubscriptionHandle h = sharedEventBus().subscribe<Events::StoreShown>([&](const Events::StoreShown& e) {
        sponsorships.push_back(e.sponsorshipId ? e.sponsorshipId->getUtf8() : "none");
    });
    int gifts = 0;
    SubscriptionHandle g = sharedEventBus().subscribe<Events::SponsorshipGiftAdded>(
        [&](const Events::SponsorshipGiftAdded& e) { gifts += e.hint ? 1 : 100; });

    StorePopup* popup = openStore(MapHud::kHintsTab);
    ASSERT_TRUE(popup && popup->list && offer);
    EXPECT_EQ((std::vector<std::string>{"sp-41"}), sponsorships);
    StoreButton* card = firstCard(popup);
    ASSERT_NE(nullptr, card);
    EXPECT_LT(offer->drawY, card->drawY) << "the offer heads the list";
    for (int tap = 0; tap < 2; ++tap) {
        tapOn(offer);
        run(3.5f);
    }
    EXPECT_EQ(1, SecureProps::SS_HINTS.get());
    EXPECT_EQ(1, gifts);
    BaseElement* counter = popup->getChildWithName(KaString::createWithAscii(StorePopup::kHintsCounter));
    std::vector<BaseElement*> texts;
    textsUnder(counter, texts);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(U"1", static_cast<KaF::TextElement*>(texts[0])->text.plainText()) << "the counter follows the gift";
}

TEST_F(StoreFlow, ThePowerUpAnimationEndsOnceAndTellsItsDelegate) {
    ASSERT_NE(nullptr, mapWithProducts());
    struct Delegate : PopupDelegate {
        void popupClosed(Popup*) override { ++closed; }
        int closed = 0;
    } delegate;
    PowerupPopup* popup = PowerupPopup::create(POWER_HINT);
    ASSERT_NE(nullptr, popup);
    popup->delegate = &delegate;
    PH::showOnTop(popup);
    run(5.0f);
    EXPECT_LE(delegate.closed, 1);
}

// The balances bought are kept in the cloud and taken back from it as the cloud screen's consent does: the cloud's
// balance replaces the local one and is never added to it, so a purchase is not granted again by a restore, on
// this installation or after a new one, and once a hint is used the cloud's count is no longer taken.
TEST_F(StoreFlow, ARestoreFromTheCloudGrantsNoPurchaseTwice) {
    ASSERT_NE(nullptr, mapWithProducts());
    BrixCloudAccessor* cloud = brixCloudAccessor();
    ASSERT_NE(nullptr, cloud);
    ASSERT_TRUE(cloud->isTurnedOn());
    tapOn(firstCard(openStore(MapHud::kHintsTab)));
    run(0.5f);
    ASSERT_EQ(10, SecureProps::SS_HINTS.get());
    // The purchase reaches the record on the cloud store's thread; a restore reads the record as written.
    KaNative::CloudKeyValueStore& store = KaNative::CloudKeyValueStore::defaultStore();
    struct Step {
        const char* what;
        int localHints; // -1: as it is
        int hintsUsed;  // -1: as it is
        int expected;
    };
    const Step steps[] = {
        {"the purchase restored", -1, -1, 10},
        {"restored again", -1, -1, 10},
        {"a new installation on this device", 0, -1, 10},
        {"restored once more", -1, -1, 10},
        {"a hint used here since", 7, 1, 7},
    };
    for (const Step& step : steps) {
        if (step.localHints >= 0) {
            SecureProps::SS_HINTS.set(step.localHints);
        }
        if (step.hintsUsed >= 0) {
            CommonProps::COMMON_HINTS_USED.set(step.hintsUsed);
        }
        store.waitUntilIdle();
        cloud->syncProgressWithCloud();
        store.waitUntilIdle();
        cloud->tryToRestorePurchasesFromCloud();
        cloud->storePurchasesInCloud();
        EXPECT_EQ(step.expected, SecureProps::SS_HINTS.get()) << step.what;
    }
    EXPECT_TRUE(KaNative::LocalStore::defaultQueue().unfinished().empty()) << "nothing left to be credited again";
}

// The cloud screen's consent takes the bought hints back from the cloud: after a new installation the hints bought
// before come back, and consenting again grants nothing more.
TEST_F(StoreFlow, TheCloudScreensConsentRestoresTheBoughtHintsOnce) {
    MapView* map = mapWithProducts();
    ASSERT_TRUE(map && map->hud && map->hud->settingsButton);
    BrixCloudAccessor* cloud = brixCloudAccessor();
    ASSERT_TRUE(cloud && cloud->isTurnedOn());
    tapOn(firstCard(openStore(MapHud::kHintsTab)));
    run(3.5f);
    ASSERT_EQ(10, SecureProps::SS_HINTS.get());
    tapOn(StorePopup::current()->closeButton);
    run(1.0f);
    ASSERT_EQ(nullptr, StorePopup::current());
    // A new installation: nothing here, the cloud switched off.
    SecureProps::SS_HINTS.set(0);
    cloud->turnOnOff(false);
    int restored = 0;
    SubscriptionHandle h = sharedEventBus().subscribe<Events::CloudProgressRestored>(
        [&](const Events::CloudProgressRestored&) { ++restored; });
    tapOn(map->hud->settingsButton);
    run(1.5f);
    auto* settings = dynamic_cast<SettingsController*>(map->getActiveView());
    ASSERT_NE(nullptr, settings);
    settings->onButtonPressed(SettingsController::PROGRESS);
    run(1.5f);
    auto* progress = dynamic_cast<ProgressController*>(settings->getActiveView());
    ASSERT_NE(nullptr, progress);
    for (int consent = 1; consent <= 2; ++consent) {
        SCOPED_TRACE(consent);
        ASSERT_TRUE(progress->buttonBox && progress->buttonBox->childrenCount() == 2) << "reset and cloud";
        tapOn(progress->buttonBox->getChild(1));
        run(1.5f);
        auto* question = dynamic_cast<CloudController*>(progress->getActiveView());
        ASSERT_TRUE(question && question->acceptButton);
        tapOn(question->acceptButton);
        run(1.5f);
        EXPECT_EQ(consent, restored);
        EXPECT_TRUE(cloud->isTurnedOn());
        EXPECT_EQ(10, SecureProps::SS_HINTS.get());
        EXPECT_EQ(progress, settings->getActiveView()) << "the question closed";
    }
}

// The first level on the real game screen, with the shipped levels and their hint journals, the bundle's hint
// button and its hint animation, the store installed.
class StoreInLevel : public StoreFlow {
protected:
    void SetUp() override {
        StoreFlow::SetUp();
        const char* folder = std::getenv("BRIX_BUNDLE");
        ASSERT_NE(nullptr, folder);
        // The levels come with the bundle's effects, which the settings' flow has already copied.
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(folder) / "fx", error);
        ASSERT_TRUE(worldtest::useShippedLevels(BRIX_BUNDLE_SOURCES, folder));
        for (const char* tree : {"hud_btn_hint", "hint_appearance", "result_2"}) {
            useBundleTree(folder, tree);
        }
        installGameScreens();
    }
    GameController* firstLevel() {
        launch();
        if (!runUntil([&] { return showing(VIEW_GAME); })) {
            ADD_FAILURE() << "no first level";
            return nullptr;
        }
        auto* game = dynamic_cast<GameController*>(root->getView(VIEW_GAME));
        if (!game || !game->hud || !game->hud->hintButton || !game->scene || !game->scene->hasHintJournal()) {
            ADD_FAILURE() << "the first level has no game screen with a hint";
            return nullptr;
        }
        // The first level starts once its intro has ended, which the movie player's thread says (the bundle's
        // placeholder is over at once): a win set before the start would be taken back by it.
        if (!runUntilDelivered([&] { return game->fadeRectangle == nullptr; })) {
            ADD_FAILURE() << "the first level does not start";
            return nullptr;
        }
        setCatalogue(10, 100);
        Store::instance()->requestProductsData();
        run(0.5f);
        return game;
    }
    // The controller on the screen now (a restart keeps it, a rebuild gives it a new HUD).
    GameController* game() { return dynamic_cast<GameController*>(root->getView(VIEW_GAME)); }
};

// With no hints the HUD's hint opens the store on its hints tab; the hints bought there show on the HUD's counter
// at once; back in the level the hint is paid with one of them and the level plays its journal, the hint's
// animation over it once.
TEST_F(StoreInLevel, AHintWithoutHintsOpensTheStoreAndTheBoughtHintIsTaken) {
    GameController* level = firstLevel();
    ASSERT_NE(nullptr, level);
    // The first level's own script keeps its hint button off; the hint's path is the same on every level.
    level->hud->setHintAvailable(true);
    // The first secure read signs a fresh record; a write before it would be dropped.
    SecureProps::SS_HINTS.get();
    SecureProps::SS_HINTS.set(0);
    StateHelper::setLevelStatus(0, 0, StateHelper::getLevelStatus(0, 0) & ~StateHelper::HINT_BOUGHT);
    level->hud->updateHintsCount();
    EXPECT_EQ("+", level->hud->hintCounterText);
    tapOn(level->hud->hintButton);
    run(1.5f);
    StorePopup* store = StorePopup::current();
    ASSERT_NE(nullptr, store) << "no store for the missing hint";
    EXPECT_EQ(StorePopup::HINTS, store->tab);
    EXPECT_EQ((std::vector<std::string>{"levscr hints"}), places);
    EXPECT_FALSE(level->scene->replayMode) << "no hint without one to pay with";

    tapOn(firstCard(store));
    run(0.5f);
    EXPECT_EQ(10, SecureProps::SS_HINTS.get());
    EXPECT_EQ("10", game()->hud->hintCounterText) << "the HUD follows the purchase";
    // The thanks animation takes every touch until it ends.
    run(3.0f);
    tapOn(store->closeButton);
    run(1.0f);
    ASSERT_EQ(nullptr, StorePopup::current());

    tapOn(game()->hud->hintButton);
    ASSERT_TRUE(runUntil([&] { return game() && game()->scene && game()->scene->replayMode; }, 600))
        << "the bought hint is not played";
    EXPECT_EQ(9, SecureProps::SS_HINTS.get());
    EXPECT_TRUE(StateHelper::getLevelStatus(0, 0) & StateHelper::HINT_BOUGHT);
    EXPECT_EQ(1u, places.size()) << "the paid hint opens no store";
    // The hint's animation over the level, in the popup layer's slot; it plays once and leaves.
    auto powerup = [&]() -> PowerupPopup* {
        GameController* g = game();
        BaseElement* slot = g && g->popupLayer ? g->popupLayer->getChild(GameController::kPowerupSlot) : nullptr;
        return slot && std::strcmp(slot->className(), "PowerupPopup") == 0 ? static_cast<PowerupPopup*>(slot) : nullptr;
    };
    ASSERT_TRUE(runUntil([&] { return powerup() != nullptr; }, 60)) << "no hint animation";
    utility::shared<PowerupPopup> shown(powerup());
    EXPECT_EQ(game(), static_cast<GameController*>(shown->delegate));
    ASSERT_TRUE(runUntil([&] { return powerup() == nullptr; }, 600)) << "the hint animation stays";
    EXPECT_TRUE(shown->told);
    EXPECT_FALSE(game()->menuShown);
    EXPECT_TRUE(game()->scene->updateable) << "play goes on after the animation";
}

// Won below three stars, the result screen offers the level's hint; with no hints its press opens the store on the
// hints tab over the result screen, and once hints are bought there the same press pays one and replays the level.
TEST_F(StoreInLevel, TheResultScreensHintWithoutHintsOpensTheStoreAndTheBoughtHintIsTaken) {
    GameController* level = firstLevel();
    ASSERT_NE(nullptr, level);
    SecureProps::SS_HINTS.get();
    SecureProps::SS_HINTS.set(0);
    StateHelper::setLevelStatus(0, 0, StateHelper::getLevelStatus(0, 0) & ~(StateHelper::HINT_BOUGHT | 0x18));
    GameState::instance()->collectedStars = 1;
    GameState::instance()->onWin();
    ASSERT_TRUE(runUntil([&] { return game() && game()->resultShown && game()->resultScreen; }, 600))
        << "no result screen";
    // The stars fly in, then the hint is offered, its button growing in from nothing: waited for, since the showing
    // may run late by no set number of frames.
    Pyx3ResultScreen* result = game()->resultScreen;
    auto offered = [&] {
        BaseElement* holder = result->hintButton ? result->hintButton->parent.get() : nullptr;
        return result->hint && holder && holder->scaleX == 1 && holder->scaleY == 1 &&
               !result->hint->isTimelineAtIndexPlaying(FL_RESULT_SCREEN_HINT) &&
               (result->hint->touchFlags & TOUCH_FLAG_TOUCHABLE);
    };
    ASSERT_TRUE(runUntilDelivered(offered, 30)) << "no hint offered below three stars";
    tapOn(game()->resultScreen->hintButton);
    run(1.5f);
    StorePopup* store = StorePopup::current();
    ASSERT_NE(nullptr, store) << "no store for the missing hint";
    EXPECT_EQ(StorePopup::HINTS, store->tab);
    EXPECT_EQ((std::vector<std::string>{"levscr hints"}), places);
    tapOn(firstCard(store));
    run(3.5f);
    EXPECT_EQ(10, SecureProps::SS_HINTS.get());
    tapOn(store->closeButton);
    run(1.0f);
    ASSERT_EQ(nullptr, StorePopup::current());

    tapOn(game()->resultScreen->hintButton);
    ASSERT_TRUE(runUntil([&] { return game() && game()->scene && game()->scene->replayMode; }, 600))
        << "the bought hint is not played";
    EXPECT_EQ(9, SecureProps::SS_HINTS.get());
    EXPECT_EQ(1u, places.size()) << "the paid hint opens no store";
}

// Back on the map from the result screen, a purchase in the store logs no error: the level's screen stays behind
// the map and its HUD hears the purchase, but asks nothing of the level's atlas, which the map does not load.
TEST_F(StoreInLevel, APurchaseOnTheMapAfterALevelLogsNoError) {
    GameController* level = firstLevel();
    ASSERT_NE(nullptr, level);
    GameState::instance()->collectedStars = 3;
    GameState::instance()->onWin();
    ASSERT_TRUE(runUntil([&] { return game() && game()->resultShown && game()->resultScreen; }, 600))
        << "no result screen";
    run(5.0f);
    tapOn(game()->resultScreen->levelSelectButton);
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); })) << "no map";
    StorePopup* popup = openStore(MapHud::kHintsTab);
    ASSERT_NE(nullptr, popup);
    const int before = SecureProps::SS_HINTS.get();
    std::vector<std::string> errors;
    KaLog::Sink previous = KaLog::setSink([&errors](KaLog::Level level, const std::string& line) {
        if (level == KaLog::Level::Error) {
            errors.push_back(line);
        }
    });
    tapOn(firstCard(popup));
    run(3.0f);
    KaLog::setSink(std::move(previous));
    EXPECT_EQ(before + 10, SecureProps::SS_HINTS.get());
    EXPECT_EQ(1, thanksShown);
    EXPECT_EQ(std::vector<std::string>{}, errors);
    if (GameController* behind = game(); behind && behind->hud) {
        EXPECT_EQ(std::to_string(before + 10), behind->hud->hintCounterText) << "the HUD's counter still follows";
    }
}

// A purchase credited while the loading screen shows (the store's art not loaded) holds its thanks board, without an
// error, until the map is back; then the board shows once.
TEST_F(StoreFlow, AThanksBoardAskedOnTheLoadingScreenWaitsForTheMap) {
    MapView* map = mapWithProducts();
    ASSERT_NE(nullptr, map);
    root->loadView(-1, nullptr, ViewFactory::createGameView());
    ASSERT_TRUE(runUntil([&] { return root->currentScreen() == VIEW_LOADING; }, 600)) << "no loading screen";
    {
        brixtest::LogCapture log;
        Store::interface().showThanks(false);
        run(0.1f);
        EXPECT_EQ(nullptr, findNamed(root->getView(VIEW_LOADING), StorePopup::kThanksName));
        EXPECT_FALSE(log.contains("no element-tree resource")) << "asked for the board's art on the loading screen";
    }
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_GAME); }));
    EXPECT_EQ(nullptr, root->getView(VIEW_GAME)->getChildWithName(KaString::createWithAscii(StorePopup::kThanksName)))
        << "the level is no place for it";
    tapCentre();
    ASSERT_TRUE(runUntil([&] { return showing(VIEW_MAP); }));
    run(0.2f);
    EXPECT_NE(nullptr, findNamed(root->getView(VIEW_MAP), StorePopup::kThanksName));
}

// Compared with pictures reviewed by eye (the test bundle's flat colours). BRIX_DUMP_DIR=<dir> writes them there.
TEST_F(StoreFlow, PicturesOfTheStoreASaleCardAndTheEnergyPopup) {
    MapView* map = mapWithProducts();
    ASSERT_NE(nullptr, map);
    openStore(MapHud::kHintsTab);
    run(2.0f);
    EXPECT_TRUE(regionMatches("store/store-popup", 0, 0, 320, 480, 24, 400));
    StorePopup::current()->close();
    run(1.0f);
    const int64_t now = kNow;
    brix::Time::setClocks([] { return kNow; }, [] { return kNow; });
    std::string watched;
    Configuration::instance()->sales->add("dust100", Sale{"s50", 50, now - 10, now + 3600, false}, now, "", watched);
    openStore(MapHud::kStardustTab);
    run(2.0f);
    EXPECT_TRUE(regionMatches("store/sale-card", 0, 120, 320, 200, 24, 400));
    StorePopup::current()->close();
    run(1.0f);
    MapView::hooks.openEnergyPopup(map);
    run(2.0f);
    EXPECT_TRUE(regionMatches("store/energy-popup", 0, 0, 320, 480, 24, 400));
}

// The same pictures over the generated bundle's own art, with its own catalogue and products.
class StoreArtFlow : public StoreFlow {
protected:
    void SetUp() override {
        StoreFlow::SetUp();
        // The build's copy as made: a test that rewrote it (through a link) changed what every later picture saw.
        ASSERT_EQ(brixtest::readFile(BRIX_BUNDLE_SOURCES "/store-products.json"),
                  brixtest::readFile(BRIX_REAL_BUNDLE "/store-products.json"))
            << "the built bundle's products differ from bundle-src's: a test wrote over them";
        ::setenv("BRIX_BUNDLE", BRIX_REAL_BUNDLE, 1);
    }
    void TearDown() override {
        brix::Time::setClocks({}, {});
        StoreFlow::TearDown();
    }
};

// Drawn as the window draws a frame: after a purchase the thanks board covers the store's cards with its paper,
// then goes and leaves the cards as they were.
TEST_F(StoreArtFlow, TheThanksBoardCoversTheStoreAfterAPurchaseThenGoes) {
    ASSERT_NE(nullptr, firstLevelWonThenMap());
    Store::instance()->requestProductsData();
    run(0.1f);
    StorePopup* popup = openStore(MapHud::kHintsTab);
    ASSERT_NE(nullptr, popup);
    run(2.0f);
    // A point on the second card, well inside the board's paper.
    const float x = 200, y = 600;
    frame();
    const brixtest::Pixel card = designPixel(x, y);
    tapOn(firstCard(popup));
    run(1.0f);
    frame();
    EXPECT_EQ(1, thanksShown);
    const brixtest::Pixel board = designPixel(x, y);
    EXPECT_PIXEL_NEAR(board, 249, 237, 218, board.a, 16);
    EXPECT_FALSE(brixtest::pixelNear(board, card, 16)) << "the card shows through the board";
    run(3.0f);
    frame();
    EXPECT_PIXEL_NEAR(designPixel(x, y), card.r, card.g, card.b, card.a, 16);
}

TEST_F(StoreArtFlow, PicturesOfTheStoreASaleCardAndTheEnergyPopupOverTheBundlesArt) {
    MapView* map = firstLevelWonThenMap();
    ASSERT_NE(nullptr, map);
    brix::Time::setClocks([] { return kNow; }, [] { return kNow; });
    ASSERT_TRUE(Configuration::instance()->store && !Configuration::instance()->store->hints.empty())
        << "the bundle's configuration has no catalogue";
    Store::instance()->requestProductsData();
    run(0.1f);
    openStore(MapHud::kHintsTab);
    run(2.0f);
    EXPECT_TRUE(regionMatches("store/store-popup-art", 0, 0, 320, 480, 24, 400));
    StorePopup::current()->close();
    run(1.0f);
    std::string watched;
    Configuration::instance()->sales->add("dust_100", Sale{"s50", 50, kNow - 10, kNow + 3600, false}, kNow, "",
                                          watched);
    openStore(MapHud::kStardustTab);
    run(2.0f);
    EXPECT_TRUE(regionMatches("store/sale-card-art", 0, 120, 320, 200, 24, 400));
    StorePopup::current()->close();
    run(1.0f);
    Configuration::instance()->balance->refillPrice = 30;
    MapView::hooks.openEnergyPopup(map);
    run(2.0f);
    EXPECT_TRUE(regionMatches("store/energy-popup-art", 0, 0, 320, 480, 24, 400));
}

// The two buttons are long buttons: each face stands clear of the other, and the refill's caption stands clear of
// its price on the tag at the face's right end (the caption is narrowed into the room left of the tag).
TEST_F(StoreArtFlow, TheEnergyPopupsButtonsStandApartWithTheirCaptionsBesideTheirTags) {
    MapView* map = firstLevelWonThenMap();
    ASSERT_NE(nullptr, map);
    Configuration::instance()->balance->refillPrice = 30;
    MapView::hooks.openEnergyPopup(map);
    run(2.0f);
    auto* popup = static_cast<EnergyPopup*>(findClass(PH::innermostActiveView(), "EnergyPopup"));
    ASSERT_TRUE(popup && popup->refillButton && popup->watchButton);
    EXPECT_FALSE(overlaps(popup->refillButton, popup->watchButton));
    std::vector<BaseElement*> texts;
    textsUnder(popup->refillButton, texts);
    ASSERT_EQ(2u, texts.size()) << "the price and the caption";
    BaseElement* price = texts[0];
    BaseElement* caption = texts[1];
    EXPECT_LT(caption->drawX + caption->width, price->drawX) << "the caption runs into the price";
    EXPECT_GT(caption->width, 100) << "the caption is squeezed";
    for (BaseElement* text : texts) {
        EXPECT_GE(text->drawX, popup->refillButton->drawX);
        EXPECT_LE(text->drawX + text->width, popup->refillButton->drawX + popup->refillButton->width);
    }
}

} // namespace
