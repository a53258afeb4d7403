// The strings resource: which tables a document makes, which one is the default, and the lookups in the current
// language with the fallback to English.

#include "kaframework/core/Strings.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Parses the document and answers its strings object (owned by the caller).
Strings* stringsOf(const std::string& xml) {
    XMLDocument* document = kaAlloc<XMLDocument>();
    document->init();
    EXPECT_TRUE(document->parseData(KaData::dataWithBytes(xml.data(), static_cast<int>(xml.size()))));
    Strings* strings = kaAlloc<Strings>()->initWithXML(document->root);
    release(document);
    return strings;
}

std::string textOf(KaString* s) {
    return s ? s->getUtf8() : std::string("(null)");
}

class StringsTest : public ::testing::Test {
protected:
    void SetUp() override { preferences = kaAlloc<Preferences>()->init(); }
    void TearDown() override { release(preferences); }
    void setLocale(const char* code) {
        preferences->setStringForKey(KaString::createWithUtf8(code), Preferences::PREFS_LOCALE, false);
    }
    Preferences* preferences = nullptr;
};

} // namespace

TEST_F(StringsTest, LookupsInTheCurrentLanguageElseEnglish) {
    Strings* strings = stringsOf("<strings locales=\"en,de,xx\">"
                                 "<a><en>Play</en><de>Spielen</de></a>"
                                 "<b><en>Only English</en></b>"
                                 "<c><de>Nur Deutsch</de></c>"
                                 "<d><en>Four</en><xx>Unsupported</xx></d>"
                                 "<e><en></en><de>Leer</de></e>"
                                 "<f><en>Six</en></f>"
                                 "</strings>");
    EXPECT_EQ(strings->locales->count(), 2); // "xx" is not a supported language
    struct Case {
        const char* locale;
        int index;
        const char* expected;
    };
    const Case cases[] = {
        {"en", 0, "Play"},        {"de", 0, "Spielen"}, {"de", 1, "Only English"}, {"en", 2, "(null)"},
        {"de", 2, "Nur Deutsch"}, {"fr", 0, "Play"},    {"xx", 3, "Four"},         {"en", 4, "(null)"},
        {"de", 4, "Leer"},        {"de", 5, "Six"},     {"en", 40, "(null)"},
    };
    for (const Case& c : cases) {
        setLocale(c.locale);
        EXPECT_EQ(textOf(strings->getString(c.index)), c.expected) << c.locale << " " << c.index;
    }
    EXPECT_EQ(textOf(strings->getStringforLocale(0, KaString::createWithUtf8("de"))), "Spielen");
    EXPECT_EQ(strings->getStringforLocale(0, KaString::createWithUtf8("fr")), nullptr);
    EXPECT_EQ(strings->getStringforLocale(3, KaString::createWithUtf8("xx")), nullptr);
    release(strings);
}

TEST_F(StringsTest, TheDefaultTable) {
    struct Case {
        const char* xml;
        const char* expected; // text 0 for an English player
    };
    const Case cases[] = {
        // One listed locale is the default whatever it is.
        {"<s locales=\"de\"><a><de>Hallo</de></a></s>", "Hallo"},
        {"<s locales=\"de,en\"><a><de>Hallo</de><en>Hello</en></a></s>", "Hello"},
        // Neither English nor a single locale: no default.
        {"<s locales=\"de,fr\"><a><de>Hallo</de><fr>Salut</fr></a></s>", "(null)"},
        // A missing list gives no tables at all.
        {"<s><a><en>Hello</en></a></s>", "(null)"},
    };
    setLocale("en");
    for (const Case& c : cases) {
        Strings* strings = stringsOf(c.xml);
        EXPECT_EQ(textOf(strings->getString(0)), c.expected) << c.xml;
        release(strings);
    }
    // A German-only file answers German to everyone.
    setLocale("fr");
    Strings* german = stringsOf("<s locales=\"de\"><a><de>Hallo</de></a></s>");
    EXPECT_EQ(textOf(german->getString(0)), "Hallo");
    release(german);
}
