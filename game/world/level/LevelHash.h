#pragma once
// The hash of one version of a level's object layer (the first "layer" named "Objects" or "Layer 1"): MD5 of
// "old_style_level" followed by every element of the layer, breadth first, as tag, text, attribute names and
// attribute values (newest attribute first, as the attribute dictionary lists them). 32 lowercase hex digits.

class KaString;
class XMLNode;

// Autoreleased. A document without such a layer hashes as the text "old_style_level" alone.
KaString* countLevelHash(XMLNode* root);
