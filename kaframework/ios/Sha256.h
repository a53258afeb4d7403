#pragma once
// SHA-256 (FIPS 180-4), computed in process: init, update any number of times, final. transform is the block
// compression the others drive; sha256Hex is the whole digest of some bytes as 64 lower-case hexadecimal digits.

#include <cstddef>
#include <cstdint>
#include <string>

class SHA256 {
public:
    static constexpr unsigned DIGEST_SIZE = 32;
    static constexpr unsigned BLOCK_SIZE = 64;

    void init();
    void update(const unsigned char* message, size_t length);
    // Pads (one block when fewer than 56 bytes are pending, two otherwise) and writes the big-endian hash words.
    void final(unsigned char digest[DIGEST_SIZE]);
    // Processes blockCount consecutive 64-byte blocks; a count below 1 does nothing.
    void transform(const unsigned char* data, unsigned int blockCount);

    static const uint32_t sha256_k[64];

private:
    // 64-bit, so that the appended bit length stays right past 512 MiB.
    uint64_t totalLength_ = 0;
    unsigned pendingLength_ = 0;
    unsigned char block_[2 * BLOCK_SIZE] = {};
    uint32_t h_[8] = {};
};

std::string sha256Hex(const void* data, size_t length);
