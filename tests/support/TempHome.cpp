#include "tests/support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace brixtest {
namespace {
// The test's own temporary folder, and the data folder in it.
std::string currentRoot;
std::string currentHome;

// Where the tests' folders are made: memory-backed storage with a gigabyte free, unless TMPDIR names a place (a
// container's is often 64 MB, which the tests in parallel could fill). A test's process may be killed, never the
// machine: the page cache survives a kill, so the disk's speed is not what any test looks at, and on a shared disk
// each save's sync cost a wait (3000 saves of the wallet's random run took 3 to 15 s of waiting for the disk).
std::filesystem::path tempBase() {
    constexpr unsigned long long kRoomNeeded = 1ull << 30;
    const char* chosen = std::getenv("TMPDIR");
    struct statvfs room {};
    if ((!chosen || !*chosen) && ::access("/dev/shm", W_OK) == 0 && ::statvfs("/dev/shm", &room) == 0 &&
        static_cast<unsigned long long>(room.f_bavail) * room.f_frsize >= kRoomNeeded) {
        return "/dev/shm";
    }
    return std::filesystem::temp_directory_path();
}

} // namespace

const std::string& tempHome() {
    return currentHome;
}

const std::string& tempRoot() {
    return currentRoot;
}

std::string homePath(const std::string& name) {
    return currentHome + "/" + name;
}

std::string fixturePath(const std::string& name) {
    const char* root = std::getenv("BRIX_FIXTURES");
    std::string base = root ? root : BRIX_FIXTURES_DEFAULT;
    return name.empty() ? base : base + "/" + name;
}

void makeTempHome() {
    std::string pattern = (tempBase() / "brix-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::abort();
    }
    currentRoot = pattern;
    currentHome = currentRoot + "/data";
    if (::mkdir(currentHome.c_str(), 0700) != 0) {
        std::abort();
    }
    ::setenv("BRIX_HOME", currentHome.c_str(), 1);
}

void removeTempHome() {
    if (!currentRoot.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(currentRoot, ignored);
        currentRoot.clear();
        currentHome.clear();
    }
    ::unsetenv("BRIX_HOME");
}

} // namespace brixtest
