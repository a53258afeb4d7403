// Untrusted raw-format files with their part files: the input is the file and its parts, separated by "|PART|".

#include "fuzz/images/ImageFuzzCommon.h"
#include "kaframework/ios/KaLog.h"

#include <cstring>
#include <string_view>
#include <vector>

// Splits the input into pieces and decodes the first as the main file. The decoder fetches the
// others by number through a callback, so the parts come from memory.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::string_view separator("|PART|");
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        const size_t at = all.find(separator, start);
        // The last piece is pushed before the loop ends, so pieces[0] exists even for empty input.
        // Empty pieces are kept to preserve the numbering: "a|PART||PART|b" gives "a", "" and "b".
        pieces.push_back(all.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) {
            break;
        }
        start = at + separator.size();
    }
    auto parts = [&pieces](int d, std::vector<uint8_t>& bytes) {
        // Part numbers start at 1 because piece 0 is the main file; testing d < 1 first also keeps
        // negative numbers out of the cast.
        if (d < 1 || static_cast<size_t>(d) >= pieces.size()) {
            return false;
        }
        bytes.assign(pieces[static_cast<size_t>(d)].begin(), pieces[static_cast<size_t>(d)].end());
        return true;
    };
    ImageDecoding::DecodedPicture picture;
    const bool ok =
        ImageDecoding::decodeRaw(reinterpret_cast<const uint8_t*>(pieces[0].data()), pieces[0].size(), parts, picture);
    // The picture's format is consulted only after a successful decode.
    checkPicture(ok, picture, ok ? static_cast<size_t>(ImageDecoding::rawBytesPerPixel(picture.format)) : 0);
    return 0;
}
