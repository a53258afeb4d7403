#pragma once
// KaMap<K, V>: an ordered map of retained keys and values, ordered by the keys' hash() values.
// Two different keys whose hashes collide are both kept: equal hashes are ordered by the keys themselves.

#include "kaframework/ios/KaObject.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/utility/shared.h"

#include <cstdint>
#include <map>

namespace KaMapOrder {
// Keys of equal hash: equivalent when isEquals holds, else ordered by text (strings) or by identity.
inline bool before(const KaString* a, const KaString* b) {
    return a->text() < b->text();
}
inline bool before(const KaObject* a, const KaObject* b) {
    return !a->isEquals(b) && a < b;
}
} // namespace KaMapOrder

template <class K, class V>
class KaMap : public KaObject {
public:
    struct comparator {
        bool operator()(const utility::shared<K>& a, const utility::shared<K>& b) const {
            if (a.get() == b.get()) {
                return false;
            }
            if (!a) {
                return true;
            }
            if (!b) {
                return false;
            }
            int64_t ha = a->hash();
            int64_t hb = b->hash();
            if (ha != hb) {
                return ha < hb;
            }
            return KaMapOrder::before(a.get(), b.get());
        }
    };
    using Container = std::map<utility::shared<K>, utility::shared<V>, comparator>;

    static KaMap* create() { return autorelease(kaAlloc<KaMap>()->init()); }

    KaMap* init() override { return this; }
    void dealloc() override {
        map.clear();
        KaObject::dealloc();
    }
    const char* className() const override { return "kaContainerType"; }

    Container map;
};
