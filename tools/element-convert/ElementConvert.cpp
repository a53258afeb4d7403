// element-convert [--lossy] INPUT.xml OUTPUT: writes the serialized form of an XML element description.
// Exit status: 0 written, 1 the description cannot be converted (or a file cannot be read or written), 2 usage.

#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaLog.h"
#include "tools/element-convert/XmlToSerialized.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: element-convert [--lossy] INPUT.xml OUTPUT\n"
                         "  --lossy  drop what the serialized form cannot carry (with a warning) instead of failing\n");
    return 2;
}

// Hands back a status instead of exiting, so main gets to clear the autorelease pool on every
// path.
int run(int argc, char** argv) {
    bool lossy = false;
    int first = 1;
    // The flag counts only as the first argument. With "--lossy a.xml b", argc is 4 and first
    // becomes 2, so 4 - 2 = 2 operands remain, as required.
    if (argc > 1 && std::strcmp(argv[1], "--lossy") == 0) {
        lossy = true;
        first = 2;
    }
    if (argc - first != 2) {
        return usage();
    }
    const char* inputPath = argv[first];
    const char* outputPath = argv[first + 1];
    std::string xml;
    if (!KaNative::FileManager::readFile(inputPath, xml)) {
        std::fprintf(stderr, "element-convert: cannot read %s\n", inputPath);
        return 1;
    }
    elementconvert::Result result = elementconvert::convertXmlText(xml, lossy);
    // Printed before the ok check because the same list explains a refusal and, after a lossy
    // success, holds the warnings; only the prefix differs.
    for (const std::string& problem : result.problems) {
        std::fprintf(stderr, "element-convert: %s: %s%s\n", inputPath, result.ok ? "warning: " : "", problem.c_str());
    }
    // Leaving here, before anything is written, keeps an existing output file as it was when the
    // description is refused.
    if (!result.ok) {
        return 1;
    }
    if (!KaNative::FileManager::writeBytes(result.bytes.data(), result.bytes.size(), outputPath)) {
        std::fprintf(stderr, "element-convert: cannot write %s\n", outputPath);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int status = run(argc, argv);
    // Comes after run has returned, when its locals are gone and only the integer status is still
    // needed.
    KaAutoReleasePool::instance()->clearPool(true);
    return status;
}
