#pragma once
// MD5 (RFC 1321), computed in process. getMD5Str is what the game uses: the digest of a text's UTF-8 bytes
// as 32 lower-case hexadecimal digits.

#include <cstdint>
#include <string>

class KaString;

namespace md5 {

struct md5_context {
    uint32_t total[2]; // bytes fed so far: low word, then the carry of its overflows
    uint32_t state[4]; // chaining words
    unsigned char buffer[64];
};

void md5_starts(md5_context* ctx);
// Whole blocks are taken straight from data; only the tail is copied into the context.
void md5_update(md5_context* ctx, const unsigned char* data, unsigned long length);
void md5_process(md5_context* ctx, const unsigned char* block);
// Pads, appends the bit length and writes the 16-byte digest.
void md5_finish(md5_context* ctx, unsigned char digest[16]);

// The digest of the bytes as 32 lower-case hexadecimal digits.
std::string hexDigest(const void* data, size_t length);

} // namespace md5

// Autoreleased; null text gives null.
KaString* getMD5Str(const KaString* text);
