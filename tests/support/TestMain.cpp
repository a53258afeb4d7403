// The main of every test executable: a fresh BRIX_HOME per test; after each test every process-wide hook and
// singleton put back as a fresh process has it (no test inherits another's), and the main thread's autorelease
// pool drained so that the leak checker sees only real leaks.

#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/ProcessHooks.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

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
    // Mesa's llvmpipe rasterises on the calling thread and keeps no shader-cache thread (nor a cache in the user's
    // home): no driver thread is running when the leak checker stops the process at exit. Set before any GL context
    // is made; an explicit setting is kept.
    ::setenv("LP_NUM_THREADS", "0", 0);
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestEnvironment);
    return RUN_ALL_TESTS();
}
