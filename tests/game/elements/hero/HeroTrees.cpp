#include "tests/game/elements/hero/HeroTrees.h"

#include "game/elements/hero/GobboStateView.h"
#include "game/elements/hero/GobboView.h"
#include "kaframework/visual/ElementFactory.h"
#include "tests/game/world/kit/WorldTestKit.h"

#include <gtest/gtest.h>

#include <string>

namespace herotest {

namespace {

BaseElement* treeOf(const char* name) {
    XMLNode* root = worldtest::readXml(std::string(BRIX_BUNDLE_SOURCES) + "/elements/" + name + ".xml");
    EXPECT_NE(root, nullptr) << name;
    BaseElement* tree = root ? ElementFactory::create()->generateElement(root) : nullptr;
    EXPECT_NE(tree, nullptr) << name;
    if (tree) {
        retain(tree);
    }
    return tree;
}

} // namespace

SourceTrees::SourceTrees() : previous_(installed()) {
    hero = treeOf("gobbo");
    glow = treeOf("gobbo_glow");
    install(this);
}

SourceTrees::~SourceTrees() {
    install(previous_);
    releaseAndNull(hero);
    releaseAndNull(glow);
}

Texture2D* SourceTrees::getTextureResource(int id) {
    return previous_ ? previous_->getTextureResource(id) : nullptr;
}

BaseElement* SourceTrees::getElementResource(int id) {
    if (id == gobbo::stateview::Plain::kResource) {
        return hero;
    }
    if (id == gobbo::View::kOverlayResource) {
        return glow;
    }
    return previous_ ? previous_->getElementResource(id) : nullptr;
}

} // namespace herotest
