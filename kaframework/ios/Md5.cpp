/*
 * Computes MD5 over data fed in pieces of any size. A context goes through md5_starts, then any
 * number of md5_update calls, then md5_finish, and needs md5_starts again before the next message
 * because the padding is mixed into its state. The byte count in total also gives the fill of the
 * buffer, so the two must change together. hexDigest runs the whole sequence on a local context,
 * and getMD5Str applies it to a string's UTF-8 form.
 */
#include "kaframework/ios/Md5.h"

#include "kaframework/ios/HexText.h"
#include "kaframework/ios/KaString.h"

#include <cstring>

namespace md5 {

namespace {

// Building the word from single bytes gives the same value on any host byte order and needs no
// alignment of p.
inline uint32_t readLE(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void writeLE(uint32_t v, unsigned char* p) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// n must stay within 1 to 31, since a shift by 32 is undefined; kShift holds 4 to 23.
inline uint32_t rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr int kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

} // namespace

void md5_starts(md5_context* ctx) {
    ctx->total[0] = 0;
    ctx->total[1] = 0;
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
}

// Reads exactly 64 bytes from block. The sums wrap modulo 2^32, as the algorithm requires.
void md5_process(md5_context* ctx, const unsigned char* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = readLE(block + 4 * i);
    }
    uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3];
    // One loop per round keeps the round function out of a per-step branch.
    auto step = [&](int i, uint32_t f, int g) {
        const uint32_t next = b + rotl(a + f + kSine[i] + x[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    };
    for (int i = 0; i < 16; ++i) {
        step(i, (b & c) | (~b & d), i);
    }
    for (int i = 16; i < 32; ++i) {
        // Each round visits all 16 words in its own order: here i = 16 takes word 1 and i = 17
        // takes word 6.
        step(i, (d & b) | (~d & c), (5 * i + 1) & 15);
    }
    for (int i = 32; i < 48; ++i) {
        step(i, b ^ c ^ d, (3 * i + 5) & 15);
    }
    for (int i = 48; i < 64; ++i) {
        step(i, c ^ (b | ~d), (7 * i) & 15);
    }
    ctx->state[0] += a;
    ctx->state[1] += b;
    ctx->state[2] += c;
    ctx->state[3] += d;
}

void md5_update(md5_context* ctx, const unsigned char* data, unsigned long length) {
    if (length == 0) {
        return;
    }
    // Bytes already waiting in the buffer, 0 to 63, read before total changes.
    uint32_t left = ctx->total[0] & 0x3F;
    const uint32_t fill = 64 - left;
    const uint32_t before = ctx->total[0];
    ctx->total[0] += static_cast<uint32_t>(length);
    ctx->total[1] += static_cast<uint32_t>(static_cast<uint64_t>(length) >> 32);
    // A sum smaller than its start has wrapped: 0xFFFFFFF0 plus 0x20 gives 0x10, so one is
    // carried.
    if (ctx->total[0] < before) {
        ++ctx->total[1];
    }
    // With 60 bytes waiting and 70 arriving, 4 complete the buffer, 64 are processed straight from
    // data and 2 are kept. Input too short to fill the buffer goes directly to the final copy,
    // behind the waiting bytes.
    if (left != 0 && length >= fill) {
        std::memcpy(ctx->buffer + left, data, fill);
        md5_process(ctx, ctx->buffer);
        data += fill;
        length -= fill;
        left = 0;
    }
    while (length >= 64) {
        md5_process(ctx, data);
        data += 64;
        length -= 64;
    }
    if (length > 0) {
        std::memcpy(ctx->buffer + left, data, length);
    }
}

void md5_finish(md5_context* ctx, unsigned char digest[16]) {
    // The bit length, taken before the padding changes the count.
    const uint32_t high = (ctx->total[0] >> 29) | (ctx->total[1] << 3);
    const uint32_t low = ctx->total[0] << 3;
    unsigned char lengthBytes[8];
    writeLE(low, lengthBytes);
    writeLE(high, lengthBytes + 4);

    static const unsigned char padding[64] = {0x80};
    const uint32_t used = ctx->total[0] & 0x3F;
    // Pads to 56 modulo 64, leaving room for the 8 length bytes. At least one byte is always
    // added: 55 used bytes take 1, while 56 take 64, the whole padding array, and spill into
    // another block.
    const uint32_t padLength = used < 56 ? 56 - used : 120 - used;
    md5_update(ctx, padding, padLength);
    // These 8 bytes complete the last block, so the state is final before it is written out.
    md5_update(ctx, lengthBytes, 8);
    for (int i = 0; i < 4; ++i) {
        writeLE(ctx->state[i], digest + 4 * i);
    }
}

std::string hexDigest(const void* data, size_t length) {
    md5_context ctx;
    md5_starts(&ctx);
    md5_update(&ctx, static_cast<const unsigned char*>(data), length);
    unsigned char digest[16];
    md5_finish(&ctx, digest);
    return hexText(digest, sizeof digest);
}

} // namespace md5

KaString* getMD5Str(const KaString* text) {
    if (!text) {
        return nullptr;
    }
    const std::string utf8 = text->getUtf8();
    const std::string hex = md5::hexDigest(utf8.data(), utf8.size());
    return KaString::createWithAscii(hex.c_str(), static_cast<int>(hex.size()));
}
