#pragma once
// KaDictionary: a retaining list of key/value pairs, newest first, looked up by the stored keys' isEquals.
// The platform dictionary here is a jsoncpp object (the form of user defaults and the cloud record).

#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaObject.h"

#include <json/value.h>

class KaString;
class KaNumber;

class KaDictionary : public KaObject {
public:
    struct KeyValuePair {
        KaObject* key;
        KaObject* value;
        KeyValuePair* next;     // older
        KeyValuePair* previous; // newer
    };

    static KaDictionary* create();
    static KaDictionary* allocAndAutorelease();
    static KaDictionary* dictionaryWithDictionary(const KaDictionary* other);

    KaDictionary* init() override;
    void dealloc() override;
    const char* className() const override { return "KaDictionary"; }

    virtual void addPair(KeyValuePair* pair);
    virtual void removePair(KeyValuePair* pair);
    virtual KeyValuePair* findPair(const KaObject* key) const;
    virtual KaDictionary* initWithObjectsforKeyscount(KaObject** objects, KaObject** keys, unsigned count);
    virtual KaDictionary* initWithObjectsforKeys(KaArray<KaObject>* objects, KaArray<KaObject>* keys);
    // Copies the other's pairs; the copy lists them in the reverse order.
    virtual KaDictionary* initWithDictionary(const KaDictionary* other);
    // list: count entries alternating object, key.
    virtual KaDictionary* initWithObjectsAndKeys(int count, KaObject* const* list);
    // Borrowed, as stored (no type check); null when missing.
    virtual KaObject* stringForKey(const KaObject* key) const;
    virtual KaObject* numberForKey(const KaObject* key) const;
    virtual int count() const;
    virtual void getObjectsandKeys(KaObject** objects, KaObject** keys) const;
    virtual bool isEqualToDictionary(const KaDictionary* other) const;
    virtual KaArray<KaObject>* allKeys() const;
    virtual KaArray<KaObject>* allKeysForObject(const KaObject* object) const;
    virtual KaArray<KaObject>* allValues() const;
    virtual KaDictionary* initWithCapacity(unsigned capacity);
    virtual void setObjectforKey(KaObject* object, KaObject* key);
    virtual void addEntriesFromDictionary(const KaDictionary* other);
    virtual void setDictionary(const KaDictionary* other);
    virtual void removeObjectForKey(const KaObject* key);
    virtual void removeAllObjects();
    virtual void removeObjectsForKeys(KaArray<KaObject>* keys);
    // Numbers and strings only (keys are KaStrings); any other value is left out.
    virtual Json::Value getNSDictionary() const;

    // Strings, numbers and nested objects; arrays are dropped with the log line "-array".
    KaDictionary* initWithNSDictionary(const Json::Value& d);
    // A number or a flag as it comes back from a dictionary made of it (getNSDictionary after
    // initWithNSDictionary): an integer, or a real that is not integral. Needs no object: any thread.
    static Json::Value storedNumber(const Json::Value& v);

    KeyValuePair* head = nullptr;
    KeyValuePair* tail = nullptr;
    int pairCount = 0;
};
