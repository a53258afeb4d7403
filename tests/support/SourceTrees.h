#pragma once
// Element trees read from their XML descriptions under bundle-src/elements, by resource id, each read once and
// kept until the reader goes: tests that run screens over the bundle's own trees without building the bundle.

#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/XMLDocument.h"
#include "kaframework/visual/BaseElement.h"
#include "kaframework/visual/ElementFactory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace brixtest {

class SourceTrees {
public:
    // names: resource id -> tree name (the description's file stem) under elementsFolder.
    SourceTrees(std::string elementsFolder, std::map<int, std::string> names)
        : folder_(std::move(elementsFolder)), names_(std::move(names)) {}
    ~SourceTrees() {
        for (auto& [id, tree] : trees_) {
            release(tree);
        }
    }
    SourceTrees(const SourceTrees&) = delete;
    SourceTrees& operator=(const SourceTrees&) = delete;

    bool has(int id) const { return names_.count(id) != 0; }

    // The tree of a named id (null, and a failure of the test, when its description does not read); null for an
    // id it was not given.
    BaseElement* tree(int id) {
        if (auto found = trees_.find(id); found != trees_.end()) {
            return found->second;
        }
        auto name = names_.find(id);
        if (name == names_.end()) {
            return nullptr;
        }
        const std::string path = folder_ + "/" + name->second + ".xml";
        KaData* bytes = KaData::dataWithContentsOfFile(KaString::createWithUtf8(path.c_str()));
        XMLDocument* document = kaAlloc<XMLDocument>();
        BaseElement* tree =
            bytes && document->parseData(bytes) ? ElementFactory::create()->generateElement(document->root) : nullptr;
        release(document);
        EXPECT_NE(nullptr, tree) << path;
        if (tree) {
            retain(tree);
            trees_[id] = tree;
        }
        return tree;
    }

private:
    std::string folder_;
    std::map<int, std::string> names_;
    std::map<int, BaseElement*> trees_;
};

} // namespace brixtest
