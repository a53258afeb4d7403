#include "common/classes/Local/General/State/SecureProps.h"
#include "common/classes/Local/General/State/CommonProps.h"
#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/Keychain.h"
#include "tests/common/classes/Local/General/State/PlayerDataFixture.h"
#include "tests/kaframework/core/platform/DamagedFiles.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/kaframework/core/platform/FileText.h"
#include "tests/support/LogCapture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

using namespace brixtest;

namespace {

// Counts the saves the store is asked for.
class SaveCountingPreferences : public BrixPreferences {
public:
    void savePreferences() override {
        ++saves;
        BrixPreferences::savePreferences();
    }
    int saves = 0;
};

// The files kept aside by failed checks.
std::vector<std::string> keptRecords() {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(homePath("rejected").c_str())) {
        while (struct dirent* e = ::readdir(dir)) {
            if (e->d_name[0] != '.') {
                names.push_back(homePath("rejected") + "/" + e->d_name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

// Rewrites the stored signature over a list of (name, type) entries, with a digest that matches the values
// as they are stored: a record another build could have written.
void signAs(Preferences* p, const std::vector<std::pair<std::string, std::string>>& entries) {
    HasherV2 hasher;
    std::string list;
    for (const auto& [name, type] : entries) {
        list += (list.empty() ? "" : ",") + name + "~" + type;
        std::string value =
            type == "int" ? std::to_string(p->getIntForKey(key(name)))
                          : (p->getStringForKey(key(name)) ? p->getStringForKey(key(name))->getUtf8() : std::string());
        hasher.addProp(name, value);
    }
    SecureProps::SS_SIGNED_KEYS.set(list);
    SecureProps::SS_COMMON_HASH.set(hasher.computeHash());
    p->savePreferences();
}

std::vector<std::pair<std::string, std::string>> registeredEntries() {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& [id, prop] : SecureProps::registry()) {
        entries.push_back({id, prop->getTypeName()});
    }
    return entries;
}

class SecurePropsTest : public PlayerDataTest {
protected:
    // A record with stardust, hints and a level status, saved; the keychain's bytes it is signed with.
    std::string keepARecord() {
        open();
        SecureProps::SS_STARDUST.set(500);
        SecureProps::SS_HINTS.set(7);
        StateHelper::setLevelStatus(0, 2, 0b01011);
        prefs->savePreferences();
        close();
        const std::string kept = brixtest::readFile(KaNative::Keychain::path());
        EXPECT_FALSE(kept.empty());
        return kept;
    }
    // A new start finds that record's values, read-only or not.
    void relaunchAndFindTheRecord(bool readOnly) {
        relaunch();
        EXPECT_EQ(readOnly, SecureProps::isReadOnly());
        EXPECT_EQ(500, SecureProps::SS_STARDUST.get());
        EXPECT_EQ(7, SecureProps::SS_HINTS.get());
        EXPECT_EQ(0b01011, StateHelper::getLevelStatus(0, 2));
    }
    // With the keychain spoilt: a read-only start that keeps the record, its write dropped, nothing reset or kept
    // aside, the log saying what is wrong; then, with the kept keychain back, a start with the record intact.
    void findTheRecordReadOnlyAndPutBack(const std::string& keptKeychain, const std::string& said) {
        {
            LogCapture log;
            relaunchAndFindTheRecord(true);
            SecureProps::SS_STARDUST.set(600);
            prefs->savePreferences();
            EXPECT_EQ(500, SecureProps::SS_STARDUST.get());
            EXPECT_TRUE(keptRecords().empty());
            EXPECT_TRUE(log.contains(said));
            EXPECT_TRUE(log.contains("are read-only this run"));
            EXPECT_FALSE(log.contains("moved it to"));
        }
        std::ofstream(KaNative::Keychain::path(), std::ios::trunc) << keptKeychain;
        relaunchAndFindTheRecord(false);
        EXPECT_TRUE(SecureProps::assertValidness());
        close();
    }
};

} // namespace

TEST_F(SecurePropsTest, AFreshStoreIsSignedByTheFirstSecureReadWithNothingKeptAside) {
    // A plain store: no first-run code has run.
    Preferences* plain = kaAlloc<Preferences>()->init();
    LogCapture log;
    EXPECT_EQ(0, SecureProps::SS_STARDUST.get());
    EXPECT_EQ("", SecureProps::SS_BOWL_REWARD_TYPE.get());
    EXPECT_EQ(1, SecureProps::SS_FORMAT_VERSION.get());
    EXPECT_EQ(1, SecureProps::SS_CHANGE_COUNT.get());
    EXPECT_EQ(32u, SecureProps::SS_COMMON_HASH.get().size());
    std::string list = SecureProps::SS_SIGNED_KEYS.get();
    EXPECT_EQ(0u, list.find("SS_BOWL_REWARD_AMOUNT~int,SS_BOWL_REWARD_TYPE~string,SS_CONFIG_VERSION~int"));
    EXPECT_NE(std::string::npos, list.find("SS_TIMER_SATIETY~string,SS_TIMER_SATIETY_ADS~string,SS_TIMER_SERVER_TIME"));
    EXPECT_EQ(list.size() - std::string("SS_TIMER_SYSTEM_TIME~int").size(), list.rfind("SS_TIMER_SYSTEM_TIME~int"));
    EXPECT_TRUE(keptRecords().empty());
    EXPECT_FALSE(log.contains("failed their check"));
    release(plain);
}

TEST_F(SecurePropsTest, EverySignedWriteCountsAndChangesTheDigestAndReachesTheFile) {
    open();
    int count = SecureProps::SS_CHANGE_COUNT.get();
    SecureProps::SS_STARDUST.set(40);
    std::string first = SecureProps::SS_COMMON_HASH.get();
    SecureProps::SS_STARDUST.set(40);
    EXPECT_EQ(count + 2, SecureProps::SS_CHANGE_COUNT.get());
    EXPECT_NE(first, SecureProps::SS_COMMON_HASH.get());
    EXPECT_EQ(40, storedDefaults().integerForKey("SS_STARDUST"));
    relaunch();
    EXPECT_EQ(40, SecureProps::SS_STARDUST.get());
    EXPECT_TRUE(SecureProps::assertValidness());
}

TEST_F(SecurePropsTest, AnEditedValueResetsEveryValueAfterKeepingTheOldRecordAside) {
    open();
    SecureProps::SS_STARDUST.set(120);
    SecureProps::SS_HINTS.set(3);
    SecureProps::SS_STORE_PENDING_INAPP.set("dust.pack.2");
    CommonProps::COMMON_CURRENT_PAID_HARD.set(100);
    CommonProps::COMMON_SESSION_NUMBER.set(9);
    prefs->savePreferences();
    close();
    {
        // Someone edits the file.
        KaNative::UserDefaults file(homePath(KaNative::UserDefaults::FILE_NAME));
        file.setInteger(99999, "SS_STARDUST");
        file.synchronize();
    }
    forgetProcessState();
    LogCapture log;
    open();
    EXPECT_EQ(0, SecureProps::SS_HINTS.get());
    EXPECT_EQ(0, SecureProps::SS_STARDUST.get());
    EXPECT_EQ("", SecureProps::SS_STORE_PENDING_INAPP.get());
    EXPECT_EQ(1, SecureProps::SS_CHANGE_COUNT.get());
    // Plain values are not part of the record.
    EXPECT_EQ(9, CommonProps::COMMON_SESSION_NUMBER.get());

    std::vector<std::string> kept = keptRecords();
    ASSERT_EQ(1u, kept.size());
    Json::Value old;
    ASSERT_EQ(KaNative::JsonFile::Status::Ok, KaNative::JsonFile::read(kept[0], old));
    EXPECT_EQ(99999, old["values"]["SS_STARDUST"].asInt());
    EXPECT_EQ(3, old["values"]["SS_HINTS"].asInt());
    EXPECT_EQ("dust.pack.2", old["values"]["SS_STORE_PENDING_INAPP"].asString());
    EXPECT_EQ(100, old["COMMON_CURRENT_PAID_HARD"].asInt());
    EXPECT_EQ("the digest differs", old["reason"].asString());
    // The paid part is named in the log, never wiped silently.
    EXPECT_TRUE(log.contains("99999 stardust (100 of it paid) and 3 hints, is kept in " + kept[0]));
}

// A record signed on another device: the keychain here holds another identifier, the digest differs, the record is
// reset and kept aside.
TEST_F(SecurePropsTest, ARecordFromAnotherDeviceIsResetAndKeptAside) {
    keepARecord();
    becomeAnotherDevice();
    LogCapture log;
    relaunch();
    EXPECT_FALSE(SecureProps::isReadOnly());
    EXPECT_EQ(0, SecureProps::SS_STARDUST.get());
    EXPECT_EQ(1u, keptRecords().size());
}

// A keychain without the identifier (the file gone, or holding other items only) is no sign of another device: the
// file may come back from a backup. No new identifier is made over the record: the run is read-only and keeps
// every value, the log says what is missing; with the file back, the record is intact.
TEST_F(SecurePropsTest, AMissingKeychainOrIdentifierLeavesASignedRecordReadOnlyAndWhole) {
    const std::string kept = keepARecord();
    const std::string keychain = KaNative::Keychain::path();
    for (bool fileExists : {false, true}) {
        SCOPED_TRACE(fileExists ? "a keychain without the identifier" : "no keychain");
        ASSERT_EQ(0, ::unlink(keychain.c_str()));
        if (fileExists) {
            std::ofstream(keychain) << "{\"another.item\": \"seed\"}";
        }
        findTheRecordReadOnlyAndPutBack(kept, keychain + (fileExists ? " holds no device identifier" : " is missing"));
    }
}

// A keychain that cannot be read (a folder in its place) hides the identifier the record is signed with: the
// record is neither checked nor signed with another one. Its values read as stored, nothing is reset or kept
// aside, writes are dropped, the log says why once; with the keychain back, the record is intact.
TEST_F(SecurePropsTest, AnUnreadableKeychainLeavesTheRecordReadOnlyForTheRun) {
    const std::string kept = keepARecord();
    const std::string keychain = KaNative::Keychain::path();
    ASSERT_EQ(0, ::unlink(keychain.c_str()));
    ASSERT_EQ(0, ::mkdir(keychain.c_str(), 0700));

    {
        LogCapture log;
        relaunchAndFindTheRecord(true);
        SecureProps::SS_STARDUST.set(600);
        bool ran = false;
        SecureProps::batchUpdate([&ran] { ran = true; });
        SecureProps::resetAll();
        StateHelper::setLevelStatus(0, 2, 0b11011);
        prefs->savePreferences();
        EXPECT_FALSE(ran);
        EXPECT_EQ(500, SecureProps::SS_STARDUST.get());
        EXPECT_EQ(0b01011, StateHelper::getLevelStatus(0, 2));
        EXPECT_TRUE(keptRecords().empty());
        const std::vector<std::string> lines = log.lines();
        EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.find("are read-only this run") != l.npos; }));
        EXPECT_TRUE(log.contains(keychain + " cannot be read"));
    }

    ASSERT_EQ(0, ::rmdir(keychain.c_str()));
    std::ofstream(keychain) << kept;
    relaunch();
    EXPECT_FALSE(SecureProps::isReadOnly());
    EXPECT_TRUE(SecureProps::assertValidness());
    EXPECT_EQ(500, SecureProps::SS_STARDUST.get());
    EXPECT_EQ(7, SecureProps::SS_HINTS.get());
    EXPECT_EQ(0b01011, StateHelper::getLevelStatus(0, 2));
    EXPECT_TRUE(keptRecords().empty());
}

// A damaged keychain (not JSON, empty, over its bound, no object) lost the identifier the record is signed with: it is
// treated as an unreadable one. No new identifier is made over the record: the run is read-only, every star, hint and
// stardust stays, nothing is reset or kept aside; with a good copy of the file back, the record is intact.
TEST_F(SecurePropsTest, ADamagedKeychainLeavesASignedRecordReadOnlyAndWhole) {
    const std::string kept = keepARecord();
    const std::string keychain = KaNative::Keychain::path();
    for (const FileDamage& damage : fileDamages()) {
        SCOPED_TRACE(damage.name);
        damage.make(keychain);
        findTheRecordReadOnlyAndPutBack(kept, keychain + " is damaged");
    }
}

// A damaged preferences file is moved aside and the store goes back to the previous generation the last save
// kept: the record verifies, every star, hint and stardust is there, and the first-run grant is not paid again.
TEST_F(SecurePropsTest, ADamagedPreferencesFileGoesBackToThePreviousGeneration) {
    const std::string damages[] = {"{\"COMMON_EXIST\": tr", ""};
    for (const std::string& damage : damages) {
        SCOPED_TRACE("damaged as \"" + damage + "\"");
        relaunch();
        SecureProps::SS_INITIAL_VALUES.set(0);
        SecureProps::SS_STARDUST.set(500);
        SecureProps::SS_HINTS.set(7);
        StateHelper::setLevelStatus(0, 2, 0b01011);
        prefs->savePreferences();
        // A later save: the one before it is the previous generation.
        CommonProps::COMMON_SESSION_NUMBER.set(3);
        prefs->savePreferences();
        close();
        const std::string path = homePath(KaNative::UserDefaults::FILE_NAME);
        std::ofstream(path, std::ios::trunc) << damage;

        LogCapture log;
        relaunch();
        EXPECT_TRUE(SecureProps::assertValidness());
        EXPECT_EQ(500, SecureProps::SS_STARDUST.get());
        EXPECT_EQ(7, SecureProps::SS_HINTS.get());
        EXPECT_EQ(0b01011, StateHelper::getLevelStatus(0, 2));
        EXPECT_EQ(0, SecureProps::SS_INITIAL_VALUES.get());
        EXPECT_TRUE(keptRecords().empty());
        EXPECT_TRUE(log.contains("going back to its previous generation"));
        EXPECT_TRUE(log.contains("Preferences taken from the previous generation"));
        // The file is whole again at the next save.
        prefs->savePreferences();
        EXPECT_EQ(500, storedDefaults().integerForKey("SS_STARDUST"));
        // The next case starts from a fresh install.
        close();
        ::unlink(path.c_str());
        ::unlink((path + KaNative::UserDefaults::PREVIOUS_SUFFIX).c_str());
    }
}

TEST_F(SecurePropsTest, StoredRecordFormsAreJudgedByTheirListTypesVersionAndDigest) {
    struct Case {
        const char* name;
        std::function<void(Preferences*)> write;
        bool valid;
        int timerSystemTime; // after the check; 5 was stored
        int potions;         // after the check; 4 was stored
    };
    auto without = [](const std::string& dropped) {
        auto entries = registeredEntries();
        std::erase_if(entries, [&](const auto& e) { return e.first == dropped; });
        return entries;
    };
    const Case cases[] = {
        {"an intact record", [](Preferences*) {}, true, 5, 4},
        // A value added in a newer build: the check passes and only that value starts from zero.
        {"a registered key missing from the list", [&](Preferences* p) { signAs(p, without("SS_TIMER_SYSTEM_TIME")); },
         true, 0, 4},
        // A key this build does not know still enters the digest.
        {"an unregistered key in the list",
         [](Preferences* p) {
             p->setIntForKey(77, key("SS_RETIRED"), false);
             auto entries = registeredEntries();
             entries.push_back({"SS_RETIRED", "int"});
             signAs(p, entries);
         },
         true, 5, 4},
        {"a string value listed as an int",
         [](Preferences* p) {
             auto entries = registeredEntries();
             for (auto& e : entries) {
                 if (e.first == "SS_BOWL_REWARD_TYPE") {
                     e.second = "int";
                 }
             }
             signAs(p, entries);
         },
         false, 0, 0},
        {"an unknown type",
         [](Preferences* p) {
             signAs(p, {{"SS_POTIONS", "float"}});
         },
         false, 0, 0},
        {"an entry without a type",
         [](Preferences* p) {
             signAs(p, {{"SS_POTIONS", ""}});
         },
         false, 0, 0},
        {"format version 2",
         [](Preferences* p) {
             SecureProps::SS_FORMAT_VERSION.set(2);
             p->savePreferences();
         },
         false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reinstall();
        SecureProps::SS_TIMER_SYSTEM_TIME.set(5);
        SecureProps::SS_POTIONS.set(4);
        c.write(prefs);
        LogCapture log;
        relaunch();
        EXPECT_EQ(c.valid, SecureProps::assertValidness());
        EXPECT_EQ(c.timerSystemTime, SecureProps::SS_TIMER_SYSTEM_TIME.get());
        EXPECT_EQ(c.potions, SecureProps::SS_POTIONS.get());
        // Whatever it was, after the next signing the record is whole and lists this build's keys.
        SecureProps::computeAndStoreHash();
        relaunch();
        EXPECT_TRUE(SecureProps::assertValidness());
        std::string list = SecureProps::SS_SIGNED_KEYS.get();
        EXPECT_NE(std::string::npos, list.find("SS_TIMER_SYSTEM_TIME~int"));
        EXPECT_EQ(std::string::npos, list.find("SS_RETIRED"));
    }
}

TEST_F(SecurePropsTest, ABatchChecksOnceAndSignsAndSavesOnce) {
    auto* counting = kaAlloc<SaveCountingPreferences>();
    prefs = counting->init();
    int count = SecureProps::SS_CHANGE_COUNT.get();
    counting->saves = 0;
    SecureProps::batchUpdate([] {
        SecureProps::SS_TIMER_SERVER_TIME.set(1000);
        SecureProps::SS_TIMER_STEADY_TIME.set(20);
        SecureProps::SS_TIMER_SYSTEM_TIME.set(3000);
        EXPECT_TRUE(SecureProps::isBatchActive());
    });
    EXPECT_FALSE(SecureProps::isBatchActive());
    EXPECT_EQ(count + 1, SecureProps::SS_CHANGE_COUNT.get());
    EXPECT_EQ(1, counting->saves);
    EXPECT_EQ(3000, storedDefaults().integerForKey("SS_TIMER_SYSTEM_TIME"));
}

TEST_F(SecurePropsTest, ABatchOverAFailedCheckWritesNothing) {
    open();
    SecureProps::SS_HINTS.set(5);
    SecureProps::SS_COMMON_HASH.set("00000000000000000000000000000000");
    LogCapture log;
    bool ran = false;
    SecureProps::batchUpdate([&] {
        ran = true;
        SecureProps::SS_HINTS.set(9);
    });
    EXPECT_FALSE(ran);
    EXPECT_EQ(0, SecureProps::SS_HINTS.get());
    EXPECT_TRUE(SecureProps::assertValidness());
}

TEST_F(SecurePropsTest, NestedBatchesKeepOneCorrectSignature) {
    open();
    int count = SecureProps::SS_CHANGE_COUNT.get();
    SecureProps::batchUpdate([] {
        SecureProps::SS_STARDUST.set(10);
        // An inner batch must neither check the outer one's unsigned writes nor end it.
        SecureProps::batchUpdate([] { SecureProps::SS_HINTS.set(2); });
        EXPECT_TRUE(SecureProps::isBatchActive());
        SecureProps::SS_POTIONS.set(3);
    });
    EXPECT_EQ(count + 1, SecureProps::SS_CHANGE_COUNT.get());
    relaunch();
    EXPECT_TRUE(SecureProps::assertValidness());
    EXPECT_EQ(10, SecureProps::SS_STARDUST.get());
    EXPECT_EQ(2, SecureProps::SS_HINTS.get());
    EXPECT_EQ(3, SecureProps::SS_POTIONS.get());
}

TEST_F(SecurePropsTest, ASaveAskedForInsideABatchWaitsForTheBatchsSignature) {
    open();
    SecureProps::SS_STARDUST.set(1);
    SecureProps::batchUpdate([this] {
        SecureProps::SS_STARDUST.set(50);
        prefs->setIntForKey(7, key("PREFS_CURRENT_PACK"), true);
        // Written now, the file would hold 50 without its signature.
        EXPECT_EQ(1, storedDefaults().integerForKey("SS_STARDUST"));
    });
    EXPECT_EQ(50, storedDefaults().integerForKey("SS_STARDUST"));
    EXPECT_EQ(7, storedDefaults().integerForKey("PREFS_CURRENT_PACK"));
    relaunch();
    EXPECT_EQ(50, SecureProps::SS_STARDUST.get());
}

TEST_F(SecurePropsTest, AWriteToARecordThatFailsItsCheckIsDropped) {
    open();
    SecureProps::SS_HINTS.set(5);
    SecureProps::SS_CHANGE_COUNT.set(1234);
    LogCapture log;
    SecureProps::SS_HINTS.set(8);
    EXPECT_EQ(0, SecureProps::SS_HINTS.get());
    EXPECT_TRUE(log.contains("SS_HINTS: the write was dropped"));
}

TEST_F(SecurePropsTest, TextValuesAreCutAtANulByteAndReadAsKaStrings) {
    open();
    SecureProps::SS_TIMER_BOWL.set(std::string("AAAA\0BBBB", 9));
    EXPECT_EQ("AAAA", SecureProps::SS_TIMER_BOWL.get());
    EXPECT_EQ("AAAA", SecureProps::SS_TIMER_BOWL.kaobj()->getUtf8());
    SecureProps::SS_TIMER_BOWL.set(static_cast<KaString*>(nullptr));
    EXPECT_EQ("", SecureProps::SS_TIMER_BOWL.get());
    EXPECT_TRUE(SecureProps::assertValidness());
}

TEST_F(SecurePropsTest, TheSaltIsASettingAndAMalformedOneFallsBackToTheBuiltInValue) {
    open();
    SecureProps::SS_STARDUST.set(30);
    EnvGuard env;
    {
        LogCapture log;
        env.set("BRIX_RECORD_SALT", "short");
        relaunch();
        EXPECT_EQ(30, SecureProps::SS_STARDUST.get());
        EXPECT_TRUE(log.contains("BRIX_RECORD_SALT has the wrong form"));
    }
    LogCapture log;
    env.set("BRIX_RECORD_SALT", "AnotherSal");
    relaunch();
    EXPECT_EQ(0, SecureProps::SS_STARDUST.get());
    SecureProps::SS_STARDUST.set(31);
    relaunch();
    EXPECT_EQ(31, SecureProps::SS_STARDUST.get());
}

// The secure times outgrow 32 bits in 2038: one past it is stored and signed whole, and the next process finds the
// record intact with the same value.
TEST_F(SecurePropsTest, ATimePast2038IsSignedWholeAndFoundIntactAfterARelaunch) {
    open();
    const int64_t year2100 = 4102444800;
    SecureProps::batchUpdate([&] {
        SecureProps::SS_TIMER_SERVER_TIME.set(year2100);
        SecureProps::SS_SALE_START_START.set(year2100 + 1);
    });
    relaunch();
    LogCapture log;
    EXPECT_TRUE(SecureProps::assertValidness());
    EXPECT_EQ(year2100, SecureProps::SS_TIMER_SERVER_TIME.get());
    EXPECT_EQ(year2100 + 1, SecureProps::SS_SALE_START_START.get());
    EXPECT_EQ(year2100, storedDefaults().integerForKey("SS_TIMER_SERVER_TIME"));
    EXPECT_FALSE(log.contains("read as")) << "every value is read with the type it was stored with";
}
