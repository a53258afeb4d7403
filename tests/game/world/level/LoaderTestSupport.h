#pragma once
// What the level-file loader tests share: a delegate that writes down every document it is told about, and
// small conversions for the expectations.

#include "game/world/level/KaMapLoader.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLNode.h"

#include <string>
#include <vector>

namespace leveltest {

struct Delivery {
    std::string name;
    bool ok;
    std::string rootTag;
};

class RecordingDelegate : public LevelDocumentDelegate {
public:
    void xmlLoaderFinished(XMLNode* root, KaString* name, bool ok) override {
        deliveries.push_back({name ? name->getUtf8() : "", ok, root && root->name ? root->name->getUtf8() : ""});
    }
    std::vector<Delivery> deliveries;
};

inline KaString* text(const char* s) {
    return KaString::createWithUtf8(s);
}

inline std::vector<std::string> names(KaArray<KaString>* list) {
    std::vector<std::string> out;
    for (KaString* s : *list) {
        out.push_back(s->getUtf8());
    }
    return out;
}

} // namespace leveltest
