#pragma once
// The whole content of a file as bytes (empty when it cannot be read), for tests that check what was written.

#include <fstream>
#include <sstream>
#include <string>

namespace brixtest {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace brixtest
