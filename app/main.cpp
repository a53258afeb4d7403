// The game's entry. Until the application shell exists it only introduces itself.

#include "BrixVersion.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("Usage: brix [--help] [--version]\n");
            return 0;
        }
    }
    std::printf("%s %s\n", BRIX_NAME, BRIX_VERSION);
    return 0;
}
