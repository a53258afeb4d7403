/*
 * Sends events of the catalogue through a bus to see what becomes of their fields: a string field
 * holds a count of its own in every copy, an unset one stays null, and like payloads are told
 * apart by type. The constructors that take fields are checked without a bus.
 */
#include "common/classes/Local/Events/Events.h"

#include "common/classes/EventBus/EventBus.h"
#include "kaframework/ios/KaString.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using EventBusImplementation::EventBus;

TEST(EventCatalogue, StringFieldIsRetainedForEachDeliveryAndReleasedAfter) {
    EventBus bus;
    KaString* source = kaAlloc<KaString>()->initWithUtf8("bowl", -1);
    std::vector<uint32_t> countsInside;
    // The event is taken by value, so the count is read while the handler's copy is alive.
    auto record = [&](Events::HardCurrencyGained e) { countsInside.push_back(e.source->retainCount); };
    SubscriptionHandle a = bus.subscribe<Events::HardCurrencyGained>(record);
    SubscriptionHandle b = bus.subscribe<Events::HardCurrencyGained>(record);
    {
        Events::HardCurrencyGained event;
        event.amount = 5;
        event.source = source;
        // Assigning the field added a count: one is the test's, one the event's.
        EXPECT_EQ(source->retainCount, 2u);
        bus.post(event);
        EXPECT_EQ(source->retainCount, 2u);
    }
    // Each handler held its own copy: the caller's count, the event's, and the copy's.
    EXPECT_EQ(countsInside, (std::vector<uint32_t>{3, 3}));
    // The event's count went with its scope; the one left is the test's own, given back by the
    // release below.
    EXPECT_EQ(source->retainCount, 1u);
    release(source);
}

TEST(EventCatalogue, NullStringFieldTravelsAsNull) {
    EventBus bus;
    bool sawNull = false;
    SubscriptionHandle h =
        bus.subscribe<Events::StoreShown>([&](Events::StoreShown e) { sawNull = !e.sponsorshipId && e.screen; });
    // The sponsorship id is left unset while the screen is set, so the handler can tell one
    // missing field from an event that arrived empty.
    Events::StoreShown shown;
    shown.from = KaString::createWithUtf8("map");
    shown.screen = KaString::createWithUtf8("dust");
    bus.post(shown);
    EXPECT_TRUE(sawNull);
}

TEST(EventCatalogue, ConstructorsTakeTheFieldsInOrder) {
    // Swapping two fields of like type would still compile, so 120 and 5, and the two strings,
    // differ to show it.
    const Events::Purchase purchase(120, true, 5, "com.example.dust", "dust");
    EXPECT_EQ(purchase.amount, 120);
    EXPECT_TRUE(purchase.saleActive);
    EXPECT_EQ(purchase.dollars, 5);
    EXPECT_EQ(purchase.productId, "com.example.dust");
    EXPECT_EQ(purchase.source, "dust");

    const Events::PurchaseReason reason("hint", "com.example.hints", 1);
    EXPECT_EQ(reason.reason, "hint");
    EXPECT_EQ(reason.pack, "com.example.hints");
    EXPECT_EQ(reason.numberOfPacks, 1);
}

TEST(EventCatalogue, TypesWithTheSamePayloadStayDistinct) {
    EventBus bus;
    int shown = 0, pressed = 0, resumed = 0;
    // Adding the id rather than counting calls makes 7 prove both a single delivery and an intact
    // payload.
    SubscriptionHandle a = bus.subscribe<Events::AdShown>([&](Events::AdShown e) { shown += e.bannerId; });
    SubscriptionHandle b = bus.subscribe<Events::AdPressed>([&](Events::AdPressed) { ++pressed; });
    SubscriptionHandle c = bus.subscribe<Events::Resume>([&](Events::Resume) { ++resumed; });
    Events::AdShown ad;
    ad.bannerId = 7;
    bus.post(ad);
    // Launch has no subscriber: matching by payload instead of type could wake one of the other
    // handlers.
    bus.post(Events::Launch{});
    EXPECT_EQ(shown, 7);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(resumed, 0);
    // The shared description's defaults say "not applicable".
    EXPECT_EQ(ad.level, -1);
    EXPECT_EQ(ad.forced, -1);
    EXPECT_FALSE(ad.gameName);
}

} // namespace
