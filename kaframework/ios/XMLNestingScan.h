#pragma once
// A pass over raw XML bytes that follows TinyXML's own reading rules (its tag, attribute, comment, CDATA and
// text grammar, including its UTF-8 stepping) to learn how deep its element recursion would go and how many
// attributes one element carries (TinyXML looks each new attribute up among the element's earlier ones), so that a
// hostile document is refused before TinyXML recurses into it or spends minutes on one element. Depth is counted only
// where the pass knows the syntax: where TinyXML's document ends (text between top-level nodes, as after an internal
// DTD subset) nothing later counts, since TinyXML reads nothing later either; where the pass stops at input TinyXML
// would refuse, every later element start is counted as one more level, and every later '=' as one more attribute of
// one element, so the answer never falls short.

#include <cstddef>

namespace xmlscan {

// Zero bytes the buffer must carry beyond length: UTF-8 steps may run a few bytes past the end.
constexpr size_t kPadding = 8;

// The deepest element nesting of the document, or a value above stopAbove as soon as that is certain.
int deepestNesting(const char* bytes, size_t length, int stopAbove);

// The document's deepest nesting and the most attributes on one of its elements; the pass stops as soon as either
// passes its stop, and that one is then above it.
struct Extent {
    int depth = 0;
    int attributes = 0;
};
Extent measure(const char* bytes, size_t length, int depthStop, int attributesStop);

} // namespace xmlscan
