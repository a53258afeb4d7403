/*
 * Implements the key ownership and store lookup shared by all Props, and the text Prop, which
 * converts between UTF-8 and the store's KaString.
 */
#include "common/classes/Local/General/State/Prop.h"

#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"

// The key is owned from its allocation until the destructor releases it.
PropBase::PropBase(const char* key) : key_(kaAlloc<KaString>()->initWithAscii(key, -1)) {}

PropBase::~PropBase() {
    releaseAndNull(key_);
}

Preferences* PropBase::store() const {
    Preferences* p = Preferences::instance;
    if (!p) {
        KaLog::error("Value %s used before the preferences store exists", key_->getUtf8().c_str());
    }
    return p;
}

std::string Prop<std::string>::get() const {
    Preferences* p = store();
    KaString* value = p ? p->getStringForKey(key_) : nullptr;
    return value ? Unicode::utf32ToUtf8(value->text()) : std::string();
}

void Prop<std::string>::set(const std::string& value) const {
    if (Preferences* p = store()) {
        p->setStringForKey(KaString::createWithUtf8(value.c_str(), -1), key_, false);
    }
}

// Reads and writes the store separately, so without a store both halves log and the text is
// dropped.
const Prop<std::string>& Prop<std::string>::operator+=(const std::string& text) const {
    set(get() + text);
    return *this;
}
