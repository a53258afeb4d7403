#pragma once
// Strings: the loaded strings resource ("strings.xml"). Each child element of the document's root is one text (its
// index is its position), each grandchild one translation named by its locale code. A lookup answers the text in
// the language stored under "PREFS_LOCALE", else the default (English) one. Built on the loading thread, read on
// the main thread; owns its tables.

#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaObject.h"
#include "kaframework/visual/QuadHelpers.h"

class KaDictionary;
class KaString;
class XMLNode;

// The catalogue's one strings resource. A text is addressed by string id: this id and the text's index, packed as a
// quad id packs an image and a quad. The generated catalogue fails to build when its strings resource has another id.
constexpr int STRINGS_RESOURCE = 330;

// The string id of text `index` of the strings resource.
constexpr int stringIdOf(int index) {
    return quadId(STRINGS_RESOURCE, index);
}

// The texts of one locale by string index; an empty slot means the file has no such text there.
class LocaleSet : public KaObject {
public:
    LocaleSet* init() override;
    void dealloc() override;
    const char* className() const override { return "LocaleSet"; }

    // Borrowed, or null when absent (an index beyond the table included).
    KaString* textAt(int index) const;

    KaArray<KaString>* texts = nullptr;
};

class Strings : public KaObject {
public:
    Strings* initWithXML(XMLNode* root);
    void dealloc() override;
    const char* className() const override { return "Strings"; }

    // The text of index in the current language, else in the default set; borrowed, null when neither has it.
    virtual KaString* getString(int index);
    // The text of index in that locale's table; null when the locale has no table or no text there.
    virtual KaString* getStringforLocale(int index, KaString* locale);
    virtual void parseXML(XMLNode* root);

    // Locale code (KaString) -> LocaleSet.
    KaDictionary* locales = nullptr;
    // The English table, or the only one; held by locales.
    LocaleSet* defaultSet = nullptr;
};
