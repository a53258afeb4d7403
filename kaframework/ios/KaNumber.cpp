/*
 * Boxes an integer or a double in one union, with valueTag telling which member is live. The
 * factories return autoreleased objects filled through the setters, and the getters and
 * conversions branch on the tag, so tag and union must change together.
 */
#include "kaframework/ios/KaNumber.h"

#include "kaframework/ios/KaString.h"

#include <cmath>
#include <cstring>
#include <limits>

int64_t kaTruncateToInt64(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // The literal rounds to 2^63 as a double, the first value that does not fit, so >= saturates
    // it; casting an out-of-range double is undefined.
    if (value >= 9223372036854775807.0) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value <= -9223372036854775808.0) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(value);
}

KaNumber* KaNumber::allocAndAutorelease() {
    return kaAllocAndAutorelease<KaNumber>();
}

KaNumber* KaNumber::createWithInt64(int64_t value) {
    KaNumber* n = allocAndAutorelease();
    n->setInt64(value);
    return n;
}

KaNumber* KaNumber::createWithDouble(double value) {
    KaNumber* n = allocAndAutorelease();
    n->setDouble(value);
    return n;
}

void KaNumber::setInt64(int64_t value) {
    valueTag = VALUE_TAG_INTEGER;
    value_.i = value;
}

void KaNumber::setDouble(double value) {
    valueTag = VALUE_TAG_DOUBLE;
    value_.d = value;
}

int64_t KaNumber::int64Value() const {
    return valueTag == VALUE_TAG_DOUBLE ? kaTruncateToInt64(value_.d) : value_.i;
}

double KaNumber::doubleValue() const {
    return valueTag == VALUE_TAG_DOUBLE ? value_.d : static_cast<double>(value_.i);
}

bool KaNumber::isEquals(const KaObject* other) const {
    // A number holding NaN still equals itself here, though not another NaN number.
    if (other == this) {
        return true;
    }
    // A tag of 0 or 1 does not prove a number, since KaObject starts at 0 and a subclass may keep
    // something else there; the class name must match before the cast.
    if (!other || other->valueTag > VALUE_TAG_DOUBLE || std::strcmp(other->className(), "KaNumber") != 0) {
        return false;
    }
    auto* n = static_cast<const KaNumber*>(other);
    // Truncating the double side would make the integer 2 equal to 2.5: compare as doubles when either is one.
    if (isDouble() || n->isDouble()) {
        return doubleValue() == n->doubleValue();
    }
    return value_.i == n->value_.i;
}

KaString* KaNumber::KaStringValue() const {
    std::string text = isDouble() ? utility::to_string(value_.d) : utility::to_string(value_.i);
    return KaString::createWithUtf8(text.data(), static_cast<int>(text.size()));
}

KaNumber* KaNumber::KaIntValue() const {
    return valueTag <= VALUE_TAG_DOUBLE ? createWithInt64(int64Value()) : nullptr;
}

KaNumber* KaNumber::KaDoubleValue() const {
    return valueTag <= VALUE_TAG_DOUBLE ? createWithDouble(doubleValue()) : nullptr;
}
