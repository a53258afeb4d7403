#pragma once
// The XML element descriptions in their serialized form, so that the element factory builds the same tree from
// either. The serialized form knows fewer things than the XML one (no positions, colours or scales, no rotation
// tracks, no loops or frame sequences, only actions on the element itself): a description that uses them is
// refused with one problem line per use, unless lossy conversion drops them.

#include <string>
#include <vector>

class XMLNode;

namespace elementconvert {

struct Result {
    bool ok = false;
    // The serialized root message; empty when not ok.
    std::string bytes;
    // What has no serialized form (errors, or warnings when lossy), and why the input was unreadable.
    std::vector<std::string> problems;
};

Result convert(const XMLNode* root, bool lossy);
// The same from the text of an XML document.
Result convertXmlText(const std::string& xml, bool lossy);

} // namespace elementconvert
