// The element trees of the widget tests are kept twice, as XML to read and as the serialized form the catalogue
// loads: the two must not drift apart.

#include "tests/support/TempHome.h"
#include "tools/element-convert/XmlToSerialized.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(WidgetFixtureTrees, SerializedFilesAreTheirXmlConverted) {
    for (const char* name : {"button", "counter", "flask", "meter"}) {
        const std::string base = brixtest::fixturePath(std::string("widgets/") + name);
        const std::string xml = readBytes(base + ".xml");
        ASSERT_FALSE(xml.empty()) << name;
        const elementconvert::Result converted = elementconvert::convertXmlText(xml, false);
        ASSERT_TRUE(converted.ok) << name;
        EXPECT_EQ(converted.bytes, readBytes(base + ".bin")) << name << ": run tools/element-convert again";
    }
}

} // namespace
