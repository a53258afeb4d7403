#pragma once
// Starts the sample banner server of tools/banner-server on a free loopback port (python3, standard library) and
// answers the base address it prints, empty when it did not start.

#include "tests/kaframework/core/ChildProcess.h"
#include "tests/support/TempHome.h"

#include <string>

namespace brixtest {

inline std::string startSampleBannerServer(ChildProcess& server) {
    const std::string script = fixturePath() + "/../../tools/banner-server/banner_server.py";
    const std::string prefix = "BRIX_BANNER_SERVICE=";
    std::string line;
    if (!server.start("/usr/bin/python3", {script, "--port", "0"}) || !server.readLine(line) ||
        line.rfind(prefix, 0) != 0) {
        return {};
    }
    return line.substr(prefix.size());
}

} // namespace brixtest
