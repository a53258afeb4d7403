#pragma once
// KaString: immutable-by-convention text of Unicode code points (one 32-bit unit each) with a cached FNV-1a hash.
// Every key, path, attribute value and displayed text passes through it.

#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaValuable.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

class KaData;

struct KaRange {
    uint32_t location;
    int32_t length;
};

namespace Unicode {
// The one UTF-8 decoding rule of the engine (every reader of UTF-8 text goes through it): byte by byte, a broken
// sequence gives U+FFFD and its byte is read again as a fresh start, any other stray byte gives U+FFFD, a sequence
// still open at the end is dropped; overlong forms, surrogates and values above U+10FFFF decode as they come.
// wellFormed, when given, says whether the bytes were strict UTF-8: nothing replaced or dropped, and none of those.
std::u32string decodeUtf8(const char* bytes, size_t size, bool* wellFormed = nullptr);
// How many of the first maxBytes bytes of the UTF-8 text to keep so that no character is cut (all of it when it is
// no longer than maxBytes).
size_t utf8PrefixLength(const char* text, size_t size, size_t maxBytes);
// Stops at the first surrogate or value above U+10FFFF: what was encoded so far is the result.
std::string utf32ToUtf8(const std::u32string& text);
} // namespace Unicode

namespace utility {
template <class T>
std::string to_string(const T& value) {
    std::ostringstream os;
    os << value;
    return os.str();
}
} // namespace utility

class KaString : public KaValuable {
public:
    // Factories: autoreleased results. A negative length means up to the first zero unit or byte.
    static KaString* createWithAscii(const char* text, int length = -1);
    static KaString* createWithUtf8(const char* bytes, int length = -1);
    static KaString* createWithUtf32(const char32_t* text, int length = -1);
    static KaString* createFromInt(int value);
    static KaString* createWithString(const KaString* other);
    static KaString* stringWithString(const KaString* other);
    // The platform string here is a UTF-8 std::string.
    static KaString* fromNSString(const std::string& s);
    // printf-like subset over 64-bit argument slots: %@ (a KaString*), %d, %lld, %Wd widths, %f (a double).
    static KaString* stringWithFormat(const KaString* format, const long* arguments);
    // Positional "%1", "%2"... over typed arguments.
    template <class... Args>
    static KaString* format(const std::string& fmt, const Args&... args);
    template <class... Args>
    static KaString* format(const KaString* fmt, const Args&... args) {
        return format(fmt->getUtf8(), args...);
    }
    // Null for an empty array; the one part itself for a single part.
    static KaString* stringFromComponents(KaArray<KaString>* parts, const KaString* separator);
    // Owned: count 1, not autoreleased; cut at its first zero unit.
    static KaString* newConcat(const KaString* a, const KaString* b);

    // The steps of format, usable on their own.
    template <class T>
    static std::string _format(const T& value) {
        return utility::to_string(value);
    }
    static std::string _format(const KaString* value) { return value->getUtf8(); }
    static std::string _format(KaString* value) { return value->getUtf8(); }
    static void toStringList(std::vector<std::string>&) {}
    template <class T, class... Rest>
    static void toStringList(std::vector<std::string>& list, const T& first, const Rest&... rest) {
        list.push_back(_format(first));
        toStringList(list, rest...);
    }
    template <class T, class... Rest>
    static std::string _format(const std::string& fmt, const T& first, const Rest&... rest) {
        std::vector<std::string> list;
        toStringList(list, first, rest...);
        return _do_format(fmt, list);
    }
    static std::string _do_format(const std::string& fmt, const std::vector<std::string>& list);

    // Initialisers: replace the text, set the value tag to 2, return the string.
    KaString* initWithAscii(const char* text, int length);
    KaString* initWithUtf8(const char* bytes, int length);
    KaString* initWithUtf32(const char32_t* text, int length);

    // Parsing as a standard input stream reads: leading space skipped, longest valid prefix, 0 when none.
    int intValue() const;
    float floatValue() const;
    // Only the lower-case word true is true.
    bool boolValue() const;

    bool isEqualToString(const KaString* other) const;
    // {0, 0} when not found or other is empty.
    KaRange rangeOfString(const KaString* other) const;
    KaString* substringWithRange(KaRange range) const;
    KaString* substringFromIndex(int index) const;
    KaString* substringToIndex(int index) const;
    // Owned array of the pieces; no trailing empty piece.
    KaArray<KaString>* newComponentsSeparatedByString(const KaString* separator) const;
    bool hasPrefix(const KaString* prefix) const;
    bool hasSuffix(const KaString* suffix) const;
    // Low 8 bits of every unit and a zero byte; the caller frees it with delete[].
    char* getAsciiCopy() const;
    KaData* dataUsingUtf8() const;
    std::string getUtf8() const;
    // The platform string bridge: the UTF-8 form.
    std::string getNSString() const { return getUtf8(); }

    int length() const { return static_cast<int>(text_.size()); }
    // Zero-terminated.
    const char32_t* getUtf32() const { return text_.c_str(); }
    const std::u32string& text() const { return text_; }
    char32_t characterAtIndex(int index) const { return text_[index]; }

    bool isEquals(const KaObject* other) const override;
    int64_t hash() const override;
    const char* className() const override { return "KaString"; }
    KaString* KaStringValue() const override;
    KaNumber* KaIntValue() const override;
    KaNumber* KaDoubleValue() const override;
    // Removes units from location, at most to the end; the one change to a finished string.
    virtual void deleteCharactersInRange(KaRange range);

private:
    static KaString* make(std::u32string text);

    mutable uint32_t hashCache_ = 0;
    std::u32string text_;
};

template <class... Args>
KaString* KaString::format(const std::string& fmt, const Args&... args) {
    std::vector<std::string> list;
    toStringList(list, args...);
    std::string out = _do_format(fmt, list);
    return createWithUtf8(out.data(), static_cast<int>(out.size()));
}
