// Untrusted country answers: whatever the bytes, the code is empty or two upper-case ASCII letters.

#include "kaframework/ios/KaLog.h"
#include "kaframework/net/GeoLocation.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool ok : {true, false}) {
        std::string code = GeoLocation::countryFromAnswer(data, size, ok);
        bool letters = code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
        if (!code.empty() && (!letters || !ok || size != 2)) {
            __builtin_trap();
        }
    }
    return 0;
}
