#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/Keychain.h"
#include "kaframework/ios/KaString.h"
#include "tests/kaframework/core/platform/DamagedFiles.h"
#include "tests/kaframework/core/platform/EnvGuard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Upper-case version 4 form: 8-4-4-4-12 hexadecimal digits, version 4, variant 8 to B.
bool isUuid(const std::string& text) {
    if (text.size() != 36 || text[14] != '4' || std::string("89AB").find(text[19]) == std::string::npos) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-'
                 : !(std::isdigit(static_cast<unsigned char>(text[i])) || (text[i] >= 'A' && text[i] <= 'F'))) {
            return false;
        }
    }
    return true;
}

class DeviceTest : public ::testing::Test {
protected:
    // Each test is a fresh install: nothing cached from an earlier one.
    void SetUp() override { Device::forgetCachedIdentifier(); }
    void TearDown() override { Device::forgetCachedIdentifier(); }
};

} // namespace

TEST_F(DeviceTest, TheIdentifierIsMadeOnceKeptAndReadBackByTheNextProcess) {
    KaString* first = Device::getUDID();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, Device::getUDID());
    std::string text = first->getUtf8();
    EXPECT_TRUE(isUuid(text)) << text;

    Device::forgetCachedIdentifier();
    EXPECT_EQ(text, Device::getUDID()->getUtf8());
    std::string kept;
    ASSERT_EQ(KaNative::Keychain::Status::Found, KaNative::Keychain::read(DeviceUUID::itemName(), kept));
    EXPECT_EQ(text, kept);
}

// The identifier the player's record is signed with may still be in a keychain that cannot be read now: no other
// one is made up for the run (what it signed would fail its check at the next start). The log says why, once.
TEST_F(DeviceTest, AnUnreadableKeychainGivesNoIdentifierForTheRun) {
    std::filesystem::create_directory(KaNative::Keychain::path());
    brixtest::LogCapture log;
    EXPECT_EQ(nullptr, Device::getUDID());
    EXPECT_EQ(nullptr, Device::getUDID());
    EXPECT_NE(std::string::npos, Device::identifierProblem().find(KaNative::Keychain::path() + " cannot be read"))
        << Device::identifierProblem();
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.find("No device identifier this run") != l.npos; }));
    EXPECT_TRUE(std::filesystem::is_directory(KaNative::Keychain::path()));

    // Readable again, a new process finds no identifier yet and makes one.
    std::filesystem::remove(KaNative::Keychain::path());
    Device::forgetCachedIdentifier();
    ASSERT_NE(nullptr, Device::getUDID());
    EXPECT_EQ("", Device::identifierProblem());
}

// A damaged keychain (not JSON, empty, over the reader's bound, no object) is given up only when nothing is signed
// with the identifier it held: then it is moved aside and a new identifier kept. With a signed record it stays
// where it is, untouched, and the run has no identifier: the log says what to do.
TEST_F(DeviceTest, ADamagedKeychainIsGivenUpOnlyWhenNoRecordIsSignedWithIt) {
    const std::string path = KaNative::Keychain::path();
    for (const brixtest::FileDamage& damage : brixtest::fileDamages()) {
        for (bool signedRecord : {true, false}) {
            SCOPED_TRACE(std::string(damage.name) + (signedRecord ? " with a signed record" : " with none"));
            std::filesystem::remove(path);
            damage.make(path);
            const uintmax_t size = std::filesystem::file_size(path);
            Device::forgetCachedIdentifier();
            if (signedRecord) {
                Device::setSignedRecordProbe([] { return true; });
            } else {
                Device::setSignedRecordProbe(nullptr);
            }
            brixtest::LogCapture log;
            KaString* id = Device::getUDID();
            if (signedRecord) {
                EXPECT_EQ(nullptr, id);
                EXPECT_NE(std::string::npos, Device::identifierProblem().find(path + " is damaged ("))
                    << Device::identifierProblem();
                EXPECT_TRUE(log.contains("put back a good copy of the file"));
                EXPECT_EQ(size, std::filesystem::file_size(path));
            } else {
                ASSERT_NE(nullptr, id);
                EXPECT_TRUE(isUuid(id->getUtf8()));
                EXPECT_TRUE(log.contains("moved it to"));
                std::string kept;
                EXPECT_EQ(KaNative::Keychain::Status::Found, KaNative::Keychain::read(DeviceUUID::itemName(), kept));
                EXPECT_EQ(id->getUtf8(), kept);
            }
        }
    }
    Device::setSignedRecordProbe(nullptr);
}

// A keychain without the identifier (no file, or a file with other items only) gets a new identifier only when
// nothing is signed with the old one: over a signed record the run has none, the file is left as it is (or
// absent), and the log says what is missing and how to mend it.
TEST_F(DeviceTest, AMissingIdentifierIsMadeAnewOnlyWhenNoRecordIsSignedWithIt) {
    const std::string path = KaNative::Keychain::path();
    const std::string otherItems = "{\"another.item\": \"seed\"}";
    for (bool fileExists : {false, true}) {
        for (bool signedRecord : {true, false}) {
            SCOPED_TRACE(std::string(fileExists ? "a file without it" : "no file") +
                         (signedRecord ? " with a signed record" : " with none"));
            std::filesystem::remove(path);
            if (fileExists) {
                std::ofstream(path) << otherItems;
            }
            Device::forgetCachedIdentifier();
            Device::setSignedRecordProbe(signedRecord ? +[] { return true; } : nullptr);
            brixtest::LogCapture log;
            KaString* id = Device::getUDID();
            if (signedRecord) {
                EXPECT_EQ(nullptr, id);
                const std::string said = path + (fileExists ? " holds no device identifier" : " is missing");
                EXPECT_NE(std::string::npos, Device::identifierProblem().find(said)) << Device::identifierProblem();
                EXPECT_TRUE(log.contains("put back a copy of the file that holds it"));
                EXPECT_EQ(fileExists, std::filesystem::exists(path));
                if (fileExists) {
                    std::ifstream in(path);
                    EXPECT_EQ(otherItems, std::string(std::istreambuf_iterator<char>(in), {}));
                }
            } else {
                ASSERT_NE(nullptr, id);
                EXPECT_TRUE(isUuid(id->getUtf8()));
                std::string kept;
                EXPECT_EQ(KaNative::Keychain::Status::Found, KaNative::Keychain::read(DeviceUUID::itemName(), kept));
                EXPECT_EQ(id->getUtf8(), kept);
            }
        }
    }
    Device::setSignedRecordProbe(nullptr);
}

TEST_F(DeviceTest, TheVendorIdentifierIsStableAndHidesTheMachineId) {
    std::string first = Device::getIdentifierForVendor()->getUtf8();
    EXPECT_EQ(first, Device::getIdentifierForVendor()->getUtf8());
    std::ifstream in("/etc/machine-id");
    std::string machineId;
    if (!std::getline(in, machineId) || machineId.empty()) {
        EXPECT_EQ("", first);
        return;
    }
    ASSERT_EQ(36u, first.size());
    EXPECT_EQ(std::string::npos, first.find(machineId.substr(0, 8)));
    std::string upper = machineId.substr(0, 8);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(std::string::npos, first.find(upper));
}

TEST_F(DeviceTest, NewUuidsDiffer) {
    EXPECT_NE(DeviceUUID::createNewUUID(), DeviceUUID::createNewUUID());
}

TEST_F(DeviceTest, PreferredLanguageFromTheEnvironment) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "pt_BR.UTF-8", "pt-BR"},
        {nullptr, nullptr, "de_DE@euro", "de-DE"},
        {nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "fr-FR"},
        {"zh_TW:en", "fr_FR.UTF-8", "de_DE.UTF-8", "zh-TW"},
        {nullptr, nullptr, "C.UTF-8", "en"},
        {nullptr, nullptr, "POSIX", "en"},
        {nullptr, nullptr, nullptr, "en"},
        {nullptr, nullptr, "../../etc/passwd", "en"},
        {nullptr, nullptr, "en_US;rm -rf", "en"},
    };
    for (const Case& c : cases) {
        brixtest::EnvGuard env;
        env.set("LANGUAGE", c.language);
        env.set("LC_ALL", c.lcAll);
        env.set("LC_MESSAGES", nullptr);
        env.set("LANG", c.lang);
        EXPECT_EQ(c.expected, Device::getPreferredLanguage()) << (c.lang ? c.lang : "(unset)");
    }
}

TEST_F(DeviceTest, FactsHaveTheirForms) {
    EXPECT_EQ("iphone", Device::PLATFORM_NAME->getUtf8());
    EXPECT_FALSE(Device::getModel()->getUtf8().empty());
    std::string zone = Device::getTimeZone()->getUtf8();
    ASSERT_EQ(5u, zone.size());
    EXPECT_TRUE(zone[0] == '+' || zone[0] == '-');
    EXPECT_EQ(4, std::count_if(zone.begin() + 1, zone.end(),
                               [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }));
    EXPECT_EQ("", Device::getIdentifierForAdvertising()->getUtf8());
    EXPECT_FALSE(Device::isIPad());
    Device::setScreenScale(2.0f);
    EXPECT_EQ(128.0f, Device::getDensity());
    Device::setScreenScale(0.0f);
    EXPECT_EQ(64.0f, Device::getDensity());
    Device::setScreenScale(1.0f);
}
