#include "kaframework/ios/XMLNestingScan.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace xmlscan {

namespace {

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes from 127 up count as letters, as TinyXML counts them.
bool isAlpha(unsigned char c) {
    return c >= 127 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameStart(unsigned char c) {
    return isAlpha(c) || c == '_';
}

bool isNameChar(unsigned char c) {
    return isAlpha(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
}

// TinyXML's UTF-8 character length by lead byte (1 for stray and invalid bytes).
int utf8Step(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) {
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        return 4;
    }
    return 1;
}

unsigned char lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

class Scanner {
public:
    Scanner(const unsigned char* begin, size_t length, bool utf8AfterDeclaration, int stopAbove, int attributesStop)
        : p_(begin), end_(begin + length), utf8AfterDeclaration_(utf8AfterDeclaration), stopAbove_(stopAbove),
          attributesStop_(attributesStop) {}

    Extent run() {
        scanDocument();
        // Ended where TinyXML's document ends too (a zero byte, or text between top-level nodes: it reads nothing
        // after that, an internal DTD subset's "]>" for one): only what was followed counts.
        if (exceeded_ || endedWithDocument_) {
            return {deepest_, mostAttributes_};
        }
        // Stopped at input TinyXML would refuse: whatever follows may still be read; count it at its worst (every
        // attribute has its '=').
        int rest = depth_;
        int attributes = attributes_;
        for (const unsigned char* q = std::min(p_, end_);
             q < end_ && (rest <= stopAbove_ || attributes <= attributesStop_); ++q) {
            if (q[0] == '<' && isNameStart(q[1])) {
                ++rest;
            } else if (q[0] == '=') {
                ++attributes;
            }
        }
        return {std::max(deepest_, rest), std::max(mostAttributes_, attributes)};
    }

    bool declarationSetEncoding() const { return declarationSetEncoding_; }

private:
    enum class Outcome { Done, Stop };

    bool at(const char* tag, bool ignoreCase = false) const {
        const unsigned char* q = p_;
        for (; *tag; ++tag, ++q) {
            if (*q == 0 || (ignoreCase ? lower(*q) != lower(static_cast<unsigned char>(*tag))
                                       : *q != static_cast<unsigned char>(*tag))) {
                return false;
            }
        }
        return true;
    }

    void skipWhite() {
        while (*p_) {
            if (utf8_ && p_[0] == 0xEF &&
                ((p_[1] == 0xBB && p_[2] == 0xBF) || (p_[1] == 0xBF && (p_[2] == 0xBE || p_[2] == 0xBF)))) {
                p_ += 3;
            } else if (isSpace(*p_)) {
                ++p_;
            } else {
                break;
            }
        }
    }

    // One character of quoted or element text as TinyXML takes it; false where it gives up. "&#" starts a character
    // reference that runs to the next ';' if the bytes just before that ';' are digits back to a '#' (hex digits back
    // to an 'x' after "&#x"), whatever lies between: a quote or a tag in there is text to TinyXML. Named entities
    // hold neither, so they may be stepped over a byte at a time.
    bool stepTextChar() {
        const int step = utf8_ ? utf8Step(*p_) : 1;
        if (step != 1 || p_[0] != '&' || p_[1] != '#' || !p_[2]) {
            p_ += step;
            return true;
        }
        const unsigned char stop = p_[2] == 'x' ? 'x' : '#';
        if (stop == 'x' && !p_[3]) {
            return false;
        }
        const unsigned char* semicolon = p_ + (stop == 'x' ? 3 : 2);
        while (*semicolon && *semicolon != ';') {
            ++semicolon;
        }
        if (!*semicolon) {
            return false;
        }
        // The walk ends at p_[1] or p_[2] at the latest.
        for (const unsigned char* q = semicolon - 1; *q != stop; --q) {
            const bool digit = (*q >= '0' && *q <= '9') ||
                               (stop == 'x' && ((*q >= 'a' && *q <= 'f') || (*q >= 'A' && *q <= 'F')));
            if (!digit) {
                return false;
            }
        }
        p_ = semicolon + 1;
        return true;
    }

    // Text up to and past endTag, character by character; false where TinyXML answers no position.
    bool readTextUntil(const char* endTag) {
        while (*p_ && !at(endTag)) {
            if (!stepTextChar()) {
                return false;
            }
        }
        if (!*p_) {
            return false;
        }
        p_ += std::strlen(endTag);
        return *p_ != 0;
    }

    bool readName() {
        if (!isNameStart(*p_)) {
            return false;
        }
        while (isNameChar(*p_)) {
            ++p_;
        }
        return true;
    }

    bool readAttribute() {
        skipWhite();
        if (!*p_ || !readName() || !*p_) {
            return false;
        }
        skipWhite();
        if (*p_ != '=') {
            return false;
        }
        ++p_;
        skipWhite();
        if (!*p_) {
            return false;
        }
        if (*p_ == '"' || *p_ == '\'') {
            const char quote[2] = {static_cast<char>(*p_), 0};
            ++p_;
            return readTextUntil(quote);
        }
        while (*p_ && !isSpace(*p_) && *p_ != '/' && *p_ != '>') {
            if (*p_ == '"' || *p_ == '\'') {
                return false;
            }
            ++p_;
        }
        return true;
    }

    bool readDeclaration() {
        p_ += 5;
        while (*p_) {
            if (*p_ == '>') {
                ++p_;
                return true;
            }
            skipWhite();
            if (!*p_) {
                return false;
            }
            if (at("version", true) || at("encoding", true) || at("standalone", true)) {
                if (!readAttribute()) {
                    return false;
                }
            } else {
                while (*p_ && *p_ != '>' && !isSpace(*p_)) {
                    ++p_;
                }
            }
        }
        return false;
    }

    void skipUnknown() {
        ++p_;
        while (*p_ && *p_ != '>') {
            ++p_;
        }
        if (*p_ == '>') {
            ++p_;
        }
    }

    // A node other than an element, at p_ on its '<'; false where TinyXML stops.
    bool readOtherNode() {
        if (at("<?xml", true)) {
            return readDeclaration();
        }
        if (at("<!--")) {
            // A comment is read a byte at a time whatever the encoding: a UTF-8 lead byte inside it never steps
            // over its end.
            p_ += 4;
            while (*p_ && !at("-->")) {
                ++p_;
            }
            return readTextUntil("-->");
        }
        if (at("<![CDATA[")) {
            p_ += 9;
            while (*p_ && !at("]]>")) {
                ++p_;
            }
            return readTextUntil("]]>");
        }
        skipUnknown();
        return true;
    }

    // What TinyXML takes for an element: '<' right before a name start ("<!" and "<?" never are).
    bool atElementStart() const { return p_[0] == '<' && isNameStart(p_[1]); }

    // An element at this depth was read (an empty one too); false once that is deeper than allowed.
    bool reach(int depth) {
        deepest_ = std::max(deepest_, depth);
        exceeded_ = exceeded_ || deepest_ > stopAbove_;
        return !exceeded_;
    }

    // One more attribute on the element being read; false once that is more than allowed.
    bool countAttribute() {
        mostAttributes_ = std::max(mostAttributes_, ++attributes_);
        exceeded_ = exceeded_ || mostAttributes_ > attributesStop_;
        return !exceeded_;
    }

    // One top-level element with everything inside it, without recursion: depth_ counts the open elements.
    Outcome readElementTree() {
        for (;;) {
            // p_ is on the '<' of an element's start tag.
            ++p_;
            attributes_ = 0;
            skipWhite();
            if (!readName() || !*p_) {
                return Outcome::Stop;
            }
            bool opened = false;
            for (;;) {
                skipWhite();
                if (!*p_) {
                    return Outcome::Stop;
                }
                if (*p_ == '/') {
                    ++p_;
                    if (*p_ != '>') {
                        return Outcome::Stop;
                    }
                    ++p_;
                    if (!reach(depth_ + 1)) {
                        return Outcome::Stop;
                    }
                    break;
                }
                if (*p_ == '>') {
                    ++p_;
                    opened = true;
                    if (!reach(++depth_)) {
                        return Outcome::Stop;
                    }
                    break;
                }
                if (!countAttribute() || !readAttribute() || !*p_) {
                    return Outcome::Stop;
                }
            }
            if (!opened && depth_ == 0) {
                return Outcome::Done;
            }
            // The content of the innermost open element, up to a child's start tag or its own end tag.
            bool childStarts = false;
            while (!childStarts) {
                const unsigned char* withWhite = p_;
                skipWhite();
                if (!*p_) {
                    return Outcome::Stop;
                }
                if (*p_ != '<') {
                    // White space kept: the text starts where the white space did.
                    p_ = withWhite;
                    if (!readTextUntil("<")) {
                        return Outcome::Stop;
                    }
                    --p_;
                } else if (at("</")) {
                    p_ += 2;
                    while (isNameChar(*p_)) {
                        ++p_;
                    }
                    skipWhite();
                    if (*p_ != '>') {
                        return Outcome::Stop;
                    }
                    ++p_;
                    if (--depth_ == 0) {
                        return Outcome::Done;
                    }
                } else if (atElementStart()) {
                    childStarts = true;
                } else if (!readOtherNode()) {
                    return Outcome::Stop;
                }
            }
        }
    }

    void scanDocument() {
        if (p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) {
            utf8_ = true;
            encodingKnown_ = true;
        }
        skipWhite();
        while (*p_) {
            if (*p_ != '<') {
                endedWithDocument_ = true;
                return;
            }
            if (atElementStart()) {
                if (readElementTree() != Outcome::Done) {
                    return;
                }
            } else {
                const bool declaration = at("<?xml", true);
                const bool ok = readOtherNode();
                if (declaration && !encodingKnown_) {
                    utf8_ = utf8AfterDeclaration_;
                    encodingKnown_ = true;
                    declarationSetEncoding_ = true;
                }
                if (!ok) {
                    return;
                }
            }
            skipWhite();
        }
        endedWithDocument_ = true;
    }

    const unsigned char* p_;
    const unsigned char* end_;
    const bool utf8AfterDeclaration_;
    const int stopAbove_;
    const int attributesStop_;
    bool utf8_ = false;
    bool encodingKnown_ = false;
    bool declarationSetEncoding_ = false;
    bool exceeded_ = false;
    bool endedWithDocument_ = false;
    int depth_ = 0;
    int deepest_ = 0;
    // The attributes of the element being read, and the most of any element so far.
    int attributes_ = 0;
    int mostAttributes_ = 0;
};

} // namespace

Extent measure(const char* bytes, size_t length, int depthStop, int attributesStop) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes);
    // The declaration's encoding decides how TinyXML steps through the rest; both readings are taken.
    Scanner single(begin, length, false, depthStop, attributesStop);
    Extent extent = single.run();
    if (single.declarationSetEncoding() && extent.depth <= depthStop && extent.attributes <= attributesStop) {
        const Extent other = Scanner(begin, length, true, depthStop, attributesStop).run();
        extent.depth = std::max(extent.depth, other.depth);
        extent.attributes = std::max(extent.attributes, other.attributes);
    }
    return extent;
}

int deepestNesting(const char* bytes, size_t length, int stopAbove) {
    return measure(bytes, length, stopAbove, INT_MAX).depth;
}

} // namespace xmlscan
