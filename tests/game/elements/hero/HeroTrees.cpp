#include "tests/game/elements/hero/HeroTrees.h"

#include "game/elements/hero/GobboStateView.h"
#include "game/elements/hero/GobboView.h"
#include "game/world/scene/GameScene.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/XMLDocument.h"

#include <string>

namespace herotest {

namespace {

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

HeroTrees::HeroTrees() : TestResources(nullptr, PREVIOUS) {
    addTreeSource(std::string(BRIX_BUNDLE_SOURCES) + "/elements",
                  {{gobbo::stateview::Plain::kResource, "gobbo"}, {gobbo::View::kOverlayResource, "gobbo_glow"}});
}

} // namespace herotest
