/*
 * Reads and writes typed values in dictionaries that hold them as strings. Reads by name go
 * through text(), which answers null for a missing dictionary, key or string, and the typed
 * readers turn that null into the caller's fallback or false. Numbers are parsed in one shared
 * template, so floats and integers fail in the same way.
 */
#include "game/world/geometry/DesignValues.h"

#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>

namespace design {

namespace {

KaString* key(const char* name) {
    return KaString::createWithUtf8(name);
}

// The stream reading of KaString, but failure (no number, overflow) gives the default.
template <class T>
T read(const KaString* value, T fallback) {
    if (!value) {
        return fallback;
    }
    std::istringstream in(value->getUtf8());
    T parsed{};
    // Reading stops at the first character that doesn't fit, and the rest is ignored: "3.7" read
    // as an integer gives 3. Empty text gives the fallback.
    if (!(in >> parsed)) {
        return fallback;
    }
    if constexpr (std::is_floating_point_v<T>) {
        // Keeps infinities and not-a-number in the text from spreading into geometry.
        if (!std::isfinite(parsed)) {
            return fallback;
        }
    }
    return parsed;
}

} // namespace

KaString* text(const KaDictionary* d, const char* name) {
    if (!d) {
        return nullptr;
    }
    KaObject* value = d->stringForKey(key(name));
    // The cast itself checks nothing, so the tag is tested first; a value with another tag counts
    // as missing.
    return value && value->valueTag == 2 ? static_cast<KaString*>(value) : nullptr;
}

float numberOf(const KaString* value, float fallback) {
    return read<float>(value, fallback);
}

int integerOf(const KaString* value, int fallback) {
    return read<int>(value, fallback);
}

float number(const KaDictionary* d, const char* name, float fallback) {
    return numberOf(text(d, name), fallback);
}

int integer(const KaDictionary* d, const char* name, int fallback) {
    return integerOf(text(d, name), fallback);
}

bool flag(const KaDictionary* d, const char* name, bool fallback) {
    KaString* value = text(d, name);
    // The fallback is for a missing value only. Any text other than exactly "true", such as "TRUE"
    // or "1", is false.
    return value ? value->getUtf8() == "true" : fallback;
}

bool is(const KaDictionary* d, const char* name, const char* expected) {
    KaString* value = text(d, name);
    return value && value->getUtf8() == expected;
}

void setText(KaDictionary* d, const char* name, const char* value) {
    // The dictionary must exist here: the setters use it directly, without the null test of the
    // readers.
    d->setObjectforKey(KaString::createWithUtf8(value), key(name));
}

void setText(KaDictionary* d, const char* name, KaString* value) {
    d->setObjectforKey(value, key(name));
}

void setNumber(KaDictionary* d, const char* name, float value) {
    // Stored as text, since the readers accept only strings.
    d->setObjectforKey(KaString::format("%1", value), key(name));
}

} // namespace design
