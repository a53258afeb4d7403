#include "kaframework/ios/XMLDocument.h"

#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNestingScan.h"
#include "kaframework/ios/XMLNode.h"

#include <tinyxml.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

KaString* newUtf8String(const char* bytes) {
    return kaAlloc<KaString>()->initWithUtf8(bytes, -1);
}

// Owned node; recursion is bounded by the nesting check done before TinyXML ran.
XMLNode* parseXmlElement(const TiXmlElement* element) {
    if (!element) {
        return nullptr;
    }
    XMLNode* node = kaAlloc<XMLNode>()->init();
    node->name = newUtf8String(element->Value());
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
        KaString* name = newUtf8String(a->Name());
        KaString* value = newUtf8String(a->Value());
        node->attributes()->setObjectforKey(value, name);
        release(name);
        release(value);
    }
    if (element->FirstChildElement()) {
        // Room for every child at once: grown ten at a time, a node of a hundred thousand children was copied over
        // and over (minutes).
        int count = 0;
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
            ++count;
        }
        KaArray<XMLNode>* children = node->children();
        const int growStep = children->growStep;
        children->initWithCapacity(count);
        children->growStep = growStep;
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
            XMLNode* childNode = parseXmlElement(child);
            node->children()->addObject(childNode);
            release(childNode);
        }
        return node;
    }
    // A leaf: the last text node (CDATA included) is its text.
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling()) {
        if (const TiXmlText* textNode = child->ToText()) {
            KaString* text = newUtf8String(textNode->Value());
            retainInto(node->text, text);
            release(text);
        }
    }
    return node;
}

// The white-space flag is process-wide. It is switched off before the first parse and nothing switches it on
// again, so after the first call this only reads it; the lock keeps two first parses from racing on the write.
void keepWhiteSpace() {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (TiXmlBase::IsWhiteSpaceCondensed()) {
        TiXmlBase::SetCondenseWhiteSpace(false);
    }
}

} // namespace

void XMLDocument::dealloc() {
    releaseAndNull(root);
    KaObject::dealloc();
}

bool XMLDocument::parseData(KaData* data) {
    releaseAndNull(root);
    if (!data) {
        KaLog::warning("XMLDocument: no data to parse");
        return false;
    }
    const size_t length = data->length > 0 && data->bytes ? static_cast<size_t>(data->length) : 0;
    // Zero-terminated with room to spare: TinyXML's UTF-8 reading can step a few bytes past the terminator.
    std::vector<char> buffer(length + xmlscan::kPadding, 0);
    if (length > 0) {
        std::memcpy(buffer.data(), data->bytes, length);
    }
    const xmlscan::Extent extent = xmlscan::measure(buffer.data(), length, kMaxDepth, kMaxAttributes);
    if (extent.depth > kMaxDepth) {
        KaLog::error("XMLDocument: elements nested deeper than %d levels, document refused", kMaxDepth);
        return false;
    }
    if (extent.attributes > kMaxAttributes) {
        KaLog::error("XMLDocument: an element has more than %d attributes, document refused", kMaxAttributes);
        return false;
    }

    keepWhiteSpace();
    TiXmlDocument document;
    document.Parse(buffer.data(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error()) {
        KaLog::warning("XMLDocument: malformed XML (%s) at line %d, column %d", document.ErrorDesc(),
                       document.ErrorRow(), document.ErrorCol());
        return false;
    }
    const TiXmlNode* child = document.FirstChild();
    while (child && !child->ToElement()) {
        child = child->NextSibling();
    }
    root = parseXmlElement(child ? child->ToElement() : nullptr);
    return true;
}
