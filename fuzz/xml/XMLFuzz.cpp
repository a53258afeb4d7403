// Untrusted bytes through the XML document: parse, walk the whole tree and read every attribute with every
// typed getter. A tree that was let through may never be deeper, nor have an element with more attributes, than the
// scan before the parse said it would.

#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/ios/XMLNestingScan.h"
#include "kaframework/ios/XMLNode.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Volatile, so the store must happen and the sums of the getters' results can't be dropped as
// unused.
volatile int64_t sink;
// Outlives a single walk, so it is set back to 0 before each one; otherwise an earlier input's
// maximum would count against this one.
int mostAttributes = 0;

// Returns the depth in nodes: a leaf gives 1, a root whose child has one child gives 3. The root
// is passed down unchanged so that each node's tag can also be searched for from the top.
int walk(XMLNode* node, XMLNode* root) {
    int64_t total = node->name ? node->name->length() : 0;
    total += node->text ? node->text->length() : 0;
    KaArray<KaObject>* keys = node->attributes()->allKeys();
    // Counted before setAttribute below, which can add an attribute the scan never saw: an element
    // with 3 would then count as 4.
    mostAttributes = std::max(mostAttributes, node->attributes()->count());
    for (KaObject* key : *keys) {
        auto* name = static_cast<KaString*>(key);
        total += node->hasAttr(name);
        // The mask keeps each addend within 0 to 255, so extreme attribute values can't overflow
        // the sum.
        total += node->intAttr(name, 1) & 0xFF;
        total += node->int64Attr(name, 2) & 0xFF;
        total += node->boolAttr(name, true);
        total += node->floatAttr(name, 0.5f) != 0;
        total += node->stringAttr(name, nullptr)->length();
    }
    if (node->name) {
        total += root->findChildWithTagNameRecursively(node->name, true) != nullptr;
        total += node->findChildWithTagNameRecursively(node->name, false) != nullptr;
        node->setAttribute(node->name, node->name);
    }
    sink = total;
    int deepest = 0;
    for (XMLNode* child : *node->children()) {
        deepest = std::max(deepest, walk(child, root));
    }
    return deepest + 1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KaData* bytes = KaData::dataWithBytes(data, static_cast<int>(size));
    XMLDocument* document = kaAlloc<XMLDocument>();
    document->init();
    if (document->parseData(bytes) && document->root) {
        // The input has no guaranteed bytes past its end, so the scan gets a copy followed by
        // kPadding zeros, while the size it is told stays the input's own.
        std::vector<char> padded(data, data + size);
        padded.resize(size + xmlscan::kPadding, 0);
        const xmlscan::Extent scanned = xmlscan::measure(padded.data(), size, INT_MAX, INT_MAX);
        mostAttributes = 0;
        const int depth = walk(document->root, document->root);
        // The scan may overestimate but not underestimate: with a scanned depth of 5, a tree of
        // depth 4 passes and one of 6 traps.
        if (depth > scanned.depth || depth > XMLDocument::kMaxDepth || mostAttributes > scanned.attributes ||
            mostAttributes > XMLDocument::kMaxAttributes) {
            __builtin_trap();
        }
    }
    release(document);
    KaAutoReleasePool::instance()->clearPool(true);
    return 0;
}
