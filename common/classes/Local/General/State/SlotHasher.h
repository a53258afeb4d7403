#pragma once
// The stardust and hint balances kept in the cloud record so that the player gets them back after
// reinstalling on the same device. A balance sits under a key that digests the value's key with the device
// identifier, beside a companion that digests the balance, so a record written on another device finds
// nothing here and an edited balance is ignored. Seven purchase counters travel with them in plain entries.

#include <memory>
#include <string>

class KaDictionary;
class KaString;

class SlotHasher {
public:
    virtual ~SlotHasher() = default;
    // Every result is a new autoreleased KaString.
    virtual KaString* createHashedValue(int value) = 0;
    virtual KaString* createKey(KaString* text) = 0;
    virtual KaString* createKey(const std::string& text) = 0;
    virtual KaString* createHashKey(KaString* text) = 0;
    virtual KaString* createHashKey(const std::string& text) = 0;
};

// MD5 digests (32 lower-case hexadecimal digits) of the texts joined with the seed; the companion key adds a
// fixed word (a setting, IntegritySettings::consumablesSuffix).
class DefaultSlotHasher : public SlotHasher {
public:
    // The seed is retained; a null seed is taken as the empty text.
    explicit DefaultSlotHasher(KaString* seed);
    ~DefaultSlotHasher() override;
    DefaultSlotHasher(const DefaultSlotHasher&) = delete;
    DefaultSlotHasher& operator=(const DefaultSlotHasher&) = delete;

    KaString* createHashedValue(int value) override;
    KaString* createKey(KaString* text) override;
    KaString* createKey(const std::string& text) override;
    KaString* createHashKey(KaString* text) override;
    KaString* createHashKey(const std::string& text) override;

private:
    KaString* seed_;
};

// Takes the balances back from a cloud record; owned by the cloud accessor.
class BrixConsumablesSlot {
public:
    explicit BrixConsumablesSlot(std::unique_ptr<SlotHasher> hasher);

    // For stardust, then hints: a balance whose companion matches is taken when no currency of that kind was
    // used in this installation and it is larger than the local one (the larger balance is kept, so a local
    // balance that grew meanwhile is never lost); its counters then take the larger of the two values.
    void tryToApplyLocal(KaDictionary* cloud);
    // Autoreleased: the balance entries (hints, then stardust) and the seven counters, as written to the cloud.
    KaDictionary* createEntries();

    SlotHasher* getHasher() const { return hasher.get(); }

    std::unique_ptr<SlotHasher> hasher;
};
