// config-sign: signs a configuration document the way the game's integrity check expects it.
//   config-sign SOURCE.json OUTPUT.json
// SOURCE is the document's JSON object without a "hash" member; the salt is the game's setting
// (BRIX_CONFIG_SALT, else its default). OUTPUT is written atomically; its folder is made when missing.

#include "common/classes/Local/General/ServerConfig/Configuration.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/core/platform/net/ServiceSettings.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaData.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: config-sign SOURCE.json OUTPUT.json\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "config-sign: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream source;
    source << in.rdbuf();
    bool ok = false;
    std::string signedText = Configuration::sign(source.str(), KaNative::ServiceSettings::configSalt(), &ok);
    if (!ok) {
        std::fprintf(stderr, "config-sign: %s is not a non-empty JSON object without a \"hash\" member\n", argv[1]);
        return 1;
    }
    std::string output = argv[2];
    size_t slash = output.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !KaNative::Paths::makeFolders(output.substr(0, slash), 0755)) {
        std::fprintf(stderr, "config-sign: cannot make the folder of %s\n", argv[2]);
        return 1;
    }
    if (!KaNative::FileManager::writeBytes(signedText.data(), signedText.size(), output)) {
        return 1;
    }
    return 0;
}
