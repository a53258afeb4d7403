/*
 * Stores text as UTF-32, so indexes count code points, and converts to and from UTF-8 at the
 * edges. The factories return autoreleased strings, while the operations whose names begin with
 * new return owned objects. Substrings and split pieces are new strings; deleteCharactersInRange
 * edits in place. The hash is cached, with 0 meaning not yet computed, so code that changes the
 * text of a string already in use must reset the cache. Numeric conversions read a UTF-8 copy
 * through a stream.
 */
#include "kaframework/ios/KaString.h"

#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaNumber.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::u32string cutAtZero(std::u32string text) {
    size_t zero = text.find(U'\0');
    if (zero != std::u32string::npos) {
        text.resize(zero);
    }
    return text;
}

// Takes a signed 64-bit index, so a negative or oversized one can be passed in; the result lies in
// 0 to size, both included, which is the range substr accepts without throwing.
size_t clampIndex(long long index, size_t size) {
    return static_cast<size_t>(std::clamp<long long>(index, 0, static_cast<long long>(size)));
}

// Reads a T as a standard input stream does: leading space skipped, the longest valid prefix, 0 when none.
template <class T>
T streamRead(std::string text, std::ios_base::fmtflags extraFlags = {}) {
    std::istringstream in(std::move(text));
    in.setf(extraFlags);
    T value{};
    in >> value;
    return value;
}

void appendDecimal(std::u32string& out, long long value, int minDigits) {
    // Negating in unsigned arithmetic keeps the lowest long long from overflowing. The padding
    // below counts digits only, not the sign: -5 with minDigits 3 gives -005.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
    std::string digits = std::to_string(magnitude);
    if (value < 0) {
        out.push_back(U'-');
    }
    for (int pad = minDigits - static_cast<int>(digits.size()); pad > 0; --pad) {
        out.push_back(U'0');
    }
    out.append(digits.begin(), digits.end());
}

} // namespace

namespace Unicode {

std::u32string decodeUtf8(const char* text, size_t size, bool* wellFormed) {
    // Smallest code point allowed for each number of continuation bytes (index 1 to 3); a lower
    // one is an overlong form.
    static constexpr char32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::u32string out;
    out.reserve(size);
    bool strict = true;
    int expected = 0;
    int length = 0;
    char32_t cp = 0;
    size_t i = 0;
    while (i < size) {
        unsigned char b = bytes[i];
        if (expected > 0) {
            if ((b & 0xC0) == 0x80) {
                cp = (cp << 6) | (b & 0x3F);
                if (--expected == 0) {
                    // An overlong, surrogate or too large value only clears strict; the code point
                    // itself is still appended. The bytes C0 80, for example, yield U+0000 and
                    // report the text as not well formed.
                    strict = strict && cp >= kShortest[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
                    out.push_back(cp);
                }
                ++i;
            } else {
                // Broken sequence: mark it and read this byte again as a fresh start.
                out.push_back(kReplacement);
                strict = false;
                expected = 0;
            }
            continue;
        }
        if (b < 0x80) {
            out.push_back(b);
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            expected = length = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            expected = length = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            expected = length = 3;
        } else {
            out.push_back(kReplacement);
            strict = false;
        }
        ++i;
    }
    if (wellFormed) {
        // A sequence still open at the end was dropped.
        *wellFormed = strict && expected == 0;
    }
    return out;
}

size_t utf8PrefixLength(const char* text, size_t size, size_t maxBytes) {
    if (size <= maxBytes) {
        return size;
    }
    // Back off the continuation bytes of a character the cut would split.
    size_t n = maxBytes;
    // text[n] is the first byte left out: while it is a continuation byte, the cut lies inside a
    // character. For the bytes C3 A9 with maxBytes 1, text[1] is A9, so n drops to 0.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n;
    }
    return n;
}

std::string utf32ToUtf8(const std::u32string& text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                // A surrogate has no UTF-8 form: the output ends here and the rest of the text is
                // left out, as it is for values above 0x10FFFF.
                break;
            }
            // U+20AC becomes E2 82 AC: the top 4 bits, then 6, then 6.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c <= 0x10FFFF) {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            break;
        }
    }
    return out;
}

} // namespace Unicode

KaString* KaString::make(std::u32string text) {
    KaString* s = kaAlloc<KaString>();
    // No initialiser runs here, so the tag is set by hand; with the default integer tag, isEquals
    // would reject this string.
    s->valueTag = VALUE_TAG_STRING;
    s->text_ = std::move(text);
    return autorelease(s);
}

KaString* KaString::createWithAscii(const char* text, int length) {
    return autorelease(kaAlloc<KaString>()->initWithAscii(text, length));
}

KaString* KaString::createWithUtf8(const char* bytes, int length) {
    return autorelease(kaAlloc<KaString>()->initWithUtf8(bytes, length));
}

KaString* KaString::createWithUtf32(const char32_t* text, int length) {
    return autorelease(kaAlloc<KaString>()->initWithUtf32(text, length));
}

KaString* KaString::createFromInt(int value) {
    return format("%1", value);
}

KaString* KaString::createWithString(const KaString* other) {
    return make(other->text_);
}

KaString* KaString::stringWithString(const KaString* other) {
    return make(other->text_);
}

KaString* KaString::fromNSString(const std::string& s) {
    return createWithUtf8(s.data(), static_cast<int>(s.size()));
}

KaString* KaString::initWithAscii(const char* text, int length) {
    valueTag = VALUE_TAG_STRING;
    hashCache_ = 0;
    // A negative length means the text ends at its zero byte.
    size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    // Going through unsigned char maps byte E9 to U+00E9; a signed char would be sign-extended to
    // a value far outside Unicode.
    text_.assign(reinterpret_cast<const unsigned char*>(text), reinterpret_cast<const unsigned char*>(text) + n);
    return this;
}

KaString* KaString::initWithUtf8(const char* bytes, int length) {
    valueTag = VALUE_TAG_STRING;
    hashCache_ = 0;
    size_t n = length < 0 ? std::strlen(bytes) : static_cast<size_t>(length);
    text_ = Unicode::decodeUtf8(bytes, n);
    return this;
}

KaString* KaString::initWithUtf32(const char32_t* text, int length) {
    valueTag = VALUE_TAG_STRING;
    hashCache_ = 0;
    if (length < 0) {
        text_.assign(text);
    } else {
        text_.assign(text, static_cast<size_t>(length));
    }
    return this;
}

std::string KaString::getUtf8() const {
    return Unicode::utf32ToUtf8(text_);
}

int KaString::intValue() const {
    return streamRead<int>(getUtf8());
}

float KaString::floatValue() const {
    return streamRead<float>(getUtf8());
}

bool KaString::boolValue() const {
    // boolalpha accepts only the words true and false, so "1" reads as false.
    return streamRead<bool>(getUtf8(), std::ios_base::boolalpha);
}

int64_t KaString::hash() const {
    // FNV-1a, mixing in a whole code point per step rather than a byte. A text whose hash really
    // is 0 is computed again on each call.
    if (hashCache_ == 0) {
        uint32_t h = 0x811C9DC5u;
        for (char32_t c : text_) {
            h = (h ^ static_cast<uint32_t>(c)) * 0x01000193u;
        }
        hashCache_ = h;
    }
    // Hashes from 0x80000000 up come out negative, and KaMap orders its keys by this signed value.
    return static_cast<int32_t>(hashCache_);
}

bool KaString::isEquals(const KaObject* other) const {
    if (!other || other->valueTag != VALUE_TAG_STRING) {
        return false;
    }
    return isEqualToString(static_cast<const KaString*>(other));
}

bool KaString::isEqualToString(const KaString* other) const {
    if (!other) {
        return false;
    }
    if (other == this) {
        return true;
    }
    // Differing hashes settle the answer without a text compare; equal ones can be a collision, so
    // the text decides.
    return hash() == other->hash() && text_ == other->text_;
}

KaRange KaString::rangeOfString(const KaString* other) const {
    // An empty or missing needle gives {0, 0}, so a match, even one at index 0, is told by its
    // length being above 0.
    if (other->text_.empty()) {
        return {0, 0};
    }
    size_t at = text_.find(other->text_);
    if (at == std::u32string::npos) {
        return {0, 0};
    }
    return {static_cast<uint32_t>(at), other->length()};
}

KaString* KaString::substringWithRange(KaRange range) const {
    size_t from = clampIndex(range.location, text_.size());
    // A negative length takes everything from the start index on; a length past the end is cut by
    // substr.
    size_t count = range.length < 0 ? std::u32string::npos : static_cast<size_t>(range.length);
    return make(text_.substr(from, count));
}

KaString* KaString::substringFromIndex(int index) const {
    // A negative index counts from the end: -2 on "hello" gives 3, hence "lo".
    long long from = index < 0 ? static_cast<long long>(index) + length() : index;
    from = static_cast<long long>(clampIndex(from, text_.size()));
    return substringWithRange({static_cast<uint32_t>(from), static_cast<int32_t>(length() - from)});
}

KaString* KaString::substringToIndex(int index) const {
    // Here -2 on "hello" also gives 3, hence "hel"; a negative index reaching before the start
    // clamps to 0 and yields an empty string.
    long long to = index < 0 ? static_cast<long long>(index) + length() : index;
    return substringWithRange({0, static_cast<int32_t>(clampIndex(to, text_.size()))});
}

KaArray<KaString>* KaString::newComponentsSeparatedByString(const KaString* separator) const {
    // Not autoreleased: the caller owns the array and must release it.
    KaArray<KaString>* pieces = kaAlloc<KaArray<KaString>>()->init();
    const std::u32string& sep = separator->text_;
    if (sep.empty()) {
        // Not a separator at all: the whole text is one piece.
        if (!text_.empty()) {
            pieces->addObject(make(cutAtZero(text_)));
        }
        return pieces;
    }
    size_t p = 0;
    // Empty pieces between separators are kept, but none is added after a final separator: "a,,b"
    // gives "a", "" and "b", while "a," gives only "a". Without a further match, p moves past the
    // size and the loop ends.
    while (p < text_.size()) {
        size_t found = text_.find(sep, p);
        size_t end = found == std::u32string::npos ? text_.size() : found;
        pieces->addObject(make(cutAtZero(text_.substr(p, end - p))));
        p = end + sep.size();
    }
    return pieces;
}

bool KaString::hasPrefix(const KaString* prefix) const {
    return text_.starts_with(prefix->text_);
}

bool KaString::hasSuffix(const KaString* suffix) const {
    return text_.ends_with(suffix->text_);
}

char* KaString::getAsciiCopy() const {
    // The caller frees the copy with delete[]. Each character keeps only its low 8 bits, so U+0141
    // comes out as 'A'.
    char* out = new char[text_.size() + 1];
    for (size_t i = 0; i < text_.size(); ++i) {
        out[i] = static_cast<char>(text_[i] & 0xFF);
    }
    out[text_.size()] = 0;
    return out;
}

KaData* KaString::dataUsingUtf8() const {
    std::string utf8 = getUtf8();
    return KaData::dataWithBytes(utf8.data(), static_cast<int>(utf8.size()));
}

KaString* KaString::KaStringValue() const {
    return stringWithString(this);
}

KaNumber* KaString::KaIntValue() const {
    return KaNumber::createWithInt64(intValue());
}

KaNumber* KaString::KaDoubleValue() const {
    // Reads a double directly; going through floatValue would lose precision.
    return KaNumber::createWithDouble(streamRead<double>(getUtf8()));
}

void KaString::deleteCharactersInRange(KaRange range) {
    if (range.location >= text_.size() || range.length <= 0) {
        return;
    }
    // erase stops at the end of the text when the range runs past it. The location test above
    // matters because erase throws for a start beyond the end.
    text_.erase(range.location, static_cast<size_t>(range.length));
    hashCache_ = 0;
}

KaString* KaString::newConcat(const KaString* a, const KaString* b) {
    KaString* s = kaAlloc<KaString>();
    s->valueTag = VALUE_TAG_STRING;
    // Text after the first zero character is dropped, so a zero inside a cuts off b as well.
    s->text_ = cutAtZero(a->text_ + b->text_);
    return s;
}

KaString* KaString::stringFromComponents(KaArray<KaString>* parts, const KaString* separator) {
    if (parts->count() == 0) {
        return nullptr;
    }
    // A single part is returned as the same object, not a copy. With more, "a" and "b" joined by
    // "," pass through the autoreleased "a," to "a,b".
    KaString* joined = parts->objectAt(0);
    for (int i = 1; i < parts->count(); ++i) {
        joined = autorelease(newConcat(joined, separator));
        joined = autorelease(newConcat(joined, parts->objectAt(i)));
    }
    return joined;
}

// Markers are one-based: %1 takes list[0]. Inserted text is not scanned again, so a percent sign
// inside an argument stays as it is.
std::string KaString::_do_format(const std::string& fmt, const std::vector<std::string>& list) {
    std::string out;
    out.reserve(fmt.size());
    size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t digitsEnd = i + 1;
        while (digitsEnd < fmt.size() && fmt[digitsEnd] >= '0' && fmt[digitsEnd] <= '9') {
            ++digitsEnd;
        }
        if (digitsEnd == i + 1) {
            // A percent sign without digits is literal, and the next character is looked at
            // afresh: "%%1" gives a percent sign followed by the first argument.
            out.push_back('%');
            ++i;
            continue;
        }
        // A run longer than any argument count can never name one; keep it from overflowing.
        size_t n = 0;
        bool tooBig = false;
        for (size_t d = i + 1; d < digitsEnd; ++d) {
            n = n * 10 + static_cast<size_t>(fmt[d] - '0');
            if (n > list.size()) {
                tooBig = true;
                break;
            }
        }
        if (!tooBig && n >= 1) {
            out += list[n - 1];
        } else {
            // %0 and numbers beyond the list are copied as written. The digit run is taken whole:
            // with one argument, "%12" stays "%12" and is not read as %1 followed by 2.
            out.append(fmt, i, digitsEnd - i);
        }
        i = digitsEnd;
    }
    return out;
}

// Each recognised form takes the next long from arguments, in order. No count is passed, so the
// caller must supply at least one slot per form in the format.
KaString* KaString::stringWithFormat(const KaString* format, const long* arguments) {
    const std::u32string& f = format->text_;
    std::u32string out;
    size_t slot = 0;
    size_t i = 0;
    auto at = [&](size_t k) -> char32_t { return k < f.size() ? f[k] : 0; };
    while (i < f.size()) {
        if (f[i] != U'%') {
            out.push_back(f[i++]);
            continue;
        }
        char32_t next = at(i + 1);
        if (next == U'@') {
            auto* s = reinterpret_cast<const KaString*>(arguments[slot++]);
            // A null string adds nothing but has already used its slot, so later forms stay lined
            // up with their arguments.
            if (s) {
                out += cutAtZero(s->text_);
            }
            i += 2;
        } else if (next == U'd') {
            // Only the low 32 bits of the slot count here; %lld takes the whole long.
            appendDecimal(out, static_cast<int32_t>(arguments[slot++]), 0);
            i += 2;
        } else if (next == U'l' && at(i + 2) == U'l' && at(i + 3) == U'd') {
            appendDecimal(out, static_cast<long long>(arguments[slot++]), 0);
            i += 4;
        } else if (next == U'f') {
            long bits = arguments[slot++];
            double value;
            // The slot carries the double's bit pattern, not a converted integer, so the bytes are
            // copied. This needs a long as wide as a double.
            std::memcpy(&value, &bits, sizeof value);
            std::string text = utility::to_string(value);
            out.append(text.begin(), text.end());
            i += 2;
        } else {
            // Width form: %[0-9-]+d. Anything else is copied unchanged.
            size_t w = i + 1;
            while ((at(w) >= U'0' && at(w) <= U'9') || at(w) == U'-') {
                ++w;
            }
            if (w > i + 1 && at(w) == U'd') {
                bool noPadding = false;
                int minDigits = 0;
                size_t d = i + 1;
                // Padding uses zeros with or without this leading 0: both %05d and %5d turn 42
                // into 00042. A minus anywhere in the run switches padding off, so %-5d gives 42.
                if (f[d] == U'0') {
                    ++d;
                }
                for (; d < w; ++d) {
                    if (f[d] == U'-') {
                        noPadding = true;
                    } else if (minDigits < 100) {
                        // The test for 100 stops the growth at 999 at the latest, so a long digit
                        // run cannot overflow the int.
                        minDigits = minDigits * 10 + static_cast<int>(f[d] - U'0');
                    }
                }
                appendDecimal(out, static_cast<int32_t>(arguments[slot++]), noPadding ? 0 : minDigits);
                i = w + 1;
            } else {
                // Copies the percent sign alone and resumes at the next character, so in "%%d" the
                // second percent sign starts a %d that takes a slot.
                out.push_back(f[i++]);
            }
        }
    }
    return make(std::move(out));
}
