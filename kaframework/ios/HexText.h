#pragma once
// Bytes as lower-case hexadecimal digits, high nibble first: how the digests are written out.

#include <cstddef>
#include <string>

inline std::string hexText(const unsigned char* bytes, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out(length * 2, '0');
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return out;
}
