#include "tests/game/elements/hero/HeroTrees.h"

#include "game/elements/hero/GobboStateView.h"
#include "game/elements/hero/GobboView.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/XMLDocument.h"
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

const std::string kLevel = R"(<level>
  <layer name="settings">
    <gameDesign id="level_design" location="sky"/>
    <gobbo_abilities crawl="0" ghost="0" dive="0" scale="0" cloud="0" pump="0"/>
    <map width="320" height="480"/>
  </layer>
  <layer name="Objects">
    <grab x="160" y="60" length="100"/>
    <candy id="candy" x="160" y="160"/>
    <gobbo id="gobbo" x="160" y="405"/>
  </layer>
</level>)";

} // namespace

XMLDocument* loadDroppingCandyLevel(GameScene* scene) {
    XMLDocument* level = kaAlloc<XMLDocument>();
    if (!level->parseData(KaData::dataWithBytes(kLevel.data(), static_cast<int>(kLevel.size()))) ||
        !scene->loadMap(level->root)) {
        release(level);
        return nullptr;
    }
    return level;
}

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
