/*
 * Maps object keys to object values in a doubly linked list, newest pair at the head, searched
 * linearly with the keys' isEquals. Each pair owns one count of its key and one of its value if
 * there is one; removePair gives them back. setObjectforKey keeps keys distinct by removing the
 * old pair before adding the new, while addNewPair skips that search and relies on the caller to
 * know the key is absent. The platform form is a JSON object, read by initWithNSDictionary and
 * written by getNSDictionary.
 */
#include "kaframework/ios/KaDictionary.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A pair whose key the dictionary does not hold yet, as setObjectforKey adds it.
void addNewPair(KaDictionary* d, KaObject* object, KaObject* key) {
    // addPair only links, so the counts the pair will own are taken here. A key already present
    // would leave two pairs, with the older one hidden behind the newer.
    retain(key);
    if (object) {
        retain(object);
    }
    d->addPair(new KaDictionary::KeyValuePair{key, object, nullptr, nullptr});
}

} // namespace

KaDictionary* KaDictionary::create() {
    return autorelease(kaAlloc<KaDictionary>()->init());
}

KaDictionary* KaDictionary::allocAndAutorelease() {
    return kaAllocAndAutorelease<KaDictionary>();
}

KaDictionary* KaDictionary::dictionaryWithDictionary(const KaDictionary* other) {
    return autorelease(kaAlloc<KaDictionary>()->initWithDictionary(other));
}

// There is nothing to set up, and pairs already held are kept: init does not empty a dictionary.
KaDictionary* KaDictionary::init() {
    return this;
}

// The capacity is ignored, since a linked list reserves no room.
KaDictionary* KaDictionary::initWithCapacity(unsigned) {
    return this;
}

void KaDictionary::dealloc() {
    removeAllObjects();
    KaObject::dealloc();
}

// Links the pair at the head and takes over the counts the caller already holds on its key and
// value. It does not look for a duplicate key. The first pair becomes the tail as well.
void KaDictionary::addPair(KeyValuePair* pair) {
    pair->previous = nullptr;
    pair->next = head;
    if (head) {
        head->previous = pair;
    } else {
        tail = pair;
    }
    head = pair;
    ++pairCount;
}

void KaDictionary::removePair(KeyValuePair* pair) {
    if (pair->previous) {
        pair->previous->next = pair->next;
    } else {
        head = pair->next;
    }
    if (pair->next) {
        pair->next->previous = pair->previous;
    } else {
        tail = pair->previous;
    }
    --pairCount;
    // Copied out because the pair is deleted before its key and value are released.
    KaObject* key = pair->key;
    KaObject* value = pair->value;
    delete pair;
    // Unlinked first: a dealloc run by these releases sees a consistent list.
    release(key);
    if (value) {
        release(value);
    }
}

// Takes time proportional to the number of pairs. The stored key's isEquals decides, so an equal
// key matches even if it is another object. The pair returned still belongs to the list.
KaDictionary::KeyValuePair* KaDictionary::findPair(const KaObject* key) const {
    for (KeyValuePair* p = head; p; p = p->next) {
        if (p->key->isEquals(key)) {
            return p;
        }
    }
    return nullptr;
}

// Goes through setObjectforKey, so when a key occurs twice the later object wins.
KaDictionary* KaDictionary::initWithObjectsforKeyscount(KaObject** objects, KaObject** keys, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        setObjectforKey(objects[i], keys[i]);
    }
    return this;
}

// Walks the slots of objects, so keys must have at least as many.
KaDictionary* KaDictionary::initWithObjectsforKeys(KaArray<KaObject>* objects, KaArray<KaObject>* keys) {
    for (int i = 0; i <= objects->lastIndex; ++i) {
        setObjectforKey(objects->items[i], keys->items[i]);
    }
    return this;
}

KaDictionary* KaDictionary::initWithDictionary(const KaDictionary* other) {
    std::vector<KaObject*> objects(other->count());
    std::vector<KaObject*> keys(other->count());
    // These pointers are borrowed from other; the counts are taken as each pair is added. The
    // arrays run from head to tail and each pair is added at the head, so the copy lists its pairs
    // in reverse order: B, A becomes A, B.
    other->getObjectsandKeys(objects.data(), keys.data());
    if (pairCount != 0) {
        return initWithObjectsforKeyscount(objects.data(), keys.data(), static_cast<unsigned>(objects.size()));
    }
    // The other's keys are distinct already: no look for an older pair, which made a copy of a large record (the
    // cloud's, thousands of entries) take seconds.
    for (size_t i = 0; i < keys.size(); ++i) {
        addNewPair(this, objects[i], keys[i]);
    }
    return this;
}

// The list alternates object then key, and n counts entries, not pairs. An unpaired last entry is
// ignored: n = 5 stores the pairs at 0 and 2.
KaDictionary* KaDictionary::initWithObjectsAndKeys(int n, KaObject* const* list) {
    for (int i = 0; i + 1 < n; i += 2) {
        setObjectforKey(list[i], list[i + 1]);
    }
    return this;
}

// Returns the value whatever its class, borrowed from the dictionary. Null means either a missing
// key or a key stored with a null value, and callers must check the type before casting.
KaObject* KaDictionary::stringForKey(const KaObject* key) const {
    KeyValuePair* p = findPair(key);
    return p ? p->value : nullptr;
}

KaObject* KaDictionary::numberForKey(const KaObject* key) const {
    return stringForKey(key);
}

int KaDictionary::count() const {
    return pairCount;
}

// Both buffers need room for count() entries. The pointers are written without a retain, and index
// i of one belongs to index i of the other.
void KaDictionary::getObjectsandKeys(KaObject** objects, KaObject** keys) const {
    int i = 0;
    for (KeyValuePair* p = head; p; p = p->next, ++i) {
        objects[i] = p->value;
        keys[i] = p->key;
    }
}

// With equal counts and distinct keys, finding every key of this dictionary in other is enough; no
// second pass is needed. Order does not matter. A null value in other makes the two unequal.
bool KaDictionary::isEqualToDictionary(const KaDictionary* other) const {
    if (count() != other->count()) {
        return false;
    }
    for (KeyValuePair* p = head; p; p = p->next) {
        KeyValuePair* theirs = other->findPair(p->key);
        if (!theirs || !theirs->value || !theirs->value->isEquals(p->value)) {
            return false;
        }
    }
    return true;
}

// The array retains the keys, so it stays usable while the caller removes those pairs from the
// dictionary.
KaArray<KaObject>* KaDictionary::allKeys() const {
    auto* keys = KaArray<KaObject>::create();
    for (KeyValuePair* p = head; p; p = p->next) {
        keys->addObject(p->key);
    }
    return keys;
}

KaArray<KaObject>* KaDictionary::allKeysForObject(const KaObject* object) const {
    auto* keys = KaArray<KaObject>::create();
    for (KeyValuePair* p = head; p; p = p->next) {
        if (object->isEquals(p->value)) {
            keys->addObject(p->key);
        }
    }
    return keys;
}

// A null value takes an empty slot, which keeps the indexes in step with allKeys.
KaArray<KaObject>* KaDictionary::allValues() const {
    auto* values = KaArray<KaObject>::create();
    for (KeyValuePair* p = head; p; p = p->next) {
        values->addObject(p->value);
    }
    return values;
}

void KaDictionary::setObjectforKey(KaObject* object, KaObject* key) {
    // Retained before the old pair goes: the new key or value may be owned only by that pair.
    retain(key);
    if (object) {
        retain(object);
    }
    // Replacing drops the old key object too, and the pair moves to the head.
    removeObjectForKey(key);
    addPair(new KeyValuePair{key, object, nullptr, nullptr});
}

void KaDictionary::addEntriesFromDictionary(const KaDictionary* other) {
    for (KeyValuePair* p = other->head; p; p = p->next) {
        setObjectforKey(p->value, p->key);
    }
}

void KaDictionary::setDictionary(const KaDictionary* other) {
    // Without this return, removeAllObjects would empty the source before it is copied.
    if (other == this) {
        return;
    }
    removeAllObjects();
    addEntriesFromDictionary(other);
}

void KaDictionary::removeObjectForKey(const KaObject* key) {
    if (KeyValuePair* p = findPair(key)) {
        removePair(p);
    }
}

void KaDictionary::removeAllObjects() {
    // The head is read afresh each round, because a dealloc run by removePair may itself change
    // the list.
    while (head) {
        removePair(head);
    }
}

void KaDictionary::removeObjectsForKeys(KaArray<KaObject>* keys) {
    for (int i = 0; i <= keys->lastIndex; ++i) {
        if (keys->items[i]) {
            removeObjectForKey(keys->items[i]);
        }
    }
}

// Writes only string keys whose value is a KaNumber or KaString. Other pairs are left out, nested
// dictionaries included, so this does not restore everything initWithNSDictionary can read.
Json::Value KaDictionary::getNSDictionary() const {
    Json::Value out(Json::objectValue);
    for (KeyValuePair* p = head; p; p = p->next) {
        if (!p->value || p->key->valueTag != VALUE_TAG_STRING) {
            continue;
        }
        std::string key = static_cast<const KaString*>(p->key)->getUtf8();
        const char* kind = p->value->className();
        // The exact class name is what justifies the static_cast below; an object reporting
        // another name is skipped.
        if (std::strcmp(kind, "KaNumber") == 0) {
            auto* n = static_cast<const KaNumber*>(p->value);
            out[key] = n->isDouble() ? Json::Value(n->doubleValue()) : Json::Value(Json::Int64(n->int64Value()));
        } else if (std::strcmp(kind, "KaString") == 0) {
            out[key] = static_cast<const KaString*>(p->value)->getUtf8();
        }
    }
    return out;
}

// Reduces a number or boolean to a signed 64-bit integer or a double. 3.0 equals its
// single-precision ceiling and becomes the integer 3, while 2.5 is compared with 3 and stays real.
// 16777217.0 stays real as well, because as a float it rounds to 16777216.
Json::Value KaDictionary::storedNumber(const Json::Value& v) {
    // Integers stay exact; only a real number goes through the single-precision integral test.
    if (v.isBool()) {
        return Json::Value(Json::Int64(v.asBool() ? 1 : 0));
    }
    if (v.type() == Json::intValue) {
        return Json::Value(v.asInt64());
    }
    if (v.type() == Json::uintValue) {
        // An unsigned value above the signed 64-bit range, such as 9223372036854775808, is kept as
        // a double.
        return v.isInt64() ? Json::Value(v.asInt64()) : Json::Value(v.asDouble());
    }
    double x = v.asDouble();
    if (x == static_cast<double>(std::ceil(static_cast<float>(x)))) {
        return Json::Value(Json::Int64(kaTruncateToInt64(x)));
    }
    return Json::Value(x);
}

namespace {

KaNumber* numberFromPlatform(const Json::Value& v) {
    // storedNumber answers only a real or a signed integer, so testing for the real type settles
    // which number to create.
    const Json::Value stored = KaDictionary::storedNumber(v);
    return stored.type() == Json::realValue ? KaNumber::createWithDouble(stored.asDouble())
                                            : KaNumber::createWithInt64(stored.asInt64());
}

} // namespace

// Anything but a JSON object leaves the dictionary unchanged. Nested objects are converted
// recursively; arrays are skipped with a warning and nulls silently, so their names get no entry.
// jsoncpp lists names in sorted order and each pair goes to the head, so a fresh dictionary runs
// from the last name to the first.
KaDictionary* KaDictionary::initWithNSDictionary(const Json::Value& d) {
    if (!d.isObject()) {
        return this;
    }
    // A JSON object's names are distinct: into an empty dictionary each pair goes in without a look for an older one.
    const bool fresh = pairCount == 0;
    for (const std::string& name : d.getMemberNames()) {
        const Json::Value& v = d[name];
        KaObject* value = nullptr;
        if (v.isString()) {
            const std::string& text = v.asString();
            value = KaString::createWithUtf8(text.data(), static_cast<int>(text.size()));
        } else if (v.isNumeric() || v.isBool()) {
            value = numberFromPlatform(v);
        } else if (v.isObject()) {
            // Autoreleased here and retained by the pair, so the nested dictionary outlives the
            // drain.
            value = autorelease(kaAlloc<KaDictionary>()->initWithNSDictionary(v));
        } else if (v.isArray()) {
            KaLog::warning("-array");
            continue;
        } else {
            continue;
        }
        KaString* key = KaString::createWithUtf8(name.data(), static_cast<int>(name.size()));
        if (fresh) {
            addNewPair(this, value, key);
        } else {
            setObjectforKey(value, key);
        }
    }
    return this;
}
