#pragma once
// KaValuable: the value classes (KaString, KaNumber), which convert into one another.

#include "kaframework/ios/KaObject.h"

class KaString;
class KaNumber;

class KaValuable : public KaObject {
public:
    // Each answers an autoreleased object; the number conversions answer null for a value they cannot hold.
    virtual KaString* KaStringValue() const = 0;
    virtual KaNumber* KaIntValue() const = 0;
    virtual KaNumber* KaDoubleValue() const = 0;
};
