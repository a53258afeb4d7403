// The main of every test executable: a fresh BRIX_HOME per test; after each test every process-wide hook and
// singleton put back as a fresh process has it (no test inherits another's), and the main thread's autorelease
// pool drained so that the leak checker sees only real leaks.

#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/MainThread.h"
#include "kaframework/ios/ProcessHooks.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

namespace {

class PerTestEnvironment : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { brixtest::makeTempHome(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        resetProcessHooks();
        KaAutoReleasePool::instance()->clearPool(true);
        brixtest::removeTempHome();
    }
};

// The sanitizers reserve their shadow and their heap at start as a few anonymous mappings of many gigabytes and touch
// them page by page: each first touch of a 4 KiB page is a trap, and on a virtual machine the traps were a third of a
// screen test's time (a texture upload touches megabytes of shadow). Huge pages for these reservations, where the
// kernel grants them on request, take one trap per 2 MiB. Nothing is reserved so in a build without sanitizers.
void askHugePagesForSanitizerMemory() {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) {
        return;
    }
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long begin = 0, end = 0, offset = 0, inode = 0;
        char permissions[8], device[16];
        if (std::sscanf(line, "%lx-%lx %7s %lx %15s %lu", &begin, &end, permissions, &offset, device, &inode) != 6) {
            continue;
        }
        if (inode == 0 && end - begin >= (1ul << 30)) {
            // A refusal (huge pages off on this machine) leaves the mapping as it was.
            ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
        }
    }
    std::fclose(maps);
}

} // namespace

// Read by AddressSanitizer before main in the sanitized build; ASAN_OPTIONS from the environment come on top. Its
// interceptor of __tls_get_addr takes a dynamic TLS block of the GL driver that happens to sit at a certain page
// offset for an old glibc's and reads before it, which made the leak checker's tracer crash at exit now and then.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

// Read by ThreadSanitizer before main in its build; TSAN_OPTIONS from the environment come on top. A block larger
// than the threshold gets its shadow reset by mapping fresh pages over it, and the GL driver and the texture decoders
// take blocks of hundreds of kilobytes every frame: each mapping flushed every core's address cache, which took a
// third of a screen test's time. Resetting them in place costs far less.
extern "C" __attribute__((used, visibility("default"))) const char* __tsan_default_options() {
    return "clear_shadow_mmap_threshold=1073741824";
}

// Read by ThreadSanitizer in its build. OpenAL Soft is not instrumented: its mixer thread takes a source's new
// properties from a block the main thread allocated inside alSourcef and handed over by an atomic exchange the
// checker cannot see, so the allocation and the mixer's copy looked like a race. Only the library's own interceptor
// calls are left out; every access our code makes is still checked.
extern "C" __attribute__((used, visibility("default"))) const char* __tsan_default_suppressions() {
    return "called_from_lib:libopenal.so.1\n";
}

int main(int argc, char** argv) {
    askHugePagesForSanitizerMemory();
    // Mesa's llvmpipe rasterises on the calling thread and keeps no shader-cache thread (nor a cache in the user's
    // home): no driver thread is running when the leak checker stops the process at exit. Set before any GL context
    // is made; an explicit setting is kept.
    ::setenv("LP_NUM_THREADS", "0", 0);
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    // Outside content decoded or parsed on the main thread fails the test that does it, loudly.
    KaNative::MainThread::setStrict(true);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestEnvironment);
    return RUN_ALL_TESTS();
}
