/*
 * Turns an XML tree of texts into one table per locale and looks texts up there. parseXML first
 * makes a table for each supported code in the root's "locales" attribute, then files the
 * translations under their text's position, so the tables share one index. getString tries the
 * stored language first and falls back to defaultSet, which is borrowed from locales.
 */
#include "kaframework/core/Strings.h"

#include "kaframework/core/KaBuildConfig.h"
#include "kaframework/core/Preferences.h"
#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNode.h"

#include <cstring>
#include <string>

namespace {

bool isSupportedLanguage(const std::string& code) {
    for (const char* lang : KaBuildConfig::SUPPORTED_LANGS) {
        if (code == lang) {
            return true;
        }
    }
    return false;
}

} // namespace

LocaleSet* LocaleSet::init() {
    texts = kaAlloc<KaArray<KaString>>()->init();
    return this;
}

void LocaleSet::dealloc() {
    releaseAndNull(texts);
    KaObject::dealloc();
}

KaString* LocaleSet::textAt(int index) const {
    if (!texts || index < 0 || index > texts->lastIndex) {
        return nullptr;
    }
    return texts->objectAt(index);
}

Strings* Strings::initWithXML(XMLNode* root) {
    locales = kaAlloc<KaDictionary>()->init();
    defaultSet = nullptr;
    parseXML(root);
    return this;
}

void Strings::dealloc() {
    defaultSet = nullptr;
    releaseAndNull(locales);
    KaObject::dealloc();
}

void Strings::parseXML(XMLNode* root) {
    if (!root) {
        KaLog::error("Strings: the strings document has no root element; no texts");
        return;
    }
    KaString* localesKey = KaString::createWithUtf8("locales");
    KaString* listed = root->stringAttr(localesKey, nullptr);
    if (!listed) {
        KaLog::error("Strings: the strings document lists no \"locales\"; no texts");
        return;
    }
    KaArray<KaString>* codes = listed->newComponentsSeparatedByString(KaString::createWithUtf8(","));
    const int codeCount = codes->count();
    for (int i = 0; i < codeCount; ++i) {
        KaString* code = codes->objectAt(i);
        if (!code || !isSupportedLanguage(code->getUtf8())) {
            continue;
        }
        LocaleSet* set = kaAlloc<LocaleSet>()->init();
        locales->setObjectforKey(set, code);
        // With several codes listed, only "en" becomes the default; "de,fr" leaves defaultSet
        // null, and getString then has no fallback.
        if (code->getUtf8() == "en" || codeCount == 1) {
            defaultSet = set;
        }
        // From here on locales alone keeps the set alive, and defaultSet relies on that.
        release(set);
    }
    release(codes);

    KaArray<XMLNode>* texts = root->children();
    for (int i = 0; texts && i <= texts->lastIndex; ++i) {
        XMLNode* text = texts->objectAt(i);
        KaArray<XMLNode>* translations = text ? text->children() : nullptr;
        for (int k = 0; translations && k <= translations->lastIndex; ++k) {
            XMLNode* t = translations->objectAt(k);
            if (!t || !t->name) {
                continue;
            }
            // An element named by a locale without a table is skipped. The cast holds because
            // parseXML stores nothing but LocaleSet objects here.
            auto* set = static_cast<LocaleSet*>(locales->stringForKey(t->name));
            if (set && t->text) {
                // Placed at i, not appended: if text 3 has no "fr" translation, text 4 still lands
                // at 4 in the French table.
                set->texts->setObjectAt(t->text, i);
            }
        }
    }
}

KaString* Strings::getString(int index) {
    // With fewer than two tables there is no language to choose, so the preference is not read.
    if (locales->count() >= 2 && Preferences::instance) {
        // Read at every lookup, so a change of language shows at once.
        if (KaString* current = Preferences::instance->getStringForKey(Preferences::PREFS_LOCALE)) {
            if (KaString* text = getStringforLocale(index, current)) {
                return text;
            }
        }
    }
    return defaultSet ? defaultSet->textAt(index) : nullptr;
}

KaString* Strings::getStringforLocale(int index, KaString* locale) {
    if (!locale) {
        return nullptr;
    }
    auto* set = static_cast<LocaleSet*>(locales->stringForKey(locale));
    return set ? set->textAt(index) : nullptr;
}
