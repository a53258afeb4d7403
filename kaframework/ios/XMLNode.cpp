/*
 * Gives typed access to one element's attributes and searches its subtree. The typed readers all
 * go through stringAttr, so each falls back to the caller's default only when the attribute is
 * missing or null, not when its text fails to parse. Lookups tolerate the null containers that
 * exist before init and after dealloc.
 */
#include "kaframework/ios/XMLNode.h"

#include "kaframework/ios/KaDictionary.h"
#include "kaframework/ios/KaString.h"

#include <sstream>

// Releasing the old containers first lets a repeated init start empty without leaking them; name
// and text are left as they were.
XMLNode* XMLNode::init() {
    KaObject::init();
    releaseAndNull(children_);
    releaseAndNull(attributes_);
    children_ = kaAlloc<KaArray<XMLNode>>()->init();
    attributes_ = kaAlloc<KaDictionary>()->init();
    return this;
}

void XMLNode::dealloc() {
    releaseAndNull(name);
    releaseAndNull(text);
    releaseAndNull(children_);
    releaseAndNull(attributes_);
    KaObject::dealloc();
}

// A key stored with a null value counts as absent, which matches stringAttr returning the default
// for it.
bool XMLNode::hasAttr(const KaString* attrName) const {
    if (!attributes_) {
        return false;
    }
    const KaDictionary::KeyValuePair* pair = attributes_->findPair(attrName);
    return pair && pair->value;
}

KaString* XMLNode::stringAttr(const KaString* attrName, KaString* defaultValue) const {
    KaObject* value = attributes_ ? attributes_->stringForKey(attrName) : nullptr;
    return value ? static_cast<KaString*>(value) : defaultValue;
}

int XMLNode::intAttr(const KaString* attrName, int defaultValue) const {
    const KaString* value = stringAttr(attrName, nullptr);
    return value ? value->intValue() : defaultValue;
}

int64_t XMLNode::int64Attr(const KaString* attrName, int defaultValue) const {
    const KaString* value = stringAttr(attrName, nullptr);
    if (!value) {
        return defaultValue;
    }
    // "12px" gives 12 and "abc" gives 0, not defaultValue.
    std::istringstream in(value->getUtf8());
    long long number = 0;
    in >> number;
    return number;
}

bool XMLNode::boolAttr(const KaString* attrName, bool defaultValue) const {
    const KaString* value = stringAttr(attrName, nullptr);
    if (!value) {
        return defaultValue;
    }
    static const char32_t kTrue[] = U"true";
    return value->text() == kTrue;
}

float XMLNode::floatAttr(const KaString* attrName, float defaultValue) const {
    const KaString* value = stringAttr(attrName, nullptr);
    return value ? value->floatValue() : defaultValue;
}

XMLNode* XMLNode::findChildWithTagNameRecursively(const KaString* tagName, bool recursive) const {
    if (!children_) {
        return nullptr;
    }
    for (XMLNode* child : *children_) {
        if (!child) {
            continue;
        }
        // A child without a name can't match, but its descendants are still searched when
        // recursive is set.
        if (child->name && child->name->isEqualToString(tagName)) {
            return child;
        }
        if (recursive) {
            if (XMLNode* found = child->findChildWithTagNameRecursively(tagName, true)) {
                return found;
            }
        }
    }
    return nullptr;
}

void XMLNode::setAttribute(const KaString* attrName, const KaString* value) {
    if (!attrName || !value || !attributes_) {
        return;
    }
    // The value goes first and the key second.
    attributes_->setObjectforKey(KaString::createWithString(value), KaString::createWithString(attrName));
}
