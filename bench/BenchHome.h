#pragma once
// A benchmark's data folder: "data" inside a temporary folder of its own, so that what the program keeps beside
// the data folder (the keychain) lies in it too, and all of it goes when the object does.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace brixbench {

class BenchHome {
public:
    explicit BenchHome(const char* name) {
        std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            root_ = pattern;
            folder_ = root_ + "/data";
            std::error_code ignored;
            std::filesystem::create_directory(folder_, ignored);
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
        }
        ::setenv("BRIX_HOME", folder_.c_str(), 1);
    }
    ~BenchHome() {
        if (!root_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
        }
    }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

    const std::string& folder() const { return folder_; }

private:
    std::string root_;
    std::string folder_;
};

} // namespace brixbench
