#include "tests/support/TempHome.h"

#include <cstdlib>
#include <filesystem>

namespace brixtest {
namespace {
std::string currentHome;
}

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
    currentHome = pattern;
    ::setenv("BRIX_HOME", currentHome.c_str(), 1);
}

void removeTempHome() {
    if (!currentHome.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(currentHome, ignored);
        currentHome.clear();
    }
    ::unsetenv("BRIX_HOME");
}

} // namespace brixtest
