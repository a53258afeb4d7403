#include "tests/support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace brixtest {
namespace {
// The test's own temporary folder, and the data folder in it.
std::string currentRoot;
std::string currentHome;
} // namespace

const std::string& tempHome() {
    return currentHome;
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
    std::string pattern = (std::filesystem::temp_directory_path() / "brix-test-XXXXXX").string();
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
