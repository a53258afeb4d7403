#pragma once
// The cloud data slots: each mirrors one group of local values into the cloud record. A slot reads its group
// into record entries (getLocalData), decides each entry from a local and a cloud entry (merge) and writes
// decided entries back (applyToLocal). The rules never move progress backwards: flags are joined, counters and
// statuses take the larger value, lists the union, percentages the larger, the first-install date the earlier.
// Entries are integer or double KaNumbers and KaStrings; a double is taken where an integer is expected
// (truncated toward zero). The dictionaries answered are new and autoreleased. Main thread only.

#include <memory>

class KaDictionary;

class BrixCloudDataSlot {
public:
    virtual ~BrixCloudDataSlot() = default;
    virtual KaDictionary* getLocalData() const = 0;
    virtual void applyToLocal(KaDictionary* merged) = 0;
    virtual KaDictionary* merge(KaDictionary* local, KaDictionary* cloud) const = 0;
};

// Level statuses of every level of the built-in table; applying also raises the furthest completed level.
class BrixProgressSlot : public BrixCloudDataSlot {
public:
    KaDictionary* getLocalData() const override;
    void applyToLocal(KaDictionary* merged) override;
    KaDictionary* merge(KaDictionary* local, KaDictionary* cloud) const override;
};

class BrixPackStatusSlot : public BrixCloudDataSlot {
public:
    KaDictionary* getLocalData() const override;
    void applyToLocal(KaDictionary* merged) override;
    KaDictionary* merge(KaDictionary* local, KaDictionary* cloud) const override;
};

class BrixTutorialsSlot : public BrixCloudDataSlot {
public:
    KaDictionary* getLocalData() const override;
    void applyToLocal(KaDictionary* merged) override;
    KaDictionary* merge(KaDictionary* local, KaDictionary* cloud) const override;
};

// Applying also sends the stored achievements to Game Center again.
class BrixAchievementsSlot : public BrixCloudDataSlot {
public:
    KaDictionary* getLocalData() const override;
    void applyToLocal(KaDictionary* merged) override;
    KaDictionary* merge(KaDictionary* local, KaDictionary* cloud) const override;
};

class BrixVideoplayerSlot : public BrixCloudDataSlot {
public:
    KaDictionary* getLocalData() const override;
    void applyToLocal(KaDictionary* merged) override;
    KaDictionary* merge(KaDictionary* local, KaDictionary* cloud) const override;
};

class BrixSponsorshipSlot : public BrixCloudDataSlot {
public:
    KaDictionary* getLocalData() const override;
    void applyToLocal(KaDictionary* merged) override;
    KaDictionary* merge(KaDictionary* local, KaDictionary* cloud) const override;
};

class BrixBossDataSlot : public BrixCloudDataSlot {
public:
    KaDictionary* getLocalData() const override;
    void applyToLocal(KaDictionary* merged) override;
    KaDictionary* merge(KaDictionary* local, KaDictionary* cloud) const override;
};

// Counters take the larger value; the earliest valid first-install date wins together with the install
// attribution and first version that belong to it. A cloud date that is no valid date is not taken, and an
// entry the merge did not decide leaves its local value alone.
class BrixAnalyticsSlot : public BrixCloudDataSlot {
public:
    KaDictionary* getLocalData() const override;
    void applyToLocal(KaDictionary* merged) override;
    KaDictionary* merge(KaDictionary* local, KaDictionary* cloud) const override;

    // The date the merge starts from when neither side has one: today, local time. Tests fix it.
    static void setToday(int day, int month, int year);
    static void useSystemToday();
};
