// Untrusted configuration documents: the signature check on the raw bytes, every section parsed from the bytes
// read as JSON (as if signed), and the signed form of the same object through the whole adoption path.
// The player's values live in memory here.

#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "common/classes/Local/General/ServerConfig/PlayerValues.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace {

constexpr int64_t NOW = 1700000000;

class MemoryValues : public PlayerValues {
public:
    std::string getString(const std::string& key) override { return strings[key]; }
    void setString(const std::string& key, const std::string& value) override { strings[key] = value; }
    int getInt(const std::string& key) override { return static_cast<int>(numbers[key]); }
    void setDouble(const std::string& key, double) override { numbers[key] = 0; }
    int64_t getSecure(const std::string& key) override { return numbers[key]; }
    void writeBatch(const std::vector<Write>& writes) override {
        for (const Write& w : writes) {
            numbers[w.key] = w.value;
        }
    }

    std::map<std::string, std::string> strings;
    std::map<std::string, int64_t> numbers;
};

MemoryValues values;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    PlayerValues::install(&values);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string salt = "brix-salt";
    values.strings = {{"COMMON_STORE_WATCHED_SALES", "/a/b/"}};
    // A return sale pending now: the parse has no notification to cancel, which keeps the run off the disk.
    values.numbers = {{"SS_INITIAL_VALUES", 1},
                      {"COMMON_SESSION_NUMBER", 3},
                      {"SS_SALE_RETURN_START", NOW - 1},
                      {"COMMON_MAX_COMPLETED_LEVEL_PACK", static_cast<int64_t>(size % 9) - 2}};
    Configuration* configuration = Configuration::instance();

    Configuration::validate(data, size, salt);
    std::string text(reinterpret_cast<const char*>(data), size);
    bool parsed = false;
    json::Value value = json::Deserialize(text, &parsed);
    if (parsed) {
        JSONWrapper document(value);
        configuration->parseSections(&document, NOW);
        bool ok = false;
        std::string signedText = Configuration::sign(text, salt, &ok);
        if (ok && !Configuration::documentFrom(reinterpret_cast<const uint8_t*>(signedText.data()), signedText.size(),
                                               salt)) {
            __builtin_trap();
        }
    }
    configuration->parseSections(nullptr, NOW);
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}
