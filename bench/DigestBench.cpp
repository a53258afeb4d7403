// Our MD5 and SHA-256 beside OpenSSL's on the same 1 KiB and 1 MiB inputs, in one run.

#include "kaframework/ios/Md5.h"
#include "kaframework/ios/Sha256.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

namespace {

// A linear congruential generator started from the same seed at each call, so equal lengths give
// equal bytes and the four benchmarks hash identical data.
std::vector<unsigned char> input(size_t length) {
    std::vector<unsigned char> bytes(length);
    uint32_t state = 1;
    for (unsigned char& b : bytes) {
        // The unsigned product wraps modulo 2^32. Only the top byte is kept, since the low bits of
        // such a generator repeat quickly: the first state is 1103527590 (0x41C67EA6), so the
        // first byte is 0x41.
        state = state * 1103515245u + 12345u;
        b = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

void OurMd5(benchmark::State& state) {
    const std::vector<unsigned char> bytes = input(static_cast<size_t>(state.range(0)));
    unsigned char digest[16];
    for (auto _ : state) {
        // A new context for each pass, so that set-up and padding are timed along with the
        // hashing, as they are inside the single EVP_Digest call.
        md5::md5_context ctx;
        md5::md5_starts(&ctx);
        md5::md5_update(&ctx, bytes.data(), bytes.size());
        md5::md5_finish(&ctx, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(OurMd5)->Arg(1 << 10)->Arg(1 << 20);

void OurSha256(benchmark::State& state) {
    const std::vector<unsigned char> bytes = input(static_cast<size_t>(state.range(0)));
    unsigned char digest[SHA256::DIGEST_SIZE];
    for (auto _ : state) {
        SHA256 ctx;
        ctx.init();
        ctx.update(bytes.data(), bytes.size());
        ctx.final(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(OurSha256)->Arg(1 << 10)->Arg(1 << 20);

// The digest buffer has OpenSSL's largest size, so that one body serves either md; EVP_Digest
// writes the real length (16 or 32) into length.
void OpenSslDigest(benchmark::State& state, const EVP_MD* md) {
    const std::vector<unsigned char> bytes = input(static_cast<size_t>(state.range(0)));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(bytes.data(), bytes.size(), digest, &length, md, nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void OpenSslMd5(benchmark::State& state) {
    OpenSslDigest(state, EVP_md5());
}
BENCHMARK(OpenSslMd5)->Arg(1 << 10)->Arg(1 << 20);

void OpenSslSha256(benchmark::State& state) {
    OpenSslDigest(state, EVP_sha256());
}
BENCHMARK(OpenSslSha256)->Arg(1 << 10)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();
