/*
 * Covers a dictionary that retains its keys and values, its bridge to and from JSON values, and a
 * map keyed by strings. Keys match by text and not by object, and a dictionary lists its newest
 * pair first, which fixes the expected order in many checks. The bridge is not symmetrical:
 * reading accepts nested objects, but writing leaves them out. Tests that count deallocations own
 * their dictionary, while the others leave theirs to the autorelease pool.
 */
#include "Probe.h"

#include "kaframework/ios/JSONWrapper.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaMap.h"
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

KaString* Str(const char* s) {
    return KaString::createWithUtf8(s);
}

// The cast is unchecked, so the array may hold nothing but KaString objects.
std::vector<std::string> texts(KaArray<KaObject>* array) {
    std::vector<std::string> out;
    for (KaObject* o : *array) {
        out.push_back(static_cast<KaString*>(o)->getUtf8());
    }
    return out;
}

// Inserted as a, b, c, so it lists as c, b, a.
KaDictionary* abc() {
    KaDictionary* d = KaDictionary::create();
    d->setObjectforKey(Str("1"), Str("a"));
    d->setObjectforKey(Str("2"), Str("b"));
    d->setObjectforKey(Str("3"), Str("c"));
    return d;
}

TEST(KaDictionary, EqualKeyReplacesPairAndReleasesOldOnes) {
    // Owned, not autoreleased: b's dealloc counts into this body's local.
    KaDictionary* d = kaAlloc<KaDictionary>()->init();
    int deallocA = 0, deallocB = 0;
    Probe* a = Probe::make(&deallocA);
    Probe* b = Probe::make(&deallocB);
    // The key is built by concatenation so that it is a different object from the later Str("key")
    // with the same text. The count returned belongs to the test, which has to release it.
    KaString* key1 = KaString::newConcat(Str("ke"), Str("y"));
    d->setObjectforKey(a, key1);
    release(a);
    d->setObjectforKey(b, Str("key"));
    release(b);
    EXPECT_EQ(d->count(), 1);
    EXPECT_EQ(deallocA, 1);
    // The new pair brought its own key and the dictionary dropped its count on the old one,
    // leaving just the test's.
    EXPECT_EQ(key1->retainCount, 1u);
    release(key1);
    EXPECT_EQ(d->stringForKey(Str("key")), b);
    EXPECT_EQ(d->findPair(Str("missing")), nullptr);
    EXPECT_EQ(d->stringForKey(Str("missing")), nullptr);
    release(d);
    EXPECT_EQ(deallocB, 1);
}

TEST(KaDictionary, SettingTheSameKeyAndValueObjectsAgainKeepsThem) {
    KaDictionary* d = KaDictionary::create();
    KaString* key = KaString::newConcat(Str("k"), Str(""));
    KaString* value = KaString::newConcat(Str("v"), Str(""));
    d->setObjectforKey(value, key);
    // After these two releases the pair holds the remaining counts. The second set must therefore
    // retain the incoming key and value before it lets the old pair go.
    release(key);
    release(value);
    d->setObjectforKey(value, key); // both now owned only by the pair being replaced
    EXPECT_EQ(d->count(), 1);
    EXPECT_EQ(static_cast<KaString*>(d->stringForKey(key))->getUtf8(), "v");
}

TEST(KaDictionary, EnumerationIsNewestFirstAndCopiesReverse) {
    KaDictionary* d = abc();
    EXPECT_EQ(texts(d->allKeys()), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(texts(d->allValues()), (std::vector<std::string>{"3", "2", "1"}));
    // Copying walks the source from newest to oldest and inserts in that order: c goes in first
    // and so is listed last.
    EXPECT_EQ(texts(KaDictionary::dictionaryWithDictionary(d)->allKeys()), (std::vector<std::string>{"a", "b", "c"}));
    KaDictionary* merged = KaDictionary::create();
    merged->addEntriesFromDictionary(d);
    EXPECT_EQ(texts(merged->allKeys()), (std::vector<std::string>{"a", "b", "c"}));
    // The new key z shares its value with a, and as the newest pair it is listed before a.
    d->setObjectforKey(Str("1"), Str("z"));
    EXPECT_EQ(texts(d->allKeysForObject(Str("1"))), (std::vector<std::string>{"z", "a"}));
}

TEST(KaDictionary, EqualityIgnoresOrderButNotNullValues) {
    KaDictionary* d = abc();
    KaDictionary* e = KaDictionary::create();
    e->setObjectforKey(Str("3"), Str("c"));
    e->setObjectforKey(Str("1"), Str("a"));
    e->setObjectforKey(Str("2"), Str("b"));
    EXPECT_TRUE(d->isEqualToDictionary(e));
    // The other dictionary has the text "2" under b, so a null under the same key has to count as
    // a difference.
    e->setObjectforKey(nullptr, Str("b"));
    EXPECT_FALSE(d->isEqualToDictionary(e));
    // Now a whole key is missing, two pairs against three, which must also compare unequal.
    e->removeObjectForKey(Str("b"));
    EXPECT_FALSE(d->isEqualToDictionary(e));
}

TEST(KaDictionary, ValuesAreReturnedAsStored) {
    KaDictionary* d = KaDictionary::create();
    KaNumber* n = KaNumber::createWithInt64(4);
    d->setObjectforKey(n, Str("n"));
    // Despite its name, the lookup does no conversion or type check: it hands back the stored
    // number object.
    EXPECT_EQ(d->stringForKey(Str("n")), n);
    EXPECT_EQ(d->numberForKey(Str("n")), n);
}

TEST(KaDictionary, RemovalsAndResets) {
    KaDictionary* d = abc();
    KaArray<KaObject>* keys = KaArray<KaObject>::create();
    keys->addObject(Str("a"));
    // An absent key among those to remove is skipped and does not disturb the others.
    keys->addObject(Str("nope"));
    d->removeObjectsForKeys(keys);
    EXPECT_EQ(texts(d->allKeys()), (std::vector<std::string>{"c", "b"}));
    d->setDictionary(abc());
    EXPECT_EQ(d->count(), 3);
    // The source is the dictionary itself, so emptying it before reading the entries would leave
    // nothing to copy.
    d->setDictionary(d);
    EXPECT_EQ(d->count(), 3);
    d->removeAllObjects();
    EXPECT_EQ(d->count(), 0);
    EXPECT_EQ(d->head, nullptr);
    EXPECT_EQ(d->tail, nullptr);

    // Values come before their keys, and the 4 passed below counts objects, not pairs.
    KaObject* list[] = {Str("v1"), Str("k1"), Str("v2"), Str("k2")};
    KaDictionary* fromList = autorelease(kaAlloc<KaDictionary>()->initWithObjectsAndKeys(4, list));
    EXPECT_EQ(texts(fromList->allKeys()), (std::vector<std::string>{"k2", "k1"}));
}

TEST(KaDictionary, PlatformBridgeReadsNumbersStringsAndNesting) {
    brixtest::LogCapture log;
    const std::string text = R"({"int": 3, "real": 3.5, "whole": 3.0, "big": 1e10, "tenth": 0.1,
        "odd": 16777217.0, "huge": 9007199254740993, "s": "t\u00e9xt", "flag": true,
        "nested": {"x": 1}, "list": [1, 2], "none": null})";
    bool parsed = false;
    const Json::Value root = json::Deserialize(text, &parsed);
    ASSERT_TRUE(parsed);
    KaDictionary* d = autorelease(kaAlloc<KaDictionary>()->initWithNSDictionary(root));
    // The cast is unchecked and the result is used at once, so ask just for members that became
    // numbers; a missing key gives null.
    auto num = [&](const char* key) { return static_cast<KaNumber*>(d->numberForKey(Str(key))); };
    // Tag 0 marks an integer and tag 1 a double.
    EXPECT_EQ(num("int")->valueTag, 0);
    EXPECT_EQ(num("real")->valueTag, 1);
    EXPECT_EQ(num("whole")->valueTag, 0);
    // A fraction of zero is dropped: 3.0 in the text is stored as the integer 3.
    EXPECT_EQ(num("whole")->int64Value(), 3);
    EXPECT_EQ(num("big")->valueTag, 0);
    EXPECT_EQ(num("big")->int64Value(), 10000000000);
    EXPECT_EQ(num("tenth")->valueTag, 1);
    // 16777217 is 2^24 + 1, the first whole number a 32-bit float cannot hold, and it stays a
    // double. 3.0 and 1e10, which is 9765625 times 2^10, fit a float exactly and become integers.
    EXPECT_EQ(num("odd")->valueTag, 1);
    // This is 2^53 + 1. Passing through a double would round it to 9007199254740992.
    EXPECT_EQ(num("huge")->int64Value(), 9007199254740993); // integers stay exact
    EXPECT_EQ(num("flag")->int64Value(), 1);
    // Inside the raw literal the escape is left for the JSON parser to decode, while here the
    // compiler does it; both must give the same UTF-8 bytes.
    EXPECT_EQ(static_cast<KaString*>(d->stringForKey(Str("s")))->getUtf8(), "t\u00e9xt");
    auto* nested = static_cast<KaDictionary*>(d->stringForKey(Str("nested")));
    ASSERT_STREQ(nested->className(), "KaDictionary");
    EXPECT_EQ(static_cast<KaNumber*>(nested->numberForKey(Str("x")))->int64Value(), 1);
    // Arrays and nulls get no pair at all, so a lookup cannot tell them from members that were
    // never there. The array also leaves a line in the log.
    EXPECT_EQ(d->findPair(Str("list")), nullptr);
    EXPECT_EQ(d->findPair(Str("none")), nullptr);
    EXPECT_TRUE(log.contains("-array"));
    // A null JSON value gives an empty dictionary, not a null pointer.
    EXPECT_EQ(autorelease(kaAlloc<KaDictionary>()->initWithNSDictionary(Json::Value()))->count(), 0);
}

TEST(KaDictionary, PlatformBridgeWritesNumbersAndStringsOnly) {
    KaDictionary* d = KaDictionary::create();
    // Too large for 32 bits, so a narrower integer on the way out would change it.
    d->setObjectforKey(KaNumber::createWithInt64(-9000000000), Str("i"));
    d->setObjectforKey(KaNumber::createWithDouble(2.5), Str("d"));
    d->setObjectforKey(Str("v"), Str("s"));
    d->setObjectforKey(KaDictionary::create(), Str("nested"));
    Json::Value out = d->getNSDictionary();
    EXPECT_TRUE(out["i"].isInt64());
    EXPECT_EQ(out["i"].asInt64(), -9000000000);
    EXPECT_DOUBLE_EQ(out["d"].asDouble(), 2.5);
    EXPECT_EQ(out["s"].asString(), "v");
    EXPECT_FALSE(out.isMember("nested"));
    // And back again.
    KaDictionary* back = autorelease(kaAlloc<KaDictionary>()->initWithNSDictionary(out));
    // Three and not four, because the nested dictionary was not written out.
    EXPECT_EQ(back->count(), 3);
    EXPECT_TRUE(back->numberForKey(Str("d"))->isEquals(KaNumber::createWithDouble(2.5)));
}

// "k32728" and "k261234" have the same 32-bit FNV-1a hash.
TEST(KaMap, KeepsDifferentKeysWithEqualHashes) {
    const char* a = "k32728";
    const char* b = "k261234";
    // The rest of the test means nothing unless the hashes really collide, so this is checked
    // first and stops the test if it fails.
    ASSERT_EQ(Str(a)->hash(), Str(b)->hash());

    KaMap<KaString, KaString>* map = KaMap<KaString, KaString>::create();
    map->map[Str(a)] = Str("first");
    map->map[Str(b)] = Str("second");
    map->map[Str(a)] = Str("first again"); // an equal text is the same key
    // Two entries after three assignments: the colliding key got its own, and the repeated text
    // reused the first.
    EXPECT_EQ(map->map.size(), 2u);
    EXPECT_EQ(map->map.find(Str(a))->second->getUtf8(), "first again");
    EXPECT_EQ(map->map.find(Str(b))->second->getUtf8(), "second");
    map->map.erase(Str(b));
    EXPECT_EQ(map->map.count(Str(b)), 0u);
    EXPECT_STREQ(map->className(), "kaContainerType");
}

} // namespace
