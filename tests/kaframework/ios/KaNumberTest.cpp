/*
 * Checks boxed numbers, which carry either an integer or a double with a tag saying which: 0 for
 * integer, 1 for double. Equality goes by value across the two kinds, while the hash goes by
 * object, and conversions return new boxed numbers or text.
 */
#include "kaframework/ios/KaNumber.h"
#include "kaframework/ios/KaString.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

KaNumber* I(int64_t v) {
    return KaNumber::createWithInt64(v);
}
KaNumber* D(double v) {
    return KaNumber::createWithDouble(v);
}

TEST(KaNumber, EqualityTable) {
    struct Case {
        KaNumber* a;
        KaNumber* b;
        bool equal; // both directions
    };
    // 2 against 2.9 fails if the double is cut to an integer before comparing. INT64_MAX and
    // INT64_MAX - 1 round to the same double, so two integers have to be compared as integers.
    const Case cases[] = {
        {I(3), D(3.0), true},    {I(2), D(2.5), false}, {I(2), D(2.9), false}, {I(-2), D(-2.0), true},
        {I(7), I(7), true},      {I(7), I(8), false},   {D(0.1), D(0.1), true}, {D(0.1), D(0.2), false},
        {I(INT64_MAX), I(INT64_MAX - 1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a->isEquals(c.b), c.equal) << c.a->KaStringValue()->getUtf8() << " vs " << c.b->KaStringValue()->getUtf8();
        EXPECT_EQ(c.b->isEquals(c.a), c.equal);
    }
    EXPECT_FALSE(I(1)->isEquals(KaString::createWithUtf8("1")));
    KaObject* plain = autorelease(kaAlloc<KaObject>());
    EXPECT_FALSE(I(0)->isEquals(plain));
}

TEST(KaNumber, HashIsIdentity) {
    KaNumber* a = I(5);
    EXPECT_EQ(a->hash(), reinterpret_cast<intptr_t>(a));
    // Two equal fives hash differently, so a hash lookup cannot find a number by its value.
    EXPECT_NE(a->hash(), I(5)->hash());
}

TEST(KaNumber, Conversions) {
    EXPECT_EQ(I(-7)->KaStringValue()->getUtf8(), "-7");
    EXPECT_EQ(D(0.1)->KaStringValue()->getUtf8(), "0.1");
    EXPECT_EQ(D(2.5)->KaStringValue()->getUtf8(), "2.5");
    // Text keeps six significant digits, so 1234567 loses its last one.
    EXPECT_EQ(D(1234567.0)->KaStringValue()->getUtf8(), "1.23457e+06");
    EXPECT_EQ(D(1e20)->KaStringValue()->getUtf8(), "1e+20");
    // Conversion cuts toward zero; rounding down would give -3.
    EXPECT_EQ(D(-2.7)->KaIntValue()->int64Value(), -2);
    EXPECT_EQ(D(-2.7)->KaIntValue()->valueTag, 0);
    EXPECT_EQ(I(3)->KaDoubleValue()->valueTag, 1);
    EXPECT_DOUBLE_EQ(I(3)->KaDoubleValue()->doubleValue(), 3.0);
    // Out of range clamps to the limit and NaN becomes 0, where a plain cast would be undefined
    // behaviour.
    EXPECT_EQ(D(1e300)->int64Value(), INT64_MAX);
    EXPECT_EQ(D(std::nan(""))->int64Value(), 0);
    KaNumber* raw = KaNumber::allocAndAutorelease();
    EXPECT_EQ(raw->valueTag, 0);
    EXPECT_EQ(raw->int64Value(), 0);
    EXPECT_STREQ(raw->className(), "KaNumber");
}

} // namespace
