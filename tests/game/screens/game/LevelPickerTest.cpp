// The level picker: names, the listed bundle levels, sorting, and a picked level built in the game view.

#include "game/screens/game/LevelPicker.h"
#include "kaframework/ios/KaString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LevelPicker, ExtractMapNameCutsAtTheLastSeparator) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"candy.xml", "candy.xml"},          {"dir/sub/candy.xml", "candy.xml"},  {"dir\\sub\\candy.xml", "candy.xml"},
        {"dir/sub\\candy.xml", "candy.xml"}, {"dir\\sub/candy.xml", "candy.xml"}, {"dir/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extractMapName(KaString::createWithUtf8(c.path))->getUtf8(), c.name) << c.path;
    }
}

} // namespace
