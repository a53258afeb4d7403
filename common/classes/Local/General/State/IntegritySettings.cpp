/*
 * Supplies the words for the integrity digests, taking each from the environment when its form is
 * right and from the built-in constants otherwise. The four public functions differ only in name,
 * default and form test; setting does the common work. Nothing is cached, so each call reads the
 * environment again. The only shared state is the mutex-guarded set of refusals already logged.
 */
#include "common/classes/Local/General/State/IntegritySettings.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/ProcessHooks.h"

#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>

namespace IntegritySettings {
namespace {

// Changing a default changes the digests made with it, so records made with the old word no longer
// match. The phrase below is cut into pieces because a hex escape takes in every hex digit after
// it: the final 2 would otherwise join \xBE.
constexpr const char* DEFAULT_RECORD_SALT = "kx7Qp2Lw9z";
constexpr const char* DEFAULT_CONSUMABLES_SUFFIX = "vekr";
// Three of the letters are Cyrillic look-alikes (U+0430 twice, U+043E).
constexpr const char* DEFAULT_LEVEL_PHRASE = "Gr\xD0\xB0"
                                             "vityR0p3sC\xD0\xB0"
                                             "ndy7Gobb\xD0\xBE"
                                             "2";
constexpr const char* DEFAULT_LEVEL_SUFFIX = "trax.";

// Continuation bytes do not start a character.
int codePoints(const std::string& text) {
    // Counts UTF-8 characters, not bytes: the default phrase is 27 bytes long but has 24
    // characters, as its three Cyrillic letters take two bytes each.
    int count = 0;
    for (unsigned char c : text) {
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// The settings of the wrong form already logged, as name=value.
std::mutex toldMutex;
std::set<std::string> told;

// The environment's value when it has the right form, else the default; a wrong value is logged once.
std::string setting(const char* name, const char* fallback, const std::function<bool(const std::string&)>& valid) {
    const char* given = std::getenv(name);
    // An empty variable counts as unset and gives the default without a log line.
    if (!given || !*given) {
        return fallback;
    }
    std::string value(given);
    if (valid(value)) {
        return value;
    }
    std::lock_guard<std::mutex> lock(toldMutex);
    // The value is part of the entry, so a different wrong value is logged too, while the log line
    // itself leaves the value out.
    if (told.insert(std::string(name) + "=" + value).second) {
        KaLog::error("Setting %s has the wrong form: the built-in value is used", name);
    }
    return fallback;
}

bool lowerLetters(const std::string& text, size_t count) {
    if (text.size() != count) {
        return false;
    }
    for (char c : text) {
        if (c < 'a' || c > 'z') {
            return false;
        }
    }
    return true;
}

} // namespace

std::string recordSalt() {
    return setting("BRIX_RECORD_SALT", DEFAULT_RECORD_SALT, [](const std::string& v) {
        if (v.size() != 10) {
            return false;
        }
        for (char c : v) {
            // Printable ASCII without the space; bytes of 0x80 and up fail whether char is signed
            // or not.
            if (c < 0x21 || c > 0x7E) {
                return false;
            }
        }
        return true;
    });
}

std::string consumablesSuffix() {
    return setting("BRIX_CONSUMABLES_SUFFIX", DEFAULT_CONSUMABLES_SUFFIX,
                   [](const std::string& v) { return lowerLetters(v, 4); });
}

std::string levelStatusPhrase() {
    return setting("BRIX_LEVEL_PHRASE", DEFAULT_LEVEL_PHRASE, [](const std::string& v) { return codePoints(v) == 24; });
}

std::string levelStatusSuffix() {
    return setting("BRIX_LEVEL_SUFFIX", DEFAULT_LEVEL_SUFFIX, [](const std::string& v) { return codePoints(v) == 5; });
}

void forgetWarnings() {
    std::lock_guard<std::mutex> lock(toldMutex);
    told.clear();
}

} // namespace IntegritySettings

PROCESS_HOOK_RESET(ProcessHook::IntegrityWarnings, [] { IntegritySettings::forgetWarnings(); })
