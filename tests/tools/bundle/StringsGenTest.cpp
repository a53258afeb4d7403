// strings-gen refuses a translation that loses or adds what the game fills in or reads in its English text (a
// placeholder, a line break, a markup tag), and takes one that keeps them, in its own word order too.

#include "tests/tools/ToolRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kEnglishTexts = "0   Version %1\n"
                                  "1   Every star will be lost.\\nHold the button.\n"
                                  "2   [h]Best[/h] deal for %1 and %2\n";

struct TranslationCase {
    const char* name;
    const char* french;
    // Empty: accepted; else words of the problem that strings-gen prints.
    const char* problem;
};

} // namespace

TEST(StringsGen, ATranslationKeepsEnglishsPlaceholdersLineBreaksAndMarkup) {
    const TranslationCase cases[] = {
        {"all kept", "0 Version %1\n1 Toutes les étoiles.\\nMaintiens.\n2 [h]Meilleure[/h] offre pour %1 et %2\n", ""},
        {"placeholders in another order", "0 Version %1\n1 A\\nB\n2 %2 et %1 : [h]offre[/h]\n", ""},
        {"a lost placeholder", "0 Version\n1 A\\nB\n2 [h]x[/h] %1 %2\n", "fr: text 0 has none where English has %1"},
        {"a placeholder renumbered", "0 Version %2\n1 A\\nB\n2 [h]x[/h] %1 %2\n",
         "fr: text 0 has %2 where English has %1"},
        {"a lost line break", "0 Version %1\n1 A B\n2 [h]x[/h] %1 %2\n",
         "fr: text 1 has none where English has a line"},
        {"an extra line break", "0 Version\\n%1\n1 A\\nB\n2 [h]x[/h] %1 %2\n", "fr: text 0 has %1 a line break where"},
        {"a lost markup tag", "0 Version %1\n1 A\\nB\n2 x[/h] %1 %2\n", "fr: text 2 has %1 %2 [/h] where"},
    };
    const std::string folder = brixtest::homePath("strings");
    ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "'").c_str()));
    brixtest::writeFile(folder + "/en.txt", kEnglishTexts);
    for (const TranslationCase& c : cases) {
        SCOPED_TRACE(c.name);
        brixtest::writeFile(folder + "/fr.txt", c.french);
        std::string errors;
        const int status = brixtest::runTool(
            BRIX_STRINGS_GEN, "'" + folder + "/strings.xml' '" + folder + "/en.txt' '" + folder + "/fr.txt'", &errors);
        if (std::string(c.problem).empty()) {
            EXPECT_EQ(0, status) << errors;
        } else {
            EXPECT_EQ(1, status);
            EXPECT_NE(std::string::npos, errors.find(c.problem)) << errors;
        }
    }
}
