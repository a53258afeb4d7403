#pragma once
// UriEncoding: percent-encoding of a text for use inside a URL (query values, mail subjects, file names).

class KaString;

class UriEncoding {
public:
    // Letters, digits and ! ' ( ) * ~ stay; every other byte becomes %XX. Code points up to U+00FF are one byte;
    // beyond that, the character's UTF-8 bytes. Null for null.
    static KaString* encode(const KaString* text);
};
