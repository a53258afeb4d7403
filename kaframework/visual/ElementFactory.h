#pragma once
// ElementFactory: builds element trees with their timelines from their two stored forms, an XML description and
// the serialized message (proto/ElementSerialization.proto). The resource manager owns one; a factory builds one
// tree at a time, because the pending target links of the XML form live in it. Built trees are autoreleased.

#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaObject.h"
#include "kaframework/utility/KaWeakObject.h"
#include "kaframework/visual/ElementDefs.h"

#include <functional>
#include <string>

class BaseElement;
class KaData;
class KaString;
class Timeline;
class XMLNode;

namespace ElementSerialization {
class BaseElement;
}

// An action target named in the XML form, filled in once the whole tree exists.
class PostLinkData : public KaObject {
public:
    // The name is retained; the address is the target field of an action of the tree being built.
    PostLinkData* initWithAddressandName(utility::weak<BaseElement>* address, KaString* name);
    void dealloc() override;
    const char* className() const override { return "PostLinkData"; }

    utility::weak<BaseElement>* address = nullptr;
    KaString* name = nullptr;
};

class ElementFactory : public KaObject {
public:
    // Makes the element of a "Text" node. Text lives in a layer above this one, which installs the maker.
    using TextElementMaker = std::function<BaseElement*(XMLNode* node)>;

    // Timeline indices above this are refused: an index sizes the element's timeline array.
    static constexpr int kMaxTimelineId = 1023;
    // "maxKeyFrames" only reserves room; larger values are cut to this.
    static constexpr int kMaxReservedKeyFrames = 4096;

    static ElementFactory* create();

    ElementFactory* init() override;
    void dealloc() override;
    const char* className() const override { return "ElementFactory"; }

    // The tree of one serialized root message. Bytes that are not a complete message give null and a log line;
    // a message that only lacks required fields is built from what it holds.
    virtual BaseElement* generateElement(KaData* data);
    // The same without a log line: what is wrong with the bytes goes to problem (empty for a whole tree), for a
    // caller that names the file in its own line.
    BaseElement* generateElementQuietly(KaData* data, std::string& problem);
    // The tree of an XML description with its action targets linked by name; null for an unknown root tag.
    virtual BaseElement* generateElement(XMLNode* root);
    virtual void setBasicParamsforElement(XMLNode* node, BaseElement* element);
    // Owned by the caller.
    virtual Timeline* newTimelineforElement(XMLNode* node, BaseElement* element);
    virtual void createKeyFrameforTimelineofTypeElement(XMLNode* trackNode, Timeline* timeline, TrackType type,
                                                        BaseElement* element);
    virtual BaseElement* generateElementsRecursively(XMLNode* node);
    BaseElement* generateElementsRecursively(const ElementSerialization::BaseElement& message);

    // Process-wide; an empty maker makes "Text" nodes give no element.
    static void setTextElementMaker(TextElementMaker maker);

    KaArray<PostLinkData>* postLinks = nullptr;
};
