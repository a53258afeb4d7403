/*
 * Computes SHA-256 digests incrementally. init loads the starting hash words, update gathers bytes
 * in block_ and passes full 64-byte blocks to transform, and final pads what is left and writes
 * the digest. Between updates block_ holds fewer than 64 unprocessed bytes, counted by
 * pendingLength_, while totalLength_ counts only bytes already compressed. final leaves the padded
 * state behind, so init must run before the object hashes another message.
 */
#include "kaframework/ios/Sha256.h"

#include "kaframework/ios/HexText.h"

#include <algorithm>
#include <cstring>

namespace {

// n must stay within 1 to 31, since shifting a 32-bit value by 32 is undefined; the callers pass
// constants from 2 to 25.
inline uint32_t rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Assembles the word byte by byte, so the result depends neither on the host's byte order nor on p
// being aligned.
inline uint32_t readBE(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

} // namespace

const uint32_t SHA256::sha256_k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

void SHA256::init() {
    static const uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(h_, initial, sizeof h_);
    totalLength_ = 0;
    pendingLength_ = 0;
}

void SHA256::transform(const unsigned char* data, unsigned int blockCount) {
    uint32_t w[64];
    for (unsigned b = 0; b < blockCount; ++b) {
        const unsigned char* block = data + static_cast<size_t>(b) * BLOCK_SIZE;
        for (int i = 0; i < 16; ++i) {
            w[i] = readBE(block + 4 * i);
        }
        // Each later word mixes four earlier ones: w[16] is built from w[0], w[1], w[9] and w[14].
        // The sums wrap modulo 2^32, as the algorithm requires.
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h_[0], bb = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 =
                h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + sha256_k[i] + w[i];
            const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & bb) ^ (a & c) ^ (bb & c));
            // The shift runs from h down to a so that each variable is read before it is
            // overwritten.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = bb;
            bb = a;
            a = t1 + t2;
        }
        h_[0] += a;
        h_[1] += bb;
        h_[2] += c;
        h_[3] += d;
        h_[4] += e;
        h_[5] += f;
        h_[6] += g;
        h_[7] += h;
    }
}

void SHA256::update(const unsigned char* message, size_t length) {
    // Leaves before the memcpy, which must not be given a null pointer even for zero bytes.
    if (length == 0) {
        return;
    }
    // Top up the pending block first; whole blocks then come straight from the message.
    const size_t fill = std::min<size_t>(BLOCK_SIZE - pendingLength_, length);
    std::memcpy(block_ + pendingLength_, message, fill);
    if (pendingLength_ + length < BLOCK_SIZE) {
        pendingLength_ += static_cast<unsigned>(length);
        return;
    }
    transform(block_, 1);
    message += fill;
    length -= fill;
    const size_t blocks = length / BLOCK_SIZE;
    // Fed in slices so a huge message never overflows the transform's block count.
    for (size_t done = 0; done < blocks;) {
        const unsigned slice = static_cast<unsigned>(std::min<size_t>(blocks - done, 1u << 20));
        transform(message + done * BLOCK_SIZE, slice);
        done += slice;
    }
    const size_t tail = length % BLOCK_SIZE;
    std::memcpy(block_, message + blocks * BLOCK_SIZE, tail);
    pendingLength_ = static_cast<unsigned>(tail);
    // With 10 bytes pending, 200 new ones give a fill of 54, two direct blocks and a tail of 18;
    // the total grows by 192, and 192 + 18 is the 210 bytes seen.
    totalLength_ += (blocks + 1) * BLOCK_SIZE;
}

void SHA256::final(unsigned char digest[DIGEST_SIZE]) {
    // The 0x80 marker and the 8-byte length need nine bytes: 55 pending bytes just fit one block,
    // 56 spill into a second, which is why block_ has room for two.
    const unsigned blockCount = pendingLength_ < BLOCK_SIZE - 8 ? 1 : 2;
    const uint64_t bitLength = (totalLength_ + pendingLength_) * 8;
    const unsigned paddedLength = blockCount * BLOCK_SIZE;
    // Zeroing comes first: it clears bytes left from earlier blocks and covers the places where
    // the marker and the length are written next.
    std::memset(block_ + pendingLength_, 0, paddedLength - pendingLength_);
    block_[pendingLength_] = 0x80;
    for (int i = 0; i < 8; ++i) {
        block_[paddedLength - 1 - i] = static_cast<unsigned char>(bitLength >> (8 * i));
    }
    transform(block_, blockCount);
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<unsigned char>(h_[i] >> 24);
        digest[4 * i + 1] = static_cast<unsigned char>(h_[i] >> 16);
        digest[4 * i + 2] = static_cast<unsigned char>(h_[i] >> 8);
        digest[4 * i + 3] = static_cast<unsigned char>(h_[i]);
    }
}

std::string sha256Hex(const void* data, size_t length) {
    SHA256 ctx;
    ctx.init();
    ctx.update(static_cast<const unsigned char*>(data), length);
    unsigned char digest[SHA256::DIGEST_SIZE];
    ctx.final(digest);
    return hexText(digest, sizeof digest);
}
