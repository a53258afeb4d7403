#pragma once
// XMLDocument: reads one XML document with TinyXML and keeps it as a tree of XMLNodes; the TinyXML tree is
// thrown away after the conversion. Made with kaAlloc<XMLDocument>()->init() (owned); the root lives as long
// as the document unless a consumer retains it. Text keeps its white space exactly as written.

#include "kaframework/ios/KaObject.h"

class KaData;
class XMLNode;

class XMLDocument : public KaObject {
public:
    // Elements nested deeper than this are refused before they are parsed.
    static constexpr int kMaxDepth = 256;
    // An element with more attributes than this is refused before it is parsed: TinyXML looks each attribute up
    // among the element's earlier ones (40,000 took two minutes). Our richest design element has 32.
    static constexpr int kMaxAttributes = 256;

    void dealloc() override;
    const char* className() const override { return "XMLDocument"; }

    // True when the bytes are a well-formed document; root is then its first element (null when it has none).
    // Malformed, truncated or too deeply nested input, or an element with too many attributes, gives false, a null
    // root and a log line.
    virtual bool parseData(KaData* data);

    // Owned; null before a successful parse.
    XMLNode* root = nullptr;
};
