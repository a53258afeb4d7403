/*
 * Checks two text helpers: one formats a number of seconds as clock text, the other replaces the
 * text of an existing element without reading markup. The second test builds its element with
 * TextBuilder on installed test services.
 */
#include "common/classes/Local/Helpers/TextHelpers.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/visual/text/TextBuilder.h"
#include "kaframework/visual/text/TextElement.h"
#include "tests/kaframework/visual/text/TestServices.h"

#include <gtest/gtest.h>

namespace {

TEST(TextHelpers, SecondsAsClockText) {
    struct Case {
        int seconds;
        const char* text;
    };
    // The day part appears only from 86400 on: 90061 is 86400 + 3600 + 60 + 1, giving "1d
    // 01:01:01".
    for (Case c : {Case{0, "00:00:00"}, Case{59, "00:00:59"}, Case{3599, "00:59:59"}, Case{3600, "01:00:00"},
                   Case{86399, "23:59:59"}, Case{86400, "1d 00:00:00"}, Case{90061, "1d 01:01:01"},
                   Case{360000, "4d 04:00:00"}, Case{-61, "00:0-1:0-1"}}) {
        EXPECT_EQ(TH::timeToString(c.seconds)->getUtf8(), c.text) << c.seconds;
    }
}

TEST(TextHelpers, UpdatedTextKeepsTheLookItsOldTextEndedIn) {
    brixtest::TestServices services;
    TextBuilder b(KaString::createWithUtf8("Best: [h][#f00][r]9"));
    KaF::TextElement* e = b.build();
    TH::updateString(e, KaString::createWithUtf8("10 [h]"));
    // The old text had several runs; the new one is a single run with the last run's attribute.
    ASSERT_EQ(e->text.runs.size(), 1u);
    const KaF::TextAttribute& a = e->text.runs[0].attribute;
    EXPECT_EQ(a.font.get(), services.highlight);
    EXPECT_EQ(a.colour, RGBAColor(1, 0, 0, 1));
    EXPECT_EQ(a.alignment, 1);
    EXPECT_EQ(e->text.plainText(), U"10 [h]"); // markup is not read
    EXPECT_TRUE(e->needsLayout());
    // A null element must be accepted and ignored.
    TH::updateString(nullptr, KaString::createWithUtf8("x"));
}

} // namespace
