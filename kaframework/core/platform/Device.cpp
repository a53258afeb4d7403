/*
 * Answers questions about the machine: model, system release, time zone, language and identifiers.
 * Most are worked out afresh on each call, but the device identifier is settled once: getUDID
 * takes the mutex and asks DeviceUUID::getUUID, which reads the kept value from the Keychain or
 * makes and stores a new one when no signed record depends on the old. The identifier, or the
 * reason there is none, then stands until forgetCachedIdentifier. The probe that tells of a signed
 * record has to be set before the first getUDID to have a say. DeviceUUID takes no lock of its
 * own, so threads that share it should come through Device.
 */
#include "kaframework/core/platform/Device.h"

#include "kaframework/core/platform/AppIdentity.h"
#include "kaframework/core/platform/Keychain.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/HexText.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/Sha256.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

KaString* makeConstant(const char* text) {
    return kaAlloc<KaString>()->initWithAscii(text, -1);
}

// A local static is made on first use, so the mutex is ready even for a call during static
// initialisation.
std::mutex& cacheMutex() {
    static std::mutex m;
    return m;
}

float screenScale = 1.0f;
KaString* cachedUDID = nullptr;
std::string cachedUUID;
// Set when this run has no kept identifier: why.
std::string uuidProblem;
// Atomic because setSignedRecordProbe stores it without taking cacheMutex.
std::atomic<Device::SignedRecordProbe> signedRecordProbe{nullptr};

std::string envText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The first 32 hexadecimal digits in the upper-case 8-4-4-4-12 form.
std::string uuidText(const std::string& hex) {
    // hex must have at least 32 digits; further ones are ignored.
    // "0123456789abcdef0123456789abcdef" becomes "01234567-89AB-CDEF-0123-456789ABCDEF".
    std::string id;
    for (size_t i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) {
            id.push_back('-');
        }
        id.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i]))));
    }
    return id;
}

} // namespace

KaString* const Device::PLATFORM_NAME = makeConstant("iphone");

KaString* Device::getModel() {
    struct utsname info;
    if (::uname(&info) != 0) {
        return KaString::createWithAscii("");
    }
    return KaString::createWithUtf8(info.machine);
}

KaString* Device::getSystemVersion() {
    struct utsname info;
    if (::uname(&info) != 0) {
        return KaString::createWithAscii("");
    }
    return KaString::createWithUtf8(info.release);
}

KaString* Device::getTimeZone() {
    std::time_t now = std::time(nullptr);
    struct tm parts;
    ::localtime_r(&now, &parts);
    char text[16] = "+0000";
    // Two hours east of UTC gives "+0200".
    std::strftime(text, sizeof text, "%z", &parts);
    return KaString::createWithAscii(text);
}

float Device::getDensity() {
    return screenScale * 64.0f;
}

bool Device::isIPad() {
    return false;
}

void Device::setScreenScale(float scale) {
    // Zero, negative and NaN scales all fail the comparison and become 1, so getDensity stays
    // above 0.
    screenScale = scale > 0.0f ? scale : 1.0f;
}

KaString* Device::getUDID() {
    std::lock_guard<std::mutex> lock(cacheMutex());
    if (!cachedUDID) {
        std::string uuid = DeviceUUID::getUUID();
        if (!uuid.empty()) {
            cachedUDID = kaAlloc<KaString>()->initWithUtf8(uuid.data(), static_cast<int>(uuid.size()));
        }
    }
    // Null when there is no identifier. getUUID remembers the failure, so asking again does not
    // read the Keychain again.
    return cachedUDID;
}

std::string Device::identifierProblem() {
    std::lock_guard<std::mutex> lock(cacheMutex());
    // Also empty before the first getUDID, so an empty answer alone does not prove that there is
    // an identifier.
    return uuidProblem;
}

void Device::setSignedRecordProbe(SignedRecordProbe probe) {
    signedRecordProbe = probe;
}

void Device::forgetCachedIdentifier() {
    std::lock_guard<std::mutex> lock(cacheMutex());
    // Both caches have to go together: a cachedUDID left behind would be returned without asking
    // getUUID.
    releaseAndNull(cachedUDID);
    DeviceUUID::forgetCachedUUID();
}

KaString* Device::getIdentifierForAdvertising() {
    return KaString::createWithAscii("");
}

std::string Device::getPreferredLanguage() {
    std::string value;
    // GNU's LANGUAGE is a list; its first entry is the first choice.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        // An empty variable counts as unset and the next one is tried; "de:fr" in LANGUAGE gives
        // "de".
        value = envText(name);
        if (std::strcmp(name, "LANGUAGE") == 0) {
            value = value.substr(0, value.find(':'));
        }
        if (!value.empty()) {
            break;
        }
    }
    // "pt_BR.UTF-8@euro" -> "pt-BR"
    value = value.substr(0, value.find_first_of(".@"));
    for (char& c : value) {
        if (c == '_') {
            c = '-';
        }
    }
    // Must start with a letter, hold only letters, digits and hyphens, and be at most 16 long.
    // Anything else reads as "en", and so does "C.UTF-8", which was cut to "C" above.
    bool tag = !value.empty() && value.size() <= 16 && std::isalpha(static_cast<unsigned char>(value[0]));
    for (char c : value) {
        tag = tag && (std::isalnum(static_cast<unsigned char>(c)) || c == '-');
    }
    if (!tag || value == "C" || value == "POSIX") {
        return "en";
    }
    return value;
}

KaString* Device::getIdentifierForVendor() {
    std::string machineId;
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::string text;
        if (KaNative::FileManager::readFile(path, text, 4096)) {
            machineId = text.substr(0, text.find('\n'));
        }
        if (!machineId.empty()) {
            break;
        }
    }
    if (machineId.empty()) {
        return KaString::createWithAscii("");
    }
    // The machine id goes out only as a hash mixed with the application's identifier. uuidText
    // keeps 32 of the 64 digits, and the result stays the same while both inputs do.
    std::string text = std::string(KaNative::APP_IDENTIFIER) + "\n" + machineId;
    return KaString::createWithAscii(uuidText(sha256Hex(text.data(), text.size())).c_str());
}

std::string DeviceUUID::itemName() {
    return std::string(KaNative::MAKER_IDENTIFIER) + ".id";
}

std::string DeviceUUID::createNewUUID() {
    unsigned char bytes[16];
    size_t done = 0;
    while (done < sizeof bytes) {
        // May fill fewer bytes than asked for, so the loop goes on from done.
        ssize_t n = ::getrandom(bytes + done, sizeof bytes - done, 0);
        if (n <= 0) {
            // No kernel randomness is as good as it gets; mix in what varies between processes.
            unsigned seed = static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(::getpid() << 16);
            for (unsigned char& b : bytes) {
                seed = seed * 1103515245u + 12345u;
                b = static_cast<unsigned char>(seed >> 16);
            }
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Sets the marks of a random (version 4) UUID: the high half of byte 6 becomes 4 and the top
    // two bits of byte 8 become 10. 0xA7 turns into 0x47, and 0xFF into 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    return uuidText(hexText(bytes, sizeof bytes));
}

std::string DeviceUUID::getUUID(std::string* problem) {
    // Either text being set means the question is settled. A failure lasts as well: a file mended
    // during the run is not noticed until forgetCachedUUID.
    if (!cachedUUID.empty() || !uuidProblem.empty()) {
        if (problem) {
            *problem = uuidProblem;
        }
        return cachedUUID;
    }
    std::string kept;
    std::string why;
    KaNative::Keychain::Status status = KaNative::Keychain::read(itemName(), kept, &why);
    if (status == KaNative::Keychain::Status::Found && !kept.empty()) {
        cachedUUID = kept;
        return cachedUUID;
    }
    if (status == KaNative::Keychain::Status::Damaged) {
        const Device::SignedRecordProbe probe = signedRecordProbe.load();
        if (probe && probe()) {
            // Only the identifier in that file matches the record: the file stays for the player to mend.
            why += "; the player's record is signed with the identifier it held: put back a good copy of the file, "
                   "or remove it to start over with a new identifier (the secure values are then reset)";
        } else {
            // Nothing is bound to the old identifier: add moves the file aside and keeps a new one.
            status = KaNative::Keychain::Status::NotFound;
        }
    }
    // Also reached from the damaged case above when no signed record was found.
    if (status == KaNative::Keychain::Status::NotFound) {
        const Device::SignedRecordProbe probe = signedRecordProbe.load();
        if (probe && probe()) {
            // A new identifier would void the record for good; the file may come back (a restored backup).
            const std::string file = KaNative::Keychain::path();
            why = file + (::access(file.c_str(), F_OK) == 0 ? " holds no device identifier" : " is missing") +
                  "; the player's record is signed with the identifier it held: put back a copy of the file that "
                  "holds it, or start over from an empty data folder";
            // Leaving NotFound skips the block that makes an identifier, so this run goes on
            // without one.
            status = KaNative::Keychain::Status::Failed;
        }
    }
    if (status == KaNative::Keychain::Status::NotFound) {
        std::string made = createNewUUID();
        if (KaNative::Keychain::add(itemName(), made)) {
            // Cached only after add has kept it: an identifier that was not stored would be a
            // different one on the next run.
            cachedUUID = made;
            return cachedUUID;
        }
        why = "a new one could not be kept in ";
        why += KaNative::Keychain::path();
    }
    // The identifier the player's record is signed with may still be in the file: none is made up for this run.
    uuidProblem = "the device identifier is unknown: " + why;
    KaLog::error("No device identifier this run (%s); nothing is checked or signed with one", why.c_str());
    if (problem) {
        *problem = uuidProblem;
    }
    return std::string();
}

// Takes no lock because forgetCachedIdentifier already holds cacheMutex here, and locking a
// std::mutex twice from one thread is not allowed.
void DeviceUUID::forgetCachedUUID() {
    cachedUUID.clear();
    uuidProblem.clear();
}

PROCESS_HOOK_RESET(ProcessHook::Device, [] {
    Device::forgetCachedIdentifier();
    Device::setScreenScale(1.0f);
    // Without a probe, a missing identifier is simply replaced by a new one.
    Device::setSignedRecordProbe(nullptr);
})
