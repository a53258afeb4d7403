#pragma once
// KaNumber: one boxed 64-bit integer (value tag 0) or double (value tag 1).

#include "kaframework/ios/KaValuable.h"

#include <cstdint>

class KaNumber : public KaValuable {
public:
    // Tag 0, value 0; the maker sets the tag and value (setInt64 / setDouble).
    static KaNumber* allocAndAutorelease();
    static KaNumber* createWithInt64(int64_t value);
    static KaNumber* createWithDouble(double value);

    void setInt64(int64_t value);
    void setDouble(double value);
    bool isDouble() const { return valueTag == VALUE_TAG_DOUBLE; }
    // The value as an integer (a double truncated toward zero, saturated) or as a double.
    int64_t int64Value() const;
    double doubleValue() const;

    // Equal values are equal whichever form holds them; an integer never equals a double with a fraction.
    bool isEquals(const KaObject* other) const override;
    const char* className() const override { return "KaNumber"; }
    KaString* KaStringValue() const override;
    KaNumber* KaIntValue() const override;
    KaNumber* KaDoubleValue() const override;

private:
    union {
        int64_t i;
        double d;
    } value_{0};
};

// Double to integer as the engine converts: toward zero, saturated at the int64 range, NaN as 0.
int64_t kaTruncateToInt64(double value);
