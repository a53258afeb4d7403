/*
 * Keeps a malloc'd byte block with its length and converts it to and from files, byte vectors and
 * base64 text. initWithSize replaces the block, and the initialisers that copy bytes go through
 * it; file loading leaves the filling to FileManager. Factories hand back autoreleased objects,
 * which a caller must retain to keep past the next drain. Reading out runs from getBytes through
 * getByteslength to the single memcpy in getBytesrange.
 */
#include "kaframework/ios/KaData.h"

#include "kaframework/ios/FileManager.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four characters of six bits each; a remainder of one or two bytes is padded
// with "=" to a full group. The single byte 77 gives v = 0x4D0000, whose top two sextets are 19
// and 16, so the text is "TQ==".
std::string encodeBase64(const uint8_t* bytes, size_t n) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < n; i += 3) {
        uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back(kBase64Alphabet[v & 63]);
    }
    if (n - i == 1) {
        uint32_t v = bytes[i] << 16;
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out += "==";
    } else if (n - i == 2) {
        uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

// The sextet for a character, 0 to 63, or -1 for one outside the alphabet. "=" is also -1, so the
// decoder tests for it before calling here.
int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

} // namespace

KaData* KaData::create() {
    return kaAllocAndAutorelease<KaData>();
}

KaData* KaData::allocAndAutorelease() {
    return kaAllocAndAutorelease<KaData>();
}

KaData* KaData::data() {
    return autorelease(kaAlloc<KaData>()->initWithBytes(nullptr, 0));
}

KaData* KaData::dataWithBytes(const void* bytes, int n) {
    return autorelease(kaAlloc<KaData>()->initWithBytes(bytes, n));
}

KaData* KaData::dataWithContentsOfFile(const KaString* path) {
    return autorelease(kaAlloc<KaData>()->initWithContentsOfFile(path));
}

KaData* KaData::dataWithNSData(const std::vector<uint8_t>* platformData) {
    return platformData ? autorelease(kaAlloc<KaData>()->initWithNSData(*platformData)) : nullptr;
}

std::string KaData::base64encode(const std::vector<uint8_t>& platformData) {
    return encodeBase64(platformData.data(), platformData.size());
}

// The block is sized from the text length before decoding: 8 characters ending in "==" give 8 / 4
// * 3 - 2 = 4 bytes. Null and empty texts also give an empty block.
KaData* KaData::dataWithBase64String(const KaString* text) {
    if (!text || text->length() % 4 != 0 || text->length() == 0) {
        return data();
    }
    const std::u32string& t = text->text();
    int outLength = text->length() / 4 * 3;
    if (t[t.size() - 1] == U'=') {
        --outLength;
        if (t[t.size() - 2] == U'=') {
            --outLength;
        }
    }
    KaData* out = autorelease(kaAlloc<KaData>()->initWithSize(outLength));
    // Skipped characters count towards outLength but yield no bytes, so the tail they leave must
    // read as zeros; length is not shortened afterwards.
    std::memset(out->bytes, 0, outLength);
    int written = 0;
    auto put = [&](uint32_t byte) {
        if (written < outLength) {
            out->bytes[written++] = static_cast<uint8_t>(byte);
        }
    };
    int group[4];
    int filled = 0;
    for (char32_t unit : t) {
        unsigned char c = static_cast<unsigned char>(unit & 0xFF);
        if (c == '=') {
            // The first "=" flushes the partial group and ends decoding. For "TQ==" the group
            // holds 19 and 16, and (19 << 2) | (16 >> 4) = 77, the one byte encoded.
            if (filled == 1 || filled == 2) {
                put((group[0] << 2) | (filled == 2 ? group[1] >> 4 : 0));
            } else if (filled == 3) {
                put((group[0] << 2) | (group[1] >> 4));
                put(((group[1] & 15) << 4) | (group[2] >> 2));
            }
            break;
        }
        int v = base64Value(c);
        // Characters outside the alphabet, such as line breaks, are passed over without disturbing
        // the group being filled.
        if (v < 0) {
            continue;
        }
        group[filled++] = v;
        // Four sextets are 24 bits, so three bytes: "TWFu" is 19, 22, 5, 46 and gives 77, 97, 110.
        if (filled == 4) {
            put((group[0] << 2) | (group[1] >> 4));
            put(((group[1] & 15) << 4) | (group[2] >> 2));
            put(((group[2] & 3) << 6) | group[3]);
            filled = 0;
        }
    }
    return out;
}

// Frees any earlier block, so it can run again on the same object. The new bytes are uninitialised
// and the caller must fill them. A size of zero or less sets length 0 but still allocates one
// byte, so bytes does not depend on what malloc(0) returns.
KaData* KaData::initWithSize(int size) {
    init();
    length = size > 0 ? size : 0;
    std::free(bytes);
    bytes = static_cast<uint8_t*>(std::malloc(length > 0 ? length : 1));
    return this;
}

KaData* KaData::initWithData(KaData* other) {
    initWithSize(other->length);
    other->getByteslength(bytes, static_cast<unsigned>(length));
    return this;
}

KaData* KaData::initWithBytes(const void* source, int n) {
    initWithSize(n);
    // No source: the bytes are zeros, as a fresh buffer's.
    if (length > 0 && source) {
        std::memcpy(bytes, source, length);
    } else if (length > 0) {
        std::memset(bytes, 0, length);
    }
    return this;
}

// Success is judged by length alone, which stays 0 if nothing was read. On failure the object
// gives up its own count, so callers must go on with the returned pointer and not the one they
// called this on.
KaData* KaData::initWithContentsOfFile(const KaString* path) {
    init();
    if (KaNative::FileManager::fileExists(path->getUtf8())) {
        KaNative::FileManager::read(this, path);
    }
    if (length == 0) {
        release(this);
        return nullptr;
    }
    return this;
}

KaData* KaData::initWithNSData(const std::vector<uint8_t>& platformData) {
    return initWithBytes(platformData.data(), static_cast<int>(platformData.size()));
}

bool KaData::isEqualToData(KaData* other) {
    return other == this;
}

// The caller keeps the range inside the block. A zero or negative length copies nothing, which
// also covers an object that has no block yet.
void KaData::getBytesrange(void* destination, KaRange range) {
    if (range.length > 0) {
        std::memcpy(destination, bytes + range.location, static_cast<size_t>(range.length));
    }
}

void KaData::getByteslength(void* destination, unsigned n) {
    getBytesrange(destination, {0, static_cast<int32_t>(n)});
}

void KaData::getBytes(void* destination) {
    getByteslength(destination, static_cast<unsigned>(length));
}

KaString* KaData::getBase64String() {
    std::string text = encodeBase64(bytes, static_cast<size_t>(length));
    return KaString::createWithAscii(text.data(), static_cast<int>(text.size()));
}

std::vector<uint8_t> KaData::getNSSData() {
    return std::vector<uint8_t>(bytes, bytes + length);
}

bool KaData::doWriteToFile(const KaString* path, bool backup) {
    return KaNative::FileManager::write(this, path, backup);
}

// free accepts null, so an object from create() that never got a block can be destroyed too.
void KaData::dealloc() {
    std::free(bytes);
    bytes = nullptr;
    KaObject::dealloc();
}
