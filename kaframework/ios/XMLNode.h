#pragma once
// XMLNode: one parsed XML element: its tag name, its attributes (name to value, both KaStrings), its child
// elements in document order, and the text of an element that has no child elements. Made only by XMLDocument;
// a node owns its children (released with it unless a consumer retained one).

#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaObject.h"

#include <cstdint>

class KaDictionary;
class KaString;

class XMLNode : public KaObject {
public:
    // Empty children (capacity 10, growth 10) and empty attributes; name and text null.
    XMLNode* init() override;
    void dealloc() override;
    const char* className() const override { return "XMLNode"; }

    virtual KaArray<XMLNode>* children() const { return children_; }
    virtual KaDictionary* attributes() const { return attributes_; }
    // Present with a value that is not null.
    virtual bool hasAttr(const KaString* name) const;
    // Read as KaString::intValue: leading digits, 0 when none.
    virtual int intAttr(const KaString* name, int defaultValue) const;
    // Read as a decimal 64-bit integer by a standard stream: 0 when no number, the extreme value on overflow.
    virtual int64_t int64Attr(const KaString* name, int defaultValue) const;
    // True exactly for the value "true" (case-sensitive).
    virtual bool boolAttr(const KaString* name, bool defaultValue) const;
    virtual float floatAttr(const KaString* name, float defaultValue) const;
    // Borrowed.
    virtual KaString* stringAttr(const KaString* name, KaString* defaultValue) const;
    // Depth-first in document order: a child before its own descendants, never the node itself.
    virtual XMLNode* findChildWithTagNameRecursively(const KaString* name, bool recursive) const;
    // Stores copies of both strings, replacing an existing value.
    virtual void setAttribute(const KaString* name, const KaString* value);

    // Owned; read directly by consumers.
    KaString* name = nullptr;
    // Owned, null unless the element has no child element and some text.
    KaString* text = nullptr;

private:
    KaArray<XMLNode>* children_ = nullptr;
    KaDictionary* attributes_ = nullptr;
};
